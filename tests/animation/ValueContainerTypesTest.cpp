/*
 * Tests arrays, maps, sets and a few small records through their type descriptions: names and
 * hashes, supported operations, stored bytes, edits through the container interface, and reads of
 * damaged data. A test usually fetches a description with ContainerDescription, then performs an
 * operation on an object or sends it through a file or an in-memory body and compares the result.
 * Tests that write files keep a ScratchFolder alive while they do so. Tests that resolve handles
 * create an ObjCacheMgr first, let their handles go out of scope, and then purge the cache and
 * free the unreferenced entries.
 */
#include "meta/MetaSerializeTestUtil.h"

#include "animation/AnimOrChore.h"
#include "chore/Chore.h"
#include "animation/IdleSlotDefaults.h"
#include "animation/TextAlignmentType.h"
#include "chore/RulePointerType.h"
#include "foundation/ConsoleCapture.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/LightType.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace metatest;
using streamtest::PutU32;
using streamtest::ScratchFolder;

namespace {

using SymbolBoolMap = Map<Symbol, bool, std::less<Symbol>>;
using RuleMap = Map<String, Rule*, std::less<String>>;
using IntSet = Set<int, std::less<int>>;

// Gives each type a plain function whose address fits a table of one pointer type. A table can
// then name a type without fetching its description until the function is called.
template <class T>
MetaClassDescription* ContainerDescription()
{
    return GetMetaClassDescription<T>();
}

// Copies the elements in iteration order, so one comparison covers both content and order. The
// iterator yields a reference, often const, and remove_cvref_t strips that to get a type a vector
// can hold.
template <class C>
auto Items(const C& c)
{
    return std::vector<std::remove_cvref_t<decltype(*c.begin())>>(c.begin(), c.end());
}

struct ContainerNameRow {
    MetaClassDescription* (*getter)();
    const char* cleaned;
    uint64_t symbol;  // CRC-64 (ECMA-182) of the cleaned name in lower case, computed apart
};

// Holds getters instead of descriptions, so building this table at static initialization looks up
// no types; the test calls them after InitializeTypes. The cleaned text has no spaces and no std::
// prefix: std::less<Symbol> appears as less<Symbol>.
const ContainerNameRow kContainerNames[] = {
    {&ContainerDescription<DCArray<Handle<AnimOrChore>>>, "DCArray<Handle<AnimOrChore>>", 0xE9EFDB064BDA7682ull},
    {&ContainerDescription<DCArray<Handle<Chore>>>, "DCArray<Handle<Chore>>", 0x13058734F0A0B42Full},
    {&ContainerDescription<DCArray<Handle<PropertySet>>>, "DCArray<Handle<PropertySet>>", 0x1D0BCFF71E6BC2E1ull},
    {&ContainerDescription<DCArray<Handle<Scene>>>, "DCArray<Handle<Scene>>", 0xA1975655F1C71142ull},
    {&ContainerDescription<SymbolBoolMap>, "Map<Symbol,bool,less<Symbol>>", 0x042F3CD4FE3D6D0Dull},
    {&ContainerDescription<RuleMap>, "Map<String,Rule*,less<String>>", 0x5BB32E2E1DD37456ull},
    {&ContainerDescription<IntSet>, "Set<int,less<int>>", 0xBC62744AC9114C72ull},
    {&ContainerDescription<Rule*>, "Rule*", 0x25DFEC00C3D720CAull},
    {&ContainerDescription<TextAlignmentType>, "TextAlignmentType", 0x4DC6F34A18FB8B3Eull},
    {&ContainerDescription<IdleTransitionSettings>, "IdleTransitionSettings", 0xFF15DC09F8B4F0E1ull},
    {&ContainerDescription<IdleSlotDefaults>, "IdleSlotDefaults", 0x178C1A035ED26487ull},
    {&ContainerDescription<LightType>, "LightType", 0xE00CB3BD8BD8ACE7ull},
};

TEST(ValueContainerNames, EveryRegisteredNameCleansToItsGoldenTextAndSymbol)
{
    Meta::InitializeTypes();
    for (const ContainerNameRow& row : kContainerNames) {
        MetaClassDescription* d = row.getter();
        EXPECT_EQ(std::string(Meta::CleanTypeName(d->mpTypeInfoName).CStr()), row.cleaned);
        EXPECT_EQ(d->mHash.mCrc64, row.symbol) << row.cleaned;
        // Compares addresses, so the lookup has to return this very description. Two rows sharing
        // a hash, or a second description for the same type, would fail here.
        EXPECT_EQ(MetaClassDescription::FindByHash(Symbol::FromCrc64(row.symbol)), d) << row.cleaned;
    }
}

// The container operation ids each description carries, among those a container could carry.
std::vector<int> ContainerOps(MetaClassDescription* d)
{
    std::vector<int> ids;
    // The ids stand in ascending order, which is also the order of the lists they are compared
    // with. An operation missing from this list goes unreported, so a new container operation
    // needs an entry here before the test can notice it.
    for (int id : {eMetaOp_Equivalence, eMetaOp_FromString, eMetaOp_ObjectState, eMetaOp_Serialize, eMetaOp_ToString}) {
        if (d->GetOperationSpecialization(id) != nullptr)
            ids.push_back(id);
    }
    return ids;
}

TEST(ValueContainerTypes, DescriptionsCarryTheirKindsOperations)
{
    // Arrays carry all five operations, in the order of the list above: equivalence 9, from-string
    // 10, object state 15, serialize 20 and to-string 23. Maps keep 15 and 20, and sets just 20.
    const std::vector<int> array = {9, 10, 15, 20, 23};
    EXPECT_EQ(ContainerOps(ContainerDescription<DCArray<Handle<AnimOrChore>>>()), array);
    EXPECT_EQ(ContainerOps(ContainerDescription<DCArray<Handle<Chore>>>()), array);
    EXPECT_EQ(ContainerOps(ContainerDescription<DCArray<Handle<PropertySet>>>()), array);
    EXPECT_EQ(ContainerOps(ContainerDescription<DCArray<Handle<Scene>>>()), array);
    EXPECT_EQ(ContainerOps(ContainerDescription<SymbolBoolMap>()), (std::vector<int>{15, 20}));
    EXPECT_EQ(ContainerOps(ContainerDescription<RuleMap>()), (std::vector<int>{15, 20}));
    EXPECT_EQ(ContainerOps(ContainerDescription<IntSet>()), (std::vector<int>{20}));
    for (MetaClassDescription* d : {ContainerDescription<SymbolBoolMap>(), ContainerDescription<RuleMap>(), ContainerDescription<IntSet>()}) {
        EXPECT_TRUE(d->mFlags & MetaFlag_Container) << d->GetTypeName().CStr();
        // Asserted, not expected, because the next two lines dereference the member. The container
        // base has to be the sole entry in the member list.
        ASSERT_NE(d->mpFirstMember, nullptr);
        EXPECT_STREQ(d->mpFirstMember->mpName, "Baseclass_ContainerInterface");
        EXPECT_EQ(d->mpFirstMember->mpNextMember, nullptr);
    }
    // An array of handles hands out the handle type and, new, an empty array.
    DCArray<Handle<Scene>> scenes;
    EXPECT_EQ(scenes.GetContainerDataClassDescription(), ContainerDescription<Handle<Scene>>());
    // New returns an untyped pointer that the caller owns, so it goes back through Delete of the
    // same description.
    void* made = ContainerDescription<DCArray<Handle<Scene>>>()->New();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<DCArray<Handle<Scene>>*>(made)->mCapacity, 0);
    ContainerDescription<DCArray<Handle<Scene>>>()->Delete(made);
}

