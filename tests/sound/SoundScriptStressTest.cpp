// Scripts that play, stop, fade, kill and purge many streamed voices and sounds in a seeded random
// order while a real output thread mixes them: the game thread frees sound data all the while the
// mixer streams from it. Run under the asan preset (several processes at once, repeated), this is
// the check that nothing a channel reads is freed before the mixer has let go of it; in any build,
// that the engine's counts of users and sound memory come back to nothing afterwards.
#include "SoundDataTestEnv.h"

#include "../script/ScriptRun.h"

#include "animation/PlaybackController.h"
#include "foundation/ThreadScratch.h"
#include "script/ScriptManager.h"

#include "audio/AudioMemory.h"

#include <chrono>
#include <random>
#include <string>
#include <thread>

using namespace soundtest;

namespace {

using PC = PlaybackController;

// A frame's calls: each draws one of these, %s the slot of the controllers' table it works on and
// %n a name (of a file, or of one under another extension, which makes a second sound data for it).
const char* const kCalls[] = {
    "p[%s] = VoicePlay(%n, 1, true)",
    "p[%s] = VoicePlay(%n)",
    "p[%s] = AudioPlay(%n)",
    "p[%s] = AudioPlay(%n, 1, 0.05)",
    "p[%s] = SoundPlay(%n)",
    "ControllerStop(p[%s])",
    "ControllerKill(p[%s])",
    "ControllerFadeOut(p[%s], 0.05)",
    "ControllerSetLooping(p[%s], true)",
    "ControllerSetTime(p[%s], 0.6)",
    "ControllerPlay(p[%s])",
    "ControllerPause(p[%s])",
    "UnloadAll()",
    "UnloadAll()",
    "Unload(%n)",
};

const char* const kNames[] = {"'line.vox'", "'talk.vox'", "'line.aud'", "'talk'", "'blip.vox'", "'tune.wav'",
                              "'tune.vox'", "'music.aud'", "'music.wav'", "'chime.wav'", "'music'", "'line'"};

std::string Expand(const char* pattern, std::mt19937& random)
{
    std::string out;
    for (const char* c = pattern; *c != '\0'; ++c) {
        if (c[0] == '%' && c[1] == 's') {
            out += std::to_string(std::uniform_int_distribution<int>(1, 12)(random));
            ++c;
        } else if (c[0] == '%' && c[1] == 'n') {
            out += kNames[std::uniform_int_distribution<size_t>(0, std::size(kNames) - 1)(random)];
            ++c;
        } else {
            out += *c;
        }
    }
    return out;
}

class SoundScriptStress : public SoundDataTest {
protected:
    void SetUp() override
    {
        SoundDataTest::SetUp();
        TempBufferGetCurrent();
        mScriptJoints->ModifyControllerRefCount = [](PC* c, int delta) { PtrModifyRefCount(c, delta); };
        mScriptJoints->AddControllerEndCallback = &PC::AddEndCallback;
        mScriptJoints->RemoveControllerEndCallback = &PC::RemoveEndCallback;
        mScriptJoints->ControllerAwaitsEnd = &PC::AwaitsEnd;
        ASSERT_TRUE(ScriptManager::CreateState());
    }
    void TearDown() override
    {
        ScriptManager::Shutdown();
        PC::KillAll();
        SoundDataTest::TearDown();
    }
    std::string Run(const std::string& chunk) { return scripttest::RunChunk(ScriptManager::GetLuaState(), chunk); }
    static void Frame(float seconds)
    {
        PC::UpdateAll(seconds, seconds);
        UpdateAudio(seconds);
    }
};

TEST_F(SoundScriptStress, PlaysStopsFadesKillsAndPurgesInRandomOrderWhileTheOutputThreadStreams)
{
    WriteClip("line.vox", 1.2);
    WriteClip("talk.vox", 0.9, VoiceClipOptions(), 220.0);
    WriteClip("blip.vox", 0.3);
    WriteClip("tune.vox", 0.7);
    WriteWav("tune.wav", 1.1);
    WriteWav("chime.wav", 0.2);
    WriteAud("music.aud", "music.wav", tone::Sine(330, 0.5, 1.3, 22050, 1), 22050);
    ShutdownAudio();
    mEnv.Set("ZARN_AUDIO_CAPTURE", nullptr).Set("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(InitializeAudio());
    ASSERT_EQ(GetAudioSystem()->GetOutputProblem(), "");
    int32_t atStart = -1, most = 0;
    audio::MemoryGetStats(&atStart, &most);
    ASSERT_EQ(Run("p = {}"), "");

    std::mt19937 random(20261217u + uint32_t(::testing::UnitTest::GetInstance()->random_seed()));
    for (int frame = 0; frame < 240; ++frame) {
        const int calls = std::uniform_int_distribution<int>(1, 6)(random);
        for (int i = 0; i < calls; ++i) {
            const std::string call = Expand(kCalls[std::uniform_int_distribution<size_t>(0, std::size(kCalls) - 1)(random)], random);
            Run("pcall(function() " + call + " end)");
        }
        if (frame % 17 == 0)
            SoundData::FreeSoundMemory(true);
        Frame(0.02f);
        // The output thread mixes in real time: give it some of what the frames count.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    // Everything stopped and purged: no user is left on any data, and no sound memory is held.
    ASSERT_EQ(Run("p = nil"), "");
    PC::KillAll();
    ASSERT_EQ(Run("UnloadAll()"), "");
    for (int frame = 0; frame < 5; ++frame)
        Frame(0.02f);
    EXPECT_EQ(Sound::GetList().GetCount(), 0);
    SoundData::FreeSoundMemory(true);
    int32_t current = -1;
    audio::MemoryGetStats(&current, &most);
    EXPECT_EQ(current, atStart) << "what the mixer took at start, and no more";
    for (SoundDataImpl* impl = SoundDataImpl::GetOpenList().GetHead(); impl != nullptr; impl = SoundDataImpl::OpenList::Next(impl))
        ADD_FAILURE() << impl->mpOwner->mName.c_str() << " users " << impl->mpOwner->mUseCount << " flags " << impl->mpOwner->mFlags;
}

} // namespace
