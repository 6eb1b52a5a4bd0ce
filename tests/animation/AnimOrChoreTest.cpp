// An animation-or-chore reference: set by name or by handle, named, compared, measured (loading
// what the cache unloaded), locked exactly once, and its dependent resources loaded with the one
// message a failure gets.
#include "../scene/SceneTestEnv.h"

#include "AnimationFileWriter.h"
#include "animation/AnimOrChore.h"
#include "animation/AnimatedValueMeta.h"
#include "animation/Animation.h"
#include "chore/Chore.h"
#include "animation/KeyframedValue.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperation.h"
#include "meta/MetaOperations.h"
#include "resources/HandleMeta.h"
#include "resources/HandleObjectInfo.h"

#include <gtest/gtest.h>

namespace {

// Follows a reference that can point at an animation or at a chore through naming, comparing,
// conversion, locking, measuring and loading. The fixture caches one resource of each kind, so
// most tests need no files, and the tests reach the meta operations through Perform. Setting one
// kind is expected to empty the other handle, which is why many checks look at both. Lock counts
// are read from the shared cache entries, so each lock a test takes has to be given back before
// its final count.
class AnimOrChoreTest : public scenetest::SceneTest {
protected:
    AnimOrChoreTest()
    {
        auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
        // The lengths differ, 4.0 here and 1.5 for the animation, so GetLength shows which handle
        // answered.
        chore->mLength = 4.0f;
        mChore = mCache->AddCachedObject<Chore>(String("talk.chore"), chore);
        auto* animation = static_cast<Animation*>(GetMetaClassDescription<Animation>()->New());
        animation->mLength = 1.5f;
        mAnim = mCache->AddCachedObject<Animation>(String("wave.anm"), animation);
    }
    // What data must point at depends on the operation: a MetaEquivalence, a String or a
    // MetaConvertFromInfo, and null for loading dependent resources.
    static int Perform(AnimOrChore& r, int32_t id, void* data)
    {
        return Meta::PerformOperation(&r, GetMetaClassDescription<AnimOrChore>(), nullptr, id, data);
    }