// ---- arrays ----

Bytes ContainerWritten(void* object, MetaClassDescription* d, int bodySize)
{
    // The one-byte result marks a failed write. Callers expect at least the four bytes of a count,
    // so it cannot match and their comparison fails. The file name is the same on each call, so a
    // body has to be read before the next write, as happens here.
    if (WriteObject("c:\\save\\array.bin", object, d) != eMetaOp_Succeed)
        return Bytes{0xEE};
    return ReadBody("array.bin", bodySize);
}

TEST(ValueArrays, StoredFormIsTheCountThenTheElementsAndReadingAppends)
{
    ScratchFolder folder;
    DCArray<int> none;
    // An empty array still stores its count, which makes 4 bytes. Two ints take 4 + 2 * 4 = 12
    // bytes.
    EXPECT_EQ(ContainerWritten(&none, ContainerDescription<DCArray<int>>(), 4), Ints({0}));
    DCArray<int> two;
    two.AppendElement(1);
    two.AppendElement(2);
    EXPECT_EQ(ContainerWritten(&two, ContainerDescription<DCArray<int>>(), 12), Ints({2, 1, 2}));
    DCArray<int> empty;
    ASSERT_EQ(ReadPlain(empty, Ints({0})), eMetaOp_Succeed);
    EXPECT_EQ(empty.mSize, 0);

    // The array already holds 1 and 2. The stored count says how many elements follow, not the
    // final size, so three more are appended and five remain.
    ASSERT_EQ(ReadPlain(two, Ints({3, 7, 8, 9})), eMetaOp_Succeed);
    EXPECT_EQ(Items(two), (std::vector<int>{1, 2, 7, 8, 9}));

    DCArray<float> floats;
    // Capacity 5 shows that the read makes room for exactly the stored count; growing one
    // insertion at a time would have gone from 0 to 4 to 8. The array is then full, so the next
    // insertion adds another 5 and gives 10.
    ASSERT_EQ(ReadPlain(floats, Ints({5, 0, 0, 0, 0, 0})), eMetaOp_Succeed);
    EXPECT_EQ(floats.mSize, 5);
    EXPECT_EQ(floats.mCapacity, 5);
    floats.AddElement(5, nullptr, nullptr, nullptr);
    EXPECT_EQ(floats.mCapacity, 10);
}

