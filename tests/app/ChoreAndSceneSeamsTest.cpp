// What the engine's start-up plugs into the sound, language and scene code: a chore resource's
// perform context reaches the sounds and lines it plays, a scene's time scale marks its
// controllers, and the scene's audio keys reach the mixer.

#include "EngineFixture.h"

#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "language/LanguageSeams.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/SceneAudioSettings.h"
#include "scene/SceneSeams.h"
#include "sound/SoundSeams.h"
#include "sound/SoundSystem.h"

#include "audio/ChannelGroup.h"

namespace {

// Three tests start the engine and then check that something done in one module shows up in
// another. The first fills a chore agent instance by hand and reads it back through the sound and
// language seams as an untyped context. The second changes one scene's time scale and looks at the
// flags of controllers inside and outside that scene. The third writes a scene's volume keys and
// reads the channel group volumes after an audio update.
TEST_F(EngineFixture, StartUpGivesTheSoundAndLanguageCodeTheChoresPerformContext)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    Chore chore;
    chore.mName = String("talk.chore");
    ChoreAgent* agent = chore.AddAgent();
    ChoreResource* resource = chore.AddResource();
    // Two separate bits, so the 0x300 read back below shows that the whole flag word comes through
    // and not just one of them.
    resource->mFlags.mFlags = 0x100 | 0x200;
    auto* pitch = new SingleValue<float>();
    pitch->mName = Symbol("pitch");
    resource->mControlAnimation.AddAnimatedValue(pitch);

    ChoreAgentInst inst;
    inst.Init(chore.GetAgent(0), nullptr);
    ASSERT_EQ(inst.mpChoreAgent.Get(), agent);
    inst.mpCurrentResource = resource;
    inst.mpCurrentController = new PlaybackController();
    // The chore hands its resources the agent instance as the binding they know.
    void* context = static_cast<ChoreResourceBinding*>(&inst);

    // Both seams take the context as void*, which loses its type. It therefore has to hold the
    // address of the ChoreResourceBinding base, which may differ from that of the instance itself.
    const SoundSeams& sound = SoundSeams::Get();
    EXPECT_EQ(sound.GetPerformController(context), inst.mpCurrentController.Get());
    EXPECT_EQ(sound.FindPerformAnimatedValue(context, Symbol("pitch")), pitch);
    EXPECT_EQ(sound.FindPerformAnimatedValue(context, Symbol("volume")), nullptr);
    const LanguageSeams& language = LanguageSeams::Get();
    EXPECT_EQ(language.GetPerformChoreFlags(context), 0x300u);
    EXPECT_EQ(language.GetPerformChoreName(context), String("talk.chore"));

    // Between resources the instance binds nothing.
    inst.mpCurrentResource = nullptr;
    inst.mpCurrentController = nullptr;
    EXPECT_EQ(sound.GetPerformController(context), nullptr);
    EXPECT_EQ(sound.FindPerformAnimatedValue(context, Symbol("pitch")), nullptr);
    EXPECT_EQ(language.GetPerformChoreFlags(context), 0u);
    EXPECT_EQ(sound.GetPerformController(nullptr), nullptr);
    EXPECT_EQ(language.GetPerformChoreName(nullptr), String());
}

TEST_F(EngineFixture, AScenesTimeScaleMarksTheControllersOfThatSceneAlone)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    Scene room;
    Scene hall;
    Ptr<PlaybackController> top = new PlaybackController();
    Ptr<PlaybackController> child = new PlaybackController();
    child->SetParent(top);
    // Only the top controller is given the scene. The child can be marked through its parent
    // alone, and the loose one has neither scene nor parent.
    top->SetScene(&room);
    Ptr<PlaybackController> elsewhere = new PlaybackController();
    elsewhere->SetScene(&hall);
    Ptr<PlaybackController> loose = new PlaybackController();

    room.SetTimeScale(0.5f);
    EXPECT_TRUE(top->HasAny(PlaybackController::eTimeSet));
    EXPECT_TRUE(child->HasAny(PlaybackController::eTimeSet));
    EXPECT_FALSE(elsewhere->HasAny(PlaybackController::eTimeSet));
    EXPECT_FALSE(loose->HasAny(PlaybackController::eTimeSet));
    for (Ptr<PlaybackController>* c : {&top, &child, &elsewhere, &loose}) {
        (*c)->Kill();
        *c = nullptr;
    }
}

TEST_F(EngineFixture, TheScenesAudioKeysReachTheRunningMixer)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    // The settings are static and outlive the scene, so they are reset before the test and again
    // at its end.
    SceneAudioSettings::Reset();
    Scene room;
    room.SetAudioMusic(0.0f);
    room.SetAudioAmbient(0.5f);
    UpdateAudio(0.016f);
    audio::ChannelGroup* music = GetAudioChannelGroup(kAudioMusic);
    audio::ChannelGroup* ambient = GetAudioChannelGroup(kAudioAmbient);
    ASSERT_NE(music, nullptr);
    ASSERT_NE(ambient, nullptr);
    // No volume is -1, so a GetVolume that wrote nothing would fail the comparison with 0.
    float volume = -1.0f;
    music->GetVolume(&volume);
    EXPECT_EQ(volume, 0.0f);
    ambient->GetVolume(&volume);
    EXPECT_FLOAT_EQ(volume, 0.5f);
    SceneAudioSettings::Reset();
}

} // namespace
