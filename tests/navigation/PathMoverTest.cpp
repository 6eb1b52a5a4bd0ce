// Walking: the path-to module and its keys, the path mover frame by frame over a walk-box
// fixture, and the path script functions.
#include "WalkAnimatorFixture.h"
#include "WalkBoxFixtures.h"
#include "joints/RenderJointsAlone.h"

#include "animation/Mover.h"
#include "foundation/GameClock.h"
#include "navigation/Path.h"
#include "navigation/PathMover.h"
#include "navigation/PathTo.h"
#include "scene/Camera.h"

#include <cmath>
#include <functional>
#include <cstdio>

namespace scenetest {
namespace {

using navtest::V;

// Runs walks on a flat floor without a renderer or a real clock. The constructor registers the
// path-to module and puts a room on the floor, Walker adds agents to that room, and MoverOf gives
// the mover of one of them. Tests then step time by hand, either through Frame, which runs the
// whole update in order, or by calling the mover's PeriodicCall directly. With the default frame
// time of 0.1 and no walk animation, an agent covers 0.1 units a frame, and most of the numbers
// expected below follow from that.
class PathMoverTest : public WalkAnimatorTest {
protected:
    // Cameras ask the game window, which no app here has.
    RenderJointsAlone mRenderJoints;
    PathMoverTest()
    {
        // The description goes in first, and the path-to and camera properties are written before
        // InitModuleProps. Only after that is the path-to set fetched, as the parent that Walker
        // gives its agents.
        mSceneJoints.mModules->PathTo = AgentModuleDescription::Module(&PathTo::SetupAgentModule, &PathTo::WriteModuleProps);
        EXPECT_TRUE(PathTo::WriteModuleProps());
        EXPECT_TRUE(Camera::WriteModuleDefaults());
        AgentModules::InitModuleProps();
        mPathToModule = AgentModules::GetModuleProps(AgentModules::ePathTo);
        // sFrameTime is static and some tests change it, so every test has to start by setting it
        // back to 0.1.
        SetFrameTime(0.1f);
        // A 4 x 2 floor over x 0..4, z 0..2.
        auto* floor = static_cast<WalkBoxes*>(GetMetaClassDescription<WalkBoxes>()->New());
        *floor = navtest::Loaded(navtest::OneQuad());
        // The floor must be in the cache under this name before the room asks for it through a
        // handle. Tests later reach the same object by the same name to change its triangles.
        mCache->AddCachedObject<WalkBoxes>(String("floor.wbox"), floor);
        mRoom = MakeScene("room");
        mRoom->Activate();
        mRoom->SetWalkBoxes(Handle<WalkBoxes>(String("floor.wbox")));
    }
    ~PathMoverTest() override
    {
        // The game clock is global, so the time set for a test must not reach the next one.
        GameClock::Reset();
        mPathToModule = Handle<PropertySet>();
    }

    // The frame time the movers read from the game clock and the frames here advance by.
    static void SetFrameTime(float seconds)
    {
        // Both values change together: the movers read the game clock, while Frame hands
        // sFrameTime to the controllers and the placement. If they differed, the two would advance
        // by different times.
        sFrameTime = seconds;
        GameClock::SetForTest(0, seconds);
    }

    // An agent of the room at the position, with the path-to module (or not) and the keys.
    Ptr<Agent> Walker(const std::string& name, const Vector3& at, bool pathTo = true,
                      const Handle<PropertySet>& extra = Handle<PropertySet>())
    {
        // The property set is named after the agent, so the walkers of one test need different
        // names.
        Handle<PropertySet> set = MakeSet(name + ".prop");
        // An agent without this parent has no path-to module, and therefore no walk radius or use
        // direction of its own.
        if (pathTo)
            set.GetObject()->AddParent(mPathToModule, false);
        if (extra.GetObject() != nullptr)
            set.GetObject()->AddParent(extra, false);
        Ptr<Agent> agent = mRoom->CreateAgent(String(name.c_str()), set, at, Quaternion(), false);
        // Key changes are delivered in a batch, so they are flushed here and the agent is handed
        // out with its properties settled.
        PropertySet::ProcessAllModified();
        return agent;
    }
    static PathMover& MoverOf(const Ptr<Agent>& agent)
    {
        // The result is dereferenced without a check, so the agent must still have its node. After
        // the node's object data is deleted, call this again instead of keeping the old reference.
        PathMover* mover = PathMover::GetForAgent(*agent);
        mover->SetAgent(agent);
        return *mover;
    }
    // One frame: the clocks, the periodic objects (the movers among them), the placement.
    static void Frame()
    {
        PlaybackController::UpdateAll(sFrameTime, sFrameTime);
        Periodic::CallAll();
        // Placement comes after the periodic calls, so that the node takes the position and
        // orientation the mover worked out in this same frame.
        Mover::UpdateAll(sFrameTime);
    }

