// Whole-agent motion: what a mover writes into its agent's node each frame from the mixed
// "relativeNode" velocities and "absoluteNode" placements, and the process-wide mover list.
#include "../scene/SceneFixture.h"
#include "MixerTestUtil.h"

#include "animation/Mover.h"
#include "foundation/GameClock.h"
#include "scene/Camera.h"

#include <cmath>
#include <memory>
#include <vector>

namespace scenetest {
namespace {

using mixertest::EntryCount;
using mixertest::TestValue;

// Wide enough to absorb the rounding of repeated float steps and of the shortened pi in
// TurnAboutUp, yet far below the smallest expected move of 0.5.
constexpr float kTolerance = 1e-5f;

// The game clock with or without game time run yet.
void SetNoTimeYet(bool noTimeYet) { GameClock::SetForTest(0, noTimeYet ? 0.0f : 1.0f / 30.0f); }
// Read by the walk hook each time it is called, so a case can change it after the fixture has
// installed the hook. Set it before the mover is made, because the walker flag is checked straight
// after that.
bool sWalker = false;

void ExpectNear(const Vector3& actual, const Vector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
    EXPECT_NEAR(actual.z, expected.z, kTolerance);
}

// The factor pi/360 gives half the angle in radians, which is what a quaternion stores. 90 degrees
// becomes 0.785, so the result is about (0, 0.7071, 0, 0.7071).
Quaternion TurnAboutUp(float degrees)
{
    const float half = degrees * 3.14159265f / 360.0f;
    return Quaternion(0.0f, std::sin(half), 0.0f, std::cos(half));
}

class MoverTest : public SceneFixture {
protected:
    MoverTest()
    {
        // The clock and the walker flag are shared by the whole process, so every test starts from
        // the same state: time has run and nobody walks.
        SetNoTimeYet(false);
        sWalker = false;
        // Walk animators lie above these tests: an agent walks when the case says so.
        mAnimationJoints->HasWalkForwardAnimation = [](Agent&) { return sWalker; };
    }
    ~MoverTest() override
    {
        GameClock::Reset();
    }
    // The movers go with their agents before the values they mix.
    void TearDown() override
    {
        // The tail is read afresh on each turn because destroying an agent takes it off the list.
        // The local Ptr keeps the agent alive between detaching its nodes and destroying it.
        while (Agent* agent = Agent::GetAgentList().GetTail()) {
            Ptr<Agent> doomed(agent);
            doomed->DetachAllNodes();
            Agent::Destroy(doomed);
        }
        // The fixture's own reference has to go first. The purge deletes just what is
        // unreferenced, so a controller still held here would stay in the process-wide list for
        // the next test.
        mController = nullptr;
        PlaybackController::KillAll();
        PlaybackController::PurgeUnreferenced();
    }

    // The agent's mover, made as the animation manager makes it, fed by one playing controller.
    Mover& MoverOf(Agent& agent)
    {
        // The true argument has the node create the mover when it has none yet, which is the case
        // for a freshly created agent.
        Mover* mover = agent.mpNode->GetObject<Mover>(Symbol(), true);
        mover->SetAgent(&agent);
        // One controller serves every mover of a test until the test replaces mController. Two
        // movers made in a row therefore both hook themselves to the same controller.
        if (!mController)
            mController = mixertest::Playing(1);
        mover->AddController(mController.Get(), nullptr);
        return *mover;
    }
    template <class T>
    void Feed(Mover& mover, const char* name, const T& value, float contribution = 1.0f)
    {
        // The mover receives a bare pointer, so the value is kept on the heap and owned by
        // mValues. Growing the vector moves the owning pointers but not the values, and earlier
        // addresses stay valid.
        mValues.push_back(std::make_unique<TestValue<T>>(value, contribution));
        mValues.back()->mName = Symbol(name);
        // The value is tied to whatever mController holds at this moment. A test that swaps the
        // controller feeds its later values through the new one.
        ASSERT_TRUE(mover.AddAnimatedValue(mController.Get(), mValues.back().get()));
    }

