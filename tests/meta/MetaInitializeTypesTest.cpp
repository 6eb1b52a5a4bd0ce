/*
 * Checks the pass that sets up the described types at start. Registrations defined here as statics
 * put callbacks into groups, and Meta::InitializeTypes runs them in group order, leaving a trace
 * in a shared list. The tests then look types up by the hash of their names, compare the two
 * records kept for DebugString, and count registry entries, operations and members around a second
 * run. Tests in one process share the registry, so each of them runs the pass itself instead of
 * relying on another test.
 */
#include "meta/MetaContainerTypes.h"
#include "meta/MetaEnum.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Filled by the callbacks below in the order in which they run. It is shared by all tests here and
// grows with each pass, so a test that reads it clears it first.
std::vector<std::string> gRan;

// Described only from inside a registration callback, so it can be found by name only once the
// pass has run that callback.
struct Late {
    int mValue = 0;
};

} // namespace

template <>
struct MetaType<Late> {
    // The lookup below uses the name without the leading "class".
    static const char* TypeInfoName() { return "class InitTestLate"; }
};

namespace {

// Constructed in this order; the pass runs them by group.
MetaTypeRegistration sResources(MetaTypeGroup::Resources, [] {
    gRan.push_back("resources");
    // Requesting the description is enough to make the type known; the returned pointer is not
    // needed.
    GetMetaClassDescription<Late>();
});
MetaTypeRegistration sFirst(MetaTypeGroup::First, [] { gRan.push_back("first"); });
MetaTypeRegistration sArrays(MetaTypeGroup::Arrays, [] { gRan.push_back("arrays"); });

// Counts by following the links between records, so a record entered a second time raises the
// number.
int CountRegistry()
{
    int n = 0;
    for (MetaClassDescription* d = Meta::GetRegistryHead(); d; d = d->mpNext)
        ++n;
    return n;
}

int CountOperations(MetaClassDescription* d)
{
    int n = 0;
    for (MetaOperationDescription* op = d->mMetaOperationsList; op; op = op->mpNext)
        ++n;
    return n;
}

int CountMembers(MetaClassDescription* d)
{
    int n = 0;
    for (MetaMemberDescription* m = d->mpFirstMember; m; m = m->mpNextMember)
        ++n;
    return n;
}

TEST(InitializeTypes, FilesFindEveryRegisteredTypeByName)
{
    // A type described before the pass keeps its record.
    MetaClassDescription* before = GetMetaClassDescription<int>();
    const int intOperations = CountOperations(before);
    // An earlier test may already have run the pass and left entries. The expectation below wants
    // exactly one entry for each callback, made by this call.
    gRan.clear();
    Meta::InitializeTypes();
    EXPECT_EQ(GetMetaClassDescription<int>(), before);
    EXPECT_EQ(CountOperations(before), intOperations);
    // Constructed as resources, first, arrays, but run as first, arrays, resources: the group
    // decides, not the order of construction.
    EXPECT_EQ(gRan, (std::vector<std::string>{"first", "arrays", "resources"}));

    const char* names[] = {
        "bool", "char", "short", "unsigned short", "int", "unsigned int", "long", "unsigned long", "float", "double",
        "unsigned __int64", "String", "Symbol", "Color", "Vector2", "Vector3", "Quaternion", "Polar", "Rect",
        "TRange<float>", "Flags", "BoundingBox", "Sphere", "Transform", "ContainerInterface", "EnumBase",
        "DCArray<bool>", "DCArray<Color>", "DCArray<DCArray<String>>", "DCArray<float>", "DCArray<int>",
        "DCArray<String>", "DCArray<Vector3>", "Map<String,bool,less<String>>", "Map<String,int,less<String>>",
        "Map<String,float,less<String>>", "Map<String,String,less<String>>", "Set<String,less<String>>",
        "InitTestLate",
    };
    for (const char* name : names) {
        // The lookup works on the hash of the spelling, so a name in the table has to match the
        // described name down to commas and spaces.
        MetaClassDescription* found = MetaClassDescription::FindByHash(Symbol(name));
        ASSERT_NE(found, nullptr) << name;
        EXPECT_TRUE(found->IsInitialized()) << name;
    }
    // Through the type information's own spelling too.
    EXPECT_EQ(MetaClassDescription::FindByHash(Symbol("class Map<class String,float,struct std::less<class String> >")),
              (GetMetaClassDescription<Map<String, float, std::less<String>>>()));
}

// DebugString has two records with equal hashes. The getter returns one of them and the lookup by
// name the other, so code that goes by name sees a different set of operations.
TEST(InitializeTypes, ANameLookupOfDebugStringFindsTheSecondRecord)
{
    Meta::InitializeTypes();
    MetaClassDescription* getter = GetMetaClassDescription<DebugString>();
    MetaClassDescription* found = MetaClassDescription::FindByHash(Symbol("DebugString"));
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found, getter);
    EXPECT_EQ(found->mHash, getter->mHash);
    EXPECT_EQ(found->mTypeInfoHash, getter->mTypeInfoHash);
    EXPECT_EQ(found->mClassSize, int32_t(sizeof(String)));
    // This is what tells the two apart: the record found by name cannot convert from text, while
    // the getter's can.
    EXPECT_EQ(found->GetOperationSpecialization(eMetaOp_FromString), nullptr);
    EXPECT_NE(getter->GetOperationSpecialization(eMetaOp_FromString), nullptr);
    for (int32_t id : {eMetaOp_Serialize, eMetaOp_ConvertFrom, eMetaOp_ObjectState, eMetaOp_ToString})
        EXPECT_NE(found->GetOperationSpecialization(id), nullptr) << id;
    // The record found by name still works on a real DebugString object.
    DebugString text("shown");
    String out;
    EXPECT_EQ(Meta::PerformOperation(&text, found, nullptr, eMetaOp_ToString, &out), eMetaOp_Succeed);
    EXPECT_EQ(out, "shown");
}