    static inline float sFrameTime = 0.1f;
    Handle<PropertySet> mPathToModule;
    Scene* mRoom = nullptr;
};

// Checks the module's defaults first, then that an agent with the module gets the same values in
// its fields, and last that a key changed later reaches the live module.
TEST_F(PathMoverTest, ThePathToModuleFollowsItsKeys)
{
    PropertySet& defaults = *mPathToModule.GetObject();
    struct Row {
        const char* mKey;
        float mValue;
    };
    for (const Row& row : {Row{"Distance Traveled", 0.0f}, Row{"Max Path Length", 1000.0f}, Row{"Walk Radius", 0.5f}}) {
        // Starts at a value no row expects, so a key that is found but not written cannot pass,
        // not even for the row that expects 0.
        float value = -1.0f;
        EXPECT_TRUE(defaults.GetKeyValue(Symbol(row.mKey), value)) << row.mKey;
        EXPECT_EQ(value, row.mValue) << row.mKey;
    }
    for (const char* key : {"Enable Path To (script-enforced)", "Enable Pathing"}) {
        bool value = false;
        EXPECT_TRUE(defaults.GetKeyValue(Symbol(key), value)) << key;
        EXPECT_TRUE(value) << key;
    }
    Vector3 use;
    EXPECT_TRUE(defaults.GetKeyValue(Symbol("Use Direction"), use));
    EXPECT_EQ(use, Vector3(0.0f, 0.0f, 1.0f));

    Ptr<Agent> plain = Walker("Plain", V(1, 1), false);
    EXPECT_EQ(PathTo::GetForAgent(*plain), nullptr);
    Ptr<Agent> agent = Walker("Walker", V(1, 1));
    PathTo* module = PathTo::GetForAgent(*agent);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->mRadius, 0.5f);
    EXPECT_EQ(module->mMaxPathLength, 1000.0f);
    EXPECT_EQ(module->mUseDir, Vector3(0.0f, 0.0f, 1.0f));
    // The module already exists here, so the new radius can only arrive by the key change being
    // passed on to it.
    SetKey(agent, "Walk Radius", 0.75f);
    EXPECT_EQ(module->mRadius, 0.75f);
    // Nothing listens to this key: changing it on a live agent calls no one, unlike the walk
    // radius above.
    EXPECT_EQ(agent->GetRuntimeProps()->GetKeyCallbackCount(Symbol("Enable Path To (script-enforced)")), 0);
}

// Follows one walk from start to end. The path is 0.95 long and a frame covers 0.1, so the end
// falls between two frames, which shows how overshoot is handled.
TEST_F(PathMoverTest, AWalkWithoutAWalkAnimatorGoesOneUnitASecondToItsEnd)
{
    Ptr<Agent> agent = Walker("Walker", V(0.5f, 1));
    PathMover& mover = MoverOf(agent);
    EXPECT_EQ(mover.mScale, 1.0f);
    Ptr<PlaybackController> walk = mover.PathToPos(V(1.45f, 1));
    ASSERT_TRUE(walk);
    EXPECT_EQ(walk->mName, Symbol("Walker - Path mover controller"));
    EXPECT_EQ(walk->mPriority, -599);
    // The controller's length is 1 although the path is 0.95 long, so it does not measure the
    // walk. GetDistanceRemaining does.
    EXPECT_EQ(walk->mLength, 1.0f);
    EXPECT_TRUE(walk->HasAny(PlaybackController::eLooping));
    EXPECT_TRUE(walk->HasAny(PlaybackController::eDrift));
    EXPECT_TRUE(mover.IsPathing());
    EXPECT_NEAR(mover.GetDistanceRemaining(), 0.95f, 1e-5f);

    // 0.1 a frame: the tenth frame passes the end, the next one arrives.
    for (int frame = 1; frame <= 10; ++frame) {
        Frame();
        EXPECT_NEAR(mover.mDistanceAlongPath, 0.1f * float(frame), 1e-4f);
        // The position is held at the path's end while the distance runs on. At frame 10 the
        // distance is 1.0, which would put the agent at x = 1.5, but the position value stays at
        // 1.45.
        ExpectNear(mover.mpPositionValue->mValue, V(frame < 10 ? 0.5f + 0.1f * float(frame) : 1.45f, 1));
    }
    // The eleventh frame finds the distance already past the end. It drops the path and marks the
    // controller done.
    Frame();
    ExpectNear(agent->mpNode->GetWorldTransform().mTrans, V(1.45f, 1), 1e-3f);
    // An agent's forward is its local +z, so turning that axis by the world rotation gives the way
    // it faces, here along +x.
    ExpectNear(agent->mpNode->GetWorldTransform().mRot * Vector3(0, 0, 1), Vector3(1, 0, 0), 1e-3f);
    EXPECT_FALSE(mover.GetPath());
    EXPECT_TRUE(walk->HasAny(PlaybackController::eDone));
    EXPECT_FALSE(mover.IsPathing());
    float traveled = 0.0f;
    agent->GetRuntimeProps()->GetKeyValue(Symbol("Distance Traveled"), traveled);
    // The key counts ten steps of 0.1, overshoot included, and so reads 1.0 and not the path's
    // 0.95.
    EXPECT_NEAR(traveled, 1.0f, 1e-4f);
    // The mover writes the runtime key. The module's own field follows only once modified
    // properties are processed.
    PropertySet::ProcessAllModified();
    EXPECT_NEAR(PathTo::GetForAgent(*agent)->mDistanceTraveled, 1.0f, 1e-4f);
}

// The distance per frame is animation speed times scale times frame time: 5 * 1 * 0.1 = 0.5 and 5
// * 2 * 0.1 = 1.0. A negative scale holds the agent in place and does not walk it backwards.
TEST_F(PathMoverTest, TheSpeedComesFromTheWalkAnimationTimesTheScale)
{
    WalkAnimation("walk.anm", 5.0f);
    Handle<PropertySet> walkClass = WalkerClass("walk_class.prop");
    walkClass.GetObject()->SetKeyValue(Symbol("Walk Animation - Forward"), Value("walk.anm"));
    struct Row {
        float mScale;
        float mPerFrame;
    };
    int made = 0;
    for (const Row& row : {Row{1.0f, 0.5f}, Row{2.0f, 1.0f}, Row{-1.0f, 0.0f}}) {
        SCOPED_TRACE(row.mScale);
        // The counter gives each row its own agent name and its own line across the floor, at z =
        // 0.5, 1.0 and 1.5.
        ++made;
        Ptr<Agent> agent = Walker("W" + std::to_string(made), V(0.2f, 0.5f * float(made)), true, walkClass);
        PathMover& mover = MoverOf(agent);
        mover.mScale = row.mScale;
        ASSERT_TRUE(mover.PathToPos(V(3.8f, 0.5f * float(made))));
        mover.PeriodicCall();
        // The speed stays that of the animation in every row. The scale only enters when the
        // distance is advanced.
        EXPECT_NEAR(mover.mSpeed, 5.0f, 1e-5f);
        EXPECT_NEAR(mover.mDistanceAlongPath, row.mPerFrame, 1e-5f);
        ASSERT_TRUE(mover.mpForwardController);
        EXPECT_EQ(mover.mpForwardController->mName, Symbol(("W" + std::to_string(made) +
                                                            " - Path mover forward velocity controller").c_str()));
    }
}

// Takes one mover through the ways a walk can come to nothing. The keys carry over from one step
// to the next, so each step first restores what the one before it switched off.
TEST_F(PathMoverTest, WalksThatCannotStartOrEndAtOnce)
{
    Ptr<Agent> agent = Walker("Walker", V(1, 1));
    PathMover& mover = MoverOf(agent);
    // Where the agent stands already: a path of no length.
    mCapture.Clear();
    EXPECT_FALSE(mover.PathToPos(V(1, 1)));
    EXPECT_TRUE(mCapture.Contains("PathMover::PathToPos"));
    EXPECT_TRUE(mCapture.Contains("Failed to find path..."));

    // Pathing switched off: nothing, silently, but the maximum is taken.
    SetKey(agent, "Max Path Length", 0.0f);
    SetKey(agent, "Enable Pathing", false);
    EXPECT_FALSE(mover.PathToPos(V(3, 1)));
    // The new maximum was read from the key before the walk was refused, so a refused call can
    // still change the mover.
    EXPECT_EQ(mover.mMaxDistanceToTravel, 0.0f);

    // A maximum of 0: the walk starts and the next step ends it at the start.
    SetKey(agent, "Enable Pathing", true);
    Ptr<PlaybackController> walk = mover.PathToPos(V(3, 1));
    ASSERT_TRUE(walk);
    // One step by hand is enough. With no distance allowed, the walk is over while the position
    // value still holds the start.
    mover.PeriodicCall();
    EXPECT_TRUE(walk->HasAny(PlaybackController::eDone));
    ExpectNear(mover.mpPositionValue->mValue, V(1, 1));

    // No walk boxes anywhere: nothing.
    mRoom->SetWalkBoxes(Handle<WalkBoxes>());
    // Pathing is on and the maximum is large again, so the missing walk boxes are the only reason
    // left for the failure.
    SetKey(agent, "Max Path Length", 1000.0f);
    EXPECT_FALSE(mover.PathToPos(V(3, 1)));
}

// A walk toward a place no way reaches starts, says nothing and ends at the reachable point
// nearest the place: in a room across a gap, and in a room beyond one switched off.
TEST_F(PathMoverTest, AWalkTowardAPlaceNoWayReachesEndsAtTheReachablePointNearestIt)
{
    StartScripts();
    // Two rooms, x 0..6 and 8..12, z 0..4; the first cut from (0, 0) to (6, 4).
    auto* rooms = static_cast<WalkBoxes*>(GetMetaClassDescription<WalkBoxes>()->New());
    *rooms = navtest::Loaded(navtest::Stored(
        {V(0, 4), V(0, 0), V(6, 4), V(6, 0), V(8, 4), V(8, 0), V(12, 4), V(12, 0)}, {{{0, 1, 2, 3}}, {{4, 5, 6, 7}}}));
    mCache->AddCachedObject<WalkBoxes>(String("rooms.wbox"), rooms);
    // Three rooms in a row, x 0..2, 2..4 and 4..6, z 0..2.
    auto* row = static_cast<WalkBoxes*>(GetMetaClassDescription<WalkBoxes>()->New());
    *row = navtest::Loaded(navtest::Stored({V(0, 0), V(2, 0), V(0, 2), V(2, 2), V(4, 0), V(4, 2), V(6, 0), V(6, 2)},
                                           {{{0, 1, 2, 3}}, {{1, 4, 3, 5}}, {{4, 6, 5, 7}}}));
    // Switches off the middle room by the mean x of each triangle's corners. Its triangles average
    // about 2.67 and 3.33, while those of the outer rooms lie below 2 or above 4.
    for (int t = 0; t < row->mTris.GetSize(); ++t) {
        float x = 0;
        for (int c = 0; c < 3; ++c)
            x += row->mVerts[row->mTris[t].mVerts[c]].mPos.x / 3.0f;
        if (x > 2 && x < 4)
            row->mTris[t].mFlags.Set(WalkBoxes::kTriDisabled);
    }
    mCache->AddCachedObject<WalkBoxes>(String("row.wbox"), row);
    struct Case {
        const char* mFloor;
        Vector3 mFrom;
        const char* mTarget;
        Vector3 mArrives;
    };
    // In the first two rows the target at x = 10 lies across the gap, so the walk ends at the
    // first room's edge, x = 6, at the target's z. In the last row the middle room is off, so it
    // ends at x = 2.
    const Case cases[] = {
        {"rooms.wbox", V(5, 1), "{x = 10, y = 0, z = 0.5}", V(6, 0.5f)},
        {"rooms.wbox", V(1, 3), "{x = 10, y = 0, z = 0.5}", V(6, 0.5f)},
        {"row.wbox", V(1, 1), "{x = 5, y = 0, z = 0.5}", V(2, 0.5f)},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mFloor);
        mRoom->SetWalkBoxes(Handle<WalkBoxes>(String(c.mFloor)));
        const std::string name = "Walker" + std::to_string(++number);
        Ptr<Agent> agent = Walker(name, c.mFrom);
        // Called for its effect alone: the mover exists and knows its agent before the script asks
        // for a walk.
        MoverOf(agent);
        mCapture.Clear();
        Run(("local walk = PathAgentTo('" + name + "', " + c.mTarget + ")\n" +
             "result = tostring(walk ~= nil) .. ' ' .. tostring(PathAgentDoesPathReachDestination('" + name + "'))")
                .c_str());
        // The script gets a real walk, and has to ask separately whether it reaches the place.
        EXPECT_EQ(Global("result"), "true false") << "a walk that does not reach the place";
        EXPECT_EQ(mCapture.Count("does not walk"), 0);
        // The longest way, from (1, 3) to (6, 0.5), is about 5.6 units or 56 frames. The limit of
        // 200 only keeps a walk that never ends from hanging the test.
        for (int frame = 0; frame < 200 && MoverOf(agent).IsPathing(); ++frame)
            Frame();
        Frame();
        ExpectNear(agent->mpNode->GetWorldTransform().mTrans, c.mArrives, 1e-3f);
    }
}

