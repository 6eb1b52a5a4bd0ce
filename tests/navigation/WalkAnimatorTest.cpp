// The walk animator: attachment and its default set, the idle slots, priorities, talking, the
// forward animation driven frame by frame, hiding, and the end of the module.
#include "WalkAnimatorFixture.h"

#include "animation/Mover.h"

#include <cmath>

namespace scenetest {
namespace {

// Drives a walk animator the way a game does: agents are built from property sets, keys are
// written to them, and the checks read the controllers that those writes fill. The forward walk is
// stepped by hand, by moving the agent and then calling Update, while talking fades run on
// PlaybackController::UpdateAll. Random idle starts come from the queue behind Draws(), so it must
// be loaded before the write or attachment that starts an idle. Several tests hold a Ptr to a
// controller so that its state can still be read after the animator has dropped it.
const char* const kCallbackKeys[] = {
    "Walk Animation - Forward", "Idle Scale Range", "Idle Force Start", "Eye Look-At Properties",
    "Shadow Properties", "Walk Animation - Animation Set", "Walk Animation - Idle",
    "Walk Animation - Idle Face", "Walk Animation - Eyes", "Talking Idle", "Talking",
    "Walk Animation - Blend Animations", "Walk Animation - Fade In Time", "Walk Animation - Fade Out Time",
    "Walk Animator - Walk Boxes", "Look-at Target Node Position", "Turn Dampen", "Use Forward Scale Min Clamp",
    "Forward Scale Min Clamp",
};

// Membership of the global list and the key callbacks both last exactly as long as the module
// does. The test follows one agent from attachment to destruction, with a second agent beside it
// to show the order of the list.
TEST_F(WalkAnimatorTest, OnlyAnAgentWithTheModuleSetGetsOneJoiningTheListAtItsTail)
{
    // Counts are compared with this starting value, so the test does not depend on the list being
    // empty when it begins.
    const int before = WalkAnimator::GetList().GetCount();
    Ptr<Agent> plain = Walker("Plain", WalkerClass("plain.prop", false));
    EXPECT_EQ(Of(plain), nullptr);

    // The agent is made without its modules here, because its position and rotation must be in
    // place before AttachModules. The animator takes them as its previous pose at that moment, and
    // the checks on mPrevPos and mPrevQuat below rely on it.
    Ptr<Agent> first = MakeAgent("First", {WalkerClass("first.prop")});
    first->mpNode->SetLocalPosition(Vector3(1.0f, 2.0f, 3.0f));
    // A unit quaternion from half the angle: sin(0.5) on y and cos(0.5) on w make a turn of one
    // radian about y.
    const Quaternion turned(0.0f, std::sin(0.5f), 0.0f, std::cos(0.5f));
    first->mpNode->SetLocalRotation(turned);
    AgentModules::AttachModules(*first);
    Ptr<Agent> second = Walker("Second");
    ASSERT_NE(Of(first), nullptr);
    ASSERT_NE(Of(second), nullptr);
    EXPECT_EQ(WalkAnimator::GetList().GetCount(), before + 2);
    EXPECT_EQ(WalkAnimator::GetList().GetTail(), Of(second));
    EXPECT_EQ(WalkAnimator::List::Next(Of(first)), Of(second));

    // One callback per key, and the place the agent stood in when it was attached.
    for (const char* key : kCallbackKeys)
        EXPECT_EQ(first->GetRuntimeProps()->GetKeyCallbackCount(Symbol(key)), 1) << key;
    // Starting from the agent's real place matters for the first Update, which measures movement
    // from mPrevPos. Starting from the origin would make an agent placed elsewhere seem to have
    // moved.
    ExpectNear(Of(first)->mPrevPos, Vector3(1.0f, 2.0f, 3.0f));
    ExpectSameRotation(Of(first)->mPrevQuat, turned);
    // The keys of the module's file reached their members.
    EXPECT_FLOAT_EQ(Of(first)->mTurnDampen, 12.5f);
    EXPECT_EQ(Of(first)->mIdleScaleRange, TRange<float>(0.85f, 1.15f));
    EXPECT_FLOAT_EQ(Of(first)->mIdleForceStart, -1.0f);
    EXPECT_FLOAT_EQ(Of(first)->mFadeInTime, 0.1f);
    EXPECT_FLOAT_EQ(Of(first)->mFadeOutTime, 0.1f);
    EXPECT_TRUE(Of(first)->mbBlendAnimations);
    EXPECT_FALSE(Of(first)->mbUseForwardScaleMinClamp);
    EXPECT_FLOAT_EQ(Of(first)->mForwardScaleMinClamp, 1.0f);

    // Destroying the agent takes the module out of the list and its callbacks away.
    PropertySet* props = first->GetRuntimeProps();
    // The property set was fetched beforehand because the callback counts are read through it
    // after the module has gone. A callback left behind would point at a destroyed animator.
    first->mpNode->DeleteAllObjData();
    EXPECT_EQ(WalkAnimator::GetList().GetCount(), before + 1);
    for (const char* key : kCallbackKeys)
        EXPECT_EQ(props->GetKeyCallbackCount(Symbol(key)), 0) << key;
}

// Reads the module's own property set, with no agent involved. Each variable starts at a value
// other than the expected default, so a lookup that succeeds without writing its result cannot
// pass unnoticed.
TEST_F(WalkAnimatorTest, TheDefaultSetHoldsEveryKeyAtItsDefault)
{
    PropertySet& set = *mModule.GetObject();
    auto expectFloat = [&](const char* key, float expected) {
        float value = -99.0f;
        EXPECT_TRUE(set.GetKeyValue(Symbol(key), value)) << key;
        EXPECT_FLOAT_EQ(value, expected) << key;
    };
    auto expectBool = [&](const char* key, bool expected) {
        // Starting from the opposite value makes the comparison fail if the lookup leaves the
        // variable untouched.
        bool value = !expected;
        EXPECT_TRUE(set.GetKeyValue(Symbol(key), value)) << key;
        EXPECT_EQ(value, expected) << key;
    };
    auto expectVector = [&](const char* key, const Vector3& expected) {
        Vector3 value(-9.0f, -9.0f, -9.0f);
        EXPECT_TRUE(set.GetKeyValue(Symbol(key), value)) << key;
        EXPECT_EQ(value, expected) << key;
    };
    for (const char* key : {"Walk Animation - Idle", "Walk Animation - Idle Face", "Walk Animation - Forward",
                            "Walk Animation - Eyes", "Talking Idle"}) {
        // The name starts non-empty for the same reason: the default has to replace it with an
        // empty one.
        AnimOrChore value = Value("x.anm");
        EXPECT_TRUE(set.GetKeyValue(Symbol(key), value)) << key;
        EXPECT_TRUE(value.GetName().Empty()) << key;
    }
    expectBool("Talking", false);
    expectBool("Walk Animation - Blend Animations", true);
    expectFloat("Walk Animation - Fade In Time", 0.1f);
    expectFloat("Walk Animation - Fade Out Time", 0.1f);
    Set<String> names;
    names.insert(String("x"));
    EXPECT_TRUE(set.GetKeyValue(Symbol("Walk Animation - Animation Set"), names));
    EXPECT_TRUE(names.empty());
    String name;
    // This key, the target node's offset and the eye look-at position have defaults but are absent
    // from kCallbackKeys, unlike the target node's position.
    EXPECT_TRUE(set.GetKeyValue(Symbol("Look-at Target Node Name"), name));
    EXPECT_EQ(name, String("LookHere"));
    expectVector("Look-at Target Node Position", Vector3(0.0f, 1.5f, 0.0f));
    expectVector("Look-at Target Node Offset", Vector3(0.0f, 0.0f, 0.0f));
    for (const char* key : {"Shadow Properties", "Eye Look-At Properties"}) {
        Handle<PropertySet> handle(String("x.prop"));
        EXPECT_TRUE(set.GetKeyValue(Symbol(key), handle)) << key;
        EXPECT_TRUE(handle.IsEmpty()) << key;
    }
    Handle<WalkBoxes> boxes(String("x.wbox"));
    EXPECT_TRUE(set.GetKeyValue(Symbol("Walk Animator - Walk Boxes"), boxes));
    EXPECT_TRUE(boxes.IsEmpty());
    expectFloat("Turn Dampen", 12.5f);
    TRange<float> range;
    EXPECT_TRUE(set.GetKeyValue(Symbol("Idle Scale Range"), range));
    EXPECT_EQ(range, TRange<float>(0.85f, 1.15f));
    expectFloat("Idle Force Start", -1.0f);
    expectVector("Eye Look-At Position", Vector3(0.0f, 1.5f, 1.5f));
    expectBool("Use Forward Scale Min Clamp", false);
    expectFloat("Forward Scale Min Clamp", 1.0f);
}

// Filling an idle slot starts a looping controller at a random speed and a random point. With the
// default range 0.85 to 1.15 and a length of 2 seconds, the two draws give a scale of about 0.85 +
// 0.3 * 0.5 = 1.0 and a start of about 2 * 0.25 = 0.5 seconds.
TEST_F(WalkAnimatorTest, EachSlotLoopsItsValueAtItsPriorityWithItsTwoDraws)
{
    CachedAnimation("idle.anm", 2.0f);
    CachedAnimation("face.anm", 2.0f);
    CachedAnimation("eyes.anm", 2.0f);
    // Draws 0.5 then 0.25 of 32767: scale first, then the start.
    const int32_t half = 16383, quarter = 8192;
    // The division is done in double and then narrowed to float. 16383 / 32767 is slightly under a
    // half and 8192 / 32767 slightly over a quarter, so the expected values are computed from the
    // quotients and not from round numbers.
    const float r1 = float(half / 32767.0), r2 = float(quarter / 32767.0);
    struct Case {
        const char* mKey;
        const char* mAnim;
        float mScale;
        float mStart;
        int32_t mPriority;
        // A pointer to member lets one loop read whichever of the three slots the row is about.
        Ptr<PlaybackController> WalkAnimator::*mpController;
    };
    // 0.29999995f is what 1.15f - 0.85f gives in float. It differs from 0.3f by about 5e-8, far
    // inside the 1e-6 tolerance of the checks, so both spellings of the width are accepted for any
    // slot.
    const Case cases[] = {
        {"Walk Animation - Idle", "idle.anm", 0.85f + 0.3f * r1, 2.0f * r2, -1000, &WalkAnimator::mpIdleController},
        {"Walk Animation - Idle Face", "face.anm", 0.85f + 0.29999995f * r1, 2.0f * r2, -1001,
         &WalkAnimator::mpFaceIdleController},
        {"Walk Animation - Eyes", "eyes.anm", 0.85f + 0.29999995f * r1, 2.0f * r2, -1000,
         &WalkAnimator::mpEyeController},
    };
    Ptr<Agent> agent = Walker("Walker");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mKey);
        // The queue is refilled for each slot because starting an idle uses up both draws. The
        // check that it is empty afterwards shows that neither was left over.
        Draws() = {half, quarter};
        SetAnim(agent, c.mKey, c.mAnim);
        PlaybackController* controller = (Of(agent)->*c.mpController).Get();
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->mPriority, c.mPriority);
        EXPECT_TRUE(controller->HasAny(PlaybackController::eLooping));
        EXPECT_FLOAT_EQ(controller->mLength, 2.0f);
        EXPECT_NEAR(controller->mTimeScale, c.mScale, 1e-6f);
        EXPECT_NEAR(controller->mTime, c.mStart, 1e-6f);
        EXPECT_EQ(controller->mName, Symbol(c.mAnim));
        EXPECT_TRUE(controller->IsActive());
        EXPECT_TRUE(Draws().empty());
    }
    // Every slot's animation reaches the agent's properties through its manager.
    AnimationManager* manager = AnimationManager::GetForAgent(agent.Get(), false);
    ASSERT_NE(manager, nullptr);
    // The slots are independent: filling the face and the eyes has not replaced the body idle, so
    // all three controllers are present together.
    EXPECT_EQ(manager->mpControllers.size(), 3u);
}

