// Chore instances: the chore lock, the controller's completion and what a finished chore leaves
// behind (the render delay, the navigation cameras), and the process-wide list.
#include "ChoreFixtures.h"

#include "animation/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreJoints.h"
#include "joints/ScopedJoints.h"
#include "resources/HandleObjectInfo.h"
#include "chore/ChoreAgent.h"
#include "scene/Agent.h"
#include "scene/NodePool.h"
#include "foundation/GameClock.h"

#include <algorithm>
#include <memory>

namespace choretest {
namespace {

// Runs chore instances against a real object cache and real playback controllers, with the
// navigation camera hook replaced by a counter. A test caches a chore under a file name, lets an
// instance take it through a handle, and where playback matters joins the instance to a controller
// and then completes or drops one of the two. Outcomes are read from state shared by the whole
// process: the frame skip count, the list of instances and the captured console lines. That state
// outlives a test, so the fixture resets the counts and clears the controllers around each one.
int sNavCamResets = 0;
// The joint stores this function's address, so the count lives outside the fixture object.
void CountNavCamReset() { ++sNavCamResets; }

class ChoreInstTest : public ChoreTest {
protected:
    ChoreInstTest()
    {
        // Statics keep their values from the test before, and the base constructor does not touch
        // these two.
        sNavCamResets = 0;
        mJoints->ResetNavCams = &CountNavCamReset;
        GameClock::SetFrameSkipCount(0);
    }
    ~ChoreInstTest() override
    {
        GameClock::SetFrameSkipCount(0);
    }
    // Runs before any destructor, so controllers let go of their instances, and those of their
    // chore locks, while the object cache still exists.
    void TearDown() override
    {
        PlaybackController::KillAll();
        PlaybackController::PurgeUnreferenced();
    }

    // A chore held by the cache under the name.
    Chore* CachedChore(const char* name)
    {
        auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
        mCache->AddCachedObject<Chore>(String(name), chore);
        // The cache name is what handles look up; the chore's own name is a separate field and is
        // given the same text so the two agree.
        chore->mName = String(name);
        return chore;
    }