    Ptr<PlaybackController> mController;
    // Destroyed with the fixture, after TearDown has removed the movers that point at these
    // values.
    std::vector<std::unique_ptr<AnimationValueInterfaceBase>> mValues;
};

// Each update adds velocity * contribution * frame time, turned by the node's own rotation.
// Forward at 1 per second for five frames of 0.1 s covers 0.5, and a 90 degree turn points that
// along +x. At half contribution, 2 per second acts as 1, and two frames of 0.5 s end at x = 1.
TEST_F(MoverTest, RelativeVelocityIsInTheAgentsOwnFrame)
{
    struct Case {
        const char* mName;
        float mTurn;           // degrees about the up axis
        Vector3 mVelocity;     // per second, in the agent's frame
        float mContribution;
        float mFrameTime;
        int mFrames;
        Vector3 mExpected;     // local position after the frames, from the origin
    };
    const float s = std::sin(3.14159265f / 2.0f);
    const Case cases[] = {
        {"forward, unturned", 0.0f, Vector3(0, 0, 1), 1.0f, 0.25f, 4, Vector3(0, 0, 1)},
        {"forward, turned 90", 90.0f, Vector3(0, 0, 1), 1.0f, 0.1f, 5, Vector3(0.5f * s, 0, 0)},
        {"half contribution scales the velocity", 0.0f, Vector3(2, 0, 0), 0.5f, 0.5f, 2, Vector3(1, 0, 0)},
        {"no frame time, no motion", 90.0f, Vector3(0, 0, 1), 1.0f, 0.0f, 3, Vector3(0, 0, 0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mName);
        Ptr<Agent> hero = Agent::Create(String("hero"), nullptr);
        ASSERT_TRUE(hero && hero->mpNode);
        // The turn is set before any update runs, since the velocity is read in the frame the node
        // has at that time.
        hero->mpNode->SetLocalRotation(TurnAboutUp(k.mTurn));
        Mover& mover = MoverOf(*hero);
        Feed(mover, "relativeNode", k.mVelocity, k.mContribution);
        for (int i = 0; i < k.mFrames; ++i)
            Mover::UpdateAll(k.mFrameTime);
        ExpectNear(hero->mpNode->mLocalTransform.mTrans, k.mExpected);
        // The turn itself is left as it was.
        EXPECT_NEAR(hero->mpNode->mLocalTransform.mRot.y, TurnAboutUp(k.mTurn).y, kTolerance);
        // The world place follows the local one.
        ExpectNear(hero->mpNode->GetWorldTransform().mTrans, k.mExpected);
        // UpdateAll walks the process-wide list, so a mover left over from one case would be
        // updated in the next. The count of zero shows that destroying the agent also removed its
        // mover.
        Agent::Destroy(hero);
        EXPECT_EQ(Mover::GetList().GetCount(), 0);
    }
}

// An absolute value closes a share of the remaining distance each update, independent of frame
// time. At contribution 0.5, x goes from 0 to 2 and then to 3 on the way to 4, and the turn goes
// from 0 to 45 and then to 67.5 degrees on the way to 90.
TEST_F(MoverTest, AbsoluteValuesPlaceTheNodeByTheirContribution)
{
    struct Case {
        const char* mName;
        float mContribution;
        int mFrames;
        Vector3 mExpected;
        float mExpectedTurn;  // degrees about the up axis
    };
    // From the origin and no turn toward (4, 0, 8) turned 90 degrees.
    const Case cases[] = {
        {"whole contribution places at once", 1.0f, 1, Vector3(4, 0, 8), 90.0f},
        {"half way each frame", 0.5f, 1, Vector3(2, 0, 4), 45.0f},
        {"half way twice", 0.5f, 2, Vector3(3, 0, 6), 67.5f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mName);
        Ptr<Agent> hero = Agent::Create(String("hero"), nullptr);
        ASSERT_TRUE(hero && hero->mpNode);
        Mover& mover = MoverOf(*hero);
        // Both values carry the same name, and their type decides where they go: the vector feeds
        // the position and the quaternion the rotation.
        Feed(mover, "absoluteNode", Vector3(4, 0, 8), k.mContribution);
        Feed(mover, "absoluteNode", TurnAboutUp(90.0f), k.mContribution);
        for (int i = 0; i < k.mFrames; ++i)
            Mover::UpdateAll(1.0f / 30.0f);
        ExpectNear(hero->mpNode->mLocalTransform.mTrans, k.mExpected);
        const Quaternion expected = TurnAboutUp(k.mExpectedTurn);
        const Quaternion& actual = hero->mpNode->mLocalTransform.mRot;
        // A quaternion and its negation describe the same rotation, so the size of the dot product
        // is compared with 1 instead of comparing the components.
        EXPECT_NEAR(std::fabs(actual.x * expected.x + actual.y * expected.y + actual.z * expected.z +
                              actual.w * expected.w),
                    1.0f, kTolerance);
        Agent::Destroy(hero);
    }
}

TEST_F(MoverTest, NothingPlayingOrDisabledLeavesTheNodeAlone)
{
    Ptr<Agent> hero = Agent::Create(String("hero"), nullptr);
    ASSERT_TRUE(hero && hero->mpNode);
    hero->mpNode->SetLocalPosition(Vector3(1, 2, 3));
    hero->mpNode->SetLocalRotation(TurnAboutUp(30.0f));
    Mover& mover = MoverOf(*hero);
    // The controller plays but no value has been fed yet. Empty mixers must not be taken for a
    // placement at the origin or for a reset of the rotation.
    Mover::UpdateAll(0.5f);
    ExpectNear(hero->mpNode->mLocalTransform.mTrans, Vector3(1, 2, 3));
    EXPECT_NEAR(hero->mpNode->mLocalTransform.mRot.y, TurnAboutUp(30.0f).y, kTolerance);

    Feed(mover, "absoluteNode", Vector3(9, 9, 9));
    // The value has full contribution and would place the node at (9, 9, 9) at once, so an unmoved
    // node can be put down to the flag alone. Enabling the mover again shows that the value stayed
    // attached meanwhile.
    mover.mbEnabled = false;
    Mover::UpdateAll(0.5f);
    ExpectNear(hero->mpNode->mLocalTransform.mTrans, Vector3(1, 2, 3));
    mover.mbEnabled = true;
    Mover::UpdateAll(0.5f);
    ExpectNear(hero->mpNode->mLocalTransform.mTrans, Vector3(9, 9, 9));
}

// Holding needs everything at once: a stop motion scene, no game time run yet, and an agent that
// is neither camera nor walker. Each later case changes one of these and expects the placement to
// go through.
TEST_F(MoverTest, StopMotionScenesHoldPlainAgentsUntilTimePasses)
{
    Scene* room = MakeScene("Room");
    struct Case {
        const char* mName;
        bool mbStopMotion;
        bool mbNoTimeYet;
        bool mbCamera;
        bool mbWalker;
        bool mbPlaced;
    };
    const Case cases[] = {
        {"held before the first timed frame", true, true, false, false, false},
        {"placed once time passes", true, false, false, false, true},
        {"placed in a scene without stop motion", false, true, false, false, true},
        {"a camera is placed", true, true, true, false, true},
        {"a walker is placed", true, true, false, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mName);
        // Scene, clock and walker state are all set before the agent and its mover exist, and the
        // camera is added before MoverOf. The flags are checked with no update in between, so they
        // must already be right when the mover takes its agent.
        room->SetStopMotionEnabled(k.mbStopMotion);
        SetNoTimeYet(k.mbNoTimeYet);
        sWalker = k.mbWalker;
        Ptr<Agent> hero = Agent::Create(String("hero"), room);
        ASSERT_TRUE(hero && hero->mpNode);
        if (k.mbCamera)
            hero->mpNode->AddObject(Make<Camera>(), Symbol());
        Mover& mover = MoverOf(*hero);
        EXPECT_EQ((mover.mMoverFlags & Mover::eCameraAgent) != 0, k.mbCamera);
        EXPECT_EQ((mover.mMoverFlags & Mover::eWalkerAgent) != 0, k.mbWalker);
        Feed(mover, "absoluteNode", Vector3(5, 0, 0));
        Feed(mover, "relativeNode", Vector3(1, 0, 0));
        // A whole second at velocity 1 makes the two outcomes easy to tell apart. A held agent
        // ends at x = 1 from the velocity alone. A placed one ends at 5 and not 6, because a full
        // absolute contribution overrides that step.
        Mover::UpdateAll(1.0f);
        // The relative velocity moves it either way.
        ExpectNear(hero->mpNode->mLocalTransform.mTrans, k.mbPlaced ? Vector3(5, 0, 0) : Vector3(1, 0, 0));
        hero->DetachAllNodes();
        Agent::Destroy(hero);
    }
}

// The two controllers feed opposite pairs: the first absolute position and relative rotation, the
// second absolute rotation and relative position. Removing one must therefore empty exactly two of
// the four mixers and leave the other two alone.
TEST_F(MoverTest, RemovedControllersLeaveEveryMixerAndLetGoOfTheMover)
{
    Ptr<Agent> hero = Agent::Create(String("hero"), nullptr);
    ASSERT_TRUE(hero && hero->mpNode);
    Mover& mover = MoverOf(*hero);
    // A second reference keeps the first controller alive for the checks below, once mController
    // is pointed at another one.
    Ptr<PlaybackController> first = mController;
    Feed(mover, "absoluteNode", Vector3(1, 0, 0));
    Feed(mover, "relativeNode", Quaternion());
    mController = mixertest::Playing(2);
    mover.AddController(mController.Get(), nullptr);
    Feed(mover, "absoluteNode", Quaternion());
    Feed(mover, "relativeNode", Vector3(0, 1, 0));
    ASSERT_EQ(mover.mControllers.size(), 2u);

    mover.RemoveController(first.Get());
    EXPECT_EQ(mover.mControllers.size(), 1u);
    // Adding a controller hooks the mover to its completed callbacks. Removal must undo that as
    // well, or the controller would later call into a mover that may be gone.
    EXPECT_TRUE(first->mCompletedCallbacks.IsEmpty());
    EXPECT_EQ(EntryCount(mover.mAbsolutePositionMixer) + EntryCount(mover.mRelativeRotationMixer), 0u);
    EXPECT_EQ(EntryCount(mover.mAbsoluteRotationMixer) + EntryCount(mover.mRelativePositionMixer), 2u);
    // A controller it never had changes nothing.
    mover.RemoveController(first.Get());
    mover.RemoveController(nullptr);
    EXPECT_EQ(mover.mControllers.size(), 1u);

    mover.RemoveAllControllers();
    EXPECT_TRUE(mover.mControllers.empty());
    EXPECT_TRUE(mController->mCompletedCallbacks.IsEmpty());
    EXPECT_EQ(EntryCount(mover.mAbsoluteRotationMixer) + EntryCount(mover.mRelativePositionMixer), 0u);
    // Controllers that outlive the mover's agent never call back into it.
    Agent::Destroy(hero);
    // Killing runs the completed callbacks. The mover has been destroyed by now, so a hook left
    // behind would be called on freed memory.
    mController->Kill();
}

TEST_F(MoverTest, MoversUpdateInCreationOrderAndLeaveTheListWithTheirAgents)
{
    Ptr<Agent> a = Agent::Create(String("a"), nullptr);
    Ptr<Agent> b = Agent::Create(String("b"), nullptr);
    ASSERT_TRUE(a && b);
    // The movers are made in the opposite order to the agents. The list check then shows that the
    // order follows the creation of the movers and not that of the agents.
    Mover& second = MoverOf(*b);
    Mover& first = MoverOf(*a);
    ASSERT_EQ(Mover::GetList().GetCount(), 2);
    EXPECT_EQ(Mover::GetList().GetHead(), &second);
    EXPECT_EQ(Mover::GetList().GetTail(), &first);

    // A copy feeds on nothing of the original's, but is a mover of its own.
    {
        // The copy joins the list at its tail and leaves it when the scope ends, while its
        // controller list starts empty.
        Mover copy(first);
        EXPECT_EQ(copy.mpAgent.Get(), a.Get());
        EXPECT_TRUE(copy.mControllers.empty());
        EXPECT_EQ(Mover::GetList().GetCount(), 3);
        EXPECT_EQ(Mover::GetList().GetTail(), &copy);
    }
    EXPECT_EQ(Mover::GetList().GetCount(), 2);
    // One hook for each of the two real movers on the shared controller. The copy added none, and
    // its destruction took none away.
    EXPECT_EQ(mController->mCompletedCallbacks.GetCount(), 2);

    Agent::Destroy(b);
    EXPECT_EQ(Mover::GetList().GetCount(), 1);
    EXPECT_EQ(Mover::GetList().GetHead(), &first);
    Agent::Destroy(a);
    EXPECT_EQ(Mover::GetList().GetCount(), 0);
    // Updating an empty list has to be harmless.
    Mover::UpdateAll(0.1f);
}

} // namespace
} // namespace scenetest