// A slot is keyed by the name of its value. Writing the same name must not restart the pose, while
// another name, or one that resolves to nothing, must end the old controller and release what it
// held.
TEST_F(WalkAnimatorTest, TheSameNameKeepsTheControllerAndAnotherEndsIt)
{
    CachedAnimation("idle.anm", 2.0f);
    CachedAnimation("other.anm", 3.0f);
    Ptr<Agent> agent = Walker("Walker");
    Draws() = {30000, 20000};
    SetAnim(agent, "Walk Animation - Idle", "idle.anm");
    // This reference keeps the old controller alive after the slot moves on, so that its done flag
    // can be checked later.
    Ptr<PlaybackController> first = Of(agent)->mpIdleController;
    ASSERT_TRUE(first);
    // Contribution, time and scale serve as marks. A controller that had been restarted in place
    // would lose them even if the pointer stayed the same.
    first->SetContribution(0.5f);
    const float time = first->mTime, scale = first->mTimeScale;

    // A new value of the same name (the key written again) changes nothing.
    SetKey(agent, "Walk Animation - Idle", Value("idle.anm"));
    // The setter is also called directly, so the test for an equal name is shown to hold without
    // the key callback in front of it.
    Of(agent)->SetIdle(Value("idle.anm"));
    EXPECT_EQ(Of(agent)->mpIdleController, first);
    EXPECT_EQ(first->mTime, time);
    EXPECT_EQ(first->mTimeScale, scale);
    EXPECT_EQ(first->mContribution, 0.5f);

    // Another ends and completes the old controller and starts anew.
    SetAnim(agent, "Walk Animation - Idle", "other.anm");
    // The replaced controller has to be marked done as well as dropped. Otherwise it would go on
    // looping under the new idle for as long as something refers to it.
    EXPECT_TRUE(first->HasAny(PlaybackController::eDone));
    ASSERT_TRUE(Of(agent)->mpIdleController);
    EXPECT_NE(Of(agent)->mpIdleController, first);
    EXPECT_FLOAT_EQ(Of(agent)->mpIdleController->mLength, 3.0f);

    // A value naming nothing leaves the slot empty, its lock given back.
    HandleObjectInfo* other = Handle<Animation>(String("other.anm")).GetHandleObjectInfo();
    const int locks = other->GetLockCount();
    // No animation was cached under this name. The slot ends up empty and its stored name is
    // cleared too, so the failed name is not remembered as the current value.
    SetAnim(agent, "Walk Animation - Idle", "missing.anm");
    EXPECT_FALSE(Of(agent)->mpIdleController);
    EXPECT_TRUE(Of(agent)->mIdleAnim.GetName().Empty());
    // Only a fall in the count is required, since the number of locks taken for one filled slot is
    // not fixed by this test.
    EXPECT_LT(other->GetLockCount(), locks);
}

