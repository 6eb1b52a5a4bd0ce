// Scripted movement frame by frame on a fixed frame time: trajectories against the closed-form
// parabola, bounces, the end modes, stopping, the done callbacks (also ones that start, stop or
// destroy the agent whose movement just ended) and the movement script functions.
#include "../scene/SceneFixture.h"

#include "foundation/Function1.h"
#include "foundation/GameClock.h"
#include "foundation/Periodic.h"
#include "navigation/Physics.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace scenetest {
namespace {

// Fixture for movement tests on a hand-driven clock. A test places an agent with Thing, starts a
// movement, steps it with Frame, and then reads the node's position, the movement's State or the
// names its done callbacks noted. Clock, notes and hook are static because NoteDone is registered
// as a plain function with no fixture object to reach.
class PhysicsTest : public SceneFixture {
protected:
    PhysicsTest()
    {
        // The statics outlive a test, so they are put back here; otherwise a frame time or a list
        // of names from the test before would carry over.
        sNow = 0.0f;
        sFrameTime = 0.05f;
        Done().clear();
        OnDone() = nullptr;
        GameClock::SetForTest(0, 0.0f, 0.0f);
        Physics::Initialize();
        mRoom = MakeScene("room");
        mRoom->Activate();
    }
    ~PhysicsTest() override
    {
        // The scenes go first, while the physics manager still exists, so an agent that is still
        // moving can leave the moving list before Shutdown takes the manager away.
        Scene::RemoveAll();
        Physics::Shutdown();
        GameClock::Reset();
        // A hook may hold references to locals of a test body, so it must not stay behind for the
        // next test.
        OnDone() = nullptr;
    }

    // One frame: the clock, then every periodic object (the states, then the manager).
    static void Frame()
    {
        // The clock advances before the objects run, so after n frames a movement started at rest
        // has seen exactly n frame times, which is what the tests' own sums of t rely on.
        sNow += sFrameTime;
        GameClock::SetForTest(0, sFrameTime, sNow);
        Periodic::CallAll();
    }

    static std::vector<std::string>& Done()
    {
        static std::vector<std::string> sDone;
        return sDone;
    }
    // What a done callback does besides noting the name.
    static std::function<void(const String&)>& OnDone()
    {
        static std::function<void(const String&)> sOnDone;
        return sOnDone;
    }
    // The name is noted before the hook runs, so a hook can tell from the size of Done() whether
    // this is the first ending. The check is needed because calling an empty std::function throws.
    static void NoteDone(const String& name)
    {
        Done().push_back(name.c_str());
        if (OnDone())
            OnDone()(name);
    }
    // Calls add up: after two of them one ending is noted twice, which the stopping test uses.
    static void AddRecorder() { Physics::AddDoneCallback(new Function1<String>(&NoteDone)); }

    // The agent's name is also what the done callbacks report, so tests can compare Done() with
    // the names given here.
    Ptr<Agent> Thing(const std::string& name, const Vector3& at)
    {
        Ptr<Agent> agent = mRoom->CreateAgent(String(name.c_str()), MakeSet(name + ".prop"), at, Quaternion(), false);
        PropertySet::ProcessAllModified();
        return agent;
    }
    // Reads the scene node, so a movement started without moving the node does not show here;
    // GetMovingAgentPos answers for those.
    static Vector3 At(const Ptr<Agent>& agent) { return agent->mpNode->mLocalTransform.mTrans; }
    // Null when the agent has no movement, which is how the tests tell that one has ended or was
    // refused.
    static Physics::State* StateOf(const Ptr<Agent>& agent) { return Physics::GetState(*agent); }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const ConsoleCapture::Line& line : mCapture.Lines())
            lines.push_back(line.text);
        return lines;
    }

    static inline float sNow = 0.0f;
    static inline float sFrameTime = 0.05f;
    Scene* mRoom = nullptr;
};

// P + V t + a t^2 / 2 with V chosen so that the path reaches Q at T.
Vector3 Parabola(const Vector3& p, const Vector3& q, float T, bool gravity, float t)
{
    // The straight-line velocity alone would fall short by the drop 4.9 T^2, so the upward speed
    // gets 4.9 T more. For the "thrown" row, T = 0.375 gives v.y = 1.8375, a peak of about 0.17 at
    // half time and y = 0 again at T.
    Vector3 v = (q - p) / T;
    const float g = gravity ? 9.8f : 0.0f;
    if (gravity)
        v.y += 4.9f * T;
    return Vector3(p.x + v.x * t, p.y + v.y * t - 0.5f * g * t * t, p.z + v.z * t);
}

