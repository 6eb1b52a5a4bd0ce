// The audio system as start-up, the frame and the game window drive it: set-up and restart, the
// five volumes, the scene's settings, the reverb preset and the temporary mute.
#include "SoundTestEnv.h"

#include "sound/ReverbPresetTable.h"
#include "scene/Scene.h"
#include "scene/SoundReverbPreset.h"
#include "joints/ScopedJoints.h"
#include "animation/PlaybackController.h"
#include "scene/SceneJoints.h"

#include "audio/CaptureAudioOutput.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

float GroupVolume(AudioTarget target)
{
    float volume = -1.0f;
    if (audio::ChannelGroup* group = GetAudioChannelGroup(target))
        group->GetVolume(&volume);
    return volume;
}

} // namespace

TEST_F(SoundTest, SetUpMakesTheFourGroupsUnderTheMaster)
{
    audio::AudioSystem* system = GetAudioSystem();
    ASSERT_NE(system, nullptr);
    audio::ChannelGroup* master = nullptr;
    system->GetMasterChannelGroup(&master);
    EXPECT_EQ(GetAudioChannelGroup(kAudioMaster), master);
    const std::pair<AudioTarget, const char*> groups[] = {
        {kAudioVoice, "voice"}, {kAudioMusic, "music"}, {kAudioAmbient, "ambient"}, {kAudioSfx, "sfx"}};
    for (auto [target, name] : groups) {
        ASSERT_NE(GetAudioChannelGroup(target), nullptr) << name;
        EXPECT_EQ(GetAudioChannelGroup(target)->GetName(), name);
        EXPECT_EQ(GetAudioChannelGroup(target)->GetParent(), master) << name;
    }
    EXPECT_TRUE(InitializeAudio());  // already set up: the same system
    EXPECT_EQ(GetAudioSystem(), system);
}

TEST_F(SoundTest, WithoutASystemTheQueriesAnswerTheirDefaults)
{
    ShutdownAudio();
    EXPECT_EQ(GetAudioSystem(), nullptr);
    EXPECT_EQ(GetMasterVolume(), 1.0f);
    EXPECT_FALSE(IsAudioMuted());
    EXPECT_FALSE(IsAudioPaused());
    EXPECT_EQ(SetAudioMuted(true), 0);
    SetMasterVolume(0.5f);
    SetAudioPaused(true);
    EXPECT_EQ(UpdateAudio(0.016f), 0);
    // And it comes back, as the restart loop brings it.
    ASSERT_TRUE(InitializeAudio());
    EXPECT_EQ(GetMasterVolume(), 1.0f);
    EXPECT_FALSE(IsAudioPaused());
}

