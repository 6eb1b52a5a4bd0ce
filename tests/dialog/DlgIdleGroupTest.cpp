// Idle groups and their slots' instances: cuts and fades on a driven clock, priorities, settings
// resolved through the slot defaults, transitions out, and the group's bookkeeping.
#include "DialogTest.h"

#include "animation/PlaybackController.h"
#include "app/preferences/IdlePreferences.h"
#include "chore/Chore.h"
#include "chore/IdleManager.h"
#include "dialog/graph_runtime/DlgIdleGroup.h"

namespace {

using namespace dlgtest;

// Plays idles in the slots of a group and moves the playback clock by hand to see them change
// over. Play either puts a controller straight into mpCurrent or, with a fade, into mFadingIn
// until the clock has run far enough; TransitionOut moves the current one to mFadingOut or stops
// it. Slot defaults come from a replaceable source, which the fixture points at this shared
// object. It is therefore reset before each test, and the source is taken away again afterwards.
IdleSlotDefaults sBackground;

// Null for the other slots sends them to the built-in settings, which the first test reads as
// priority 100 and a 0.25 s transition in.
const IdleSlotDefaults* BackgroundOnly(int slot)
{
    return slot == IdlePreferences::kBackgroundSlot ? &sBackground : nullptr;
}

class DlgIdleGroupTest : public DialogTest {
protected:
    DlgIdleGroupTest()
    {
        sBackground = IdleSlotDefaults();
        sBackground.mBasePriority = -998;
        sBackground.mTransitionInDefault.mTransitionTime = 1.5f;
        IdleInstance::SetSlotDefaultsSourceForTest(&BackgroundOnly);
        mhIdle = CachedChore("idle_a.chore");
        mhOther = CachedChore("idle_b.chore");
    }
    ~DlgIdleGroupTest() override
    {
        // Members are destroyed only after this body has run, so the group is emptied here, while
        // the defaults source and the controllers are still there.
        mGroup.Clear();
        IdleInstance::SetSlotDefaultsSourceForTest(nullptr);
        PlaybackController::KillAll();
    }

    Handle<Chore> CachedChore(const char* name)
    {
        // The chore enters the cache under its name, so the handle has something to find. The
        // missing-idle case relies on a name that was never added this way.
        auto* chore = dlgtest::NewOf<Chore>();
        chore->SetLength(2.0f);
        return Handle<Chore>(mCache->AddCachedObject<Chore>(String(name), chore));
    }
    // The clock moves on by the seconds, in frames of a tenth.
    static void Advance(float seconds)
    {
        // The margin absorbs rounding in the summed tenths: 0.5 s gives five frames, even if the
        // fifth sum falls a hair short of 0.5.
        for (float t = 0.0f; t < seconds - 0.0001f; t += 0.1f)
            PlaybackController::UpdateAll(0.1f, 0.1f);
    }
    static bool Plays(const Ptr<PlaybackController>& controller)
    {
        return controller != nullptr && controller->HasAny(PlaybackController::ePlayRequested);
    }

