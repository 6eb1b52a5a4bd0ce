// The navigation camera: its values and description, attachment to a camera agent, the keys and
// their callbacks, the orbit limits, and the update of each mode.
#include "NavCamFixture.h"

#include "animation/AnimationManager.h"
#include "animation/Mover.h"
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "chore/Chore.h"
#include "meta/MetaEnum.h"
#include "navigation/SingleContributionValue.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace scenetest {
namespace {

// Builds navigation cameras in a scene, writes their keys and checks the position, rotation, flags
// and controller that result. Writing a key through SetKey runs its callback at once; Frame drains
// the keys and then updates the cameras, which is where targets are looked up, resets are carried
// out and modes are computed. The tests read the camera's own value objects, since its node stays
// in the pose it was made with. Many of them set mbMoving, clear the pending reset or set the
// dampening to 0, to choose between no move, an eased move and a jump.
std::vector<std::string> MemberNames(const MetaClassDescription& d)
{
    std::vector<std::string> names;
    for (const MetaMemberDescription* m = d.mpFirstMember; m != nullptr; m = m->mpNextMember)
        names.push_back(m->mpName);
    return names;
}

float AngleDegrees(const Quaternion& a, const Quaternion& b)
{
    float dot = std::fabs(Dot(a, b));
    dot = dot > 1.0f ? 1.0f : dot;
    return 2.0f * std::acos(dot) * 57.29578f;
}

using NavCamTest = NavCamFixture;

TEST_F(NavCamTest, NewCameraHoldsItsInitialValuesAndThreeValuesAndJoinsTheList)
{
    // The list is shared by all navigation cameras, so the counts are checked relative to what it
    // held at the start.
    const int before = NavCam::GetList().GetCount();
    auto* camera = new NavCam();
    EXPECT_EQ(camera->mMode.mVal, NavCam::eLookAt);
    EXPECT_FLOAT_EQ(camera->mHorizontalTriggerPercentage, 0.25f);
    EXPECT_FLOAT_EQ(camera->mVerticalTriggerPercentage, 0.25f);
    EXPECT_FLOAT_EQ(camera->mDampenValue, 5.0f);
    EXPECT_FLOAT_EQ(camera->mMinMoveAmount, 0.1f);
    EXPECT_FLOAT_EQ(camera->mMinRotateAmount, 1.5f);
    EXPECT_TRUE(camera->mOrbitPos.IsEquivalent(Polar(1, 0, 0)));
    EXPECT_TRUE(camera->mbResetOnActivate && camera->mbResetPending);
    EXPECT_FALSE(camera->mbMoving || camera->mbAlwaysActive || camera->mbTargetResolved);

    ASSERT_EQ(camera->mValues.GetSize(), 3);
    EXPECT_EQ(camera->mValues[0].Get(), camera->mpPositionValue);
    EXPECT_EQ(camera->mValues[1].Get(), camera->mpRotationValue);
    EXPECT_EQ(camera->mValues[2].Get(), camera->mpFovValue);
    EXPECT_EQ(camera->mpPositionValue->mName, Symbol("absoluteNode"));
    EXPECT_EQ(camera->mpPositionValue->GetKind(), 4);
    EXPECT_EQ(camera->mpRotationValue->GetKind(), 4);
    EXPECT_EQ(camera->mpFovValue->mName, Symbol("Field of View"));
    EXPECT_EQ(camera->mpFovValue->GetKind(), 0);
    EXPECT_NE(camera->mpFovValue->mFlags & 0x20, 0);
    // The field of view value contributes 0 on a new camera even when asked at full weight, so it
    // has no say in the blend yet.
    EXPECT_FLOAT_EQ(camera->mpFovValue->ComputeValue(0.0f, 1.0f).mContribution, 0.0f);
    EXPECT_EQ(NavCam::GetList().GetCount(), before + 1);

    // A copy is a camera of its own: listed, counted and unlinked by its own destructor, with
    // values the source does not share.
    camera->mpPositionValue->mValue = Vector3(1, 2, 3);
    // Made and deleted through the class description. The count after the copy below is two up,
    // not three, which shows that this route also unlinks.
    auto* copy = static_cast<NavCam*>(GetMetaClassDescription<NavCam>()->mpVTable->New());
    GetMetaClassDescription<NavCam>()->Delete(copy);
    copy = new NavCam(*camera);
    EXPECT_EQ(NavCam::GetList().GetCount(), before + 2);
    EXPECT_NE(copy->mpPositionValue, camera->mpPositionValue);
    ExpectNear(copy->mpPositionValue->mValue, Vector3(1, 2, 3));
    // The source goes first, so the copy has to stay linked and usable without it.
    delete camera;
    EXPECT_EQ(NavCam::GetList().GetCount(), before + 1);
    EXPECT_EQ(NavCam::GetList().GetTail(), copy);
    delete copy;
    EXPECT_EQ(NavCam::GetList().GetCount(), before);
}

TEST_F(NavCamTest, DescriptionsListTheStoredMembersAndTheModeNames)
{
    // The order is compared as well as the names. Working state such as mbResetPending, mValues
    // and mpController is not described.
    EXPECT_EQ(MemberNames(*GetMetaClassDescription<NavCam>()),
              (std::vector<std::string>{"mpAgent", "mMode", "mHomePos", "mpTarget", "mTargetOffset", "mbMoving",
                                        "mhNavCamAnim", "mAnimationTime", "mHorizontalTriggerPercentage",
                                        "mVerticalTriggerPercentage", "mDampenValue", "mOrbitPos", "mOrbitMax",
                                        "mOrbitMin", "mMinMoveAmount", "mMinRotateAmount", "mbOrbitRelative"}));
    const MetaClassDescription* mode = GetMetaClassDescription<NavCam::EnumMode>();
    ASSERT_NE(mode->mpFirstMember, nullptr);
    const char* names[] = {"eNone",          "eLookAt", "eOrbit", "eAnimation_Track", "eAnimation_Time",
                           "eAnimation_Pos_ProceduralLookAt", "eScenePosition", "eDynamicConversationCamera"};
    // The enum starts at 1 while the array starts at 0, so value 3 is checked against names[2],
    // "eOrbit".
    for (int value = 1; value <= 8; ++value)
        EXPECT_STREQ(Meta::FindEnumName(*mode->mpFirstMember, value), names[value - 1]) << value;
    EXPECT_STREQ(GetMetaClassDescription<WeakPtr<Agent>>()->mpTypeInfoName, "class WeakPtr<class Agent>");
    EXPECT_EQ(MemberNames(*GetMetaClassDescription<SingleContributionValue<float>>()),
              (std::vector<std::string>{"Baseclass_AnimationValueInterfaceBase"}));
}

TEST_F(NavCamTest, AttachingTakesTheModuleKeysAndPlaysNothingYet)
{
    NavCam* camera = MakeNavCam("Cam", Vector3(1, 2, 3));
    ASSERT_NE(camera, nullptr);
    Agent& agent = *camera->mpAgent;
    EXPECT_EQ(camera->mpCamera, agent.mpNode->GetObject<Camera>(Symbol(), false));
    EXPECT_NE(agent.mpNode->GetObject<Mover>(Symbol(), false), nullptr);
    EXPECT_NE(agent.mpNode->GetObject<AnimationManager>(Symbol(), false), nullptr);

    EXPECT_EQ(camera->mMode.mVal, NavCam::eLookAt);
    // The module file's 0.4 has replaced the constructor's 0.25, which shows that the key
    // callbacks ran during attachment.
    EXPECT_FLOAT_EQ(camera->mHorizontalTriggerPercentage, 0.4f);
    EXPECT_FLOAT_EQ(camera->mVerticalTriggerPercentage, 0.4f);
    EXPECT_STREQ(camera->mTargetNodeName.c_str(), "LookHere");
    ExpectNear(camera->mTargetOffset, Vector3(0, 0, 0.5f));
    EXPECT_STREQ(camera->mDynamicConversationAgent.c_str(), "cam_nav");
    EXPECT_FLOAT_EQ(camera->mDynamicConversationDistance, 2.0f);
    // Both limits are in the module file, so both count as known once the camera is attached.
    EXPECT_EQ(camera->mOrbitLimitFlags, NavCam::eOrbitMinSet | NavCam::eOrbitMaxSet);
    EXPECT_TRUE(camera->mOrbitMax.IsEquivalent(Polar(9999, 99999, 99999)));
    // The position value starts from the agent's pose, not from the origin.
    ExpectNear(camera->mpPositionValue->mValue, Vector3(1, 2, 3));

    ASSERT_TRUE(camera->mpController);
    const PlaybackController& controller = *camera->mpController;
    EXPECT_EQ(controller.mName, Symbol("Cam - Internal NavCam conroller"));
    EXPECT_EQ(controller.mPriority, -1000);
    EXPECT_FLOAT_EQ(controller.mLength, 1.0f);
    EXPECT_TRUE(controller.HasAny(PlaybackController::eLooping));
    // Attaching creates and names the controller but does not start it; that waits for an update.
    EXPECT_FALSE(controller.IsActive());
    EXPECT_NE(agent.mpNode->GetObject<AnimationManager>(Symbol(), false)->FindAnimatedProperty(Symbol("Field of View")),
              nullptr);
}

TEST_F(NavCamTest, KeysMissingFromTheModuleFileLeaveTheInitialValues)
{
    PropertySet& module = *AgentModules::GetModuleProps(AgentModules::eNavCam).GetObject();
    // This is the shared module set that the class set inherits from, so keys removed here are
    // missing for a camera made afterwards.
    struct Row {
        const char* mKey;
        std::function<bool(const NavCam&)> mAtInitial;
    };
    // Each row pairs a key with a test for the constructor's value. With no key there is nothing
    // to deliver, so the trigger percentages stay 0.25 instead of 0.4. For the orbit minimum it is
    // the flag that tells whether a limit was given.
    const Row rows[] = {
        {"NavCam - Trigger Horizontal Percentage", [](const NavCam& c) { return c.mHorizontalTriggerPercentage == 0.25f; }},
        {"NavCam - Trigger Vertical Percentage", [](const NavCam& c) { return c.mVerticalTriggerPercentage == 0.25f; }},
        {"NavCam - Target Agent Node", [](const NavCam& c) { return c.mTargetNodeName.Empty(); }},
        {"NavCam - Target Offset", [](const NavCam& c) { return c.mTargetOffset.LengthSquared() == 0.0f; }},
        {"NavCam - Dynamic Conversation Reference Agent", [](const NavCam& c) { return c.mDynamicConversationAgent.Empty(); }},
        {"NavCam - Dynamic Conversation Distance", [](const NavCam& c) { return c.mDynamicConversationDistance == 0.0f; }},
        {"NavCam - Orbit Min", [](const NavCam& c) { return (c.mOrbitLimitFlags & NavCam::eOrbitMinSet) == 0; }},
    };
    for (const Row& row : rows)
        ASSERT_TRUE(module.RemoveKey(Symbol(row.mKey))) << row.mKey;
    PropertySet::ProcessAllModified();
    NavCam* camera = MakeNavCam();
    ASSERT_NE(camera, nullptr);
    for (const Row& row : rows)
        EXPECT_TRUE(row.mAtInitial(*camera)) << row.mKey;
}

TEST_F(NavCamTest, ResetOnActivateKeyRaisesOrClearsAPendingReset)
{
    NavCam* camera = MakeNavCam();
    ASSERT_NE(camera, nullptr);
    // No frame runs in this test: the key's callback itself changes the pending reset, in both
    // directions.
    SetKey(*camera, "NavCam - Reset on Activate", false);
    EXPECT_FALSE(camera->mbResetOnActivate);
    EXPECT_FALSE(camera->mbResetPending);
    SetKey(*camera, "NavCam - Reset on Activate", true);
    EXPECT_TRUE(camera->mbResetOnActivate);
    EXPECT_TRUE(camera->mbResetPending);
}

TEST_F(NavCamTest, OrbitOffsetClampsAtTheNextFrameUntilBothLimitsAreKnownAndAtOnceAfter)
{
    // At attachment the offset's callback runs before those of the limits: it waits.
    mNavClass.GetObject()->SetKeyValue(Symbol("NavCam - Orbit Offset"), Polar(50000, 0.5f, -0.25f));
    NavCam* camera = MakeNavCam();
    ASSERT_NE(camera, nullptr);
    // Still the constructor's value; the requested offset is parked in mPendingOrbitOffset until
    // the next update.
    EXPECT_TRUE(camera->mOrbitPos.IsEquivalent(Polar(1, 0, 0)));
    EXPECT_TRUE(camera->mPendingOrbitOffset.IsEquivalent(Polar(50000, 0.5f, -0.25f)));
    Frame();
    EXPECT_TRUE(camera->mOrbitPos.IsEquivalent(Polar(9999, 0.5f, -0.25f)));
    EXPECT_NE(camera->mOrbitLimitFlags & NavCam::eOrbitClamped, 0);

    SetKey(*camera, "NavCam - Orbit Max", Polar(3, 0.1f, 0.1f));
    // Both limits are known by now, so the callback clamps at once, part by part: 5 becomes 3, 0.2
    // becomes 0.1, and -0.3 is within the limits and stays.
    SetKey(*camera, "NavCam - Orbit Offset", Polar(5, 0.2f, -0.3f));
    EXPECT_TRUE(camera->mOrbitPos.IsEquivalent(Polar(3, 0.1f, -0.3f)));
}

TEST_F(NavCamTest, ATargetExactlyOnTheTriggerEdgeDoesNotMoveTheCamera)
{
    NavCam* camera = MakeNavCam();
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(MakeTarget("Target", Vector3(1, 0, 5)));
    AimAt(*camera, "Target");
    Frame();  // the pending reset jumps the camera onto the target
    const Quaternion aimed = camera->mpRotationValue->mValue;
    // The target is 1 to the side and 5 ahead, so the aim is turned by about 11 degrees.
    EXPECT_GT(AngleDegrees(aimed, Quaternion()), 5.0f);
    EXPECT_FALSE(camera->mbMoving);

    // The target's horizontal screen fraction, seen from the node's unturned pose. Being in the
    // lower half, it is compared with the trigger width measured from that edge.
    const float x = camera->mpCamera->WorldToScreen(Vector3(1, 0, 5)).x;
    ASSERT_LT(x, 0.5f);
    // Takes the vertical trigger out of play, so that a move can come from the horizontal one
    // alone.
    camera->mVerticalTriggerPercentage = 0.0f;
    SetKey(*camera, "NavCam - Dampen", 0.0f);  // a move, when there is one, jumps all the way
    struct Row {
        float mHorizontal;
        bool mMoves;
    };
    // The comparison is strict: a width of exactly x leaves the camera alone, and the next larger
    // float already makes it move.
    for (const Row& row : {Row{x, false}, Row{std::nextafter(x, 1.0f), true}}) {
        camera->mHorizontalTriggerPercentage = row.mHorizontal;
        // Turned back before each frame, so that reaching the aimed rotation proves a move in this
        // row.
        camera->mpRotationValue->mValue = Quaternion();
        Frame();
        EXPECT_EQ(AngleDegrees(camera->mpRotationValue->mValue, aimed) < 0.01f, row.mMoves) << row.mHorizontal;
    }
}

TEST_F(NavCamTest, EasingWeightIsDampenTimesFrameTimeCappedAtOne)
{
    struct Row {
        float mDampen;
        float mFrameTime;
        Vector3 mPosition;
        bool mMoving;
    };
    // The rows follow on from each other. The first weight is 5 x 0.1 = 0.5, which takes z from 0
    // to 5 on the way to 10 and leaves the camera moving. In the second the clock counts the frame
    // as 0.2 s, so the weight is 5 x 0.2 = 1 and the rest is covered in one frame.
    const Row rows[] = {
        {5.0f, 0.1f, Vector3(0, 0, 5), true},    // half way
        {5.0f, 1.0f, Vector3(0, 0, 10), false},  // capped: there in one frame, and settled
        {0.0f, 0.1f, Vector3(0, 0, 10), false},  // no easing: jumps, everything settled
    };
    NavCam* camera = MakeNavCam();
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(MakeTarget("Target", Vector3(0, 0, 20)));
    AimAt(*camera, "Target");
    SetKey(*camera, "NavCam - Home Position", Vector3(0, 0, 10));
    // Clears the pending reset, which would otherwise jump the camera home and hide the easing.
    SetKey(*camera, "NavCam - Reset on Activate", false);
    for (const Row& row : rows) {
        SetKey(*camera, "NavCam - Dampen", row.mDampen);
        SetNavFrameTime(row.mFrameTime);
        // Set by hand so that the easing runs whatever the trigger edges would decide.
        camera->mbMoving = true;
        Frame();
        ExpectNear(camera->mpPositionValue->mValue, row.mPosition);
        EXPECT_EQ(camera->mbMoving, row.mMoving) << row.mDampen << " " << row.mFrameTime;
    }
}

TEST_F(NavCamTest, RotationSettlesWithinTheMinimumAngleEvenWhenRoundingPushesTheDotPastOne)
{
    // A unit rotation whose dot with itself rounds to just above 1.
    Quaternion overOne;
    bool found = false;
    // Which angle rounds this way depends on the float arithmetic, so it is searched for instead
    // of written down; the assertion after the loop stops the test if none is found.
    for (int i = 1; i < 20000 && !found; ++i) {
        overOne = Quaternion::FromAxisAngle(Vector3(0.267261f, 0.534522f, 0.801784f), float(i) * 0.0003f);
        found = Dot(overOne, overOne) > 1.0f;
    }
    ASSERT_TRUE(found);
    const Quaternion yaw1 = Quaternion::FromAxisAngle(Vector3(0, 1, 0), 1.0f / 57.29578f);
    const Quaternion yaw2 = Quaternion::FromAxisAngle(Vector3(0, 1, 0), 2.0f / 57.29578f);
    // All four parts negated: the same rotation, but its dot with the original is about -1. A
    // comparison that ignored the sign would take it for a full turn.
    const Quaternion flipped(-overOne.x, -overOne.y, -overOne.z, -overOne.w);
    struct Row {
        const char* mName;
        Quaternion mA, mB;
        bool mSettled;
    };
    // With a tolerance of 1.5 degrees, 1 degree apart is settled and 2 degrees is not. The first
    // row matters because acos of a value above 1 is NaN, and a NaN angle compares as neither
    // smaller nor larger.
    const Row rows[] = {
        {"same, dot over one", overOne, overOne, true},
        {"one degree", Quaternion(), yaw1, true},
        {"two degrees", Quaternion(), yaw2, false},
        {"same rotation, other sign", overOne, flipped, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(NavCam::IsRotationSettled(row.mA, row.mB, 1.5f), row.mSettled) << row.mName;
}

TEST_F(NavCamTest, ModesPlaceAndTurnTheCamera)
{
    NavCam* camera = MakeNavCam();
    ASSERT_NE(camera, nullptr);
    Ptr<Agent> target = MakeTarget("Target", Vector3(0, 0, 5));
    ASSERT_TRUE(target);
    AimAt(*camera, "Target");
    // With a reset still pending, the first frame would jump to the goal and the half-way values
    // below would not appear.
    SetKey(*camera, "NavCam - Reset on Activate", false);
    SetNavFrameTime(0.1f);  // weight 0.5

    // eOrbit: the position eases half way to the orbit goal (0, 0, 7), but the look comes from
    // the goal itself, behind the target: a half turn eased half way is a quarter turn.
    SetKey(*camera, "NavCam - Orbit Offset", Polar(2, 0, 0));
    SetMode(*camera, NavCam::eOrbit);
    camera->mbMoving = true;
    Frame();
    ExpectNear(camera->mpPositionValue->mValue, Vector3(0, 0, 3.5f));
    EXPECT_NEAR(AngleDegrees(camera->mpRotationValue->mValue, Quaternion()), 90.0f, 0.5f);

    // eDynamicConversationCamera with the reference agent on the target point: the camera goes
    // to the target point.
    ASSERT_TRUE(MakeTarget("Partner", Vector3(0, 0, 5)));
    // The partner shares the target's position, so there is no direction from one to the other
    // along which to place the camera.
    SetKey(*camera, "NavCam - Dynamic Conversation Reference Agent", String("Partner"));
    SetKey(*camera, "NavCam - Dampen", 0.0f);
    SetMode(*camera, NavCam::eDynamicConversationCamera);
    camera->mbMoving = true;
    Frame();
    ExpectNear(camera->mpPositionValue->mValue, Vector3(0, 0, 5));

    // With the partner elsewhere the camera stands at the set distance from the target, towards it.
    target->mpNode->SetLocalPosition(Vector3(0, 0, 1));
    camera->mbMoving = true;
    Frame();
    ExpectNear(camera->mpPositionValue->mValue, Vector3(0, 0, 3));

    // eNone stops the internal controller.
    SetMode(*camera, NavCam::eLookAt);
    Frame();
    EXPECT_TRUE(camera->mpController->IsActive());
    SetMode(*camera, NavCam::eNone);
    Frame();
    EXPECT_FALSE(camera->mpController->IsActive());
}

TEST_F(NavCamTest, ATimeScaleOfZeroFreezesTheCamera)
{
    NavCam* camera = MakeNavCam();
    ASSERT_NE(camera, nullptr);
    SetKey(*camera, "NavCam - Home Position", Vector3(0, 0, 10));
    // A scale of 0 stops even an explicit settle, with the home position set and the reset still
    // pending. The same call moves the camera as soon as the scale is back at 1.
    mpRoom->mTimeScale = 0.0f;
    camera->Settle(true);
    ExpectNear(camera->mpPositionValue->mValue, Vector3(0, 0, 0));
    mpRoom->mTimeScale = 1.0f;
    camera->Settle(true);
    ExpectNear(camera->mpPositionValue->mValue, Vector3(0, 0, 10));
}

TEST_F(NavCamTest, AnimationTimeModeFollowsItsKeyEveryFrame)
{
    // Four units in two seconds, so the camera stands at x = 2t.
    MakeCameraAnimation("slide.anm", 2.0f, Vector3(0, 0, 0), Vector3(4, 0, 0));
    NavCam* camera = MakeNavCam();
    ASSERT_NE(camera, nullptr);
    AnimOrChore slide;
    slide.SetFromName(String("slide.anm"));
    SetKey(*camera, "NavCam - Animation", slide);
    ASSERT_TRUE(camera->mpAnimation);
    // The controller takes over the bound animation's length in place of the 1.0 it was attached
    // with.
    EXPECT_FLOAT_EQ(camera->mpController->mLength, 2.0f);
    SetKey(*camera, "NavCam - Dampen", 0.0f);
    SetMode(*camera, NavCam::eAnimation_Time);
    // 0.5 gives x = 1 and 1.5 gives x = 3, while 9.0 lies past the end and is held at 2.0, which
    // gives x = 4.
    for (float t : {0.5f, 1.5f, 9.0f}) {
        SetKey(*camera, "NavCam - Animation Time", t);
        // Cleared before every frame, to show that this mode follows its key without waiting for a
        // move to be triggered.
        camera->mbMoving = false;
        Frame();
        const float expected = t > 2.0f ? 2.0f : t;
        EXPECT_FLOAT_EQ(camera->mpController->mTime, expected) << t;
        ExpectNear(camera->mpPositionValue->mValue, Vector3(2.0f * expected, 0, 0));
    }
}

TEST_F(NavCamTest, FramingSearchFindsTheTimeThatBestFramesTheTarget)
{
    // The camera slides from x = -1 to x = 1 over a second, looking along +z; a target at x = 0.3
    // is straight ahead at t = 0.65.
    MakeCameraAnimation("pan.anm", 1.0f, Vector3(-1, 0, 0), Vector3(1, 0, 0));
    // An animation of no length leaves time 0 as the one possible answer, and the search has to
    // cope with that.
    MakeCameraAnimation("still.anm", 0.0f, Vector3(-1, 0, 0), Vector3(-1, 0, 0));
    NavCam* camera = MakeNavCam();
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(MakeTarget("Target", Vector3(0.3f, 0, 5)));
    AimAt(*camera, "Target");
    // Lets the pending reset and the target lookup happen before an animation is bound.
    Frame();

    struct Row {
        const char* mAnimation;
        float mTime;
    };
    for (const Row& row : {Row{"pan.anm", 0.65f}, Row{"still.anm", 0.0f}}) {
        AnimOrChore animation;
        animation.SetFromName(String(row.mAnimation));
        SetKey(*camera, "NavCam - Animation", animation);
        EXPECT_NEAR(camera->FindAnimationTime(Vector3(0.3f, 0, 5)), row.mTime, 0.0002f) << row.mAnimation;
    }

    // The track mode takes that time as the camera's own.
    AnimOrChore pan;
    // Bound again because the loop above ended on "still.anm".
    pan.SetFromName(String("pan.anm"));
    SetKey(*camera, "NavCam - Animation", pan);
    SetMode(*camera, NavCam::eAnimation_Track);
    SetKey(*camera, "NavCam - Dampen", 0.0f);
    Frame();
    EXPECT_NEAR(camera->mAnimationTime, 0.65f, 0.0002f);
    ExpectNear(camera->mpPositionValue->mValue, Vector3(0.3f, 0, 0), 0.001f);
}

TEST_F(NavCamTest, FramingSearchPrefersTheLastSampleThatStillSeesTheTarget)
{
    // The camera closes in on the target from the side: every sample is nearer the view axis than
    // the one before, but from about t = 1.7 on the target has left the side of the view (and at
    // t = 2 it is behind). Twenty better samples in a row: the search must answer the last one in
    // view, not the best one.
    MakeCameraAnimation("closing.anm", 3.0f, Vector3(-0.5f, 0, 0), Vector3(0.3f, 0, 6));
    NavCam* camera = MakeNavCam();
    ASSERT_NE(camera, nullptr);
    const Vector3 point(0.3f, 0, 4);
    ASSERT_TRUE(MakeTarget("Target", point));
    AimAt(*camera, "Target");
    Frame();
    AnimOrChore closing;
    closing.SetFromName(String("closing.anm"));
    SetKey(*camera, "NavCam - Animation", closing);

    const float found = camera->FindAnimationTime(point);
    const Ptr<Camera> view = mpRoom->GetActiveCamera();
    ASSERT_TRUE(view);
    // Works out the camera's position on the line at time t, independently of the search. The
    // animation is not turned, so subtracting that position is enough to bring the point into the
    // camera's own space.
    const auto seen = [&](float t) {
        const Vector3 position = Vector3(-0.5f, 0, 0) + (Vector3(0.3f, 0, 6) - Vector3(-0.5f, 0, 0)) * (t / 3.0f);
        return view->IsPointInFrustum(point - position);
    };
    // A search that stopped early would fall below 1.5; one that took the nearest to the axis
    // regardless of the view would go past 2.0.
    EXPECT_GT(found, 1.5f);
    EXPECT_LT(found, 2.0f);
    EXPECT_TRUE(seen(found)) << found;
    // A moment later the point is out of view, so the answer really is at the edge and not just
    // somewhere before it.
    EXPECT_FALSE(seen(found + 0.0003f)) << found << ": a later, better sample was in view";
}

TEST_F(NavCamTest, BindingReportsMissingTracksAndPrefersTheAnimationToTheChore)
{
    // Made without a rotation track, so the binding has half of what it needs.
    Animation* flat = MakeCameraAnimation("flat.anm", 1.0f, Vector3(), Vector3(), Quaternion(), false);
    auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
    mCache->AddCachedObject<Chore>(String("shot.chore"), chore);
    NavCam* camera = MakeNavCam();
    ASSERT_NE(camera, nullptr);

    // Holds an animation and a chore at once, to see which of them is taken.
    AnimOrChore both;
    both.SetFromName(String("flat.anm"));
    both.mhChore = Handle<Chore>(String("shot.chore"));
    SetKey(*camera, "NavCam - Animation", both);
    // The animation stays bound although the rotation track is missing; the gap is reported once,
    // and the track pointer is null.
    EXPECT_EQ(camera->mpAnimation.Get(), flat);
    EXPECT_EQ(camera->mpRotationTrack, nullptr);
    EXPECT_EQ(mCapture.Count("NavCam::SetAnimation:\"flat.anm\" does not have absoulte position and rotations data!"),
              1u);
    // Binding sets the camera moving, so the new animation takes effect without a trigger.
    EXPECT_TRUE(camera->mbMoving);

    // A chore without an agent of the camera's name binds nothing, silently; nothing unbinds.
    AnimOrChore shot;
    shot.mhChore = Handle<Chore>(String("shot.chore"));
    SetKey(*camera, "NavCam - Animation", shot);
    EXPECT_FALSE(camera->mpAnimation);
    // Writing an empty value is how an animation is unbound, and the camera's own copy of the key
    // becomes empty with it.
    SetKey(*camera, "NavCam - Animation", AnimOrChore());
    EXPECT_FALSE(camera->mpAnimation);
    EXPECT_TRUE(camera->mhNavCamAnim.IsEmpty());
}

TEST_F(NavCamTest, TargetIsLookedUpOncePerChangeAndADestroyedTargetReadsAsAbsent)
{
    NavCam* camera = MakeNavCam();
    ASSERT_NE(camera, nullptr);
    AimAt(*camera, "Nobody");
    Frame();
    // The second frame must not search again: a failed lookup also counts as done until the target
    // key changes, so the message appears once and not once per frame.
    Frame();
    EXPECT_EQ(mCapture.Count("NavCam::PeriodicCall: Unable to find \"Nobody\""), 1u);

    Ptr<Agent> target = MakeTarget("Target", Vector3(0, 0, 5));
    AimAt(*camera, "Target");
    Frame();
    EXPECT_EQ(camera->mpTarget.Get(), target.Get());
    // The nodes are detached before the agent is destroyed, and the test's own reference is
    // dropped after it, so nothing here keeps the target alive.
    target->DetachAllNodes();
    Agent::Destroy(target);
    target = nullptr;
    // The camera does not own its target, so the pointer reads null once the agent is gone. The
    // frame that follows has to run with that null.
    EXPECT_EQ(camera->mpTarget.Get(), nullptr);
    Frame();
}

TEST_F(NavCamTest, InactiveCameraStopsAndAwaitsAResetAndResetAllMarksEveryCamera)
{
    NavCam* first = MakeNavCam("First");
    ASSERT_NE(first, nullptr);
    Frame();
    EXPECT_TRUE(first->mpController->IsActive());
    // The first update carried out the reset that was pending since construction.
    EXPECT_FALSE(first->mbResetPending);
    NavCam* second = MakeNavCam("Second");  // now on top
    ASSERT_NE(second, nullptr);
    Frame();
    // Losing the top of the stack stops the first camera's controller at the next update and marks
    // it for a reset. The second camera's own reset is already done by the same update.
    EXPECT_FALSE(first->mpController->IsActive());
    EXPECT_TRUE(first->mbResetPending);
    EXPECT_FALSE(second->mbResetPending);

    // Marks the inactive camera as well as the active one, and asks for at least one skipped
    // frame.
    NavCam::ResetAll();
    EXPECT_TRUE(first->mbResetPending && second->mbResetPending);
    EXPECT_GE(GetFrameSkipCount(), 1);
}

} // namespace
} // namespace scenetest