TEST_F(SoundTest, EachGroupPlaysAtMixTimesPreferenceTimesScene)
{
    struct Case {
        AudioTarget target;
        float preference, mix, scene;
    };
    const Case cases[] = {
        {kAudioMaster, 0.5f, 0.8f, 1.0f}, {kAudioVoice, 1.0f, 0.5f, 0.5f}, {kAudioSfx, 0.25f, 1.0f, 0.5f},
        {kAudioMusic, 0.9f, 0.9f, 0.0f},  {kAudioAmbient, 0.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SetAudioPreferenceVolume(c.target, c.preference);
        SetAudioMixVolume(c.target, c.mix);
        SetSceneAudioVolume(c.target, c.scene);
    }
    UpdateAudio(0.016f);
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(GroupVolume(c.target), c.mix * c.preference * c.scene) << c.target;
    EXPECT_FLOAT_EQ(GetMasterVolume(), 0.4f);
}

TEST_F(SoundTest, TheScenesSettingsReachTheMixAndBadValuesAreIgnored)
{
    SceneAudioSettings& scene = SceneAudioSettings::Get();
    scene.mMusic = 0.5f;
    scene.mReverbPreset = 23;
    UpdateAudio(0.016f);
    EXPECT_FLOAT_EQ(GroupVolume(kAudioMusic), 0.5f);
    EXPECT_EQ(GetCurrentReverbPreset(), 23);

    scene.mMusic = -1.0f;  // keeps the previous factor
    scene.mReverbPreset = -1;            // keeps the previous preset
    UpdateAudio(0.016f);
    EXPECT_FLOAT_EQ(GroupVolume(kAudioMusic), 0.5f);
    EXPECT_EQ(GetCurrentReverbPreset(), 23);
    scene.mReverbPreset = 27;  // past the table
    UpdateAudio(0.016f);
    EXPECT_EQ(GetCurrentReverbPreset(), 23);
    audio::ReverbProperties applied{};
    GetAudioSystem()->GetReverbProperties(&applied);
    EXPECT_EQ(std::memcmp(&applied, &ReverbPresetTable::Get(23).mProperties, sizeof(applied)), 0);

    scene.mMusic = 0.0f;  // silences the music
    UpdateAudio(0.016f);
    EXPECT_EQ(GroupVolume(kAudioMusic), 0.0f);
    EXPECT_FLOAT_EQ(GroupVolume(kAudioVoice), 1.0f);
}

// What a scene's audio keys store reaches the groups at the next audio frame, as shipped:
// music at 0 falls silent, the reverb preset is applied, a negative value keeps the level.
TEST_F(SoundTest, TheScenesAudioKeysReachTheMixer)
{
    // The scene frees, when it goes, the controllers nobody holds.
    ScopedJoints<SceneJoints> joints;
    joints->PurgeUnreferencedControllers = &PlaybackController::PurgeUnreferenced;
    Scene scene;
    scene.SetAudioMusic(0.0f);
    scene.SetAudioVoice(0.25f);
    scene.SetAudioMaster(0.5f);
    scene.SetAudioReverb(SoundReverbPreset{5});
    UpdateAudio(0.016f);
    EXPECT_EQ(GroupVolume(kAudioMusic), 0.0f);
    EXPECT_FLOAT_EQ(GroupVolume(kAudioVoice), 0.25f);
    EXPECT_FLOAT_EQ(GroupVolume(kAudioSfx), 1.0f);
    EXPECT_FLOAT_EQ(GetMasterVolume(), 0.5f);
    EXPECT_EQ(GetCurrentReverbPreset(), 5);
    audio::ReverbProperties applied{};
    GetAudioSystem()->GetReverbProperties(&applied);
    EXPECT_EQ(std::memcmp(&applied, &ReverbPresetTable::Get(5).mProperties, sizeof(applied)), 0);

    scene.SetAudioMusic(-1.0f);
    scene.SetAudioReverb(SoundReverbPreset{-1});
    UpdateAudio(0.016f);
    EXPECT_EQ(GroupVolume(kAudioMusic), 0.0f);
    EXPECT_EQ(GetCurrentReverbPreset(), 5);
    scene.SetAudioMusic(0.75f);
    UpdateAudio(0.016f);
    EXPECT_FLOAT_EQ(GroupVolume(kAudioMusic), 0.75f);
}

TEST_F(SoundTest, TheDefaultsPlayEverythingAtFullVolumeWithoutReverb)
{
    UpdateAudio(0.016f);
    for (AudioTarget target : {kAudioMaster, kAudioVoice, kAudioSfx, kAudioMusic, kAudioAmbient})
        EXPECT_EQ(GroupVolume(target), 1.0f) << target;
    audio::ReverbProperties applied{};
    GetAudioSystem()->GetReverbProperties(&applied);
    EXPECT_EQ(applied.room, -10000);
    EXPECT_EQ(applied.environment, -1);
}

TEST_F(SoundTest, ALongerTemporaryMuteHoldsAndRestoresTheStateFromBeforeIt)
{
    for (bool before : {false, true}) {
        SCOPED_TRACE(before);
        SetAudioMuted(before);
        MuteAudioForFrames(10);
        MuteAudioForFrames(3);  // shorter: no change
        EXPECT_TRUE(IsAudioMuted());
        for (int frame = 0; frame < 10; ++frame) {
            UpdateAudio(0.016f);
            EXPECT_TRUE(IsAudioMuted()) << frame;
        }
        UpdateAudio(0.016f);
        EXPECT_EQ(IsAudioMuted(), before);
    }
}

TEST_F(SoundTest, ALaterLongerRequestExtendsTheMute)
{
    MuteAudioForFrames(2);
    UpdateAudio(0.016f);
    MuteAudioForFrames(5);
    for (int frame = 0; frame < 5; ++frame)
        UpdateAudio(0.016f);
    EXPECT_TRUE(IsAudioMuted());
    UpdateAudio(0.016f);
    EXPECT_FALSE(IsAudioMuted());
}

TEST_F(SoundTest, MutingOutrightCancelsATemporaryMute)
{
    MuteAudioForFrames(3);
    SetAudioMuted(true);
    SetAudioMuted(false);
    for (int frame = 0; frame < 6; ++frame)
        UpdateAudio(0.016f);
    EXPECT_FALSE(IsAudioMuted());

    SetAudioMuted(false);
    MuteAudioForFrames(3);
    SetAudioMuted(true);  // the player's own mute is not undone when the countdown would have ended
    for (int frame = 0; frame < 6; ++frame)
        UpdateAudio(0.016f);
    EXPECT_TRUE(IsAudioMuted());

    ResetAudioMute();
    SetAudioMuted(false);
    EXPECT_FALSE(IsAudioMuted());
}

TEST_F(SoundTest, PauseAndMasterVolumeActOnTheMasterGroup)
{
    SetAudioPaused(true);
    EXPECT_TRUE(IsAudioPaused());
    SetAudioPaused(false);
    EXPECT_FALSE(IsAudioPaused());
    SetMasterVolume(0.25f);
    EXPECT_EQ(GetMasterVolume(), 0.25f);
}

// Start-up with no capture: the sound card, or none.
class SoundDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { SetNormalTimeScale(); }
    void TearDown() override
    {
        ShutdownAudio();
        ResetAudioDefaults();
    }
};