TEST(ValueArrays, InterfaceInsertionGrowsByTheCapacityButAtLeastFour)
{
    // The new capacity is the old one plus the larger of itself and 4: 3 gives 3 + 4 = 7, while 8
    // gives 8 + 8 = 16. At 4 both terms agree, which makes it the turning point.
    const struct {
        int capacity;
        int grown;
    } cases[] = {{0, 4}, {1, 5}, {3, 7}, {4, 8}, {8, 16}};
    for (const auto& c : cases) {
        DCArray<bool> full;
        ASSERT_TRUE(full.SetCapacity(c.capacity));
        // Filling every reserved slot forces the later insertion to grow. The check after the loop
        // makes sure that the filling itself did not.
        for (int i = 0; i < c.capacity; ++i)
            full.AddDefaultElement();
        ASSERT_EQ(full.mCapacity, c.capacity);
        // A copy keeps the capacity it was given.
        DCArray<bool> copy(full);
        EXPECT_EQ(copy.mCapacity, c.capacity);
        copy.AddElement(copy.mSize, nullptr, nullptr, nullptr);
        EXPECT_EQ(copy.mCapacity, c.grown) << "from " << c.capacity;
        EXPECT_EQ(copy.mSize, c.capacity + 1);
    }
}

TEST(ValueArrays, NullValuesGiveTheKindsDefaultElement)
{
    DCArray<Color> colors;
    colors.AppendElement(Color(1, 1, 1, 1));
    // Inserting at 0 moves the existing color to index 1. The new one is (0, 0, 0, 1), not four
    // zeros, so a null value must go through the element type's own default instead of cleared
    // memory.
    colors.AddElement(0, nullptr, nullptr, nullptr);
    ASSERT_EQ(colors.mSize, 2);
    EXPECT_EQ(colors[0], Color(0, 0, 0, 1));
    EXPECT_EQ(colors[1], Color(1, 1, 1, 1));

    DCArray<DCArray<String>> nested;
    DCArray<String> words;
    words.AppendElement(String("a"));
    nested.AppendElement(words);
    // Setting with a null value replaces the element: the inner array that held one word becomes
    // an empty one.
    nested.SetElement(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(nested[0].mSize, 0);

    DCArray<int> ints;
    ints.AppendElement(7);
    ints.SetElement(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(ints[0], 0);
}

TEST(ValueArrays, HandleSlotsCountTheirReferencesAndANullValueReleasesOne)
{
    ScratchFolder folder;
    ObjCacheMgr cache;
    {
        const Handle<Scene> hall{String("hall.scene")};
        HandleObjectInfo* entry = hall.GetHandleObjectInfo();
        ASSERT_NE(entry, nullptr);
        // Adding zero reads the count without changing it. The later checks are relative to this
        // baseline, because hall already holds a reference of its own.
        const int held = entry->ModifyRefCount(0);
        DCArray<Handle<Scene>> scenes;
        scenes.AddElement(0, nullptr, &hall, nullptr);
        scenes.AddElement(1, nullptr, nullptr, nullptr);
        // Two slots were added but just one refers to the entry, since the null value made an
        // empty handle. The count therefore rises by one.
        EXPECT_EQ(entry->ModifyRefCount(0), held + 1);
        EXPECT_EQ(scenes[1].GetHandleObjectInfo(), nullptr);
        {
            // Copying the array copies its handles, so the filled slot takes another reference. It
            // is given back when the copy leaves this inner scope.
            DCArray<Handle<Scene>> copy(scenes);
            EXPECT_EQ(entry->ModifyRefCount(0), held + 2);
        }
        // Overwriting the slot with a null value has to release the old reference, or the count
        // would stay at held + 1 and the entry would remain in use.
        scenes.SetElement(0, nullptr, nullptr, nullptr);
        EXPECT_EQ(scenes[0].GetHandleObjectInfo(), nullptr);
        EXPECT_EQ(entry->ModifyRefCount(0), held);

        DCArray<Handle<PropertySet>> sets;
        sets.AddElement(0, nullptr, nullptr, nullptr);
        EXPECT_EQ(sets[0].GetHandleObjectInfo(), nullptr);
    }
    // Runs after the inner scope has destroyed the handles and arrays, so none of them still
    // refers to an entry when the unreferenced ones are freed.
    cache.PurgeAll();
    HandleObjectInfo::FreeUnreferencedEntries();
}

TEST(ValueArrays, RemovingPastTheEndTakesTheLastAndEmptyOrNegativeTakesNothing)
{
    ConsoleCapture console;
    DCArray<int> ints;
    for (int v : {1, 2, 3})
        ints.AppendElement(v);
    // An index past the end is treated as the last element: 7 on three elements removes the 3.
    // Negative indices are not adjusted this way and leave the array alone.
    ints.RemoveElement(7);
    EXPECT_EQ(Items(ints), (std::vector<int>{1, 2}));
    ints.RemoveElement(-1);
    EXPECT_EQ(Items(ints), (std::vector<int>{1, 2}));
    DCArray<int> empty;
    empty.RemoveElement(0);
    EXPECT_EQ(empty.mSize, 0);
}

TEST(ValueArrays, IndicesOutsideTheElementsGiveNullOrChangeNothingWithALine)
{
    ConsoleCapture console;
    DCArray<int> ints;
    ints.AppendElement(5);
    const int one = 1;
    EXPECT_EQ(ints.GetElement(1), nullptr);
    EXPECT_EQ(ints.GetElement(-1), nullptr);
    ints.SetElement(1, nullptr, &one, nullptr);
    // With one element, index 1 would be a valid append, so 2 is the first index out of range for
    // insertion. For reading and setting, index 1 is already out of range.
    ints.AddElement(2, nullptr, &one, nullptr);
    ints.AddElement(-1, nullptr, &one, nullptr);
    EXPECT_EQ(Items(ints), (std::vector<int>{5}));
    // One line for each rejected call: two reads, one set and two insertions.
    EXPECT_EQ(console.Lines().size(), 5u);
}

TEST(ValueArrays, EveryArrayNamesAnIndexInDecimal)
{
    DCArray<bool> bools;
    DCArray<Handle<Scene>> scenes;
    DCArray<DCArray<String>> nested;
    // The three arrays are empty, so the name comes from the index alone and no element has to
    // exist at 12.
    for (ContainerInterface* c : std::initializer_list<ContainerInterface*>{&bools, &scenes, &nested})
        EXPECT_EQ(c->GetElementName(12), "12");
}

TEST(ValueArrays, ResizeMakesTheNewSlotsAndEmptyingKeepsTheBlock)
{
    DCArray<bool> bools;
    bools.Resize(3);
    EXPECT_EQ(bools.mSize, 3);
    // Resize reserves exactly the requested size here; the minimum step of four belongs to
    // insertion.
    EXPECT_EQ(bools.mCapacity, 3);
    EXPECT_EQ(Items(bools), (std::vector<bool>{false, false, false}));
    // Remembered to show that shrinking to zero keeps the same storage, not merely storage of
    // equal size.
    bool* block = bools.mpStorage;
    bools.Resize(0);
    EXPECT_EQ(bools.mSize, 0);
    EXPECT_EQ(bools.mpStorage, block);

    // Slots of kinds that own something are made and dropped ones destroyed.
    DCArray<DCArray<String>> nested;
    nested.Resize(2);
    nested[1].AppendElement(String("kept"));
    nested.Resize(1);
    EXPECT_EQ(nested.mSize, 1);
    EXPECT_EQ(nested[0].mSize, 0);
}

TEST(ValueArrays, CopiesKeepTheCapacityAndAssignmentNeverShrinksIt)
{
    DCArray<int> wide;
    ASSERT_TRUE(wide.SetCapacity(8));
    wide.AppendElement(1);
    wide.AppendElement(2);
    const DCArray<int> copy(wide);
    EXPECT_EQ(copy.mCapacity, 8);
    EXPECT_EQ(Items(copy), (std::vector<int>{1, 2}));

    DCArray<int> narrow;
    ASSERT_TRUE(narrow.SetCapacity(2));
    narrow.AppendElement(3);
    int* block = wide.mpStorage;
    // The source has capacity 2 and the target 8. Assignment reuses the larger block, so both
    // capacity and address survive while the content becomes the single 3.
    wide = narrow;
    EXPECT_EQ(wide.mCapacity, 8);
    EXPECT_EQ(wide.mpStorage, block);
    EXPECT_EQ(Items(wide), (std::vector<int>{3}));
}

bool Equal(DCArray<int>& a, DCArray<int>& b)
{
    // The result starts as false, so an operation that reports success without writing an answer
    // cannot pass for equality. The other array travels by pointer and has to outlive the call.
    MetaEquivalence eq{false, &b};
    EXPECT_EQ(Meta::PerformOperation(&a, ContainerDescription<DCArray<int>>(), nullptr, eMetaOp_Equivalence, &eq), eMetaOp_Succeed);
    return eq.mbEqual;
}

DCArray<int> IntsOf(std::initializer_list<int> values)
{
    DCArray<int> out;
    for (int v : values)
        out.AppendElement(v);
    return out;
}

TEST(ValueArrays, EquivalenceComparesSizesThenElementsInOrder)
{
    // The pair {1} and {1, 1} agrees over the shorter length, so comparing elements without
    // comparing sizes would wrongly call it equal.
    const struct {
        std::initializer_list<int> a, b;
        bool equal;
    } cases[] = {{{1, 2}, {1, 3}, false}, {{}, {}, true}, {{1}, {1, 1}, false}, {{4, 5}, {4, 5}, true}};
    for (const auto& c : cases) {
        DCArray<int> a = IntsOf(c.a), b = IntsOf(c.b);
        EXPECT_EQ(Equal(a, b), c.equal);
    }
}

TEST(ValueArrays, TextEmptiesAnArrayAndAnArrayWritesNoText)
{
    // New returns void*, so each result is first cast to the concrete array type and then
    // converted to the shared interface. Each description is kept beside its object because the
    // operations and Delete need it.
    const struct {
        ContainerInterface* array;
        MetaClassDescription* d;
    } arrays[] = {
        // Made through the type, which frees them below.
        {static_cast<DCArray<bool>*>(ContainerDescription<DCArray<bool>>()->New()), ContainerDescription<DCArray<bool>>()},
        {static_cast<DCArray<Handle<Scene>>*>(ContainerDescription<DCArray<Handle<Scene>>>()->New()), ContainerDescription<DCArray<Handle<Scene>>>()},
        {static_cast<DCArray<DCArray<String>>*>(ContainerDescription<DCArray<DCArray<String>>>()->New()),
         ContainerDescription<DCArray<DCArray<String>>>()},
    };
    for (const auto& a : arrays) {
        // One element goes in first, so that the zero count after FromString proves the array was
        // emptied and had not simply started that way.
        a.array->AddElement(0, nullptr, nullptr, nullptr);
        String empty;
        EXPECT_EQ(Meta::PerformOperation(a.array, a.d, nullptr, eMetaOp_FromString, &empty), eMetaOp_Succeed);
        EXPECT_EQ(a.array->GetNumElements(), 0) << a.d->GetTypeName().CStr();
        // The marker text tells an operation that writes nothing from one that writes an empty
        // string. ToString reports success in either case, so a caller cannot learn from the
        // result that no text was produced.
        String text("untouched");
        EXPECT_EQ(Meta::PerformOperation(a.array, a.d, nullptr, eMetaOp_ToString, &text), eMetaOp_Succeed);
        EXPECT_EQ(text, "untouched");
        a.d->Delete(a.array);
    }
}

// ---- maps and sets ----

Bytes SymbolKey(uint64_t crc)
{
    // The low half of the key goes first, then the high half: 1 is stored as the words 1 and 0,
    // and 1 << 32 as 0 and 1.
    Bytes b;
    PutU32(b, uint32_t(crc));
    PutU32(b, uint32_t(crc >> 32));
    return b;
}

TEST(ValueMaps, SymbolKeysAreStoredInUnsigned64BitOrder)
{
    ScratchFolder folder;
    SymbolBoolMap flags;
    // The two keys tell a full 64-bit comparison from one on the low half alone. The low half of 1
    // << 32 is 0, which would sort before 5, but the whole value sorts after it. The larger key is
    // also inserted first, so insertion order cannot produce the expected result.
    flags[Symbol::FromCrc64(1ull << 32)] = true;
    flags[Symbol::FromCrc64(5)] = false;
    ASSERT_EQ(WriteObject("c:\\save\\flags.bin", &flags, ContainerDescription<SymbolBoolMap>()), eMetaOp_Succeed);
    SymbolBoolMap back;
    ASSERT_EQ(ReadObject("flags.bin", &back, ContainerDescription<SymbolBoolMap>()), eMetaOp_Succeed);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.begin()->first.mCrc64, 5u);
    EXPECT_EQ(back.begin()->second, false);
    EXPECT_EQ(std::next(back.begin())->second, true);
    EXPECT_EQ(*static_cast<Symbol*>(back.GetKey(0)), Symbol::FromCrc64(5));
}

TEST(ValueMaps, ReadingMergesAndAKeyStoredTwiceKeepsTheLaterValue)
{
    ScratchFolder folder;
    SymbolBoolMap source;
    source[Symbol::FromCrc64(7)] = true;
    ASSERT_EQ(WriteObject("c:\\save\\one.bin", &source, ContainerDescription<SymbolBoolMap>()), eMetaOp_Succeed);
    SymbolBoolMap held;
    held[Symbol::FromCrc64(7)] = false;
    held[Symbol::FromCrc64(9)] = true;
    // Key 7 is in both maps and takes the stored true over the held false. Key 9 is missing from
    // the file and stays, so a caller wanting just the stored entries must start with an empty
    // map.
    ASSERT_EQ(ReadObject("one.bin", &held, ContainerDescription<SymbolBoolMap>()), eMetaOp_Succeed);
    EXPECT_EQ(held.size(), 2u);
    EXPECT_TRUE(held[Symbol::FromCrc64(7)]);

    IntSet numbers;
    // The count covers stored entries, not distinct ones: three are read, the second 7 adds
    // nothing, and the set ends as 2 and 7.
    ASSERT_EQ(ReadPlain(numbers, Ints({3, 7, 7, 2})), eMetaOp_Succeed);
    EXPECT_EQ(Items(numbers), (std::vector<int>{2, 7}));
}

TEST(ValueMaps, RuleMapsStoreNamesOnlyAndReadNullRules)
{
    ScratchFolder folder;
    RuleMap rules;
    rules[String("door open")] = nullptr;
    ASSERT_EQ(WriteObject("c:\\save\\rules.bin", &rules, ContainerDescription<RuleMap>()), eMetaOp_Succeed);
    // Expects the count and the key, with no bytes for the rule. Reading can therefore restore the
    // names, but each rule comes back as null.
    Bytes expected = Ints({1});
    streamtest::PutString(expected, "door open");
    bool exact = false;
    EXPECT_EQ(ReadBody("rules.bin", int(expected.size()), &exact), expected);
    EXPECT_TRUE(exact);
    RuleMap back;
    ASSERT_EQ(ReadObject("rules.bin", &back, ContainerDescription<RuleMap>()), eMetaOp_Succeed);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.begin()->second, nullptr);
}