TEST_F(PhysicsTest, AMovementToATargetFollowsTheClosedFormAndEndsOnTheTarget)
{
    struct Row {
        const char* name;
        Vector3 from, to;
        float time;
        bool gravity;
        float frame;
    } rows[] = {
        {"straight", {0, 0, 0}, {2, 0, 2}, 0.375f, false, 0.0625f},
        {"thrown", {0, 0, 0}, {2, 0, 2}, 0.375f, true, 0.0625f},
        {"upwards", {1, 0, -1}, {1, 3, -1}, 0.5f, true, 0.03125f},
        {"down a step", {0, 2, 0}, {-1, 0, 4}, 1.0f, true, 0.07f},
    };
    AddRecorder();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Done().clear();
        // The frame times cover both cases of arrival: 0.0625 goes into 0.375 exactly six times,
        // while 0.07 does not divide 1.0, so the fifteenth frame ends at 1.05, past the duration.
        sFrameTime = row.frame;
        Ptr<Agent> agent = Thing(row.name, row.from);
        Physics::MoveAgentToByTime(agent, row.to, row.time, true, row.gravity);
        ASSERT_NE(StateOf(agent), nullptr);
        float t = 0.0f;
        int frames = 0;
        // Stops one frame short of the end, so the body checks only positions under way; the small
        // margin keeps rounding in t from letting the arriving frame in.
        while (t + row.frame < row.time - 1e-6f) {
            Frame();
            t += row.frame;
            ++frames;
            ExpectNear(At(agent), Parabola(row.from, row.to, row.time, row.gravity, t));
            EXPECT_TRUE(Done().empty());
        }
        // The frame that reaches the time puts the agent exactly on the target and ends it.
        Frame();
        // Compared exactly, not within a tolerance: the last frame must set the target itself,
        // even when the frame oversteps the time.
        EXPECT_EQ(At(agent), row.to);
        EXPECT_EQ(Done(), std::vector<std::string>{row.name});
        EXPECT_EQ(StateOf(agent), nullptr) << "the manager deletes it in the same frame";
        EXPECT_EQ(gPhysicsMovingAgents.GetSize(), 0);
        // Guards the test itself: a row whose loop hardly ran would have checked almost nothing of
        // the curve.
        EXPECT_GT(frames, 2);
    }
}

TEST_F(PhysicsTest, GravityAddsHalfItsPullTimesTheTimeToTheUpwardSpeed)
{
    Ptr<Agent> crate = Thing("Crate", Vector3(0, 0, 0));
    Physics::MoveAgentToByTime(crate, Vector3(0, 1, 0), 0.1f, true, true);
    ASSERT_NE(StateOf(crate), nullptr);
    // One unit up in 0.1 s needs 10 a second, and gravity adds 4.9 * 0.1 = 0.49, so the start
    // speed is 10.49.
    EXPECT_NEAR(StateOf(crate)->mVelocity.y, 10.0f + 4.9f * 0.1f, 1e-4f);
    ExpectNear(StateOf(crate)->mAcceleration, Vector3(0, -9.8f, 0));
    // Begun while the first movement is still on: the new one takes its place without a stop in
    // between. No frame has run, so the distance is still measured from the origin.
    Physics::MoveAgentToBySpeed(crate, Vector3(3, 4, 0), 2.5f, true, false);
    ASSERT_NE(StateOf(crate), nullptr);
    EXPECT_FLOAT_EQ(StateOf(crate)->mDuration, 2.0f) << "five units at 2.5 a second";
    ExpectNear(StateOf(crate)->mVelocity, Vector3(1.5f, 2.0f, 0));
}