// Replacing a walk is done entirely inside PathToPos: no frame runs between the second call and
// the checks on the first controller.
TEST_F(PathMoverTest, ANewWalkCompletesTheOldOneAndStepsAtOnce)
{
    Ptr<Agent> agent = Walker("Walker", V(1, 1));
    PathMover& mover = MoverOf(agent);
    Ptr<PlaybackController> first = mover.PathToPos(V(3, 1));
    ASSERT_TRUE(first);
    Frame();
    Frame();
    Ptr<PlaybackController> second = mover.PathToPos(V(1, 0.5f));
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->HasAny(PlaybackController::eDone));
    // The new walk has already taken a step of 0.1 when PathToPos returns. A walk on a mover that
    // was idle starts at 0 instead.
    EXPECT_NEAR(mover.mDistanceAlongPath, 0.1f, 1e-5f);
    float traveled = 0.0f;
    agent->GetRuntimeProps()->GetKeyValue(Symbol("Distance Traveled"), traveled);
    // The first walk's two frames make 0.2. The step the new walk has just taken is not in the key
    // yet.
    EXPECT_NEAR(traveled, 0.2f, 1e-4f);
    // The mover's end ends the walk.
    agent->mpNode->DeleteAllObjData();
    // Deleting the node's object data takes the mover with it, so the reference held above must
    // not be used from here on.
    EXPECT_TRUE(second->HasAny(PlaybackController::eDone));
}