// Shows when the body idle is random and when it is fixed. A force start of zero or more sets the
// start time, and a range of no width also rules out randomness. In both cases the scale is 1 and
// no draw is taken.
TEST_F(WalkAnimatorTest, TheBodyIdleStartTable)
{
    CachedAnimation("idle.anm", 3.0f);
    struct Row {
        float mForceStart;
        TRange<float> mRange;
        float mScale;
        float mStart;
        int mDraws;
    };
    const float r = float(16383 / 32767.0);
    // Row by row: 2.0 starts at 2 seconds; the range 1.2 to 1.2 gives scale 1, not 1.2, and start
    // 0; a force start of 0 counts as forced, despite the wide range; -1 with 0.5 to 1.5 uses both
    // draws, for a scale of about 0.5 + 1.0 * 0.5 = 1.0 and a start of about 3 * 0.5 = 1.5
    // seconds.
    const Row rows[] = {
        {2.0f, TRange<float>(0.85f, 1.15f), 1.0f, 2.0f, 0},
        {-1.0f, TRange<float>(1.2f, 1.2f), 1.0f, 0.0f, 0},
        {0.0f, TRange<float>(0.5f, 1.5f), 1.0f, 0.0f, 0},
        {-1.0f, TRange<float>(0.5f, 1.5f), 0.5f + r, 3.0f * r, 2},
    };
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mForceStart);
        // A new class name per row keeps the keys of one row out of the next one's agent.
        Handle<PropertySet> set = WalkerClass("idler" + std::to_string(++made) + ".prop");
        set.GetObject()->SetKeyValue(Symbol("Idle Force Start"), row.mForceStart);
        set.GetObject()->SetKeyValue(Symbol("Idle Scale Range"), row.mRange);
        set.GetObject()->SetKeyValue(Symbol("Walk Animation - Idle"), Value("idle.anm"));
        // Attachment itself starts the idle, because the key is already in the class, so the draws
        // have to be queued before the agent is made.
        Draws() = {16383, 16383};
        Ptr<Agent> agent = Walker("Idler" + std::to_string(made), set);
        PlaybackController* idle = Of(agent)->mpIdleController.Get();
        ASSERT_NE(idle, nullptr);
        EXPECT_NEAR(idle->mTimeScale, row.mScale, 1e-6f);
        EXPECT_NEAR(idle->mTime, row.mStart, 1e-5f);
        // Two draws were queued, so whatever is missing from the queue is the number this row
        // consumed.
        EXPECT_EQ(int(2 - Draws().size()), row.mDraws);
    }
}

