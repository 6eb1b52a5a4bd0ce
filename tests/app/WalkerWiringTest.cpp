// What start-up plugs into walking agents: an agent whose class derives from the walk animator's
// set plays its walk when it moves, its idle stops while it is hidden, scripts reach its walk's
// speed, where it came from and which priorities its face and eyes take, and a chore that puts it
// somewhere is no step of its walk.
#include "EngineFramesFixture.h"

#include "CachedAnimations.h"
#include "platform/audio/ToneFiles.h"

#include "animation/Animation.h"
#include "animation/AnimOrChore.h"
#include "animation/Mover.h"
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "foundation/GameClock.h"
#include "meta/MetaContainerTypes.h"
#include "resources/HandleMeta.h"
#include "navigation/WalkAnimator.h"
#include "scene/Agent.h"
#include "scene/Skeleton.h"
#include "sound/SoundData.h"
#include "sound/SoundMeta.h"

#include <string>
#include <string_view>

namespace {

class WalkerWiringTest : public EngineFramesFixture {
protected:
    void TearDown() override
    {
        WalkAnimator::ResetPriorityFlags();
        EngineFramesFixture::TearDown();
    }

    // A cached animation; with a speed, the "relativeNode" value a walk has, else with a place,
    // the "absoluteNode" value that puts its agent there.
    static void CachedAnimation(const char* name, const Vector3* speed = nullptr, const Vector3* place = nullptr)
    {
        Animation* animation = cachedanim::CachedAnimation(name);
        auto* pose = new SingleValue<float>();
        pose->mName = Symbol("Pose");
        pose->mFlags = AnimationValueInterfaceBase::eValueProperty;
        animation->AddAnimatedValue(pose);
        if (speed != nullptr)
            cachedanim::AddNodeValue(*animation, "relativeNode", *speed);
        if (place != nullptr)
            cachedanim::AddNodeValue(*animation, "absoluteNode", *place);
    }
    static AnimOrChore Anim(const char* name)
    {
        AnimOrChore value;
        value.SetFromName(String(name));
        return value;
    }
    // "Walker" stands in an open room, walking with "walk.anm", idling with "idle.anm" and
    // looking about with "eyes.anm".
    void PlaceWalker(SceneAgent scene = SceneAgent::eNone)
    {
        const Vector3 ahead(0.0f, 0.0f, 1.0f);
        CachedAnimation("walk.anm", &ahead);
        CachedAnimation("idle.anm");
        CachedAnimation("eyes.anm");
        PropertySet* walker = ClassSet("walker.prop", {AgentModules::eWalkAnimator});
        walker->SetKeyValue(Symbol("Pose"), 0.0f);
        walker->SetKeyValue(Symbol("Walk Animation - Forward"), Anim("walk.anm"));
        walker->SetKeyValue(Symbol("Walk Animation - Idle"), Anim("idle.anm"));
        walker->SetKeyValue(Symbol("Walk Animation - Eyes"), Anim("eyes.anm"));
        WriteScene("room.scene", scene);
        Open("room.scene");
        ASSERT_EQ(Run("return AgentCreate('Walker', 'walker.prop', Vector(0, 0, 0)) ~= nil"), "true");
        ASSERT_TRUE(Frame());
    }
    // How much of the walk shows now.
    static std::string Walking() { return Run("return ControllerGetContribution(ControllerFind('walk.anm'))"); }
};

TEST_F(WalkerWiringTest, AWalkerWalksWhereItCameFromAndRestsItsIdleWhileHidden)
{
    PlaceWalker();
    ASSERT_EQ(Run("idle = AgentGetWalkAnimatorIdleController('Walker') return ControllerIsPlaying(idle)"), "true");
    ASSERT_EQ(Walking(), "0");
    EXPECT_EQ(Run("return AgentGetForwardAnimVelocity('Walker')"), "1") << "the walk's forward speed";

    // Told it came from a step behind, it takes the next frame for a step.
    Run("AgentSetWalkAnimatorPrevPos('Walker', Vector(0, 0, -0.05))");
    ASSERT_TRUE(Frame());
    EXPECT_NE(Walking(), "0");

    Run("AgentHide('Walker', true)");
    EXPECT_EQ(Run("return ControllerIsPlaying(idle)"), "false");
    Run("AgentHide('Walker', false)");
    EXPECT_EQ(Run("return ControllerIsPlaying(idle)"), "true");
}

// The eyes play at the priority of the older games until a script asks for the current ones.
TEST_F(WalkerWiringTest, AScriptGivesTheEyesTheCurrentPriority)
{
    Run("WalkAnimatorUseCurrentPriorities()");
    PlaceWalker();
    WalkAnimator* walker = WalkAnimator::GetForAgent(*Agent::FindAgent("Walker"));
    ASSERT_NE(walker, nullptr);
    ASSERT_TRUE(walker->mpEyeController);
    EXPECT_EQ(walker->mpEyeController->mPriority, WalkAnimator::kEyesPriority);
}

// "place.chore" puts the walker five units ahead at once.
TEST_F(WalkerWiringTest, AChoreThatPutsTheWalkerSomewhereIsNoStep)
{
    const Vector3 there(0.0f, 0.0f, 5.0f);
    CachedAnimation("place.anm", nullptr, &there);
    cachedanim::CachedChore("place.chore", "Walker", "place.anm", 1.0f);
    PlaceWalker();

    Run("ChorePlay('place.chore')");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Frame());
        EXPECT_EQ(Walking(), "0") << "frame " << i;
    }
    EXPECT_EQ(Run("local p = AgentGetWorldPos('Walker') return p.z"), "5");
}

