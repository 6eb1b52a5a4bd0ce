/*
 * Checks the operations that the class description of Handle<TestResource> carries, calling them
 * through the description instead of through the handle's own methods. The tests build handles by
 * name, fetch an operation with Op and pass it a payload that holds the input or receives the
 * result. The fixture's cache and the Control() counters are the shared state: they show which
 * entry a handle ended on and whether an object was loaded. Of the operations run here, loading
 * dependencies is the one expected to load.
 */
#include "CacheTestFixture.h"

#include "foundation/Crc.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaStream.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "resources/HandleMeta.h"

#include <vector>

namespace {

using restest::CacheTest;
using restest::Control;
using restest::OtherResource;
using restest::TestResource;

using HandleDescriptionTest = CacheTest;

// Callers invoke the result at once as (object, type, nullptr, payload). The payload's real type
// depends on the id, for example a String for the text operations or a MetaConvertFromInfo for a
// conversion, and the void pointer hides a mismatch from the compiler.
MetaOperation Op(MetaClassDescription* d, int32_t id)
{
    return d->GetOperationSpecialization(id);
}

TEST_F(HandleDescriptionTest, ATypedHandleIsAFlaggedPointerWithNineOperationsInOrder)
{
    MetaClassDescription* d = GetMetaClassDescription<Handle<TestResource>>();
    EXPECT_EQ(d->GetTypeName(), "Handle<TestResource>");
    // The initialized bit is masked out, so the check covers exactly the remaining flags.
    EXPECT_EQ(d->mFlags & ~uint32_t(MetaFlag_Initialized), 0x20004u);
    // A handle is as large as one pointer, so a second field or a virtual function added to it
    // would fail here.
    EXPECT_EQ(d->mClassSize, int32_t(sizeof(void*)));
    EXPECT_EQ(d->mpFirstMember, nullptr);
    EXPECT_EQ(d->mpExt, nullptr);
    // The list holds the last installed first.
    std::vector<int32_t> installed;
    // Inserting at the front reverses the walk: a list that runs 24, 7, 13 and so on down to 20
    // ends up as 20, 15, 23 and so on up to 24.
    for (const MetaOperationDescription* n = d->mMetaOperationsList; n != nullptr; n = n->mpNext)
        installed.insert(installed.begin(), n->mId);
    EXPECT_EQ(installed, (std::vector<int32_t>{20, 15, 23, 10, 9, 6, 13, 7, 24}));
    ASSERT_NE(d->mpVTable, nullptr);
    EXPECT_NE(d->mpVTable->New, nullptr);
    EXPECT_NE(d->mpVTable->Delete, nullptr);
    EXPECT_NE(d->mpVTable->Construct, nullptr);
    EXPECT_NE(d->mpVTable->CopyConstruct, nullptr);
    EXPECT_NE(d->mpVTable->Destroy, nullptr);
    EXPECT_EQ(d->mpVTable->CastToConcreteObject, nullptr);
    // The handle's description alone is enough to find the type of the resource it points at.
    EXPECT_EQ(HandleMeta::GetResourceType(d), mTestType);
}

// What the conversions give, by source.
TEST_F(HandleDescriptionTest, ConversionsNameTheEntryOfTheTargetType)
{
    MetaClassDescription* target = GetMetaClassDescription<Handle<TestResource>>();
    MetaClassDescription* stringType = GetMetaClassDescription<String>();
    MetaClassDescription* otherHandleType = GetMetaClassDescription<Handle<OtherResource>>();

    const String named("Forest.TRES"), empty;
    Handle<OtherResource> otherNamed(String("Cave.ORES"));
    Handle<OtherResource> otherEmpty;
    // A source entry the cache does not hold yet under the target's type.
    Ptr<HandleObjectInfo> loose = HandleObjectInfo::Create(String("loose.ores"), mOtherType, nullptr);
    // Assigned from the entry itself. Built from the name, the handle would get a cached entry of
    // the other type, and its row would repeat the "other handle" case.
    Handle<OtherResource> otherLoose;
    otherLoose = loose;
    const int number = 7;

    // Three outcomes: the handle is on a named entry of its own, on the shared placeholder, or
    // still on the entry it had before the call.
    enum Expect { kEntryNamed, kPlaceholder, kUnchanged };
    // sourceType stays null in the FromString rows, because that operation takes the text itself
    // and needs no source type.
    struct Row {
        const char* what;
        int32_t id;
        const void* source;
        MetaClassDescription* sourceType;
        int result;
        Expect expect;
        const char* name;
    };
    const Row rows[] = {
        {"text", eMetaOp_FromString, &named, nullptr, eMetaOp_Succeed, kEntryNamed, "forest.tres"},
        {"empty text", eMetaOp_FromString, &empty, nullptr, eMetaOp_Succeed, kPlaceholder, ""},
        {"String", eMetaOp_ConvertFrom, &named, stringType, eMetaOp_Succeed, kEntryNamed, "forest.tres"},
        {"empty String", eMetaOp_ConvertFrom, &empty, stringType, eMetaOp_Succeed, kPlaceholder, ""},
        // Its name is cached for the other type: no handle of the target's reaches that entry.
        {"other handle", eMetaOp_ConvertFrom, &otherNamed, otherHandleType, eMetaOp_Succeed, kPlaceholder, ""},
        {"loose other handle", eMetaOp_ConvertFrom, &otherLoose, otherHandleType, eMetaOp_Succeed, kEntryNamed,
         "loose.ores"},
        {"empty other handle", eMetaOp_ConvertFrom, &otherEmpty, otherHandleType, eMetaOp_Succeed, kPlaceholder, ""},
        {"int", eMetaOp_ConvertFrom, &number, GetMetaClassDescription<int>(), eMetaOp_Fail, kUnchanged, "keep.tres"},
    };
    for (const Row& row : rows) {
        // Each row starts from a named handle, so a conversion that silently does nothing cannot
        // pass for one that gives the placeholder.
        Handle<TestResource> h(String("keep.tres"));
        HandleObjectInfo* before = h.GetHandleObjectInfo();
        int result = 0;
        if (row.id == eMetaOp_FromString) {
            result = Op(target, eMetaOp_FromString)(&h, target, nullptr, const_cast<void*>(row.source));
        } else {
            // Holds plain pointers to the source and its type, so both must stay alive until the
            // call returns.
            MetaConvertFromInfo info{row.source, row.sourceType};
            result = Op(target, eMetaOp_ConvertFrom)(&h, target, nullptr, &info);
        }
        EXPECT_EQ(result, row.result) << row.what;
        EXPECT_EQ(h.GetObjectName(), row.name) << row.what;
        switch (row.expect) {
        case kEntryNamed:
            ASSERT_FALSE(h.IsEmpty()) << row.what;
            EXPECT_NE(h.GetHandleObjectInfo(), HandleBase::sPlaceholder.GetHandleObjectInfo()) << row.what;
            // Even when the source is the loose handle, the target must get an entry of its own
            // type and never share the source's.
            EXPECT_NE(h.GetHandleObjectInfo(), loose.Get()) << row.what;
            EXPECT_FALSE(h.IsLoaded()) << row.what;  // converting loads nothing
            break;
        case kPlaceholder:
            // The placeholder is a real entry with an empty name, so a handle on it does not count
            // as empty.
            EXPECT_FALSE(h.IsEmpty()) << row.what;
            EXPECT_EQ(h.GetHandleObjectInfo(), HandleBase::sPlaceholder.GetHandleObjectInfo()) << row.what;
            break;
        case kUnchanged: EXPECT_EQ(h.GetHandleObjectInfo(), before) << row.what; break;
        }
    }
    // The loose source's name now has a cache entry of the target's type.
    Handle<TestResource> typed(String("loose.ores"));
    // Had the conversion cached the name under the source's type, this lookup would be refused and
    // give the placeholder instead.
    EXPECT_EQ(typed.GetObjectDescription(), mTestType);
    EXPECT_EQ(Control().mLoads, 0);
    otherLoose.Detach();
}

TEST_F(HandleDescriptionTest, ConvertingAHandleIntoItselfKeepsItsName)
{
    MetaClassDescription* d = GetMetaClassDescription<Handle<TestResource>>();
    Handle<TestResource> h(String("self.tres"));
    // Source and target are the same object. A conversion that cleared the target before reading
    // the source's name would lose "self.tres" here.
    MetaConvertFromInfo info{&h, d};
    EXPECT_EQ(Op(d, eMetaOp_ConvertFrom)(&h, d, nullptr, &info), eMetaOp_Succeed);
    EXPECT_EQ(h.GetObjectName(), "self.tres");
}

TEST_F(HandleDescriptionTest, TextsChecksumsAndComparisonsDependOnlyOnTheEntry)
{
    MetaClassDescription* d = GetMetaClassDescription<Handle<TestResource>>();
    MetaClassDescription* other = GetMetaClassDescription<Handle<OtherResource>>();
    // a and b differ only in case and so share one entry, c has another, and empty has none.
    Handle<TestResource> a(String("Rock.TRES")), b(String("rock.tres")), c(String("stone.tres")), empty;
    // The same entry through a handle of another type (a lookup by name would refuse it).
    Handle<OtherResource> sameName;
    sameName = a.GetHandleObjectInfo();

    for (int32_t id : {eMetaOp_ToString, eMetaOp_GetObjectName}) {
        // The text goes from "stale" to "rock.tres" to "", so an empty handle has to clear the
        // string and may not leave it alone.
        String text("stale");
        EXPECT_EQ(Op(d, id)(&a, d, nullptr, &text), eMetaOp_Succeed);
        EXPECT_EQ(text, "rock.tres");
        EXPECT_EQ(Op(d, id)(&empty, d, nullptr, &text), eMetaOp_Succeed);
        EXPECT_EQ(text, "");
    }

    const uint32_t seed = 0x1234u;
    // Runs the operation on a checksum that already holds the seed, which shows that it continues
    // a running checksum and does not start afresh.
    auto state = [&](MetaClassDescription* type, void* handle) {
        MetaObjectState s;
        s.mChecksum = seed;
        EXPECT_EQ(Op(type, eMetaOp_ObjectState)(handle, type, nullptr, &s), eMetaOp_Succeed);
        return s.mChecksum;
    };
    // The sum covers the 9 characters of the lower-cased name, without a terminating zero.
    EXPECT_EQ(state(d, &a), CRC32(seed, "rock.tres", 9));
    EXPECT_EQ(state(d, &a), state(other, &sameName));
    EXPECT_NE(state(d, &a), state(d, &c));
    // An empty name adds no bytes, so the seed comes back unchanged.
    EXPECT_EQ(state(d, &empty), seed);

    struct Pair {
        HandleBase* x;
        HandleBase* y;
        bool equal;
    };
    Handle<TestResource> empty2;
    const Pair pairs[] = {{&a, &b, true}, {&a, &c, false}, {&empty, &empty2, true}, {&a, &empty, false}};
    for (const Pair& p : pairs) {
        // The answer starts as the opposite of what is expected, so an operation that never writes
        // it fails the row.
        MetaEquivalence eq{!p.equal, p.y};
        EXPECT_EQ(Op(d, eMetaOp_Equivalence)(p.x, d, nullptr, &eq), eMetaOp_Succeed);
        EXPECT_EQ(eq.mbEqual, p.equal) << p.x->GetObjectName().CStr() << " " << p.y->GetObjectName().CStr();
    }
    EXPECT_FALSE(a.IsLoaded());
    EXPECT_EQ(Control().mLoads, 0);
}

TEST_F(HandleDescriptionTest, LoadingDependenciesLocksOnlyWhileItRuns)
{
    MetaClassDescription* d = GetMetaClassDescription<Handle<TestResource>>();
    GameClock::SetFrameNumberForTest(42);
    Handle<TestResource> h(String("deps.tres")), empty;
    EXPECT_EQ(Op(d, eMetaOp_LoadDependentResources)(&h, d, nullptr, nullptr), eMetaOp_Succeed);
    EXPECT_TRUE(h.IsLoaded());
    // A count of 0 together with one lock and one unlock call shows that the lock was taken and
    // given back.
    EXPECT_EQ(h.GetHandleObjectInfo()->GetLockCount(), 0);
    EXPECT_EQ(h.GetHandleObjectInfo()->GetLastUsedFrame(), 42);
    EXPECT_EQ(Control().mLocks, 1);
    EXPECT_EQ(Control().mUnlocks, 1);
    EXPECT_EQ(Op(d, eMetaOp_LoadDependentResources)(&empty, d, nullptr, nullptr), eMetaOp_Fail);
    // Unlike the empty handle this one has an entry, but the placeholder never has an object to
    // load, so the result is the same failure.
    Handle<TestResource> placeholder(String(""));
    EXPECT_EQ(Op(d, eMetaOp_LoadDependentResources)(&placeholder, d, nullptr, nullptr), eMetaOp_Fail);
}

TEST_F(HandleDescriptionTest, AnEmptyHandleIsStoredAsAnEmptyNameThatReadsAsNoChange)
{
    restest::TempTree tree;
    FileSysBase fs;
    auto* folder = new DirectoryWin32(String("c:\\save\\"), String(tree.Host().c_str()));
    fs.AddDirectory(folder, false);
    MetaClassDescription* d = GetMetaClassDescription<Handle<TestResource>>();
    Handle<TestResource> empty, placeholder(String("")), named(String("Kept.TRES"));
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\save\\empty.bin"), MetaStream::eMode_Write));
        // Three records go out in this order: an empty name, another empty name for the
        // placeholder, and "kept.tres".
        EXPECT_EQ(Op(d, eMetaOp_Serialize)(&empty, d, nullptr, &out), eMetaOp_Succeed);
        EXPECT_EQ(Op(d, eMetaOp_Serialize)(&placeholder, d, nullptr, &out), eMetaOp_Succeed);
        EXPECT_EQ(Op(d, eMetaOp_Serialize)(&named, d, nullptr, &out), eMetaOp_Succeed);
        ASSERT_TRUE(out.Close());
    }
    MetaStream in;
    // Opened by its bare name, which the mounted folder resolves. The writer has to be closed by
    // then.
    ASSERT_TRUE(in.Open(String("empty.bin"), MetaStream::eMode_Read));
    // first starts with a name to show that an empty record keeps it. second starts empty and
    // stays so, which means that a stored placeholder does not come back as one.
    Handle<TestResource> first(String("before.tres")), second, third;
    EXPECT_EQ(Op(d, eMetaOp_Serialize)(&first, d, nullptr, &in), eMetaOp_Succeed);
    EXPECT_EQ(Op(d, eMetaOp_Serialize)(&second, d, nullptr, &in), eMetaOp_Succeed);
    EXPECT_EQ(Op(d, eMetaOp_Serialize)(&third, d, nullptr, &in), eMetaOp_Succeed);
    EXPECT_EQ(first.GetObjectName(), "before.tres");
    EXPECT_TRUE(second.IsEmpty());
    // The same entry and not merely the same name: reading looks the name up in the cache.
    EXPECT_EQ(third.GetHandleObjectInfo(), named.GetHandleObjectInfo());
    EXPECT_FALSE(third.IsLoaded());
    // A name cut short fails the stream, and the handle keeps what it had.
    Handle<TestResource> fourth(String("still.tres"));
    // The three records are used up, so this read starts at the end of the stream.
    Op(d, eMetaOp_Serialize)(&fourth, d, nullptr, &in);
    EXPECT_EQ(fourth.GetObjectName(), "still.tres");
    in.Close();
    delete folder;
}

} // namespace
