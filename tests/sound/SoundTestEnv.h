#pragma once
// The audio system as the engine sets it up, with its mix captured to a file in a fresh folder and
// a file system whose one folder holds the test's sounds. Each test starts from the defaults:
// factors 1.0, preset "Off", no temporary mute, the audio layer's own memory count and the game's
// time scale standing at 1.

#include "joints/ScopedJoints.h"
#include "joints/ScriptJointsAlone.h"
#include "platform/audio/CaptureSamples.h"
#include "platform/audio/ToneFiles.h"
#include "platform/os/ScopedEnv.h"
#include "platform/os/TempFolder.h"

#include "foundation/ConsoleCapture.h"
#include "foundation/GameClock.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "sound/SoundData.h"
#include "sound/SoundSystem.h"

#include "audio/AudioSystem.h"
#include "audio/Channel.h"
#include "audio/ChannelGroup.h"
#include "audio/Sound.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

inline void ResetAudioDefaults()
{
    SceneAudioSettings::Reset();
    for (int i = 0; i < kAudioTargetCount; ++i) {
        SetAudioPreferenceVolume(AudioTarget(i), 1.0f);
        SetAudioMixVolume(AudioTarget(i), 1.0f);
        SetSceneAudioVolume(AudioTarget(i), 1.0f);
    }
    SetSceneReverbPreset(0);
    ResetAudioMute();
    SoundData::SetMemoryInUseForTest(nullptr);
}

// Sounds play in the game's time at its normal pace.
inline void SetNormalTimeScale() { GameClock::SetTimeScale(1.0f); }

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mEnv.Set("ZARN_AUDIO_CAPTURE", mCapture);
        mpDirectory = new DirectoryWin32(String("c:\\game\\"), String(mFolder.Path().c_str()), true);
        mFileSystem.AddDirectory(mpDirectory, false);
        ResetAudioDefaults();
        SetNormalTimeScale();
        ASSERT_TRUE(InitializeAudio());
    }
    void TearDown() override
    {
        ShutdownAudio();
        ResetAudioDefaults();
        delete mpDirectory;
    }

    // A WAV file in the game's folder, opened through the engine's file system.
    audio::Sound* LoadSound(const std::string& name, const std::vector<int16_t>& pcm, int channels, int rate,
                            audio::Mode mode = audio::kModeDefault)
    {
        const tone::Bytes bytes = tone::Wav(pcm, channels, rate);
        mFolder.Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        audio::Sound* sound = nullptr;
        EXPECT_EQ(GetAudioSystem()->CreateSound(name.c_str(), mode, nullptr, &sound), audio::Result::kOk) << name;
        return sound;
    }

    audio::Channel Play(audio::Sound* sound)
    {
        audio::Channel channel;
        EXPECT_EQ(GetAudioSystem()->PlaySound(audio::kChannelFree, sound, false, &channel), audio::Result::kOk);
        return channel;
    }

    // Shuts the system down and reads the capture back, interleaved stereo.
    std::vector<int16_t> FinishCapture()
    {
        ShutdownAudio();
        return ReadCaptureSamples(mCapture);
    }

    ConsoleCapture mConsole;
    TempFolder mFolder;
    std::string mCapture = mFolder / "capture.wav";
    ScopedEnv mEnv;
    FileSysBase mFileSystem;
    DirectoryWin32* mpDirectory = nullptr;

protected:
    // The scripts run here without the rooms above them.
    ScriptJointsAlone mScriptJoints;
};
