/*
 * Follows one animation of five values through copying, lookup, removal, type description and
 * loading by the resource cache. The fixture registers the meta types before each test, and
 * LoadVersion4 fills an Animation from bytes built in memory. Values may sit inside a block the
 * animation holds or be allocated singly, so several tests compare raw addresses to see who holds
 * what. The last test runs the full path: it builds an archive, mounts it, loads through handles,
 * then takes everything down in reverse order.
 */
#include "AnimationFileFixtures.h"

#include "foundation/ConsoleCapture.h"
#include "meta/MetaOperations.h"
#include "meta/MetaPointerTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleBase.h"
#include "resources/HandleObjectInfo.h"
#include "meta/KZArchive.h"
#include "resources/ObjCacheMgr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace animtest;

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override { Meta::InitializeTypes(); }

    // The layout-4 fixture, loaded.
    void LoadVersion4(Animation& animation)
    {
        // ASSERT_ macros return from the function they stand in, so this helper must stay void.
        // They end the helper, not the test that called it.
        ASSERT_TRUE(ReadAnimation(animation, WriteAnimationBytes(mVersion4.file), mVersion4.table.get()));
        ASSERT_EQ(animation.mValues.GetSize(), 5);
    }

    streamtest::ScratchFolder mFolder;
    ConsoleCapture mConsole;
    Version4Fixture mVersion4;
};

TEST_F(AnimationTest, CopyingMovesTheValuesAndBlocksToTheCopy)
{
    Animation source;
    LoadVersion4(source);
    // A non-zero value, so that 0 in the copy shows the flags were left behind and 9 in the source
    // shows they were not cleared.
    source.mFlags = Flags(9);
    // Addresses are noted before the copy is made. Finding the same ones in the copy shows that
    // ownership moved and that nothing was cloned.
    AnimationValueInterfaceBase* first = source.mValues[0].Get();
    uint8_t* block = source.mpValueBlock;
    uint8_t* keys = source.mpKeyBuffer;
    const int capacity = source.mValues.mCapacity;

    Animation copy(source);
    EXPECT_EQ(copy.mValues.GetSize(), 5);
    EXPECT_EQ(copy.mValues[0].Get(), first);
    EXPECT_EQ(copy.mpValueBlock, block);
    EXPECT_EQ(copy.mpKeyBuffer, keys);
    EXPECT_EQ(copy.mName, Symbol("walk"));
    EXPECT_EQ(copy.mLength, 2.5f);
    EXPECT_EQ(copy.mFlags.mFlags, 0);  // flags and version are not taken
    EXPECT_EQ(copy.mVersion, 0);

    EXPECT_EQ(source.mValues.GetSize(), 0);
    // Only the elements leave. The source keeps its own array storage, now with size 0, and so can
    // be filled again.
    EXPECT_EQ(source.mValues.mCapacity, capacity);
    EXPECT_EQ(source.mpValueBlock, nullptr);
    EXPECT_EQ(source.mpKeyBuffer, nullptr);
    EXPECT_EQ(source.mValueBlockSize, 0);
    EXPECT_EQ(source.mName, Symbol("walk"));
    EXPECT_EQ(source.mLength, 2.5f);
    EXPECT_EQ(source.mFlags.mFlags, 9);

    // Taking values again first lets the old ones go; the copy stays usable.
    Animation third;
    // The copy is emptied here and refilled from third below, so the same five values change hands
    // twice and must still evaluate in between.
    third.TakeValuesFrom(copy);
    EXPECT_EQ(third.mValues.GetSize(), 5);
    EXPECT_FLOAT_EQ(*static_cast<float*>(third.mValues[1]->ComputeValue(1.0f, 1.0f).mpValue), 20.0f);
    copy.TakeValuesFrom(third);
    EXPECT_EQ(copy.mValues.GetSize(), 5);
    EXPECT_EQ(third.mValues.GetSize(), 0);
}