// The turn is made within PathToPos, so the orientation can be read without running a frame.
TEST_F(PathMoverTest, TheTurnFollowsThePathsHorizontalDirection)
{
    Ptr<Agent> agent = Walker("Walker", V(1, 1));
    PathMover& mover = MoverOf(agent);
    SetFrameTime(1.0f);  // a turn rate of 12.5 turns at once
    ASSERT_TRUE(mover.PathToPos(V(1, 0.2f)));
    // Towards -z: half a turn about y.
    const Vector3 forward = mover.mpOrientationValue->mValue * Vector3(0.0f, 0.0f, 1.0f);
    ExpectNear(forward, Vector3(0.0f, 0.0f, -1.0f));
    // With the scene's clock stopped the distance stays while the turn goes on.
    mRoom->SetTimeScale(0.0f);
    // The path is 0.8 long and a step at this frame time would cover 1 unit, so a distance of
    // exactly 0 shows that the scene's time scale governs the walking.
    mover.PeriodicCall();
    EXPECT_EQ(mover.mDistanceAlongPath, 0.0f);
}

// Runs the path functions through Lua against one room. Positions and keys changed by one block
// stay for the next, so the order of the blocks matters.
TEST_F(PathMoverTest, TheScriptFunctions)
{
    StartScripts();
    Ptr<Agent> agent = Walker("Walker", V(1, 1));
    Ptr<Agent> other = Walker("Other", V(3, 1));
    Ptr<Agent> plain = Walker("Plain", V(2, 0.5f), false);
    Ptr<Agent> plainToo = Walker("PlainToo", V(3, 1.5f), false);
    Run("scale = PathAgentGetSpeedScale('Walker')");
    EXPECT_EQ(Global("scale"), "1");
    Run("PathAgentSetSpeedScale('Walker', 0) scale = PathAgentGetSpeedScale('Walker')");
    // A scale of 0 is ignored and the old one stays, whereas the next call shows that a negative
    // scale is stored.
    EXPECT_EQ(Global("scale"), "1");
    Run("PathAgentSetSpeedScale('Walker', -2) scale = PathAgentGetSpeedScale('Walker')");
    EXPECT_EQ(Global("scale"), "-2");
    Run("PathAgentSetSpeedScale('Walker', 1)");

    // Missing agents: the bracketed answers.
    Run("a = PathAgentTo('Nobody', {x = 1, y = 0, z = 1}) b = PathAgentIsPathing('Nobody') "
        "c = PathAgentGetSpeedScale('Nobody') d = PathAgentGetPathDistanceRemaining('Nobody')");
    EXPECT_EQ(Global("a"), "nil");
    EXPECT_EQ(Global("b"), "false");
    EXPECT_EQ(Global("c"), "0");
    EXPECT_EQ(Global("d"), "0");

    // Use positions: both radii along agent 2's use direction; none without modules.
    const char* use = "local p = PathAgentGetUsePosition(%s) u = string.format('%%g %%g %%g', p.x, p.y, p.z)";
    char chunk[200];
    // This pass fills in the agents and turns each doubled percent sign into a single one, which
    // is left for Lua's own string.format.
    std::snprintf(chunk, sizeof chunk, use, "'Walker', 'Other'");
    Run(chunk);
    // Both agents have the default radius of 0.5, so the place is 0.5 + 0.5 = 1 along +z from
    // Other at (3, 0, 1).
    EXPECT_EQ(Global("u"), "3 0 2");
    std::snprintf(chunk, sizeof chunk, use, "'Plain', 'PlainToo'");
    Run(chunk);
    // Neither agent has the module, so no radius is added and the answer is PlainToo's own
    // position.
    EXPECT_EQ(Global("u"), "3 0 1.5");
    SetKey(other, "Use Direction", Vector3(0.0f, 0.0f, 0.0f));
    std::snprintf(chunk, sizeof chunk, use, "'Walker', 'Other'");
    Run(chunk);
    // With no use direction there is nothing to step along, and the radii drop out: the answer is
    // Other's position.
    EXPECT_EQ(Global("u"), "3 0 1");

    // Facing: about the vertical axis only; a point straight above gives the identity.
    Run("PathAgentFacePos('Walker', {x = 1, y = 5, z = 3})");
    // The target is 5 up and 2 along +z. Only the horizontal part counts, so the agent does not
    // tilt.
    ExpectNear(agent->mpNode->GetWorldTransform().mRot * Vector3(0, 0, 1), Vector3(0, 0, 1));
    Run("PathAgentFaceAgent('Walker', 'Other')");
    ExpectNear(agent->mpNode->GetWorldTransform().mRot * Vector3(0, 0, 1), Vector3(1, 0, 0));
    Run("PathAgentFacePos('Walker', {x = 1, y = 4, z = 1})");
    // The agent faced +x before this call. With no horizontal direction to turn to, it goes back
    // to the identity and does not keep its old facing.
    ExpectSameRotation(agent->mpNode->mLocalTransform.mRot, Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    Run("PathAgentMatchAgent('Plain', 'Other')");
    ExpectNear(plain->mpNode->GetWorldTransform().mTrans, V(3, 1));

    // A walk: its controller, the distance left, blocked once a triangle of it is switched off.
    Run("walk = PathAgentTo('Walker', {x = 3.5, y = 0, z = 1}) pathing = PathAgentIsPathing('Walker') "
        "left = PathAgentGetPathDistanceRemaining('Walker') reach = PathAgentDoesPathReachDestination('Walker') "
        "blocked = PathAgentIsBlocked('Walker')");
    EXPECT_NE(Global("walk"), "nil");
    EXPECT_EQ(Global("pathing"), "true");
    // From x = 1 to x = 3.5 is 2.5, and no frame has run since the walk began.
    EXPECT_EQ(Global("left"), "2.5");
    EXPECT_EQ(Global("reach"), "true");
    EXPECT_EQ(Global("blocked"), "false");
    WalkBoxes* floor = Handle<WalkBoxes>(String("floor.wbox")).GetObject();
    // The flags change on the cached floor while the walk is under way. The next question sees
    // them without a frame or a new path in between.
    floor->mTris[0].mFlags.Set(WalkBoxes::kTriDisabled);
    floor->mTris[1].mFlags.Set(WalkBoxes::kTriDisabled);
    Run("blocked = PathAgentIsBlocked('Walker')");
    EXPECT_EQ(Global("blocked"), "true");
    Run("PathAgentStop('Walker') pathing = PathAgentIsPathing('Walker')");
    EXPECT_EQ(Global("pathing"), "false");
}

// A script waiting on a walk goes on when the walk ends, however it ends; a script woken by a
// replaced walk that walks again is not left waiting on a walk the replacement overwrote.
TEST_F(PathMoverTest, AWaitingScriptGoesOnWhenTheWalkEnds)
{
    StartScripts();
    // The script side reaches controllers through these joints. The waits rely on them to hold a
    // controller and to be called back when it ends.
    mScriptJoints->ModifyControllerRefCount = [](PlaybackController* c, int delta) { PtrModifyRefCount(c, delta); };
    mScriptJoints->AddControllerEndCallback = &PlaybackController::AddEndCallback;
    mScriptJoints->RemoveControllerEndCallback = &PlaybackController::RemoveEndCallback;
    mScriptJoints->ControllerAwaitsEnd = &PlaybackController::AwaitsEnd;
    struct Case {
        const char* mName;
        const char* mWait;  // %s: the agent
        const char* mEnd;   // "arrive", "stop", "replace", "destroy"
    };
    const Case cases[] = {
        {"walks and arrives", "PathAgentToAndWait('%s', {x = 1.5, y = 0, z = 1})", "arrive"},
        {"waits for a walk that arrives", "PathAgentTo('%s', {x = 1.5, y = 0, z = 1}) PathAgentWait('%s')", "arrive"},
        {"walks and is stopped", "PathAgentToAndWait('%s', {x = 1.5, y = 0, z = 1})", "stop"},
        {"waits for a walk that is stopped", "PathAgentTo('%s', {x = 1.5, y = 0, z = 1}) PathAgentWait('%s')", "stop"},
        {"walks and is sent elsewhere", "PathAgentToAndWait('%s', {x = 1.5, y = 0, z = 1})", "replace"},
        {"waits for a walk that is replaced", "PathAgentTo('%s', {x = 1.5, y = 0, z = 1}) PathAgentWait('%s')", "replace"},
        {"walks and loses its mover", "PathAgentToAndWait('%s', {x = 1.5, y = 0, z = 1})", "destroy"},
        {"waits for a walk whose mover goes", "PathAgentTo('%s', {x = 1.5, y = 0, z = 1}) PathAgentWait('%s')", "destroy"},
    };
    int made = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mName);
        const std::string name = "Walker" + std::to_string(++made);
        Ptr<Agent> agent = Walker(name, V(1, 0.1f * float(made)));
        const float z = 0.1f * float(made);
        char wait[200];
        // Some of the waits name the agent once and some twice. The name is passed twice for all
        // of them, as snprintf ignores arguments left over.
        std::snprintf(wait, sizeof wait, k.mWait, name.c_str(), name.c_str());
        char chunk[400];
        std::snprintf(chunk, sizeof chunk, "ThreadStart(function() %s print('went on, walking: ' .. "
                      "tostring(PathAgentIsPathing('%s'))) end)", wait, name.c_str());
        // Targets at the agent's own depth.
        std::string body(chunk);
        // The loop comes to an end because to_string writes decimals: a z of 0.1 becomes 0.100000,
        // which no longer matches the text searched for.
        for (std::string::size_type at; (at = body.find("z = 1}")) != std::string::npos;)
            body.replace(at, 6, "z = " + std::to_string(z) + "}");
        mCapture.Clear();
        Run(body.c_str());
        Frame();
        Frame();
        // Two frames cover 0.2 of the 0.5 to walk, so the thread must still be waiting.
        EXPECT_FALSE(mCapture.Contains("went on"));
        const std::string end(k.mEnd);
        if (end == "arrive") {
            for (int frame = 0; frame < 2; ++frame)
                Frame();
            // Four frames make 0.4, still short of the target. The three that follow leave room
            // for passing the end and for the frame that then completes the walk.
            EXPECT_FALSE(mCapture.Contains("went on"));
            for (int frame = 0; frame < 3; ++frame)
                Frame();
            EXPECT_TRUE(mCapture.Contains("went on, walking: false"));
            ExpectNear(agent->mpNode->GetWorldTransform().mTrans, V(1.5f, z), 1e-3f);
        } else if (end == "stop") {
            Run(("PathAgentStop('" + name + "')").c_str());
            // The thread goes on inside the stopping call itself, with no frame run, and by then
            // the mover already counts as idle.
            EXPECT_TRUE(mCapture.Contains("went on, walking: false"));
        } else if (end == "replace") {
            // The script goes on with the new walk under way.
            Run(("PathAgentTo('" + name + "', {x = 3, y = 0, z = " + std::to_string(z) + "})").c_str());
            // The old walk's waiter is woken from within the call that replaces it, at a point
            // where the agent already counts as walking.
            EXPECT_TRUE(mCapture.Contains("went on, walking: true"));
        } else {
            agent->mpNode->DeleteAllObjData();
            EXPECT_TRUE(mCapture.Contains("went on"));
        }
    }

    // Woken by the replacement, the script walks on: its own walk is the one that runs and ends.
    Ptr<Agent> agent = Walker("Again", V(1, 1.5f));
    mCapture.Clear();
    Run("ThreadStart(function() PathAgentToAndWait('Again', {x = 1.5, y = 0, z = 1.5}) "
        "PathAgentToAndWait('Again', {x = 1, y = 0, z = 1.9}) print('second walk ended') end)");
    Frame();
    // This call ends the script's first walk. The woken script at once asks for its second, which
    // replaces the very walk being started here.
    Run("third = PathAgentTo('Again', {x = 3, y = 0, z = 1.5})");
    PathMover& mover = MoverOf(agent);
    ASSERT_TRUE(mover.GetController());
    EXPECT_FALSE(mover.GetController()->HasAny(PlaybackController::eDone));
    for (int frame = 0; frame < 12 && !mCapture.Contains("second walk ended"); ++frame)
        Frame();
    EXPECT_TRUE(mCapture.Contains("second walk ended"));
    // The agent ends at the second walk's target. Had the walk to x = 3 won, it would be far from
    // here.
    ExpectNear(agent->mpNode->GetWorldTransform().mTrans, V(1, 1.9f), 1e-3f);
    EXPECT_FALSE(mover.IsPathing());

    // Woken as its mover goes, the script walks again: a new mover takes the walk.
    Ptr<Agent> last = Walker("Last", V(3, 1.5f));
    mCapture.Clear();
    Run("ThreadStart(function() PathAgentToAndWait('Last', {x = 3.5, y = 0, z = 1.5}) "
        "print('walking again: ' .. tostring(PathAgentTo('Last', {x = 3.5, y = 0, z = 1.9}) ~= nil)) end)");
    Frame();
    last->mpNode->DeleteAllObjData();
    EXPECT_TRUE(mCapture.Contains("walking again"));
    PathMover& fresh = MoverOf(last);
    // The walk the script asked for while the old mover was going is not found on this one, which
    // starts with no path.
    EXPECT_EQ(fresh.GetPath(), nullptr);
    EXPECT_FALSE(fresh.IsPathing());
    ASSERT_TRUE(fresh.PathToPos(V(3.5f, 1.9f)));
    // One frame took the agent to about x = 3.1, which leaves some 0.57 units. Eight frames cover
    // 0.8, enough to arrive.
    for (int frame = 0; frame < 8; ++frame)
        Frame();
    ExpectNear(last->mpNode->GetWorldTransform().mTrans, V(3.5f, 1.9f), 1e-3f);

    // Nothing to wait for: the script goes straight on.
    mCapture.Clear();
    // The three calls have nothing to wait on for different reasons: an agent that is idle, one
    // that does not exist, and a walk to where the agent already stands.
    Run("ThreadStart(function() PathAgentWait('Again') PathAgentWait('Nobody') "
        "PathAgentToAndWait('Again', {x = 1, y = 0, z = 1.9}) print('nothing to wait for') end)");
    EXPECT_TRUE(mCapture.Contains("nothing to wait for"));
}