TEST_F(PhysicsTest, ABounceReflectsTheVerticalSpeedScaledByTheRestitution)
{
    // Dropped from 1.225 m it lands after exactly 0.5 s at 4.9 m/s, then rises at 2.45 m/s.
    sFrameTime = 0.04f;
    // The height follows from 4.9 * 0.5^2 = 1.225. Landing at 0.5 s falls between the frames
    // ending at 0.48 and 0.52, so the rebound has to be worked out from the moment of landing and
    // not from the frame's end.
    Ptr<Agent> ball = Thing("Ball", Vector3(0, 1.225f, 0));
    AddRecorder();
    Physics::MoveAgent(ball, Vector3(1, 0, 0), Vector3(0, -9.8f, 0), true, Physics::eEndStopped, 0.0f, true, 0.5f);
    ASSERT_NE(StateOf(ball), nullptr);
    EXPECT_NEAR(StateOf(ball)->mTimeToBounce, 0.5f, 1e-4f);
    float t = 0.0f;
    for (int frame = 0; frame < 40; ++frame) {
        Frame();
        t += sFrameTime;
        const float y = t < 0.5f ? 1.225f - 4.9f * t * t : 2.45f * (t - 0.5f) - 4.9f * (t - 0.5f) * (t - 0.5f);
        // The first hop lasts 2 * 2.45 / 9.8 = 0.5 s, so the formula above holds only up to t = 1;
        // later hops are lower and are not compared.
        if (t < 1.0f - 1e-4f) {
            EXPECT_NEAR(At(ball).y, y, 1e-4f) << "at " << t;
        }
        // The horizontal speed is never reduced.
        EXPECT_NEAR(At(ball).x, t, 1e-4f);
    }
    EXPECT_TRUE(Done().empty()) << "moving sideways, it never stops";
}

TEST_F(PhysicsTest, HopsUnderATenthOfASecondKeepTheirHeight)
{
    // From 0.1 m: hops of 0.143 s, then 0.071 s; from then on the restitution is 1.0 and every hop
    // rises 0.35^2 / 19.6 m.
    sFrameTime = 0.01f;
    // The fall ends at 1.4 m/s, so the rebounds are 0.7 and then 0.35 m/s, lasting 2v / 9.8: 0.143
    // s and 0.071 s. The second is the first hop under a tenth of a second.
    Ptr<Agent> ball = Thing("Ball", Vector3(0, 0.1f, 0));
    Physics::MoveAgent(ball, Vector3(0, 0, 0), Vector3(0, -9.8f, 0), true, Physics::eEndTime, 3.0f, true, 0.5f);
    float highest = 0.0f;
    // 290 frames of 0.01 s make 2.9 s, just short of the 3 s duration, so the State still exists
    // to be read afterwards.
    for (int frame = 0; frame < 290; ++frame) {
        Frame();
        // The short hops begin about 0.29 s in, so from frame 150 on only hops of constant height
        // are measured.
        if (frame >= 150)
            highest = std::max(highest, At(ball).y);
        EXPECT_EQ(At(ball).x, 0.0f);
    }
    ASSERT_NE(StateOf(ball), nullptr);
    EXPECT_FLOAT_EQ(StateOf(ball)->mRestitution, 1.0f);
    // A frame may miss the top of a hop by up to 0.005 s, which costs 4.9 * 0.005^2, about
    // 0.00012; the tolerance leaves room for that.
    EXPECT_NEAR(highest, 0.35f * 0.35f / 19.6f, 2e-4f);
}

TEST_F(PhysicsTest, ATimedMovementThatBouncedEndsWhereItsCurrentSegmentIs)
{
    // Lands at 0.5 s, rises at 2.45 m/s; at 0.7 s it is 0.2 s into its second hop.
    sFrameTime = 0.3f;
    Ptr<Agent> ball = Thing("Ball", Vector3(0, 1.225f, 0));
    AddRecorder();
    // The frames end at 0.3, 0.6 and 0.9 s, so the third one oversteps the duration and the
    // movement must be placed at 0.7 s, not at 0.9 s.
    Physics::MoveAgent(ball, Vector3(0, 0, 0), Vector3(0, -9.8f, 0), true, Physics::eEndTime, 0.7f, true, 0.5f);
    Frame();
    Frame();
    EXPECT_TRUE(Done().empty());
    Frame();
    EXPECT_EQ(Done(), std::vector<std::string>{"Ball"});
    // That is 0.49 - 0.196 = 0.294 above the ground. Following the first parabola to 0.7 s instead
    // would give about -1.18, below it.
    EXPECT_NEAR(At(ball).y, 2.45f * 0.2f - 4.9f * 0.04f, 1e-4f);
}