TEST_F(AnimationTest, FindAnimatedValueMatchesNameTypeAndKindInFileOrder)
{
    Animation animation;
    LoadVersion4(animation);
    MetaClassDescription* floatType = GetMetaClassDescription<float>();
    MetaClassDescription* vectorType = GetMetaClassDescription<Vector3>();
    // A null type and a kind of 0 match anything: "arm_r" with kind 0 stops at index 2, while kind
    // -112 passes that one over and reaches index 4. Kinds compare as signed bytes, so 0x90 is 144
    // - 256 = -112, and asking for plain 144 finds nothing.
    struct Case {
        const char* name;
        MetaClassDescription* type;
        int32_t kind;
        int index;  // -1: none
    };
    const Case cases[] = {
        {"root", nullptr, 0, 0},          // the first of that name
        {"root", vectorType, 0, 3},       // of that value type
        {"arm_r", nullptr, 0, 2},
        {"arm_r", nullptr, -112, 4},      // a kind byte of 0x90 is negative
        {"arm_r", nullptr, 0x90, -1},
        {"arm_r", vectorType, 4, -1},
        {"arm_l", floatType, 3, 1},
        {"arm_l", vectorType, 0, -1},
        {"nobody", nullptr, 0, -1},
    };
    for (const Case& c : cases) {
        const Ptr<AnimationValueInterfaceBase> found = animation.FindAnimatedValue(Symbol(c.name), c.type, c.kind);
        AnimationValueInterfaceBase* expected = c.index < 0 ? nullptr : animation.mValues[c.index].Get();
        EXPECT_EQ(found.Get(), expected) << c.name << " kind " << c.kind;
    }
}

TEST_F(AnimationTest, RemoveAnimatedValueDestroysOnlyWhatItHolds)
{
    Animation animation;
    LoadVersion4(animation);
    // One value of its own beside those in the block.
    auto* own = new SingleValue<float>();
    own->mName = Symbol("extra");
    // The animation takes over the allocation. The removal further down deletes it, so the test
    // must not.
    animation.AddAnimatedValue(own);
    ASSERT_EQ(animation.mValues.GetSize(), 6);

    // This value lives on the stack and was never added. Removing it must neither destroy it nor
    // clear the caller's pointer; the pointer staying set is how a caller can tell.
    SingleValue<float> stranger;
    Ptr<AnimationValueInterfaceBase> outside(&stranger);
    animation.RemoveAnimatedValue(outside);
    EXPECT_EQ(outside.Get(), &stranger);
    EXPECT_EQ(animation.mValues.GetSize(), 6);

    // The neighbour's address is read before the removal, because every later value then moves
    // down one place.
    AnimationValueInterfaceBase* third = animation.mValues[2].Get();
    Ptr<AnimationValueInterfaceBase> second = animation.mValues[1];
    animation.RemoveAnimatedValue(second);
    // The pointer is taken by reference and cleared, since the value it named has just been
    // destroyed.
    EXPECT_EQ(second.Get(), nullptr);
    ASSERT_EQ(animation.mValues.GetSize(), 5);
    EXPECT_EQ(animation.mValues[1].Get(), third);
    // With six values reduced to five, slot 5 lies past the end. It must be cleared too, or the
    // storage would keep a second pointer to the last value.
    EXPECT_EQ(animation.mValues.mpStorage[5].Get(), nullptr);

    Ptr<AnimationValueInterfaceBase> extra = animation.FindAnimatedValue(Symbol("extra"), nullptr, 0);
    ASSERT_EQ(extra.Get(), own);
    animation.RemoveAnimatedValue(extra);  // deleted, not destroyed in place
    EXPECT_EQ(animation.mValues.GetSize(), 4);
    EXPECT_EQ(animation.FindAnimatedValue(Symbol("extra"), nullptr, 0).Get(), nullptr);
}