// Priorities depend on the slot, on whether the value is an animation or a chore, and on a switch
// held by the class. The switch changes two of the four pairs: a face chore goes from -1000 to
// -1001 and an eye animation from -1000 to -598.
TEST_F(WalkAnimatorTest, PrioritiesBeforeAndAfterUseCurrentPriorities)
{
    CachedAnimation("face.anm");
    CachedAnimation("eyes.anm");
    CachedChore("face.chore", "face.anm");
    CachedChore("eyes.chore", "eyes.anm");
    struct Row {
        const char* mKey;
        const char* mValue;
        bool mbCurrent;
        int32_t mPriority;
    };
    // The order of the rows matters. Nothing here turns the switch off again, so the rows for the
    // old priorities must all run before the first current one.
    const Row rows[] = {
        {"Walk Animation - Idle Face", "face.anm", false, -1001},
        {"Walk Animation - Idle Face", "face.chore", false, -1000},
        {"Walk Animation - Eyes", "eyes.anm", false, -1000},
        {"Walk Animation - Eyes", "eyes.chore", false, -598},
        {"Walk Animation - Idle Face", "face.anm", true, -1001},
        {"Walk Animation - Idle Face", "face.chore", true, -1001},
        {"Walk Animation - Eyes", "eyes.anm", true, -598},
        {"Walk Animation - Eyes", "eyes.chore", true, -598},
    };
    Ptr<Agent> agent = Walker("Walker");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.mValue) + (row.mbCurrent ? " current" : " old"));
        if (row.mbCurrent)
            WalkAnimator::UseCurrentPriorities();
        // Emptying the slot first forces a new controller. One that was kept would still carry the
        // priority it was started with.
        SetAnim(agent, row.mKey, nullptr);
        SetAnim(agent, row.mKey, row.mValue);
        const bool face = std::string(row.mKey) == "Walk Animation - Idle Face";
        PlaybackController* c = (face ? Of(agent)->mpFaceIdleController : Of(agent)->mpEyeController).Get();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->mPriority, row.mPriority);
        EXPECT_EQ(c->mName, Symbol(row.mValue));
    }
    // The last four rows each call UseCurrentPriorities, and the value is still 3, so repeating
    // the call does no harm.
    EXPECT_EQ(WalkAnimator::GetPriorityFlags(), 3u);
}

// A chore is a shared asset, so it has to be bound to the agent whose slot it fills. The instance
// is looked up by the agent's own name and must point back at that same agent.
TEST_F(WalkAnimatorTest, AChoreSlotIsInstancedForThisAgentThroughTheDefaultAgent)
{
    CachedAnimation("idle.anm");
    CachedChore("idle.chore", "idle.anm", 4.0f);
    Ptr<Agent> agent = Walker("Walker");
    SetAnim(agent, "Walk Animation - Idle", "idle.chore");
    PlaybackController* idle = Of(agent)->mpIdleController.Get();
    ASSERT_NE(idle, nullptr);
    ChoreInst* inst = idle->GetObject<ChoreInst>(Symbol(), false);
    ASSERT_NE(inst, nullptr);
    ASSERT_TRUE(inst->FindAgentInstance(String("Walker")));
    EXPECT_EQ(inst->FindAgentInstance(String("Walker"))->mpAgent.Get(), agent.Get());
    // The length is the 4 seconds given to the chore, so looping follows the chore and not the
    // animation inside it.
    EXPECT_FLOAT_EQ(idle->mLength, 4.0f);
    EXPECT_EQ(idle->mPriority, -1000);
    EXPECT_TRUE(idle->HasAny(PlaybackController::eLooping));
}

// Unlike the idles, the forward controller is created at rest: no play request, no contribution
// and time 0. It waits for movement, so setting the key on a standing agent must not change its
// pose.
TEST_F(WalkAnimatorTest, TheForwardAnimationWaitsUnplayedWithoutItsMoverValues)
{
    WalkAnimation("walk.anm", 5.0f);
    Ptr<Agent> agent = Walker("Walker");
    SetAnim(agent, "Walk Animation - Forward", "walk.anm");
    WalkAnimator& walker = *Of(agent);
    ASSERT_TRUE(walker.mpForwardController);
    PlaybackController& forward = *walker.mpForwardController;
    EXPECT_EQ(forward.mPriority, -599);
    EXPECT_FALSE(forward.IsActive());
    EXPECT_FALSE(forward.HasAny(PlaybackController::ePlayRequested));
    EXPECT_EQ(forward.mContribution, 0.0f);
    EXPECT_EQ(forward.mTime, 0.0f);
    EXPECT_EQ(forward.mTimeScale, 1.0f);
    EXPECT_EQ(forward.mName, Symbol("walk.anm"));
    ASSERT_TRUE(walker.GetForwardAnimation());
    EXPECT_EQ(walker.GetForwardAnimation()->mName, Symbol("walk.anm"));
    // The root motion value is taken out and kept by the animator, which uses it to learn the
    // speed of the walk. If it stayed among the played values it would push the agent a second
    // time, on top of the game's own movement.
    ASSERT_NE(walker.mpRelativeNodeValue, nullptr);
    EXPECT_EQ(walker.mpRelativeNodeValue->mName, Symbol("relativeNode"));
    // The root motion never reaches a mover.
    EXPECT_EQ(agent->mpNode->GetObject<Mover>(Symbol(), false), nullptr);
    // The 5 is the speed that WalkAnimation was given above. The chore further down reports 0,
    // although it is built on the same animation.
    EXPECT_FLOAT_EQ(WalkAnimator::GetForwardAnimVelocity(*agent), 5.0f);

    // A chore's forward animation is this agent's instance of it.
    CachedChore("walk.chore", "walk.anm");
    SetAnim(agent, "Walk Animation - Forward", "walk.chore");
    ASSERT_TRUE(walker.mpForwardController);
    ChoreInst* inst = walker.mpForwardController->GetObject<ChoreInst>(Symbol(), false);
    ASSERT_NE(inst, nullptr);
    // The chore's agent instance is itself an Animation, so it can stand as the forward animation.
    // The cast brings both pointers to the same type before they are compared.
    EXPECT_EQ(walker.GetForwardAnimation().Get(), static_cast<Animation*>(inst->FindAgentInstance(String("Walker")).Get()));
    EXPECT_EQ(walker.mpForwardController->mPriority, -599);
    EXPECT_FLOAT_EQ(WalkAnimator::GetForwardAnimVelocity(*agent), 0.0f);
}