TEST_F(PathMoverTest, AnUnreadablePositionStartsNoWalkAndTurnsNoOne)
{
    StartScripts();
    Ptr<Agent> agent = Walker("Walker", V(1, 1));
    const Quaternion before = agent->mpNode->mLocalTransform.mRot;
    // Covers a missing value, a plain value of the wrong type and a function. Each must be
    // reported without starting a walk or turning the agent.
    for (const char* argument : {"nil", "true", "print"}) {
        SCOPED_TRACE(argument);
        mCapture.Clear();
        Run((std::string("walk = PathAgentTo('Walker', ") + argument + ") pathing = PathAgentIsPathing('Walker') "
             "PathAgentFacePos('Walker', " + argument + ")").c_str());
        EXPECT_EQ(Global("walk"), "nil");
        EXPECT_EQ(Global("pathing"), "false");
        EXPECT_TRUE(mCapture.Contains("Vector3"));
        ExpectSameRotation(agent->mpNode->mLocalTransform.mRot, before);
        Run((std::string("ThreadStart(function() PathAgentToAndWait('Walker', ") + argument +
             ") print('went on') end)").c_str());
        // The waiting form must return as well. A thread left waiting on a walk that never started
        // would not be woken again.
        EXPECT_TRUE(mCapture.Contains("went on"));
    }
    ExpectNear(agent->mpNode->GetWorldTransform().mTrans, V(1, 1));
}