TEST(InitializeTypes, RunningTwiceChangesNothing)
{
    Meta::InitializeTypes();
    // Gathered after the first pass, so the counts below describe finished records. The last entry
    // is the DebugString record that only the lookup by name returns.
    MetaClassDescription* watched[] = {
        GetMetaClassDescription<int>(),           GetMetaClassDescription<String>(),
        GetMetaClassDescription<DebugString>(),   GetMetaClassDescription<Vector3>(),
        GetMetaClassDescription<Color>(),         GetMetaClassDescription<DCArray<String>>(),
        GetMetaClassDescription<Symbol>(),        GetMetaClassDescription<Map<String, int, std::less<String>>>(),
        MetaClassDescription::FindByHash(Symbol("DebugString")),
    };
    // Taken after the getters above have run, since asking for a description may itself add one to
    // the registry.
    const int registry = CountRegistry();
    std::vector<int> operations, members;
    std::vector<uint32_t> flags;
    for (MetaClassDescription* d : watched) {
        operations.push_back(CountOperations(d));
        members.push_back(CountMembers(d));
        flags.push_back(d->mFlags);
    }
    Meta::InitializeTypes();
    EXPECT_EQ(CountRegistry(), registry);
    for (size_t i = 0; i < std::size(watched); ++i) {
        // An operation or member added again by the second pass would raise these counts, even
        // where the registry has not grown.
        EXPECT_EQ(CountOperations(watched[i]), operations[i]) << watched[i]->GetTypeName().CStr();
        EXPECT_EQ(CountMembers(watched[i]), members[i]) << watched[i]->GetTypeName().CStr();
        EXPECT_EQ(watched[i]->mFlags, flags[i]) << watched[i]->GetTypeName().CStr();
    }
}

TEST(InitializeTypes, KeyedContainersNameTheirEntriesByTheKeysText)
{
    Meta::InitializeTypes();
    // The entry's name is the key turned into text, so the key -3 gives "-3" and the value 1.0f
    // plays no part.
    Map<int, float> byNumber{{-3, 1.0f}};
    Map<Symbol, int> bySymbol{{Symbol("x"), 1}};
    EXPECT_EQ(byNumber.GetElementName(0), "-3");
    // A Symbol keeps no text.
    EXPECT_EQ(bySymbol.GetElementName(0), "");
}

} // namespace