// One moving update of 0.1 s along the agent's own axis; the forward clock's advance.
struct MoveRow {
    const char* mName;
    Vector3 mStep;
    // With the clamp on, the ratio of measured speed to walk speed cannot fall below the minimum,
    // which is 1 by default.
    bool mbClamp;
    float mSpeed;  // of "relativeNode"; 0 for none
    float mAdvance;
};

// The walk's clock is scaled by measured speed over the walk's own speed, so that the feet keep
// pace with the ground. Where no useful ratio exists, the clock runs at its normal rate.
TEST_F(WalkAnimatorTest, TheForwardClockFollowsTheMeasuredSpeed)
{
    // A step of 0.25 in 0.1 s is a speed of 2.5; over 5 that is 0.5, so the clock moves 0.05.
    // Clamped to 1 it moves 0.1. Backwards gives -0.5 and -0.05, and the clamp lifts that to 1 as
    // well. A step of 1.0 is a speed of 10, a ratio of 2 and an advance of 0.2. Sideways movement,
    // no node and a zero walk speed all use a scale of 1, which also avoids dividing by zero.
    const MoveRow rows[] = {
        {"a quarter ahead at 5", Vector3(0, 0, 0.25f), false, 5.0f, 0.05f},
        {"clamped to 1", Vector3(0, 0, 0.25f), true, 5.0f, 0.1f},
        {"backwards", Vector3(0, 0, -0.25f), false, 5.0f, -0.05f},
        {"backwards clamped", Vector3(0, 0, -0.25f), true, 5.0f, 0.1f},
        {"sideways only", Vector3(0.25f, 0, 0), false, 5.0f, 0.1f},
        {"no relativeNode", Vector3(0, 0, 0.25f), false, 0.0f, 0.1f},
        {"a standing walk", Vector3(0, 0, 0.25f), false, -0.0f, 0.1f},
        {"fast", Vector3(0, 0, 1.0f), false, 5.0f, 0.2f},
    };
    int made = 0;
    for (const MoveRow& row : rows) {
        SCOPED_TRACE(row.mName);
        const std::string walk = "walk" + std::to_string(++made) + ".anm";
        // -0.0f compares equal to 0.0f, so the sign bit tells a walk whose speed is zero from an
        // animation with no speed value at all.
        if (row.mSpeed != 0.0f || std::signbit(row.mSpeed))
            WalkAnimation(walk, row.mSpeed, 2.0f);
        else
            CachedAnimation(walk, 2.0f);
        Handle<PropertySet> set = WalkerClass("w" + std::to_string(made) + ".prop");
        set.GetObject()->SetKeyValue(Symbol("Use Forward Scale Min Clamp"), row.mbClamp);
        set.GetObject()->SetKeyValue(Symbol("Walk Animation - Forward"), Value(walk.c_str()));
        // MakeAgent leaves the modules off, so the rotation can be set before attachment and is
        // not seen as a turn in the first frame.
        Ptr<Agent> agent = MakeAgent("W" + std::to_string(made), {set});
        // Turned a quarter about y: the step is measured in the agent's frame, not the world's.
        agent->mpNode->SetLocalRotation(Quaternion(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
        AgentModules::AttachModules(*agent);
        WalkAnimator& walker = *Of(agent);
        PlaybackController& forward = *walker.mpForwardController;
        // Starting in the middle of the 2 second walk leaves room both ways: the backwards row
        // ends at 0.95 without wrapping past the start.
        forward.SetTime(1.0f);
        Step(agent, row.mStep);
        walker.Update(0.1f);
        EXPECT_NEAR(forward.mTime, 1.0f + row.mAdvance, 1e-5f);
        EXPECT_TRUE(forward.IsActive());
        // The controller is active but paused because Update sets its time itself. Were it not
        // paused, the ordinary playback clock would advance it a second time.
        EXPECT_TRUE(forward.HasAny(PlaybackController::ePaused));
        // The previous position has to catch up on each update, or the next frame would measure
        // this step again.
        ExpectNear(walker.mPrevPos, agent->mpNode->GetWorldTransform().mTrans);
    }
}

// With a fade of 0.4 s and frames of 0.1 s, the contribution changes by 0.1 / 0.4 = 0.25 a frame.
// Without blending it goes straight to 1 or 0, even though the same fade times are set.
TEST_F(WalkAnimatorTest, TheWalkFadesInWhileMovingAndOutWhileStanding)
{
    WalkAnimation("walk.anm", 5.0f);
    struct Row {
        bool mbBlend;
        std::vector<float> mMoving;
        std::vector<float> mStanding;  // then one more standing frame stops the walk
    };
    const Row rows[] = {
        {true, {0.25f, 0.5f, 0.75f, 1.0f}, {0.75f, 0.5f, 0.25f, 0.0f}},
        {false, {1.0f}, {0.0f}},
    };
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mbBlend ? "blending" : "switching");
        Handle<PropertySet> set = WalkerClass("f" + std::to_string(++made) + ".prop");
        set.GetObject()->SetKeyValue(Symbol("Walk Animation - Blend Animations"), row.mbBlend);
        set.GetObject()->SetKeyValue(Symbol("Walk Animation - Fade In Time"), 0.4f);
        set.GetObject()->SetKeyValue(Symbol("Walk Animation - Fade Out Time"), 0.4f);
        set.GetObject()->SetKeyValue(Symbol("Walk Animation - Forward"), Value("walk.anm"));
        Ptr<Agent> agent = Walker("F" + std::to_string(made), set);
        WalkAnimator& walker = *Of(agent);
        PlaybackController& forward = *walker.mpForwardController;
        for (float expected : row.mMoving) {
            Step(agent, Vector3(0, 0, 0.25f));
            walker.Update(0.1f);
            EXPECT_NEAR(forward.mEffectiveContribution, expected, 1e-6f);
        }
        // Each moving frame advanced the clock, so this time is above zero. That makes the rewind
        // to 0 at the end a real change and not a value left from the start.
        const float held = forward.mTime;
        for (float expected : row.mStanding) {
            walker.Update(0.1f);
            EXPECT_NEAR(forward.mEffectiveContribution, expected, 1e-6f);
            EXPECT_TRUE(forward.IsActive());
            EXPECT_EQ(forward.mTime, held);  // the pose holds while it fades
        }
        // Reaching zero contribution does not stop the walk by itself. The controller is still
        // active in that frame, and the next standing frame deactivates it and rewinds it, so the
        // next walk begins at its first pose.
        walker.Update(0.1f);
        EXPECT_FALSE(forward.IsActive());
        EXPECT_EQ(forward.mTime, 0.0f);
    }
}