// A walk a script asks for that does not start says why, once, at the script's line; a walk to
// where the agent stands needs none and says nothing.
TEST_F(PathMoverTest, AWalkThatDoesNotStartSaysWhy)
{
    StartScripts();
    // At the floor's edge (z 0), where a target beyond the edge finds its nearest place.
    Ptr<Agent> agent = Walker("Walker", V(1, 0));
    struct Case {
        const char* mName;
        std::function<void()> mSetUp;
        const char* mTarget;
        const char* mLine;  // null: no line
    };
    // The rows share one agent and one room and must run in this order. Each setup stays in force,
    // so the last row switches pathing on again before it takes the walk boxes away.
    const Case cases[] = {
        {"a walk that starts", [] {}, "{x = 3, y = 0, z = 1}", nullptr},
        {"where it stands", [] {}, "{x = 1, y = 0, z = 0}", nullptr},
        {"far off the boxes, nearest where it stands", [] {}, "{x = 1, y = 0, z = -40}",
         "does not walk: the nearest place on the walk boxes to (1, 0, -40) is where it stands."},
        {"pathing switched off", [&] { SetKey(agent, "Enable Pathing", false); }, "{x = 3, y = 0, z = 1}",
         "does not walk: its path-to module has pathing switched off."},
        {"no walk boxes", [&] { SetKey(agent, "Enable Pathing", true); mRoom->SetWalkBoxes(Handle<WalkBoxes>()); },
         "{x = 3, y = 0, z = 1}",
         "does not walk: neither it nor its scene has walk boxes (SceneSetWalkBoxes gives a scene some)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        c.mSetUp();
        for (const char* function : {"PathAgentTo", "PathAgentToAndWait"}) {
            // Drops the walk the previous function may have started and puts the agent back at the
            // edge, as two of the rows depend on where it stands.
            MoverOf(agent).SetPath(nullptr);
            agent->mpNode->SetLocalPosition(V(1, 0));
            mCapture.Clear();
            Run((std::string("ThreadStart(function()\n") + function + "('Walker', " + c.mTarget + ")\nend)").c_str());
            if (c.mLine == nullptr) {
                EXPECT_EQ(mCapture.Count("does not walk"), 0) << function;
                continue;
            }
            // The call is on the second line of the chunk because of the newline after the
            // thread's opening, and the message must name that line.
            const std::string line = std::string("test:2: ") + function + ": \"Walker\" " + c.mLine;
            EXPECT_EQ(mCapture.Count(line), 1) << function << " " << line;
            // Together with the check above this rules out a second message in other words, such
            // as one from a deeper call about the same failure.
            EXPECT_EQ(mCapture.Count("does not walk"), 1) << function;
        }
    }
}

// The agent's own walk boxes win over the scene's. Script objects are compared by identity, so
// asking twice for the same boxes must give the same object.
TEST_F(PathMoverTest, TheWalkBoxesAScriptIsGiven)
{
    StartScripts();
    auto* own = static_cast<WalkBoxes*>(GetMetaClassDescription<WalkBoxes>()->New());
    *own = navtest::Loaded(navtest::TwoQuads());
    mCache->AddCachedObject<WalkBoxes>(String("own.wbox"), own);
    Ptr<Agent> agent = Walker("Walker", V(1, 1));
    Walker("Other", V(3, 1));
    // The scene's, unless the agent has its own; one script object per set of walk boxes.
    Run("room = PathAgentGetWalkBoxes('Walker') none = PathAgentGetWalkBoxes('Nobody')");
    EXPECT_EQ(Global("none"), "nil");
    EXPECT_NE(Global("room"), "nil");
    EXPECT_EQ(Global("room == PathAgentGetWalkBoxes('Other')"), "true");
    agent->GetRuntimeProps()->SetKeyValue(Symbol("Walk Animator - Walk Boxes"), Handle<WalkBoxes>(String("own.wbox")));
    Run("own = PathAgentGetWalkBoxes('Walker')");
    EXPECT_NE(Global("own"), "nil");
    EXPECT_EQ(Global("own ~= room"), "true");
    // Giving Walker its own boxes changes nothing for Other, which still gets the scene's.
    EXPECT_EQ(Global("room == PathAgentGetWalkBoxes('Other')"), "true");
    mRoom->SetWalkBoxes(Handle<WalkBoxes>());
    // The agent's own boxes must go too. With only the scene's removed, the function would still
    // have something to answer with.
    SetKey(agent, "Walk Animator - Walk Boxes", Handle<WalkBoxes>());
    Run("gone = PathAgentGetWalkBoxes('Walker')");
    EXPECT_EQ(Global("gone"), "nil");
}

TEST_F(PathMoverTest, AWalkUpASlopeKeepsTheAgentUpright)
{
    // A ramp rising 1 in 2 along x.
    auto* ramp = static_cast<WalkBoxes*>(GetMetaClassDescription<WalkBoxes>()->New());
    *ramp = navtest::Loaded(navtest::Stored({Vector3(0, 0, 0), Vector3(4, 2, 0), Vector3(0, 0, 2), Vector3(4, 2, 2)},
                                            {{{0, 1, 2, 3}}}));
    mCache->AddCachedObject<WalkBoxes>(String("ramp.wbox"), ramp);
    mRoom->SetWalkBoxes(Handle<WalkBoxes>(String("ramp.wbox")));
    Ptr<Agent> agent = Walker("Walker", Vector3(0.5f, 0.25f, 1));
    PathMover& mover = MoverOf(agent);
    // The long frame time lets the agent finish its turn within PathToPos. The short one set
    // afterwards keeps it walking: four frames cover 1 unit of a path about 3.35 long.
    SetFrameTime(1.0f);
    ASSERT_TRUE(mover.PathToPos(Vector3(3.5f, 1.75f, 1)));
    SetFrameTime(0.25f);
    for (int frame = 0; frame < 4; ++frame) {
        Frame();
        const Transform& world = agent->mpNode->GetWorldTransform();
        // The path itself points along (2, 1, 0). The agent faces flat along +x, so the rise moves
        // it up but does not pitch it.
        ExpectNear(world.mRot * Vector3(0, 0, 1), Vector3(1, 0, 0), 1e-3f);
        ExpectNear(world.mRot * Vector3(0, 1, 0), Vector3(0, 1, 0), 1e-3f);
        // The position follows the ramp up.
        EXPECT_NEAR(world.mTrans.y, world.mTrans.x * 0.5f, 1e-3f);
    }
    // The start already satisfies y = x / 2, so the loop alone would also pass for an agent that
    // never moved.
    EXPECT_GT(agent->mpNode->GetWorldTransform().mTrans.y, 0.25f);
}

TEST_F(PathMoverTest, FacingTheCameraTurnsAboutTheVerticalOnly)
{
    StartScripts();
    Ptr<Agent> agent = Walker("Walker", V(1, 1));
    // No camera: as it was.
    Run("PathAgentFaceCamera('Walker') PathAgentFaceCamera('Nobody')");
    ExpectSameRotation(agent->mpNode->mLocalTransform.mRot, Quaternion(0.0f, 0.0f, 0.0f, 1.0f));

    // A camera high up beside the agent, looking down: the agent turns towards it, upright.
    Handle<PropertySet> cameraClass = MakeSet("camera_class.prop", {AgentModules::GetModuleProps(AgentModules::eCamera)});
    // The square root of one half: as both x and w of the quaternion it makes a quarter turn about
    // x, which takes +z to straight down.
    const float half = 0.70710678f;
    Ptr<Agent> eye = mRoom->CreateAgent(String("Eye"), cameraClass, Vector3(3, 6, 1), Quaternion(half, 0, 0, half), false);
    ASSERT_TRUE(eye);
    ASSERT_NE(AgentModules::GetModuleProps(AgentModules::eCamera).GetObject(), nullptr);
    Camera* camera = eye->mpNode->GetObject<Camera>(Symbol(), false);
    ASSERT_NE(camera, nullptr);
    // The camera has to be on the scene's stack before the agent can face it. Above, with none
    // there, the same call left the rotation alone.
    mRoom->PushCamera(camera);
    Run("PathAgentFaceCamera('Walker')");
    const Transform& world = agent->mpNode->GetWorldTransform();
    // From the agent to the camera is (2, 6, 0). Without the height that leaves +x.
    ExpectNear(world.mRot * Vector3(0, 0, 1), Vector3(1, 0, 0), 1e-3f);
    ExpectNear(world.mRot * Vector3(0, 1, 0), Vector3(0, 1, 0), 1e-3f);
    ExpectNear(world.mTrans, V(1, 1));
}

// Copying a mover takes over its settings but not its walk. The copy is made and destroyed in the
// middle of the original's walk, so that anything shared between them would show when the original
// goes on.
TEST_F(PathMoverTest, ACopiedMoverStartsIdleAndLeavesTheOriginalsWalkAlone)
{
    Ptr<Agent> agent = Walker("Walker", V(1, 1));
    PathMover& mover = MoverOf(agent);
    mover.mScale = 2.0f;
    Ptr<PlaybackController> walk = mover.PathToPos(V(3, 1));
    ASSERT_TRUE(walk);
    Frame();
    MetaClassDescription* description = GetMetaClassDescription<PathMover>();
    // Raw storage, because the object is built and destroyed through the class description.
    // Nothing destroys the copy when the array goes out of scope, so Destroy has to be called.
    alignas(PathMover) unsigned char memory[sizeof(PathMover)];
    ASSERT_TRUE(description->CopyConstruct(memory, &mover));
    auto* copy = reinterpret_cast<PathMover*>(memory);
    EXPECT_EQ(copy->mScale, 2.0f);
    EXPECT_EQ(copy->GetPath(), nullptr);
    EXPECT_FALSE(copy->GetController());
    EXPECT_FALSE(copy->mpForwardController);
    EXPECT_FALSE(copy->IsPathing());
    ASSERT_NE(copy->mpPositionValue, nullptr);
    // Each mover needs values of its own to write to, or the copy would move the original's agent.
    EXPECT_NE(copy->mpPositionValue, mover.mpPositionValue);
    EXPECT_NE(copy->mpOrientationValue, mover.mpOrientationValue);
    description->Destroy(copy);
    // The original walks on to its end.
    EXPECT_FALSE(walk->HasAny(PlaybackController::eDone));
    ASSERT_NE(mover.GetPath(), nullptr);
    // At scale 2 a frame covers 0.2, so the 2 units take ten frames and one more to finish. One
    // frame ran before the copy, and twelve more are enough.
    for (int frame = 0; frame < 12; ++frame)
        Frame();
    EXPECT_TRUE(walk->HasAny(PlaybackController::eDone));
    ExpectNear(agent->mpNode->GetWorldTransform().mTrans, V(3, 1), 1e-3f);
}

} // namespace
} // namespace scenetest