    Ptr<HandleObjectInfo> mChore;
    Ptr<HandleObjectInfo> mAnim;
};

// With both flags false the name has to leave the reference empty.
struct NameCase {
    const char* mName;
    bool mbAnim;
    bool mbChore;
};

TEST_F(AnimOrChoreTest, ANameSetsTheHandleItsExtensionNamesExactly)
{
    // Only the last extension counts, and its case matters: "talk.chore.anm" is an animation,
    // "wave.anm.chore" a chore, and "wave.ANM" neither. The fixture caches nothing called
    // "talk.chore.anm", yet its handle is not empty and keeps the name.
    const NameCase cases[] = {
        {"talk.chore", false, true}, {"wave.anm", true, false},      {"wave.ANM", false, false},
        {"talk.Chore", false, false}, {"wave", false, false},         {"talk.chore.anm", true, false},
        {"", false, false},           {"wave.anm.chore", false, true},
    };
    for (const NameCase& c : cases) {
        AnimOrChore r;
        // Starting from a set reference shows that a refused name also clears: "wave" leaves no
        // trace of "wave.anm".
        r.SetFromName(String("wave.anm"));
        r.SetFromName(String(c.mName));
        EXPECT_EQ(!r.mhAnim.IsEmpty(), c.mbAnim) << c.mName;
        EXPECT_EQ(!r.mhChore.IsEmpty(), c.mbChore) << c.mName;
        EXPECT_EQ(r.GetName(), String(c.mbAnim || c.mbChore ? c.mName : "")) << c.mName << ": the old name went";
    }
}

TEST_F(AnimOrChoreTest, NamesCompareWholeAndCaseSensitive)
{
    AnimOrChore a, b;
    EXPECT_EQ(a.GetName(), String());
    EXPECT_TRUE(AnimOrChore::NamesEqual(a, b));
    a.SetFromName(String("wave.anm"));
    EXPECT_FALSE(AnimOrChore::NamesEqual(a, b));
    // One side was set by name and the other from the cache entry, and they still compare equal.
    b.SetAnimation(mAnim.Get());
    EXPECT_TRUE(AnimOrChore::NamesEqual(a, b));
    MetaEquivalence eq;
    eq.mpOther = &b;
    EXPECT_EQ(Perform(a, eMetaOp_Equivalence, &eq), eMetaOp_Succeed);
    // The answer comes back in mbEqual, while the return value only tells that the operation was
    // carried out.
    EXPECT_TRUE(eq.mbEqual);
    String text;
    EXPECT_EQ(Perform(a, eMetaOp_ToString, &text), eMetaOp_Succeed);
    EXPECT_EQ(text, String("wave.anm"));
    const String chore("talk.chore");
    EXPECT_EQ(Perform(a, eMetaOp_FromString, const_cast<String*>(&chore)), eMetaOp_Succeed);
    EXPECT_TRUE(a.mhAnim.IsEmpty());
    EXPECT_EQ(a.mhChore.GetHandleObjectInfo(), mChore.Get());
}

TEST_F(AnimOrChoreTest, LocksAreHeldOnceAndGivenBackOnce)
{
    // The animation's later counts are measured from this one, not from zero.
    const int before = mAnim->GetLockCount();
    {
        AnimOrChore r;
        r.SetAnimation(mAnim.Get());
        r.Lock();
        // A second Lock adds nothing, so one release is enough to get back to the starting count.
        r.Lock();
        EXPECT_EQ(mAnim->GetLockCount(), before + 1);
        {
            AnimOrChore copy(r);
            EXPECT_FALSE(copy.mbLocked);
            AnimOrChore assigned;
            assigned.SetChore(mChore.Get());
            assigned.Lock();
            // The target holds a lock on the chore here. Were its handle replaced first, nothing
            // would be left to release that lock through, and the chore's count would stay at 1.
            assigned = r;
            EXPECT_EQ(mChore->GetLockCount(), 0) << "the target's lock went before its handles changed";
            EXPECT_FALSE(assigned.mbLocked);
        }
        // Both copies are gone by now. Had one taken over mbLocked without a lock of its own, its
        // destructor would have released r's lock and the count would be back at the start.
        EXPECT_EQ(mAnim->GetLockCount(), before + 1) << "copies hold no lock of their own";
        r.Clear();
        EXPECT_EQ(mAnim->GetLockCount(), before);
        EXPECT_TRUE(r.mhAnim.IsEmpty());
        // Clear gave the lock back, so a new one is taken for the destructor to release.
        r.SetAnimation(mAnim.Get());
        r.Lock();
    }
    EXPECT_EQ(mAnim->GetLockCount(), before) << "destruction gives the lock back";
}

TEST_F(AnimOrChoreTest, ConvertsFromEitherHandleAndReportsOtherTypes)
{
    const Handle<Animation> anim(mAnim.Get());
    const Handle<Chore> chore(mChore.Get());
    AnimOrChore r;
    // The source is passed as a bare pointer, and the type description beside it tells which
    // handle it is.
    MetaConvertFromInfo info{&chore, GetMetaClassDescription<Handle<Chore>>()};
    EXPECT_EQ(Perform(r, eMetaOp_ConvertFrom, &info), eMetaOp_Succeed);
    EXPECT_EQ(r.GetName(), String("talk.chore"));
    EXPECT_FLOAT_EQ(r.GetLength(), 4.0f);
    info = {&anim, GetMetaClassDescription<Handle<Animation>>()};
    EXPECT_EQ(Perform(r, eMetaOp_ConvertFrom, &info), eMetaOp_Succeed);
    EXPECT_TRUE(r.mhChore.IsEmpty());
    EXPECT_FLOAT_EQ(r.GetLength(), 1.5f);

    const int32_t number = 3;
    info = {&number, GetMetaClassDescription<int32_t>()};
    EXPECT_EQ(Perform(r, eMetaOp_ConvertFrom, &info), eMetaOp_Fail);
    // A refused conversion leaves the reference as it was.
    EXPECT_EQ(r.GetName(), String("wave.anm"));
}

TEST_F(AnimOrChoreTest, TheLengthReloadsAnAnimationTheCacheUnloaded)
{
    AnimationFile file;
    file.mName = Symbol("hop.anm");
    file.mLength = 2.5f;
    ASSERT_TRUE(WriteAnimationFile(String("c:\\save\\hop.anm"), file));
    AnimOrChore r;
    r.SetFromName(String("hop.anm"));
    // This first call loads the animation, which gives Unload something to drop.
    EXPECT_FLOAT_EQ(r.GetLength(), 2.5f);
    HandleObjectInfo* entry = r.mhAnim.GetHandleObjectInfo();
    ASSERT_TRUE(entry->Unload());
    EXPECT_TRUE(r.HasObject()) << "an unloaded entry still counts";
    EXPECT_EQ(entry->GetObject(), nullptr) << "and is not reloaded for asking";
    EXPECT_FLOAT_EQ(r.GetLength(), 2.5f);
    EXPECT_NE(entry->GetObject(), nullptr);

    AnimOrChore missing;
    missing.SetFromName(String("gone.anm"));
    EXPECT_FALSE(missing.HasObject());
    EXPECT_FLOAT_EQ(missing.GetLength(), 0.0f);
}

// Animation sits below chores: what a reference needs of a chore is what the chore room registered.
TEST_F(AnimOrChoreTest, TheChoreHalfIsTheChoreRoomsOwn)
{
    AnimOrChore r;
    r.SetChore(mChore.Get());
    EXPECT_FLOAT_EQ(r.GetLength(), 4.0f);
    // Without this flag a member list lacking mhChore would pass, as the check inside the loop
    // would not run.
    bool described = false;
    for (MetaMemberDescription* member = GetMetaClassDescription<AnimOrChore>()->mpFirstMember; member != nullptr;
         member = member->mpNextMember) {
        if (String(member->mpName) == String("mhChore")) {
            EXPECT_EQ(member->GetMemberClassDescription(), GetMetaClassDescription<Handle<Chore>>());
            described = true;
        }
    }
    EXPECT_TRUE(described);
}

TEST_F(AnimOrChoreTest, DependentResourcesOfAnEmptyOrMissingReference)
{
    AnimOrChore empty;
    const int entries = HandleObjectInfo::GetListCount();
    // Having nothing to load counts as success, unlike a name whose resource cannot be found,
    // which fails further down.
    EXPECT_EQ(Perform(empty, eMetaOp_LoadDependentResources, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(HandleObjectInfo::GetListCount(), entries) << "the cache is not touched";

    AnimOrChore loaded;
    loaded.SetAnimation(mAnim.Get());
    EXPECT_NE(Perform(loaded, eMetaOp_LoadDependentResources, nullptr), eMetaOp_Fail);

    AnimOrChore missing;
    missing.SetFromName(String("gone.anm"));
    mCapture.Clear();
    EXPECT_EQ(Perform(missing, eMetaOp_LoadDependentResources, nullptr), eMetaOp_Fail);
    EXPECT_EQ(mCapture.Count("\"gone.anm\": Failed to load all dependant resources."), 1u);
}

TEST_F(AnimOrChoreTest, AKeyframedReferenceSwitchesAtTheMiddleOfItsKeys)
{
    KeyframedValue<AnimOrChore> track;
    KeyframedValueSample<AnimOrChore> key;
    key.mValue.SetFromName(String("wave.anm"));
    track.mSamples.AppendElement(key);
    key.mTime = 2.0f;
    key.mValue.SetFromName(String("talk.chore"));
    track.mSamples.AppendElement(key);
    // The reciprocal of the 2.0 between the keys, set by hand since the samples are appended
    // directly.
    track.mSamples.mpStorage[0].mRecipTimeToNextSample = 0.5f;
    // Time 0.5 is 0.5 * 0.5 = 0.25 of the way to the second key, so the first value holds. Time
    // 1.5 is at 0.75, past the middle, and gives the second. A reference cannot be blended, so it
    // switches whole.
    const ComputedValue early = track.ComputeValue(0.5f, 1.0f);
    ASSERT_NE(early.mpValue, nullptr);
    EXPECT_EQ(static_cast<AnimOrChore*>(early.mpValue)->GetName(), String("wave.anm"));
    const ComputedValue late = track.ComputeValue(1.5f, 1.0f);
    ASSERT_NE(late.mpValue, nullptr);
    EXPECT_EQ(static_cast<AnimOrChore*>(late.mpValue)->GetName(), String("talk.chore"));
}

} // namespace