TEST_F(SoundDeviceTest, StartUpAndRestartUnderTheDummyDriverAndAnUnknownOne)
{
    const struct {
        const char* driver;
        size_t warnings;
    } cases[] = {{"dummy", 0}, {"zarn-no-such-driver", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver);
        ScopedEnv env;
        env.Set("ZARN_AUDIO_CAPTURE", nullptr).Set("SDL_AUDIODRIVER", c.driver);
        ConsoleCapture console;
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(InitializeAudio());
            UpdateAudio(0.016f);
            ShutdownAudio();
        }
        EXPECT_EQ(console.Count("Warning, no audio device could be opened"), 2 * c.warnings);
    }
}

// A mix that stands still at the shutdown holds it at most the output's deadlines and is said in
// one line; the audio starts again after it.
TEST_F(SoundTest, AMixStuckAtTheShutdownIsSaidAndTheShutdownGoesOn)
{
    const char* line = "Audio: the mix did not finish before the output closed";
    UpdateAudio(0.02f);
    audio::CaptureAudioOutput::SetMixDeadlineForTest(0.2f);
    audio::CaptureAudioOutput::SetStuckForTest(true);
    // The frame's time is left unmixed, for the shutdown to finish.
    UpdateAudio(0.02f);
    const auto start = std::chrono::steady_clock::now();
    ShutdownAudio();
    const float took = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
    audio::CaptureAudioOutput::SetStuckForTest(false);
    audio::CaptureAudioOutput::SetMixDeadlineForTest(0.0f);
    EXPECT_EQ(mConsole.Count(line), 1u);
    EXPECT_LT(took, 60.0f) << "bounded by its deadlines";
    ASSERT_TRUE(InitializeAudio());
    UpdateAudio(0.02f);
    ShutdownAudio();
    EXPECT_EQ(mConsole.Count(line), 1u) << "a mix that finishes says nothing";
}

// A mix that stands still costs each frame at most one wait and the console one line: the frames
// go on; once the mix has caught up and stands still again, it is said again.
TEST_F(SoundTest, AStuckMixIsSaidOnceAndTheFramesGoOn)
{
    const char* line = "Audio: the mix did not finish its frame in time";
    audio::CaptureAudioOutput::SetMixDeadlineForTest(0.2f);
    audio::CaptureAudioOutput::SetStuckForTest(true);
    for (int frame = 0; frame < 5; ++frame)
        UpdateAudio(0.02f);
    EXPECT_EQ(mConsole.Count(line), 1u);

    // Caught up, the mix has the usual deadline: a busy machine's slow mix is no stuck one.
    audio::CaptureAudioOutput::SetStuckForTest(false);
    audio::CaptureAudioOutput::SetMixDeadlineForTest(0.0f);
    const uint64_t released = 5 * 882;
    for (int i = 0; i < 30000 && GetAudioSystem()->GetPlayedFrames() < released; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(GetAudioSystem()->GetPlayedFrames(), released);
    UpdateAudio(0.02f);
    EXPECT_EQ(GetAudioSystem()->GetPlayedFrames(), released + 882) << "mixed in its frame again";
    audio::CaptureAudioOutput::SetMixDeadlineForTest(0.2f);
    audio::CaptureAudioOutput::SetStuckForTest(true);
    UpdateAudio(0.02f);
    UpdateAudio(0.02f);
    EXPECT_EQ(mConsole.Count(line), 2u);
    audio::CaptureAudioOutput::SetStuckForTest(false);
    audio::CaptureAudioOutput::SetMixDeadlineForTest(0.0f);
}