TEST_F(PhysicsTest, MovementsThatCannotBeComputedAreRefusedWithOneLine)
{
    // Static, so the lambdas in the table can use them without capturing anything.
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    static constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        std::function<void(const Ptr<Agent>&)> start;
    } rows[] = {
        {"Zero Time", [](const Ptr<Agent>& a) { Physics::MoveAgentToByTime(a, Vector3(1, 0, 0), 0.0f, true, true); }},
        {"Zero Speed", [](const Ptr<Agent>& a) { Physics::MoveAgentToBySpeed(a, Vector3(1, 0, 0), 0.0f, true, false); }},
        {"Zero Speed Through",
         [](const Ptr<Agent>& a) {
             Physics::MoveAgentThroughBySpeed(a, Vector3(1, 0, 0), 0.0f, true, true, Physics::eEndTime, false, 0.5f);
         }},
        {"Flat Bounce",
         [](const Ptr<Agent>& a) {
             // Bouncing with gravity off: nothing pulls the agent down, so there is no landing to
             // compute. The next row gets the same from an acceleration without a vertical part.
             Physics::MoveAgentThroughByTime(a, Vector3(1, 0, 0), 1.0f, true, false, Physics::eEndStopped, true, 0.5f);
         }},
        {"Free Flat Bounce",
         [](const Ptr<Agent>& a) {
             Physics::MoveAgent(a, Vector3(1, 0, 0), Vector3(1, 0, 0), true, Physics::eEndStopped, 0.0f, true, 0.5f);
         }},
        {"Infinite Velocity",
         [](const Ptr<Agent>& a) {
             Physics::MoveAgent(a, Vector3(kInfinity, 0, 0), Vector3(0, 0, 0), true, Physics::eEndStopped, 0.0f, false,
                                0.5f);
         }},
        {"NaN Acceleration",
         [](const Ptr<Agent>& a) {
             Physics::MoveAgent(a, Vector3(1, 0, 0), Vector3(0, kNaN, 0), true, Physics::eEndTime, 1.0f, false, 0.5f);
         }},
        {"Negative Time",
         [](const Ptr<Agent>& a) {
             Physics::MoveAgent(a, Vector3(1, 0, 0), Vector3(0, 0, 0), true, Physics::eEndTime, -1.0f, false, 0.5f);
         }},
        {"NaN Time",
         [](const Ptr<Agent>& a) {
             Physics::MoveAgent(a, Vector3(1, 0, 0), Vector3(0, 0, 0), true, Physics::eEndTime, kNaN, false, 0.5f);
         }},
        {"Infinite Restitution",
         [](const Ptr<Agent>& a) {
             Physics::MoveAgent(a, Vector3(1, 0, 0), Vector3(0, -9.8f, 0), true, Physics::eEndStopped, 0.0f, true,
                                kInfinity);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ptr<Agent> agent = Thing(row.name, Vector3(0, 1, 0));
        // Counted after the agent is made, so only lines printed by the refused call itself are
        // compared.
        const size_t before = mCapture.Lines().size();
        row.start(agent);
        const std::vector<std::string> lines = Lines();
        ASSERT_EQ(lines.size(), before + 1);
        // The agent bears the row's name, so this checks that the message says which agent was
        // refused.
        EXPECT_NE(lines.back().find(row.name), std::string::npos) << lines.back();
        EXPECT_EQ(StateOf(agent), nullptr);
        Frame();
        EXPECT_EQ(At(agent), Vector3(0, 1, 0));
    }
    EXPECT_EQ(gPhysicsMovingAgents.GetSize(), 0);
}

TEST_F(PhysicsTest, ATargetWhereTheAgentStandsStopsItsMovementSilently)
{
    AddRecorder();
    Ptr<Agent> crate = Thing("Crate", Vector3(1, 0, 1));
    struct Row {
        const char* name;
        std::function<void(const Ptr<Agent>&)> start;
        bool stops;
    } rows[] = {
        {"to by time", [](const Ptr<Agent>& a) { Physics::MoveAgentToByTime(a, At(a) + Vector3(0, 5e-5f, 0), 1, true, true); }, true},
        {"through by time",
         [](const Ptr<Agent>& a) {
             Physics::MoveAgentThroughByTime(a, At(a), 1, true, true, Physics::eEndTime, false, 0.5f);
         },
         true},
        // The speed forms do nothing at all for a distance of exactly 0.
        {"to by speed", [](const Ptr<Agent>& a) { Physics::MoveAgentToBySpeed(a, At(a), 1, true, true); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A movement that goes nowhere for ten seconds, there only so that the call under test has
        // something to stop.
        Physics::MoveAgent(crate, Vector3(0, 0, 0), Vector3(0, 0, 0), false, Physics::eEndTime, 10.0f, false, 0.5f);
        ASSERT_NE(StateOf(crate), nullptr);
        row.start(crate);
        // For the speed form the earlier movement must go on untouched. In the other rows it is
        // gone, yet no callback was called for it.
        EXPECT_EQ(StateOf(crate) == nullptr, row.stops);
        EXPECT_EQ(gPhysicsMovingAgents.GetSize(), row.stops ? 0 : 1);
        EXPECT_TRUE(Done().empty());
    }
}

TEST_F(PhysicsTest, TheEndModesAndTheMoveNodeFlag)
{
    AddRecorder();
    sFrameTime = 0.125f;
    Ptr<Agent> ghost = Thing("Ghost", Vector3(0, 0, 0));
    // Free movement in end mode "time": 2 seconds, the node left where it is.
    Physics::MoveAgent(ghost, Vector3(1, 0, 0), Vector3(0, 0, 0), false, Physics::eEndTime, 2.0f, false, 0.5f);
    for (int frame = 0; frame < 15; ++frame)
        Frame();
    EXPECT_TRUE(Done().empty());
    ExpectNear(Physics::GetMovingAgentPos(ghost), Vector3(1.875f, 0, 0));
    EXPECT_EQ(At(ghost), Vector3(0, 0, 0));
    Frame();
    EXPECT_EQ(Done(), std::vector<std::string>{"Ghost"});

    // In end mode "stopped" the duration is ignored: it ends in the first frame moving 0.01 or
    // less, which for x = 0.3 t - 0.05 t^2 is the one ending at 2.375 s.
    Done().clear();
    // In the frame ending at 2.25 s the agent moves 0.01016, still too far; in the next, the
    // nineteenth, it moves 0.0086 and ends. The start is the node's position, 0, not the 1.875 the
    // movement before had reached.
    Physics::MoveAgent(ghost, Vector3(0.3f, 0, 0), Vector3(-0.1f, 0, 0), true, Physics::eEndStopped, 0.1f, false, 0.5f);
    int frames = 0;
    // The bound of 100 frames turns a movement that does not end into a failed check instead of a
    // hang.
    while (Done().empty() && frames < 100) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 19);
    EXPECT_NEAR(At(ghost).x, 0.3f * 2.375f - 0.05f * 2.375f * 2.375f, 1e-4f);
}

TEST_F(PhysicsTest, ASceneTimeScaleOfZeroFreezesMovementsWithoutEndingThem)
{
    AddRecorder();
    Ptr<Agent> crate = Thing("Crate", Vector3(0, 0, 0));
    // End mode "stopped" is the delicate one here: a frozen frame moves the agent by 0, which must
    // not be taken for having come to rest.
    Physics::MoveAgent(crate, Vector3(1, 0, 0), Vector3(0, 0, 0), true, Physics::eEndStopped, 0.0f, false, 0.5f);
    Frame();
    const Vector3 frozenAt = At(crate);
    mRoom->mTimeScale = 0.0f;
    for (int frame = 0; frame < 5; ++frame)
        Frame();
    EXPECT_EQ(At(crate), frozenAt);
    EXPECT_TRUE(Done().empty());
    mRoom->mTimeScale = 0.5f;
    Frame();
    // At half scale one frame of 0.05 s counts as 0.025 s. The five frozen frames are not made up
    // for, or the agent would jump ahead.
    EXPECT_NEAR(At(crate).x, frozenAt.x + 0.025f, 1e-5f) << "the clock ran on, but only this frame counts";
}

TEST_F(PhysicsTest, StoppingCallsTheCallbacksOnlyWhenAskedAndOncePerRegistration)
{
    AddRecorder();
    // The same function registered a second time is kept as a registration of its own, so B's
    // ending is noted twice below.
    AddRecorder();
    Ptr<Agent> a = Thing("A", Vector3(0, 0, 0));
    Ptr<Agent> b = Thing("B", Vector3(0, 0, 0));
    Ptr<Agent> c = Thing("C", Vector3(0, 0, 0));
    auto start = [](const Ptr<Agent>& agent) {
        Physics::MoveAgentToByTime(agent, Vector3(5, 0, 0), 10.0f, true, false);
    };
    for (const Ptr<Agent>& agent : {a, b, c})
        start(agent);
    Physics::StopMovingAgent(a, false);
    EXPECT_TRUE(Done().empty());
    Physics::StopMovingAgent(b, true);
    EXPECT_EQ(Done(), (std::vector<std::string>{"B", "B"}));
    Physics::StopMovingAgent(b, true);
    EXPECT_EQ(Done().size(), 2u) << "an agent that is not moving";
    // A begins again after C, which puts it ahead of C when all are stopped; B is no longer moving
    // and is not reported.
    start(a);
    Done().clear();
    Physics::StopAllMovingAgents(true);
    EXPECT_EQ(Done(), (std::vector<std::string>{"A", "A", "C", "C"})) << "last begun first";
    for (const Ptr<Agent>& agent : {a, b, c})
        EXPECT_EQ(StateOf(agent), nullptr);
    start(c);
    Done().clear();
    Physics::StopAllMovingAgents(false);
    EXPECT_TRUE(Done().empty());
    EXPECT_EQ(gPhysicsMovingAgents.GetSize(), 0);
}

TEST_F(PhysicsTest, AskingWhereAnAgentThatIsNotMovingIsWarns)
{
    Ptr<Agent> crate = Thing("Crate", Vector3(1, 2, 3));
    const size_t before = mCapture.Lines().size();
    // The answer is the origin, not the agent's own position (1, 2, 3), so a caller cannot tell it
    // from a real position except by the warning.
    EXPECT_EQ(Physics::GetMovingAgentPos(crate), Vector3(0, 0, 0));
    ASSERT_EQ(mCapture.Lines().size(), before + 1);
    EXPECT_EQ(Lines().back(), "Warning, unable to locate physics positions for agent: Crate");
}

TEST_F(PhysicsTest, DoneCallbacksMayStartStopOrDestroyTheAgentThatJustArrived)
{
    AddRecorder();
    sFrameTime = 0.0625f;
    Ptr<Agent> crate = Thing("Crate", Vector3(0, 0, 0));
    struct Row {
        const char* name;
        std::function<void(const String&)> then;
        bool movesOn;
    } rows[] = {
        {"restart",
         [](const String& name) {
             Physics::MoveAgentToByTime(Agent::FindAgent(name.View()), Vector3(0, 0, 0), 0.125f, true, false);
         },
         true},
        {"stop", [](const String& name) { Physics::StopMovingAgent(Agent::FindAgent(name.View()), true); }, false},
        {"stop all", [](const String&) { Physics::StopAllMovingAgents(false); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Done().clear();
        // Acts on the first ending only. Without this the restarted movement would start yet
        // another on its own arrival, and the checks for an idle agent further down would fail.
        OnDone() = [&row](const String& name) {
            if (Done().size() == 1)
                row.then(name);
        };
        Physics::MoveAgentToByTime(crate, Vector3(1, 0, 0), 0.125f, true, false);
        Frame();
        Frame();
        // Holds for the restart too: the movement begun inside the callback is not advanced in the
        // frame that began it, so the crate still stands on the first target.
        ExpectNear(At(crate), Vector3(1, 0, 0));
        EXPECT_EQ(StateOf(crate) != nullptr, row.movesOn);
        EXPECT_EQ(gPhysicsMovingAgents.GetSize(), row.movesOn ? 1 : 0);
        Frame();
        Frame();
        ExpectNear(At(crate), row.movesOn ? Vector3(0, 0, 0) : Vector3(1, 0, 0));
        EXPECT_EQ(StateOf(crate), nullptr);
        EXPECT_EQ(gPhysicsMovingAgents.GetSize(), 0);
    }

    // An agent destroyed by the callback leaves nothing behind that points at it.
    Ptr<Agent> doomed = Thing("Doomed", Vector3(0, 0, 0));
    // The agent goes away inside the callback for its own arrival, so the code that called back
    // must not use the agent or its movement afterwards.
    OnDone() = [](const String& name) {
        Ptr<Agent> agent = Agent::FindAgent(name.View());
        agent->DetachAllNodes();
        Agent::Destroy(agent);
    };
    Physics::MoveAgentToByTime(doomed, Vector3(1, 0, 0), 0.125f, true, false);
    Frame();
    Frame();
    // One frame more than the arrival takes, so the manager also runs once with the agent already
    // gone.
    Frame();
    EXPECT_EQ(Agent::FindAgent("Doomed"), nullptr);
    EXPECT_EQ(gPhysicsMovingAgents.GetSize(), 0);
}

TEST_F(PhysicsTest, AnAgentDestroyedWhileMovingLeavesTheListAndStopAllEndsEvenIfCallbacksRestart)
{
    Ptr<Agent> doomed = Thing("Doomed", Vector3(0, 0, 0));
    Physics::MoveAgentToByTime(doomed, Vector3(1, 0, 0), 1.0f, true, false);
    Frame();
    doomed->DetachAllNodes();
    Agent::Destroy(doomed);
    EXPECT_EQ(gPhysicsMovingAgents.GetSize(), 0);
    // Runs the manager after the agent was destroyed in mid-movement; a State left in the list
    // would be stepped here.
    Frame();

    AddRecorder();
    Ptr<Agent> crate = Thing("Crate", Vector3(0, 0, 0));
    // Starts a new movement at each ending, with no guard. A stop that went on until the list was
    // empty would then not return.
    OnDone() = [](const String& name) {
        Physics::MoveAgentToByTime(Agent::FindAgent(name.View()), Vector3(3, 0, 0), 1.0f, true, false);
    };
    Physics::MoveAgentToByTime(crate, Vector3(1, 0, 0), 1.0f, true, false);
    Physics::StopAllMovingAgents(true);
    // One name only: the movement begun by the callback did not lead to a second call within the
    // same stop.
    EXPECT_EQ(Done(), std::vector<std::string>{"Crate"});
}

TEST_F(PhysicsTest, RemovingAllScenesAndShuttingDownLeaveNothingBehind)
{
    AddRecorder();
    Ptr<Agent> crate = Thing("Crate", Vector3(0, 0, 0));
    Physics::MoveAgentToByTime(crate, Vector3(1, 0, 0), 1.0f, true, false);
    // Unlike an arrival, losing the scene ends the movement without telling the callbacks.
    Scene::RemoveAll();
    EXPECT_TRUE(Done().empty());
    EXPECT_EQ(gPhysicsMovingAgents.GetSize(), 0);
    Physics::Shutdown();
    EXPECT_EQ(gPhysicsDoneCallbacks.GetCount(), 0);
    EXPECT_EQ(gPhysicsManager, nullptr);
    // Started again so that the fixture's destructor, which shuts physics down as well, finds it
    // running.
    Physics::Initialize();
    EXPECT_NE(gPhysicsManager, nullptr);
}

// ---- The script functions ----

class PhysicsScriptTest : public PhysicsTest {
protected:
    // The base constructor has already set up physics and the room, so scripts start with both in
    // place.
    PhysicsScriptTest() { StartScripts(); }
};

// In the table, end mode 0 is "time" in any of the spellings tried and 1 is what other words, or
// no word, give. Bounce defaults to off and restitution to 0.5 when the call has too few arguments
// for them.
TEST_F(PhysicsScriptTest, TheThroughFormsReadBounceAndRestitutionOnlyFromTheirCounts)
{
    Ptr<Agent> crate = Thing("Crate", Vector3(0, 2, 0));
    struct Row {
        const char* call;
        int32_t endMode;
        bool bounce;
        float restitution;
    } rows[] = {
        {"PhysicsMoveAgentThroughByTime('Crate', {x=1,y=0,z=0}, 1, true, true, 'TIME', 0)", 0, false, 0.5f},
        {"PhysicsMoveAgentThroughByTime('Crate', {x=1,y=0,z=0}, 1, true, true, 'Time', 0, true)", 0, true, 0.5f},
        {"PhysicsMoveAgentThroughByTime('Crate', {x=1,y=0,z=0}, 1, true, true, 'stopped', 0, true, 0.8)", 1, true, 0.8f},
        {"PhysicsMoveAgentThroughBySpeed('Crate', {x=1,y=0,z=0}, 2, true, true, 'soon', 0, true, 0.25)", 1, true, 0.25f},
        {"PhysicsMoveAgentThroughBySpeed('Crate', {x=1,y=0,z=0}, 2, true, true)", 1, false, 0.5f},
        {"PhysicsMoveAgent('Crate', {x=1,y=0,z=0}, {x=0,y=-9.8,z=0}, true, 'time', 2)", 0, false, 0.5f},
        {"PhysicsMoveAgent('Crate', {x=1,y=0,z=0}, {x=0,y=-9.8,z=0}, true, 'time', 2, true)", 0, true, 0.5f},
        {"PhysicsMoveAgent('Crate', {x=1,y=0,z=0}, {x=0,y=-9.8,z=0}, true, 'x', 2, true, 0.9)", 1, true, 0.9f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        // No frame runs between the rows, so the crate stays at height 2 and each call simply
        // replaces the movement of the row before.
        Run(row.call);
        Physics::State* state = StateOf(crate);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->mEndMode, row.endMode);
        // A bounce found no crossing stays off; each row here starts above the ground and falls.
        EXPECT_EQ(state->mbBounce, row.bounce);
        EXPECT_EQ(state->mTimeToBounce > 0.0f, row.bounce);
        if (row.bounce) {
            EXPECT_FLOAT_EQ(state->mRestitution, row.restitution);
        }
    }
    Run("PhysicsMoveAgent('Crate', {x=1,y=0,z=0}, {x=0,y=0,z=0}, true, 'stopped', 2)");
    EXPECT_FLOAT_EQ(StateOf(crate)->mDuration, 0.0f) << "the duration counts only in end mode \"time\"";
    // From (0, 2, 0) to (0, 2, 4) is four units, which at speed 2 takes 2 s.
    Run("PhysicsMoveAgentToBySpeed('Crate', {x=0,y=2,z=4}, 2, false, false)");
    EXPECT_FLOAT_EQ(StateOf(crate)->mDuration, 2.0f);
    EXPECT_FALSE(StateOf(crate)->mbMoveNode);
}

TEST_F(PhysicsScriptTest, ScriptsAreToldWhenMovementsEndAndCanStopAndAskThem)
{
    Thing("Crate", Vector3(0, 0, 0));
    // Registering the same script function twice makes it run twice for one ending, and a name
    // with no function behind it must not disturb the others.
    Run("arrived = {} "
        "function Arrived(name) arrived[#arrived + 1] = name end "
        "PhysicsSetDoneMovingCallback('Arrived') "
        "PhysicsSetDoneMovingCallback('Arrived') "
        "PhysicsSetDoneMovingCallback('NoSuchFunction') "
        "PhysicsMoveAgentToByTime('Crate', {x=2,y=0,z=2}, 0.3, true, true)");
    Frame();
    Run("p = PhysicsGetMovingAgentPos('Crate')");
    // One frame of 0.05 s into a flight of 0.3 s, x is about 0.33.
    EXPECT_NE(Global("p.x"), "0");
    // Six frames cover the 0.3 s; with the one above there is a seventh in reserve in case
    // rounding leaves the sixth just short.
    for (int frame = 0; frame < 6; ++frame)
        Frame();
    EXPECT_EQ(Global("#arrived .. ' ' .. arrived[1]"), "2 Crate");

    Run("PhysicsMoveAgentToByTime('Crate', {x=0,y=0,z=0}, 1, true, false) PhysicsStopMovingAgent('Crate')");
    EXPECT_EQ(Global("#arrived"), "2") << "stopping without asking calls nothing";
    // The optional second argument asks for the callbacks; with two registrations the count goes
    // from 2 to 4.
    Run("PhysicsMoveAgentToByTime('Crate', {x=1,y=0,z=0}, 1, true, false) PhysicsStopMovingAgent('Crate', true)");
    EXPECT_EQ(Global("#arrived"), "4");
    Run("PhysicsMoveAgentToByTime('Crate', {x=0,y=0,z=0}, 1, true, false) PhysicsStopAllMovingAgents()");
    EXPECT_EQ(Global("#arrived"), "4");
    Run("PhysicsMoveAgentToByTime('Crate', {x=1,y=0,z=0}, 1, true, false) PhysicsStopAllMovingAgents(true)");
    EXPECT_EQ(Global("#arrived"), "6");

    const size_t before = mCapture.Lines().size();
    Run("q = PhysicsGetMovingAgentPos('Nobody')");
    EXPECT_EQ(Global("q.x .. q.y .. q.z"), "000");
    EXPECT_EQ(mCapture.Lines().size(), before) << "a name no agent bears is no warning";
    // This agent exists but is idle, so the script gets the same zeros as for an unknown name,
    // this time with the warning.
    Run("q = PhysicsGetMovingAgentPos('Crate')");
    EXPECT_EQ(Global("q.x .. q.y .. q.z"), "000");
    EXPECT_EQ(Lines().back(), "Warning, unable to locate physics positions for agent: Crate");
}

TEST_F(PhysicsScriptTest, WrongArgumentsAreReportedAndMoveNothing)
{
    Ptr<Agent> crate = Thing("Crate", Vector3(0, 0, 0));
    const size_t before = mCapture.Lines().size();
    // The number 5 reads as the origin and 'soon' as a time of 0, so no movement can come of it.
    Run("PhysicsMoveAgentToByTime('Crate', 5, 'soon', true, true)");
    EXPECT_EQ(StateOf(crate), nullptr) << "a time of 0 and the origin as target";
    Run("PhysicsMoveAgentToByTime('Crate', true, 1, true, true)");
    EXPECT_GT(mCapture.Lines().size(), before);
    EXPECT_EQ(StateOf(crate), nullptr) << "the target reads as (0, 0, 0), where the crate stands";
    // Missing, nil and wrongly typed arguments: the calls must get through these without starting
    // a movement.
    Run("PhysicsMoveAgent() PhysicsMoveAgentThroughBySpeed(nil) PhysicsStopMovingAgent({}) "
        "PhysicsGetMovingAgentPos(12) PhysicsSetDoneMovingCallback()");
    EXPECT_EQ(gPhysicsMovingAgents.GetSize(), 0);
}

} // namespace
} // namespace scenetest