// For teleports: 30 units in 0.1 s would be read as a speed of 300, sixty times the walk's own.
// The skip drops that one measurement and stops the walk at once, without the usual fade out.
TEST_F(WalkAnimatorTest, ASkippedMoveStopsTheWalkAndIgnoresTheJump)
{
    WalkAnimation("walk.anm", 5.0f);
    Handle<PropertySet> set = WalkerClass("walker.prop");
    set.GetObject()->SetKeyValue(Symbol("Walk Animation - Fade In Time"), 0.4f);
    set.GetObject()->SetKeyValue(Symbol("Walk Animation - Forward"), Value("walk.anm"));
    Ptr<Agent> agent = Walker("Walker", set);
    WalkAnimator& walker = *Of(agent);
    PlaybackController& forward = *walker.mpForwardController;
    Step(agent, Vector3(0, 0, 0.25f));
    walker.Update(0.1f);
    Step(agent, Vector3(0, 0, 0.25f));
    walker.Update(0.1f);
    // Two moving frames of 0.1 s against a 0.4 s fade leave the walk half blended in, so the stop
    // is tested in the middle of a fade.
    ASSERT_NEAR(forward.mEffectiveContribution, 0.5f, 1e-6f);

    // A chore's agent instance asks for the skip through the joint the wiring fills.
    walker.SkipNextMove();
    Step(agent, Vector3(0, 0, 30.0f));
    walker.Update(0.1f);
    EXPECT_FALSE(forward.IsActive());
    EXPECT_EQ(forward.mTime, 0.0f);
    // The request is good for one update. Left set, it would go on suppressing real movement.
    EXPECT_FALSE(walker.mbSkipNextMove);
    // The jump is behind: standing still the next frame counts as standing.
    walker.Update(0.1f);
    EXPECT_FALSE(forward.IsActive());
    ExpectNear(walker.mPrevPos, agent->mpNode->GetWorldTransform().mTrans);
}

// Forcing is a temporary state that must leave no trace. Turning it off puts back the activity,
// the contribution and the pending skip as they were before.
TEST_F(WalkAnimatorTest, ForcingTheForwardActiveSavesAndRestoresItsState)
{
    WalkAnimation("walk.anm", 5.0f);
    Ptr<Agent> agent = Walker("Walker");
    SetAnim(agent, "Walk Animation - Forward", "walk.anm");
    WalkAnimator& walker = *Of(agent);
    PlaybackController& forward = *walker.mpForwardController;
    // A pending skip is set up first so that there is a flag which could be lost between the two
    // calls.
    walker.SkipNextMove();
    walker.ForceForwardActive(true);
    EXPECT_TRUE(forward.IsActive());
    // Forcing gives full weight immediately, with no fade and no movement needed.
    EXPECT_EQ(forward.mEffectiveContribution, 1.0f);
    walker.ForceForwardActive(false);
    EXPECT_FALSE(forward.IsActive());
    EXPECT_EQ(forward.mEffectiveContribution, 0.0f);
    EXPECT_TRUE(walker.mbSkipNextMove);
    // Without a forward controller there is nothing to force.
    SetAnim(agent, "Walk Animation - Forward", nullptr);
    walker.ForceForwardActive(true);
    EXPECT_FALSE(walker.mpForwardController);
}

// The talking idle exists only while both its value and the "Talking" key are set, and the two may
// arrive in either order. Its controllers are faded instead of cut, so an outgoing one lives on
// after the animator has let go of it.
TEST_F(WalkAnimatorTest, TalkingFadesTheTalkingIdleInAndOut)
{
    CachedAnimation("talk.anm", 2.0f);
    CachedAnimation("talk2.anm", 2.0f);
    Ptr<Agent> agent = Walker("Talker");
    WalkAnimator& walker = *Of(agent);
    // A talking idle while not talking waits for "Talking".
    SetAnim(agent, "Talking Idle", "talk.anm");
    EXPECT_FALSE(walker.mpTalkController);

    SetKey(agent, "Talking", true);
    // Held here because the animator replaces its own reference when the idle changes, while the
    // outgoing controller still has to be watched.
    Ptr<PlaybackController> talk = walker.mpTalkController;
    ASSERT_TRUE(talk);
    // Far above the idles at about -1000 and the walk at -599.
    EXPECT_EQ(talk->mPriority, 10000);
    EXPECT_TRUE(talk->HasAny(PlaybackController::eLooping));
    EXPECT_TRUE(talk->HasAny(PlaybackController::eFadingIn));
    EXPECT_EQ(talk->mFadeFrom, 0.0f);
    EXPECT_EQ(talk->mFadeTo, 1.0f);
    // The default fade in time from the module's set, as this agent's class does not change it.
    EXPECT_FLOAT_EQ(talk->mFadeDuration, 0.1f);
    EXPECT_EQ(talk->mFadeMode, PlaybackController::eFadeLinear);
    EXPECT_TRUE(talk->IsActive());
    EXPECT_EQ(talk->mName, Symbol("talk.anm"));
    // The clock's first frame only starts it; then 0.1 s of fading.
    for (float expected : {0.0f, 0.5f, 1.0f}) {
        PlaybackController::UpdateAll(0.05f, 0.05f);
        EXPECT_NEAR(talk->mEffectiveContribution, expected, 1e-5f);
    }

    // A new idle while talking cross-fades.
    SetAnim(agent, "Talking Idle", "talk2.anm");
    Ptr<PlaybackController> second = walker.mpTalkController;
    ASSERT_TRUE(second);
    EXPECT_NE(second, talk);
    EXPECT_TRUE(talk->HasAny(PlaybackController::eFadingOut));
    EXPECT_FLOAT_EQ(talk->mFadeDuration, 0.1f);
    EXPECT_EQ(second->mFadeTo, 1.0f);
    EXPECT_FLOAT_EQ(second->mFadeDuration, 0.1f);
    // The same name again changes nothing.
    SetKey(agent, "Talking Idle", Value("talk2.anm"));
    walker.SetTalkingIdle(Value("talk2.anm"));
    EXPECT_EQ(walker.mpTalkController, second);
    // One frame starts the new controller's clock and two of 0.05 s cover the 0.1 s fade, which
    // leaves one to spare. By then the old controller has finished fading and is marked done.
    for (int frame = 0; frame < 4; ++frame)
        PlaybackController::UpdateAll(0.05f, 0.05f);
    EXPECT_TRUE(talk->HasAny(PlaybackController::eDone));
    EXPECT_NEAR(second->mEffectiveContribution, 1.0f, 1e-5f);

    // Not talking: the idle fades out and the walk animator lets go at once.
    SetKey(agent, "Talking", false);
    // The slot is empty straight away, so talking again starts a new controller instead of
    // reviving the one that is fading out.
    EXPECT_FALSE(walker.mpTalkController);
    EXPECT_TRUE(second->HasAny(PlaybackController::eFadingOut));
    EXPECT_EQ(second->mFadeTo, 0.0f);
}