    DlgIdleGroup mGroup;
    Handle<Chore> mhIdle;
    Handle<Chore> mhOther;
};

TEST_F(DlgIdleGroupTest, SettingsComeFromTheInstanceThenTheSlotDefaultsThenTheBuiltInOnes)
{
    Ptr<IdleInstance> background = mGroup.CreateInstance(1);
    Ptr<IdleInstance> other = mGroup.CreateInstance(2);
    EXPECT_EQ(background->GetBasePriority(), -998);
    EXPECT_FLOAT_EQ(background->GetTransitionInTime(), 1.5f);
    // The fixture leaves the transition-out time of sBackground alone, so a slot with defaults of
    // its own still gets 0.25 s here.
    EXPECT_FLOAT_EQ(background->GetTransitionOutTime(), 0.25f);
    EXPECT_EQ(other->GetBasePriority(), 100);
    EXPECT_FLOAT_EQ(other->GetTransitionInTime(), 0.25f);
    EXPECT_EQ(other->GetTransitionStyle(), IdleInstance::eStyleEased);
    // Values set on the instance win, and they count from the next query on, without making the
    // slot anew.
    other->mSettings.mTransitionOutDefault.mTransitionTime = 3.0f;
    other->mSettings.mTransitionOutDefault.mTransitionKind = IdleInstance::eStyleLinear;
    EXPECT_FLOAT_EQ(other->GetTransitionOutTime(), 3.0f);
    EXPECT_EQ(other->GetTransitionOutStyle(), IdleInstance::eStyleLinear);
    EXPECT_EQ(other->mNextPriority, 100);

    // One instance per slot.
    EXPECT_EQ(mGroup.CreateInstance(2), nullptr);
    // Where CreateInstance refuses a slot already taken, this returns the instance that holds it.
    EXPECT_EQ(mGroup.GetOrCreateInstance(2), other);
    EXPECT_EQ(mGroup.FindInstance(3), nullptr);
    EXPECT_NE(mGroup.GetOrCreateInstance(3), nullptr);
    EXPECT_TRUE(mGroup.RemoveInstance(3));
    EXPECT_FALSE(mGroup.RemoveInstance(3));
}

TEST_F(DlgIdleGroupTest, ATimeOfZeroCutsAtTheBasePriority)
{
    Ptr<IdleInstance> slot = mGroup.CreateInstance(2);
    // The second pass plays over the idle of the first, yet again ends at 100 with 101 next.
    // Repeated cuts therefore do not make the priorities climb.
    for (int style : {IdleInstance::eStyleLinear, IdleInstance::eStyleEased}) {
        slot->Play(mhIdle, style, 0.0f);
        ASSERT_NE(slot->mpCurrent, nullptr) << style;
        EXPECT_EQ(slot->mFadingIn.GetSize(), 0) << style;
        EXPECT_EQ(slot->mpCurrent->mPriority, 100);
        EXPECT_TRUE(slot->mpCurrent->HasAny(PlaybackController::eLooping));
        EXPECT_EQ(slot->mNextPriority, 101);
    }
    EXPECT_EQ(mGroup.CountActiveInstances(), 1);
}

TEST_F(DlgIdleGroupTest, DefaultFadesUseTheInDefaultsFirstAndTheTransitionDefaultsOverAnIdle)
{
    Ptr<IdleInstance> slot = mGroup.CreateInstance(2);
    slot->mSettings.mTransitionDefault.mTransitionTime = 0.5f;
    slot->mSettings.mTransitionDefault.mTransitionKind = IdleInstance::eStyleLinear;
    // The default style with a time of -1 leaves both to the settings. The slot is still empty, so
    // the transition-in pair applies, 0.25 s eased, and not the 0.5 s linear set just above.
    slot->Play(mhIdle, IdleInstance::eStyleDefault, -1.0f);
    ASSERT_EQ(slot->mFadingIn.GetSize(), 1);
    Ptr<PlaybackController> first = slot->mFadingIn[0];
    EXPECT_FLOAT_EQ(first->mFadeDuration, 0.25f);
    EXPECT_EQ(first->mFadeMode, PlaybackController::eFadeEased);
    EXPECT_EQ(first->mPriority, 100);
    // Five frames outlast the 0.25 s fade, so the controller moves from mFadingIn to mpCurrent.
    // The next Play needs that current idle to choose mTransitionDefault.
    Advance(0.5f);
    EXPECT_EQ(slot->mpCurrent, first);
    EXPECT_EQ(slot->mFadingIn.GetSize(), 0);

    slot->Play(mhOther, IdleInstance::eStyleDefault, -1.0f);
    ASSERT_EQ(slot->mFadingIn.GetSize(), 1);
    Ptr<PlaybackController> second = slot->mFadingIn[0];
    EXPECT_FLOAT_EQ(second->mFadeDuration, 0.5f);
    EXPECT_EQ(second->mFadeMode, PlaybackController::eFadeLinear);
    EXPECT_EQ(second->mPriority, 101) << "above the current one while it fades in";
    Advance(0.2f);
    EXPECT_TRUE(Plays(first)) << "underneath until the fade ends";
    // This makes 0.8 s in all, past the 0.5 s fade: the new idle takes over, drops from 101 to the
    // base 100, and the old one stops.
    Advance(0.6f);
    EXPECT_EQ(slot->mpCurrent, second);
    EXPECT_EQ(second->mPriority, 100);
    EXPECT_FALSE(Plays(first));
}

TEST_F(DlgIdleGroupTest, OfTwoQuickFadesOnlyTheSecondBecomesCurrent)
{
    Ptr<IdleInstance> slot = mGroup.CreateInstance(2);
    // The earlier fade is the shorter one. At 0.3 s it is over, but a later idle is still coming
    // in, so it plays on without becoming current. At 0.9 s the 0.6 s fade is over too, the second
    // takes the slot and the first stops.
    slot->Play(mhIdle, IdleInstance::eStyleLinear, 0.1f);
    slot->Play(mhOther, IdleInstance::eStyleLinear, 0.6f);
    ASSERT_EQ(slot->mFadingIn.GetSize(), 2);
    Ptr<PlaybackController> first = slot->mFadingIn[0];
    Ptr<PlaybackController> second = slot->mFadingIn[1];
    Advance(0.3f);
    EXPECT_EQ(slot->mpCurrent, nullptr) << "the first fade ended without taking over";
    EXPECT_TRUE(Plays(first));
    Advance(0.6f);
    EXPECT_EQ(slot->mpCurrent, second);
    EXPECT_EQ(slot->mFadingIn.GetSize(), 0);
    EXPECT_FALSE(Plays(first));
}

TEST_F(DlgIdleGroupTest, TransitionsOutFadeOrStopAndFadingOutIdlesFinish)
{
    Ptr<IdleInstance> slot = mGroup.CreateInstance(2);
    // A cut is current at once, so mpCurrent can be read without advancing the clock.
    slot->Play(mhIdle, IdleInstance::eStyleCut, -1.0f);
    Ptr<PlaybackController> leaving = slot->mpCurrent;
    slot->TransitionOut(IdleInstance::eStyleLinear, 1.0f);
    EXPECT_EQ(slot->mpCurrent, nullptr);
    ASSERT_EQ(slot->mFadingOut.GetSize(), 1);
    slot->Play(mhOther, IdleInstance::eStyleLinear, 1.0f);
    // The reference is kept because the cut below empties mFadingIn, and the controller must still
    // be asked whether it plays.
    Ptr<PlaybackController> arriving = slot->mFadingIn[0];
    // A cut out stops what plays and fades in, not what fades out.
    slot->TransitionOut(IdleInstance::eStyleCut, 5.0f);
    EXPECT_FALSE(Plays(arriving));
    EXPECT_EQ(slot->mFadingIn.GetSize(), 0);
    EXPECT_TRUE(Plays(leaving));
    EXPECT_TRUE(slot->IsActive());
    // The 1 s fade out ends within these 1.5 s. Until then the slot counted as active although it
    // had no current idle.
    Advance(1.5f);
    EXPECT_EQ(slot->mFadingOut.GetSize(), 0);
    EXPECT_FALSE(slot->IsActive());
    EXPECT_EQ(mGroup.CountActiveInstances(), 0);

    // A missing idle transitions out what plays.
    slot->Play(mhIdle, IdleInstance::eStyleCut, -1.0f);
    Ptr<PlaybackController> current = slot->mpCurrent;
    slot->Play(Handle<Chore>(String("missing.chore")), IdleInstance::eStyleCut, 0.0f);
    EXPECT_EQ(slot->mpCurrent, nullptr);
    EXPECT_FALSE(Plays(current));
}

TEST_F(DlgIdleGroupTest, TheGroupTransitionsEverySlotAndStopsWhatItDrops)
{
    Ptr<IdleInstance> one = mGroup.CreateInstance(1);
    Ptr<IdleInstance> two = mGroup.CreateInstance(2);
    one->Play(mhIdle, IdleInstance::eStyleCut, 0.0f);
    two->Play(mhOther, IdleInstance::eStyleCut, 0.0f);
    EXPECT_EQ(mGroup.CountActiveInstances(), 2);
    EXPECT_EQ(mGroup.CountLiveSlots(), 2);
    // Each slot fades by its own out settings. The clock does not move before the lists are read,
    // so no fade can have ended yet.
    mGroup.TransitionOutAll(IdleInstance::eStyleDefault, -1.0f);
    EXPECT_EQ(one->mFadingOut.GetSize(), 1);
    EXPECT_EQ(two->mFadingOut.GetSize(), 1);
    // Held here so the test can tell that Clear stops a fading idle and does not merely forget it.
    Ptr<PlaybackController> fading = two->mFadingOut[0];
    mGroup.Clear();
    EXPECT_FALSE(Plays(fading));
    EXPECT_EQ(mGroup.CountActiveInstances(), 0);

    // The manager's groups are of this kind; one with nothing live goes at the next frame.
    Ptr<DlgIdleGroup> named = DlgIdleGroup::Get(Symbol("DlgContext4"), true);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(DlgIdleGroup::Get(Symbol("DlgContext4"), false), named);
    named->GetOrCreateInstance(1)->Play(mhIdle, IdleInstance::eStyleCut, 0.0f);
    IdleManager::Get().PeriodicCall();
    EXPECT_EQ(DlgIdleGroup::Get(Symbol("DlgContext4"), false), named);
    // A cut leaves nothing fading out, so the next PeriodicCall finds the group idle and drops it.
    DlgIdleGroup::TransitionOutGroup(Symbol("DlgContext4"), IdleInstance::eStyleCut, 0.0f);
    IdleManager::Get().PeriodicCall();
    EXPECT_EQ(DlgIdleGroup::Get(Symbol("DlgContext4"), false), nullptr);
    // The manager has let go of the group, but this pointer still holds it, so its slots are
    // emptied before the fixture is torn down.
    named->Clear();
}

} // namespace