TEST_F(AnimationTest, DescribedAsAResourceWithItsOperations)
{
    MetaClassDescription* d = GetMetaClassDescription<Animation>();
    EXPECT_EQ(d->GetTypeName(), "Animation");
    EXPECT_STREQ(d->mpExt, "anm");
    EXPECT_EQ(MetaClassDescription::FindByExtension("anm"), d);
    EXPECT_NE(MetaClassDescription::FindByHash(Symbol("Handle<Animation>")), nullptr);
    std::vector<std::string> members;
    // The members form a linked list, and the comparison below also fixes their order.
    for (MetaMemberDescription* m = d->mpFirstMember; m != nullptr; m = m->mpNextMember)
        members.push_back(m->mpName);
    EXPECT_EQ(members, (std::vector<std::string>{"mVersion", "mFlags", "mName", "mLength", "mValues"}));
    MetaMemberDescription* values = d->FindMember("mValues");
    ASSERT_NE(values, nullptr);
    // The values are described as a member but are flagged as not serialized, so the animation has
    // to read and write them by other means.
    EXPECT_TRUE(values->mFlags & MemberFlag_NotSerialized);
    EXPECT_EQ(values->GetMemberClassDescription()->GetTypeName(), "DCArray<Ptr<AnimationValueInterfaceBase>>");
    Animation holder;
    // The container reports the untyped pointer as its element type, although the member's type
    // name spells out the full one.
    EXPECT_EQ(holder.mValues.GetContainerDataClassDescription(), GetMetaClassDescription<Ptr<PtrBase>>());

    Animation animation;
    LoadVersion4(animation);
    float length = 0.0f;
    // The last argument is untyped and its meaning depends on the operation: here a float to fill,
    // below a String to read. A wrong type would not be caught by the compiler.
    EXPECT_EQ(Meta::PerformOperation(&animation, d, nullptr, eMetaOp_GetLength, &length), eMetaOp_Succeed);
    EXPECT_EQ(length, 2.5f);
    String name("renamed.anm");
    EXPECT_EQ(Meta::PerformOperation(&animation, d, nullptr, eMetaOp_SetObjectName, &name), eMetaOp_Succeed);
    EXPECT_EQ(animation.mName, Symbol("renamed.anm"));

    // The state covers the values too.
    MetaObjectState before;
    EXPECT_NE(Meta::PerformOperation(&animation, d, nullptr, eMetaOp_ObjectState, &before), eMetaOp_Fail);
    // Exclusive-or changes the bit whatever it was before, so the two checksums must differ if the
    // values are covered at all.
    animation.mValues[3]->mFlags ^= 0x100;
    MetaObjectState after;
    EXPECT_NE(Meta::PerformOperation(&animation, d, nullptr, eMetaOp_ObjectState, &after), eMetaOp_Fail);
    EXPECT_NE(before.mChecksum, after.mChecksum);
}

// The whole road: an archive with a name table, mounted, and the cache loading through it.
TEST_F(AnimationTest, TheCacheLoadsFromAnArchiveWithCodedNamesAndRemembersAFailure)
{
    const Bytes walk = WriteAnimationBytes(mVersion4.file);
    Bytes broken = walk;
    // Dropping the last three bytes leaves a file that begins well and ends too early.
    broken.resize(broken.size() - 3);
    KZArchive builder;
    builder.SetArchivePath(String(mFolder.Host("anims.kzarch").c_str()));
    builder.SetCodeTable(NameTable());
    FileMemory walkFile, brokenFile;
    walkFile.SetName(String("walk.anm"));
    walkFile.Write(walk.data(), int(walk.size()));
    brokenFile.SetName(String("broken.anm"));
    brokenFile.Write(broken.data(), int(broken.size()));
    // Files are queued by address, so both must stay alive until BuildArchive has run.
    ASSERT_TRUE(builder.QueueOpenFile(&walkFile, false));
    ASSERT_TRUE(builder.QueueOpenFile(&brokenFile, false));
    ASSERT_TRUE(builder.BuildArchive(nullptr));

    auto* archive = new KZArchive();
    archive->Open(String(mFolder.Host("anims.kzarch").c_str()));
    ASSERT_TRUE(archive->IsOpen());
    mFolder.FileSys().AddDirectory(archive, true);
    {
        // The inner scope ends the cache and its handles before the archive is unmounted. The
        // cache is declared first, so the handles, destroyed in reverse order, go before it.
        ObjCacheMgr cache;
        Handle<Animation> handle(String("walk.anm"));
        Animation* animation = handle.GetObject();
        ASSERT_NE(animation, nullptr);
        ASSERT_EQ(animation->mValues.GetSize(), 5);
        EXPECT_EQ(animation->mValues[4]->mName, Symbol("arm_r"));
        EXPECT_EQ(animation->GetHandleObjectInfo().Get(), handle.GetHandleObjectInfo());

        // Clearing the capture makes the counts below cover the damaged file alone.
        mConsole.Clear();
        Handle<Animation> damaged(String("broken.anm"));
        EXPECT_EQ(damaged.GetObject(), nullptr);
        EXPECT_EQ(mConsole.Count("Animation \"broken.anm\" cannot be loaded"), 1);
        // The message count staying at 1 is the proof that the failure was remembered: a second
        // attempt would have printed the line again.
        EXPECT_EQ(damaged.GetObject(), nullptr);  // not tried again
        EXPECT_EQ(mConsole.Count("Animation \"broken.anm\" cannot be loaded"), 1);
    }
    // The file system was given a bare pointer, so the archive is taken out before it is deleted;
    // the other order would leave that pointer dangling.
    mFolder.FileSys().RemoveDirectoryA(archive);
    delete archive;
}

} // namespace