// Hiding pauses work that nobody can see: the face and eye idles stop but keep their controllers,
// and new values are not started. Talking is left running, and the walk is left to movement.
TEST_F(WalkAnimatorTest, HidingStopsTheIdlesAndShowingRestartsThem)
{
    CachedAnimation("idle.anm");
    CachedAnimation("face.anm");
    CachedAnimation("eyes.anm");
    CachedAnimation("talk.anm");
    WalkAnimation("walk.anm", 5.0f);
    Handle<PropertySet> set = WalkerClass("walker.prop");
    set.GetObject()->SetKeyValue(Symbol("Walk Animation - Idle Face"), Value("face.anm"));
    set.GetObject()->SetKeyValue(Symbol("Walk Animation - Eyes"), Value("eyes.anm"));
    set.GetObject()->SetKeyValue(Symbol("Talking Idle"), Value("talk.anm"));
    set.GetObject()->SetKeyValue(Symbol("Talking"), true);
    set.GetObject()->SetKeyValue(Symbol("Walk Animation - Forward"), Value("walk.anm"));
    Ptr<Agent> agent = Walker("Walker", set);
    agent->InitRuntimeVisibility();
    WalkAnimator& walker = *Of(agent);
    ASSERT_TRUE(walker.mpTalkController);
    Ptr<PlaybackController> talk = walker.mpTalkController;

    agent->SetVisible(false);
    EXPECT_FALSE(walker.mpIdleController);  // none yet: the body idle key is unset
    for (PlaybackController* c : {walker.mpFaceIdleController.Get(), walker.mpEyeController.Get()}) {
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->IsActive());
    }
    EXPECT_TRUE(talk->IsActive());
    // A slot set while hidden stays empty.
    SetAnim(agent, "Walk Animation - Idle", "idle.anm");
    // The key keeps its value although no controller was made. Showing the agent later depends on
    // that value still being there.
    EXPECT_FALSE(walker.mpIdleController);

    // Showing runs the callbacks again, which fills the slot, and plays the idles.
    agent->SetVisible(true);
    // Property changes are delivered here. Without this call the body idle slot would be read
    // before its callback had filled it.
    PropertySet::ProcessAllModified();
    ASSERT_TRUE(walker.mpIdleController);
    for (PlaybackController* c : {walker.mpIdleController.Get(), walker.mpFaceIdleController.Get(),
                                  walker.mpEyeController.Get()})
        EXPECT_TRUE(c->IsActive());
    EXPECT_EQ(walker.mpTalkController, talk);
    // Being shown is no reason to walk. The forward controller stays at rest until an update
    // measures movement.
    EXPECT_FALSE(walker.mpForwardController->IsActive());
}

// Covers keys that start no controller: the animation set goes to the agent's manager, the walk
// boxes are held by a lock, and the turn dampening is a plain number.
TEST_F(WalkAnimatorTest, TheOtherKeysReachTheManagerAndTheWalkBoxes)
{
    Ptr<Agent> agent = Walker("Walker");
    Set<String> prefixes;
    prefixes.insert(String("sk20_"));
    SetKey(agent, "Walk Animation - Animation Set", prefixes);
    AnimationManager* manager = AnimationManager::GetForAgent(agent.Get(), false);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->mAnimationSetPrefixes.size(), 1u);
    EXPECT_EQ(manager->mpAgent.Get(), agent.Get());

    auto* boxes = static_cast<WalkBoxes*>(GetMetaClassDescription<WalkBoxes>()->New());
    mCache->AddCachedObject<WalkBoxes>(String("floor.wbox"), boxes);
    auto* other = static_cast<WalkBoxes*>(GetMetaClassDescription<WalkBoxes>()->New());
    mCache->AddCachedObject<WalkBoxes>(String("hall.wbox"), other);
    HandleObjectInfo* floor = Handle<WalkBoxes>(String("floor.wbox")).GetHandleObjectInfo();
    HandleObjectInfo* hall = Handle<WalkBoxes>(String("hall.wbox")).GetHandleObjectInfo();
    // Baselines are taken after both objects are cached, so the differences below come from the
    // key writes.
    const int floorLocks = floor->GetLockCount(), hallLocks = hall->GetLockCount();
    SetKey(agent, "Walk Animator - Walk Boxes", Handle<WalkBoxes>(String("floor.wbox")));
    EXPECT_EQ(floor->GetLockCount(), floorLocks + 1);
    // Changing boxes must release the old set as well as lock the new one. If it did not, each
    // change would keep another set of boxes locked for good.
    SetKey(agent, "Walk Animator - Walk Boxes", Handle<WalkBoxes>(String("hall.wbox")));
    EXPECT_EQ(floor->GetLockCount(), floorLocks);
    EXPECT_EQ(hall->GetLockCount(), hallLocks + 1);
    SetKey(agent, "Turn Dampen", 3.0f);
    EXPECT_FLOAT_EQ(Of(agent)->mTurnDampen, 3.0f);

    // The end of the module gives the lock back.
    agent->mpNode->DeleteAllObjData();
    EXPECT_EQ(hall->GetLockCount(), hallLocks);
}