// Two agents that path: one comes to use the other in front of it, their walk radii (half a unit
// each by default) apart.
TEST_F(WalkerWiringTest, AnAgentUsesAnotherFromItsWalkRadiiAway)
{
    ClassSet("pather.prop", {AgentModules::ePathTo});
    WriteScene("room.scene");
    Open("room.scene");
    Run("AgentCreate('Hero', 'pather.prop', Vector(0, 0, 0)) AgentCreate('Door', 'pather.prop', Vector(0, 0, 10))");
    EXPECT_EQ(Run("local p = PathAgentGetUsePosition('Hero', 'Door') return p.x, p.y, p.z"), "0,0,11");
}

// Stepper's foot comes down from a fifth of a unit to the ground a quarter second into its stomp;
// a navigation camera following Stepper poses it each frame.
TEST_F(WalkerWiringTest, AFootThatComesDownSoundsAStep)
{
    const tone::Bytes wav = tone::Wav(tone::Sine(440.0, 0.5, 0.1, 8000, 1), 1, 8000);
    game.Write("Pack/default/step.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    cachedanim::CachedSkeleton("stepper.skl", "foot", Vector3(0.0f, 0.2f, 0.0f));
    cachedanim::AddBoneKeys(*cachedanim::CachedAnimation("stomp.anm"), "foot",
                            {{0.0f, Vector3(0.0f, 0.2f, 0.0f)}, {0.25f, Vector3(0.0f, 0.0f, 0.0f)},
                             {1.0f, Vector3(0.0f, 0.0f, 0.0f)}});
    PropertySet* stepper = ClassSet("stepper.prop", {AgentModules::eSkeleton, AgentModules::eFootSteps});
    stepper->SetKeyValue(Symbol("Skeleton File"), Handle<Skeleton>(String("stepper.skl")));
    DCArray<String> feet;
    feet.AppendElement(String("foot"));
    stepper->SetKeyValue(Symbol("Footsteps - Foot Nodes"), feet);
    DCArray<Handle<SoundData>> sounds;
    sounds.AppendElement(Handle<SoundData>(String("step.wav")));
    stepper->SetKeyValue(Symbol("Footsteps - Sound files"), sounds);
    stepper->SetKeyValue(Symbol("Footsteps - Use Walk Animator"), false);
    ClassSet("eye.prop", {AgentModules::eCamera, AgentModules::eNavCam})
        ->SetKeyValue(Symbol("NavCam - Target Agent"), String("Stepper"));
    WriteScene("room.scene");
    Open("room.scene");
    Run("AgentCreate('Stepper', 'stepper.prop', Vector(0, 0, 0)) AgentCreate('Eye', 'eye.prop', Vector(0, 0, -10)) "
        "CameraActivate('Eye') PlayAnimation('Stepper', 'stomp.anm')");
    std::string heard;
    for (int frame = 0; frame < 6; ++frame) {
        ASSERT_TRUE(Frame(100));
        heard += Run("return ControllerFind('step.wav') ~= nil") == "true" ? "S" : "-";
    }
    EXPECT_EQ(heard, "---SSS");  // the stomp starts a frame late; the foot is down 0.2 s in
}

// A walker is no plain agent to its mover: in a stop-motion scene whose time has not run yet, a
// plain agent's placement waits, a walker's does not.
TEST_F(WalkerWiringTest, AWalkerIsPlacedInAStopMotionSceneBeforeTheGamesTimeRuns)
{
    PlaceWalker(SceneAgent::eStopMotion);
    const Vector3 there(0.0f, 0.0f, 5.0f);
    CachedAnimation("there.anm", nullptr, &there);
    ClassSet("crate.prop", {});
    Run("AgentCreate('Crate', 'crate.prop', Vector(0, 0, 0)) "
        "PlayAnimation('Walker', 'there.anm') PlayAnimation('Crate', 'there.anm')");
    const int32_t frame = GameClock::FrameNumber();
    const float frameTime = GameClock::FrameTime();
    const float totalTime = GameClock::TotalTime();
    GameClock::SetForTest(frame, 0.0f, 0.0f);
    ASSERT_TRUE(GameClock::HasNoTimeYet());
    Mover::UpdateAll(0.0f);
    GameClock::SetForTest(frame, frameTime, totalTime);
    const auto where = [](const char* agent) {
        return Run(std::string("local p = AgentGetWorldPos('") + agent + "') return p.x, p.z");
    };
    EXPECT_EQ(where("Walker"), "0,5");
    EXPECT_EQ(where("Crate"), "0,0") << "held until the game's time runs";
}

}  // namespace