TEST(ValueMaps, PositionsNameAndRemoveEntriesInKeyOrder)
{
    ConsoleCapture console;
    RuleMap rules;
    // Inserted out of order on purpose: positions follow the sorted keys, so 0, 1 and 2 are a, b
    // and c.
    for (const char* name : {"b", "c", "a"})
        rules[String(name)] = nullptr;
    EXPECT_EQ(rules.GetElementName(5), "");
    // A negative position names the first entry, while one past the end, or any position in an
    // empty map, gives empty text.
    EXPECT_EQ(rules.GetElementName(-1), "a");
    EXPECT_EQ(rules.GetElementName(2), "c");
    EXPECT_EQ(RuleMap().GetElementName(0), "");
    // Position 3 is one past the end and removes nothing, unlike an array, where an index past the
    // end takes the last element.
    rules.RemoveElement(3);
    rules.RemoveElement(-1);
    EXPECT_EQ(rules.size(), 3u);
    rules.RemoveElement(0);
    EXPECT_EQ(rules.GetElementName(0), "b");
    // ClearElements leaves a map's entries in place: b and c are still counted afterwards.
    rules.ClearElements();
    EXPECT_EQ(rules.size(), 2u);

    // Without a key there is no entry to address.
    SymbolBoolMap flags;
    const bool on = true;
    flags.SetElement(0, nullptr, &on, nullptr);
    flags.AddElement(0, nullptr, &on, nullptr);
    EXPECT_TRUE(flags.empty());
    const Symbol key = Symbol::FromCrc64(3);
    // The key decides which entry is touched and the position is ignored, so 9 does no harm in an
    // empty map. The following set finds the same key, and its null value turns true into the
    // default false.
    flags.AddElement(9, &key, &on, nullptr);
    flags.SetElement(9, &key, nullptr, nullptr);
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_FALSE(flags.begin()->second);

    IntSet numbers{4, 1};
    numbers.RemoveElement(0);
    EXPECT_EQ(Items(numbers), (std::vector<int>{4}));
    // A set takes a null value as the default element, here 0, where a map without a key adds
    // nothing. The position is ignored again, and 0 comes first because it sorts before 4.
    numbers.AddElement(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(Items(numbers), (std::vector<int>{0, 4}));
}

// ---- damaged streams ----

// Reads body into a new container of type C: a failure that leaves the stream marked, and no
// more elements than the bytes held.
template <class C>
bool FailsCleanly(const Bytes& body)
{
    C container;
    uint32_t errors = 0;
    const int result = ReadPlain(container, body, &errors);
    // Elements read before the failure may remain. The limit of 2 fits the bodies used below, none
    // of which has room for more than two elements.
    return result == eMetaOp_Fail && errors != 0 && container.GetNumElements() <= 2;
}

Bytes Cut(Bytes b)
{
    // Removes one byte, so the count stays valid and the last element comes up short. The input
    // must not be empty.
    b.pop_back();
    return b;
}

TEST(ValueContainerReads, DamagedCountsAndCutElementsFailWithoutAGreatAllocation)
{
    ConsoleCapture console;
    // Each count is followed by 8 bytes. The first is the largest positive 32-bit integer and the
    // second is -1 when read as signed, so neither may be used to reserve memory before it is
    // checked against what the stream holds.
    const Bytes huge = Ints({0x7FFFFFFF, 1, 2});
    const Bytes negative = Ints({0xFFFFFFFF, 1, 2});
    Bytes symbols = Ints({2});
    // An entry is an 8-byte key and a 1-byte bool, so two entries and the count take 4 + 2 * 9 =
    // 22 bytes. Cutting one leaves the second key complete but without its value.
    for (uint64_t crc : {1ull, 2ull}) {
        const Bytes key = SymbolKey(crc);
        symbols.insert(symbols.end(), key.begin(), key.end());
        symbols.push_back(1);
    }
    Bytes names = Ints({1});
    streamtest::PutString(names, "rule");
    const Bytes scenes = [] {
        Bytes b = Ints({1});
        streamtest::PutString(b, "hall.scene");
        return b;
    }();
    for (const Bytes& body : {huge, negative, Cut(symbols)})
        EXPECT_TRUE(FailsCleanly<SymbolBoolMap>(body));
    for (const Bytes& body : {huge, negative, Cut(names)})
        EXPECT_TRUE(FailsCleanly<RuleMap>(body));
    for (const Bytes& body : {huge, negative, Cut(Ints({2, 1, 2}))})
        EXPECT_TRUE(FailsCleanly<IntSet>(body));
    ScratchFolder folder;
    ObjCacheMgr cache;
    for (const Bytes& body : {huge, negative, Cut(scenes)}) {
        // The container lives inside the helper, so handles it managed to read are gone before the
        // cache is purged below.
        EXPECT_TRUE(FailsCleanly<DCArray<Handle<Scene>>>(body));
        EXPECT_TRUE(FailsCleanly<DCArray<Handle<PropertySet>>>(body));
    }
    cache.PurgeAll();
    HandleObjectInfo::FreeUnreferencedEntries();
}

// ---- small records ----

TEST(TextAlignment, NamesSetTheirValueAndAnUnknownNameIsReported)
{
    const struct {
        const char* name;
        int32_t value;
    } names[] = {{"None", 0}, {"Left Justified", 1}, {"Centered", 2}, {"Right Justified", 4},
                 {"Top", 8},  {"Middle", 16},        {"Bottom", 32}};
    MetaClassDescription* d = ContainerDescription<TextAlignmentType>();
    for (const auto& n : names) {
        // Starts at 99, a value that no name has, so a conversion that reports success without
        // storing anything is caught, even for None with its value 0.
        TextAlignmentType alignment{99};
        String text(n.name);
        EXPECT_EQ(Meta::PerformOperation(&alignment, d, nullptr, eMetaOp_FromString, &text), eMetaOp_Succeed);
        EXPECT_EQ(alignment.mAlignmentType, n.value) << n.name;
    }
    ConsoleCapture console;
    // Matching is exact: a different case or a trailing space makes a name unknown. The alignment
    // set beforehand has to survive the failure.
    for (const char* unknown : {"centered", "Top ", ""}) {
        TextAlignmentType alignment{8};
        String text(unknown);
        EXPECT_EQ(Meta::PerformOperation(&alignment, d, nullptr, eMetaOp_FromString, &text), eMetaOp_Fail);
        EXPECT_EQ(alignment.mAlignmentType, 8);
    }
    // One line for each unknown name. Asserted because the next line indexes the first.
    ASSERT_EQ(console.Lines().size(), 3u);
    EXPECT_EQ(console.Lines()[0].text, "Attempt to set unknown text alignment type \"centered\"");
    EXPECT_STREQ(d->mpFirstMember->mpName, "mAlignmentType");
    for (MetaClassDescription* wrapper : {d, ContainerDescription<LightType>()}) {
        EXPECT_NE(wrapper->GetOperationSpecialization(4), nullptr);
        EXPECT_NE(wrapper->GetOperationSpecialization(34), nullptr);
    }
    EXPECT_STREQ(ContainerDescription<LightType>()->mpFirstMember->mpName, "mLightType");
}

TEST(IdleDefaults, DefaultsAndTheUnsetMarker)
{
    const IdleSlotDefaults defaults;
    for (const IdleTransitionSettings* t :
         {&defaults.mTransitionInDefault, &defaults.mTransitionDefault, &defaults.mTransitionOutDefault}) {
        EXPECT_EQ(t->mTransitionTime, 0.25f);
        EXPECT_EQ(t->mTransitionKind, 4);
    }
    EXPECT_EQ(defaults.mBasePriority, 100);
    EXPECT_FALSE(defaults.IsUnset());
    const IdleSlotDefaults unset = IdleSlotDefaults::MakeUnset();
    EXPECT_TRUE(unset.IsUnset());
    EXPECT_EQ(unset.mTransitionDefault.mTransitionTime, -1.0f);
    EXPECT_EQ(unset.mTransitionOutDefault.mTransitionKind, 1);
    EXPECT_EQ(unset.mBasePriority, -99999);
}

TEST(IdleDefaults, MemberWiseStorageCarriesTheTransitionTimeOnly)
{
    ScratchFolder folder;
    // Starts from the unset values because they differ from the defaults: time -1 against 0.25,
    // priority -99999 against 100. A field that comes back with its unset value must have been
    // read from the file. Changing just the middle transition would also reveal the three being
    // swapped.
    IdleSlotDefaults written = IdleSlotDefaults::MakeUnset();
    written.mTransitionDefault.mTransitionTime = 0.5f;
    ASSERT_EQ(WriteObject("c:\\save\\idle.bin", &written, ContainerDescription<IdleSlotDefaults>()), eMetaOp_Succeed);
    IdleSlotDefaults back;
    ASSERT_EQ(ReadObject("idle.bin", &back, ContainerDescription<IdleSlotDefaults>()), eMetaOp_Succeed);
    EXPECT_EQ(back.mTransitionInDefault.mTransitionTime, -1.0f);
    EXPECT_EQ(back.mTransitionDefault.mTransitionTime, 0.5f);
    // The written kind was 1, yet the fresh object keeps its default 4, which shows that the kind
    // is not stored.
    EXPECT_EQ(back.mTransitionDefault.mTransitionKind, 4);
    EXPECT_EQ(back.mBasePriority, -99999);
    std::vector<std::string> members;
    // Walks the registered members to show why: storage goes member by member, and the transition
    // time is the one member registered. Registering the kind as well would change this list and
    // the stored form.
    for (MetaMemberDescription* m = ContainerDescription<IdleTransitionSettings>()->mpFirstMember; m; m = m->mpNextMember)
        members.push_back(m->mpName);
    EXPECT_EQ(members, (std::vector<std::string>{"mTransitionTime"}));
    EXPECT_NE(ContainerDescription<IdleTransitionSettings>()->GetOperationSpecialization(4), nullptr);
}

} // namespace