// Ending the module must finish all five controllers, not just forget them, since others may still
// refer to them. Their locks on the assets come back in a second step, when the controllers
// themselves are freed.
TEST_F(WalkAnimatorTest, TheEndCompletesEveryControllerAndTheValuesLetGo)
{
    CachedAnimation("idle.anm");
    CachedAnimation("face.anm");
    CachedAnimation("eyes.anm");
    CachedAnimation("talk.anm");
    WalkAnimation("walk.anm", 5.0f);
    Handle<PropertySet> set = WalkerClass("walker.prop");
    // Naming std::pair in the first element settles the list's type, so the remaining elements can
    // be written as bare braces.
    for (auto [key, anim] : {std::pair{"Walk Animation - Idle", "idle.anm"}, {"Walk Animation - Idle Face", "face.anm"},
                             {"Walk Animation - Eyes", "eyes.anm"}, {"Talking Idle", "talk.anm"},
                             {"Walk Animation - Forward", "walk.anm"}})
        set.GetObject()->SetKeyValue(Symbol(key), Value(anim));
    set.GetObject()->SetKeyValue(Symbol("Talking"), true);
    HandleObjectInfo* idleEntry = Handle<Animation>(String("idle.anm")).GetHandleObjectInfo();
    // Counted after the class has its values and before the agent exists, so any rise from here on
    // belongs to the agent.
    const int locks = idleEntry->GetLockCount();
    Ptr<Agent> agent = Walker("Walker", set);
    WalkAnimator& walker = *Of(agent);
    // These references outlive the module on purpose: the done flags are read after the animator
    // is destroyed, when its own members can no longer be touched.
    std::vector<Ptr<PlaybackController>> controllers = {walker.mpEyeController, walker.mpIdleController,
                                                        walker.mpFaceIdleController, walker.mpForwardController,
                                                        walker.mpTalkController};
    for (const Ptr<PlaybackController>& c : controllers)
        ASSERT_TRUE(c);
    agent->mpNode->DeleteAllObjData();  // the walk animator is gone from here on
    for (const Ptr<PlaybackController>& c : controllers)
        EXPECT_TRUE(c->HasAny(PlaybackController::eDone));
    // The ended controllers give back their own locks once they go.
    controllers.clear();
    // Order matters: the vector has to be cleared first, because a controller that is still
    // referenced would survive the purge and keep its lock.
    PlaybackController::PurgeUnreferenced();
    EXPECT_EQ(idleEntry->GetLockCount(), locks);
}

// A copy made through the type description must be a full list element, or its destructor would
// unlink the wrong thing. It registers no callbacks, so key writes go on reaching the original
// alone.
TEST_F(WalkAnimatorTest, ACopyIsAListElementOfItsOwnWithoutCallbacks)
{
    CachedAnimation("idle.anm");
    Handle<PropertySet> set = WalkerClass("walker.prop");
    set.GetObject()->SetKeyValue(Symbol("Walk Animation - Idle"), Value("idle.anm"));
    set.GetObject()->SetKeyValue(Symbol("Turn Dampen"), 7.0f);
    Ptr<Agent> agent = Walker("Walker", set);
    WalkAnimator* original = Of(agent);
    const int count = WalkAnimator::GetList().GetCount();
    MetaClassDescription* type = GetMetaClassDescription<WalkAnimator>();
    // CopyConstruct builds the object in memory supplied by the caller. That is why the copy is
    // ended below by an explicit destructor call followed by a release of the raw memory, and not
    // by a plain delete.
    void* memory = ::operator new(sizeof(WalkAnimator));
    ASSERT_TRUE(type->CopyConstruct(memory, original));
    auto* copy = static_cast<WalkAnimator*>(memory);
    EXPECT_EQ(WalkAnimator::GetList().GetCount(), count + 1);
    EXPECT_EQ(WalkAnimator::GetList().GetTail(), copy);
    EXPECT_EQ(WalkAnimator::List::Next(original), copy);
    EXPECT_FLOAT_EQ(copy->mTurnDampen, 7.0f);
    // Still one after the copy was made: a second callback would be tied to an object that is
    // about to go.
    EXPECT_EQ(agent->GetRuntimeProps()->GetKeyCallbackCount(Symbol("Turn Dampen")), 1);
    // Its end leaves the original's list place, callbacks and idle alone.
    copy->~WalkAnimator();
    ::operator delete(memory);
    EXPECT_EQ(WalkAnimator::GetList().GetCount(), count);
    EXPECT_EQ(WalkAnimator::GetList().GetTail(), original);
    EXPECT_EQ(agent->GetRuntimeProps()->GetKeyCallbackCount(Symbol("Turn Dampen")), 1);
    ASSERT_TRUE(original->mpIdleController);
    // The copy came from an animator with a running idle, so its destructor must not complete a
    // controller that the original still uses.
    EXPECT_FALSE(original->mpIdleController->HasAny(PlaybackController::eDone));
    // A count of one does not prove that the callback still works, so a real write checks that it
    // reaches the original.
    SetKey(agent, "Turn Dampen", 2.0f);
    EXPECT_FLOAT_EQ(original->mTurnDampen, 2.0f);
}

// Visibility changes apply to agents of any kind, so hiding has to cope with GetForAgent returning
// null.
TEST_F(WalkAnimatorTest, HidingAnAgentWithoutAWalkAnimatorLeavesItNothingToDo)
{
    Ptr<Agent> plain = Walker("Plain", WalkerClass("plain.prop", false));
    ASSERT_EQ(WalkAnimator::GetForAgent(*plain), nullptr);
    plain->SetVisible(false);
    EXPECT_TRUE(plain->IsHidden());
}

} // namespace
} // namespace scenetest