    ScopedJoints<ChoreJoints> mJoints;
};

// The skip count after completion is the larger of the chore's delay and what was already pending:
// a delay of 2 with 5 pending stays 5, and a delay of 3 with 1 pending becomes 3.
TEST_F(ChoreInstTest, CompletionRaisesTheRenderDelayResetsNavCamerasAndLeavesTheList)
{
    struct Case {
        const char* mName;
        int32_t mRenderDelay;
        int32_t mPending;
        bool mbResetNavCams;
        int32_t mExpectedSkip;
    };
    const Case cases[] = {
        {"raised to the chore's delay", 3, 1, false, 3},
        {"no delay leaves the pending one", 0, 1, false, 1},
        {"a smaller delay never lowers it", 2, 5, false, 5},
        {"nav cameras reset on exit", 0, 0, true, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mName);
        mCapture.Clear();
        sNavCamResets = 0;
        GameClock::SetFrameSkipCount(k.mPending);
        // The case name goes into the file name, so each row has a chore of its own in the cache.
        Chore* chore = CachedChore((std::string(k.mName) + ".chore").c_str());
        chore->mRenderDelay = k.mRenderDelay;
        chore->mbResetNavCamsOnExit = k.mbResetNavCams;

        Ptr<PlaybackController> controller = new PlaybackController();
        controller->SetLength(1.0f);
        // Held apart from the controller, so that the row can destroy the instance at a chosen
        // moment after completion.
        auto inst = std::make_unique<ChoreInst>();
        inst->SetChore(Handle<Chore>(String((std::string(k.mName) + ".chore").c_str())));
        ASSERT_EQ(inst->mhChore.GetObject(), chore);
        // The single lock comes from SetChore and lasts until the instance is destroyed, not
        // merely until playback ends.
        EXPECT_EQ(inst->mhChore.GetHandleObjectInfo()->GetLockCount(), 1);
        inst->SetController(controller.Get());
        ASSERT_EQ(ChoreInst::GetList().GetTail(), inst.get());
        EXPECT_EQ(controller->mCompletedCallbacks.GetCount(), 1);

        controller->Play();
        // Completion reaches the instance through the callback at once: no frame step runs between
        // this call and the checks below.
        controller->Complete();
        EXPECT_EQ(GameClock::FrameSkipCount(), k.mExpectedSkip);
        EXPECT_EQ(sNavCamResets, k.mbResetNavCams ? 1 : 0);
        const std::string line = "ChoreInst::PlaybackCompleted: \"" + std::string(k.mName) +
                                 ".chore\" is reseting nav cameras...";
        EXPECT_EQ(mCapture.Count(line), k.mbResetNavCams ? 1u : 0u);
        // The instance is still alive here, yet it has already left the list and dropped its
        // controller.
        EXPECT_FALSE(ChoreInst::GetList().Contains(inst.get()));
        EXPECT_EQ(inst->mpController.Get(), nullptr);
        EXPECT_TRUE(controller->mCompletedCallbacks.IsEmpty());

        // Destroying it later unlocks the chore, and leaves the list alone.
        HandleObjectInfo* entry = inst->mhChore.GetHandleObjectInfo();
        // The entry pointer was taken first, because the handle that leads to it goes away with
        // the instance.
        inst.reset();
        EXPECT_EQ(entry->GetLockCount(), 0);
        EXPECT_EQ(ChoreInst::GetList().GetCount(), 0);
    }
}

TEST_F(ChoreInstTest, OnlyItsOwnControllerEndsItAndDestructionLetsGoOfTheController)
{
    Chore* chore = CachedChore("wave.chore");
    // A delay of 4 tells the outcomes apart: a skip count of 0 means the chore has not ended, 4
    // means it has.
    chore->mRenderDelay = 4;
    Ptr<PlaybackController> first = new PlaybackController();
    // Both controllers are held outside the inner block, so they outlive the instance and can be
    // examined after its destruction.
    Ptr<PlaybackController> second = new PlaybackController();
    {
        ChoreInst inst;
        inst.SetChore(Handle<Chore>(String("wave.chore")));
        inst.SetController(first.Get());
        // Taking another controller lets go of the first one's completion.
        inst.SetController(second.Get());
        EXPECT_TRUE(first->mCompletedCallbacks.IsEmpty());
        EXPECT_EQ(second->mCompletedCallbacks.GetCount(), 1);
        // Called by hand with a controller the instance no longer plays on; it must ignore the
        // call, so it stays listed and the skip count stays 0.
        inst.PlaybackCompleted(*first);
        EXPECT_TRUE(ChoreInst::GetList().Contains(&inst));
        EXPECT_EQ(GameClock::FrameSkipCount(), 0);
        // Not active: the frame step passes it by.
        ChoreInst::UpdateAll();
        EXPECT_TRUE(ChoreInst::GetList().Contains(&inst));

        inst.mAgentNameMap[String("Guide")] = String("Guide2");
        EXPECT_EQ(inst.RemapAgentName(String("Guide")), String("Guide2"));
        EXPECT_EQ(inst.RemapAgentName(String("Other")), String("Other"));
    }
    // Destroyed while its controller still plays, the instance ends it first; a controller that
    // outlives its instance never calls back into it.
    EXPECT_EQ(GameClock::FrameSkipCount(), 4);
    EXPECT_TRUE(second->HasAny(PlaybackController::eDone));
    EXPECT_TRUE(second->mCompletedCallbacks.IsEmpty());
    EXPECT_EQ(ChoreInst::GetList().GetCount(), 0);
    // Back to 0, so that a callback wrongly left on the second controller would show up as 4
    // again.
    GameClock::SetFrameSkipCount(0);
    second->Play();
    second->Complete();
    EXPECT_EQ(GameClock::FrameSkipCount(), 0);
}

// Of the five names the empty one is skipped and Hero is found. With the remap table Guide is
// found as Guide2, leaving Ghost and room.scene missing, which makes 2; without it Guide is
// missing as well, which makes 3.
TEST_F(ChoreInstTest, BuildBindsChoreAgentsByNameOrRemapAndReportsTheMissing)
{
    // Agents need the node pool, so it is created before them and destroyed after them.
    NodePool::Create();
    Ptr<Agent> guide2 = Agent::Create(String("Guide2"), nullptr);
    Ptr<Agent> hero = Agent::Create(String("Hero"), nullptr);
    ASSERT_TRUE(guide2 && hero);
    Chore* chore = CachedChore("talk.chore");
    for (const char* name : {"Guide", "", "Ghost", "Hero", "room.scene"})
        chore->AddAgent()->mAgentName = String(name);

    struct Case {
        const char* mName;
        bool mbRemap;
        const char* mGuideBoundTo;  // null: not bound
        size_t mMissing;
    };
    const Case cases[] = {
        {"remapped", true, "Guide2", 2},
        {"without a remap table", false, nullptr, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mName);
        mCapture.Clear();
        Map<String, String> remap;
        remap[String("Guide")] = String("Guide2");
        ChoreInst inst;
        inst.SetChore(Handle<Chore>(String("talk.chore")));
        // Binding by name needs no controller; a null table means that names are looked up as they
        // stand.
        inst.Build(k.mbRemap ? &remap : nullptr);

        EXPECT_EQ(mCapture.Count("Remapping chore agent \"Guide\" to world agent \"Guide2\""), k.mbRemap ? 1u : 0u);
        EXPECT_EQ(mCapture.Count("could not be found in the world."), k.mMissing);
        EXPECT_EQ(mCapture.Count("talk.chore: Chore agent \"Ghost\" could not be found in the world."), 1u);
        EXPECT_EQ(mCapture.Count("talk.chore: Chore agent \"Guide\" could not be found"), k.mbRemap ? 0u : 1u);
        // No bottom scene: a scene name has nothing to stand in for it.
        EXPECT_EQ(mCapture.Count("talk.chore: Chore agent \"room.scene\" could not be found"), 1u);
        // The empty name is skipped without a word.
        EXPECT_EQ(mCapture.Count("Chore agent \"\""), 0u);

        EXPECT_EQ(inst.RemapAgentName(String("Hero")), String("Hero"));
        // RemapAgentName returns an unknown name unchanged, so it cannot tell Hero bound from Hero
        // missing. The map can: a bound name is entered even when it maps to itself.
        EXPECT_EQ(inst.mAgentNameMap.count(String("Hero")), 1u);
        EXPECT_EQ(inst.mAgentNameMap.count(String("Ghost")), 0u);
        if (k.mGuideBoundTo != nullptr)
            EXPECT_EQ(inst.RemapAgentName(String("Guide")), String(k.mGuideBoundTo));
        else
            EXPECT_EQ(inst.mAgentNameMap.count(String("Guide")), 0u);
    }
    Agent::Destroy(guide2);
    Agent::Destroy(hero);
    NodePool::Destroy();
}

TEST_F(ChoreInstTest, CreateInstanceSetsUpTheControllerThatOwnsItWithoutStartingIt)
{
    NodePool::Create();
    Ptr<Agent> hero = Agent::Create(String("Hero"), nullptr);
    ASSERT_TRUE(hero);
    struct Case {
        const char* mName;
        bool mbEndPause;
        bool mbEndPauseBefore;  // the controller's flag before the chore is put on it
    };
    // Each row starts the flag at the opposite of what is expected, which proves that
    // CreateInstance both sets and clears it.
    const Case cases[] = {
        {"end pause set", true, false},
        {"end pause cleared", false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mName);
        mCapture.Clear();
        const std::string file = std::string(k.mName) + ".chore";
        Chore* chore = CachedChore(file.c_str());
        chore->SetLength(2.5f);
        chore->mbEndPause = k.mbEndPause;
        chore->AddAgent()->mAgentName = String("Hero");
        chore->AddAgent()->mAgentName = String("Ghost");

        Ptr<PlaybackController> controller = new PlaybackController();
        if (k.mbEndPauseBefore)
            controller->mFlags.Set(PlaybackController::eEndPause);
        Ptr<ChoreInst> inst = chore->CreateInstance(7, nullptr, controller.Get());
        ASSERT_TRUE(inst);
        // The instance hangs on the controller as one of its objects, and this is how the
        // controller can take it along when it goes.
        EXPECT_EQ(controller->GetObject<ChoreInst>(Symbol(), false), inst.Get());
        EXPECT_EQ(ChoreInst::GetList().GetTail(), inst.Get());
        EXPECT_EQ(inst->mhChore.GetObject(), chore);
        EXPECT_EQ(inst->mhChore.GetHandleObjectInfo()->GetLockCount(), 1);
        EXPECT_EQ(inst->mpController.Get(), controller.Get());
        EXPECT_EQ(controller->mName, Symbol(file.c_str()));
        EXPECT_EQ(controller->mPriority, 7);
        EXPECT_FLOAT_EQ(controller->mLength, 2.5f);
        EXPECT_EQ(controller->HasAny(PlaybackController::eEndPause), k.mbEndPause);
        EXPECT_FALSE(controller->IsActive());
        EXPECT_EQ(inst->RemapAgentName(String("Hero")), String("Hero"));
        EXPECT_EQ(mCapture.Count(file + ": Chore agent \"Ghost\" could not be found in the world."), 1u);

        // Completed and let go of, the controller takes its instance with it.
        HandleObjectInfo* entry = inst->mhChore.GetHandleObjectInfo();
        controller->Play();
        controller->Complete();
        EXPECT_EQ(ChoreInst::GetList().GetCount(), 0);
        // Both references must be dropped before the purge, which removes only controllers that
        // nobody holds.
        inst = nullptr;
        controller = nullptr;
        PlaybackController::PurgeUnreferenced();
        EXPECT_EQ(PlaybackController::GetList().GetCount(), 0);
        EXPECT_EQ(entry->GetLockCount(), 0);
    }
    // No controller to play on: nothing, with a line.
    mCapture.Clear();
    // The refusal must also leave no half-made instance in the list.
    EXPECT_FALSE(CachedChore("alone.chore")->CreateInstance(0, nullptr, nullptr));
    EXPECT_EQ(mCapture.Count("no controller"), 1u);
    EXPECT_EQ(ChoreInst::GetList().GetCount(), 0);
    Agent::Destroy(hero);
    NodePool::Destroy();
}

} // namespace
} // namespace choretest
