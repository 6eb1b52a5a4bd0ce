// A batch of channel calls under one take of the mixer's lock: the calls behave as without it,
// the lock is let go whenever the layer calls out, and nothing deadlocks or outlives its system.
#include "platform/audio/CaptureRun.h"
#include "platform/audio/ToneFiles.h"

#include "audio/AudioMixer.h"
#include "audio/ChannelBatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace audio;

namespace {

const std::vector<int16_t> kBatchTone = tone::Sine(1000, 0.5, 0.2, 44100, 2);  // 8820 frames

// Whether another thread (the output's, say) could take the lock now. The capture mixes only
// inside Update, so nothing else holds it when a test asks.
bool FreeForOthers(AudioSystem& system)
{
    std::mutex& lock = system.GetMixer()->GetLock();
    bool taken = false;
    std::thread other([&] {
        taken = lock.try_lock();
        if (taken)
            lock.unlock();
    });
    other.join();
    return taken;
}

// What an end callback does, and what it saw.
struct OnEnd {
    std::function<void(Channel)> action;
    bool lockWasFree = false;
    int calls = 0;
};
OnEnd gOnEnd;
AudioSystem* gSystem = nullptr;

Result RunOnEnd(Channel channel, ChannelCallbackType type, int32_t, int32_t)
{
    if (type != ChannelCallbackType::kEnd)
        return Result::kOk;
    ++gOnEnd.calls;
    gOnEnd.lockWasFree = FreeForOthers(*gSystem);
    if (gOnEnd.action)
        gOnEnd.action(channel);
    return Result::kOk;
}

} // namespace

TEST(ChannelBatchTest, CallsUnderABatchShareOneLockAndActAsWithout)
{
    CaptureRun run;
    Sound* sound = run.Load("tone.wav", tone::Wav(kBatchTone, 2, 44100));
    Channel channel = run.Play(sound, true);
    ChannelGroup* group = nullptr;
    ASSERT_EQ(run.System().CreateChannelGroup("music", &group), Result::kOk);
    {
        ChannelBatch batch(&run.System());
        EXPECT_TRUE(FreeForOthers(run.System()));  // taken at the first call, not before
        EXPECT_EQ(channel.SetVolume(0.25f), Result::kOk);
        EXPECT_FALSE(FreeForOthers(run.System()));
        EXPECT_EQ(channel.SetFrequency(22050.0f), Result::kOk);
        EXPECT_EQ(channel.SetPosition(100, TimeUnit::kMs), Result::kOk);
        EXPECT_EQ(channel.SetChannelGroup(group), Result::kOk);
        // The layer's own calls use the lock the batch holds instead of waiting on it.
        EXPECT_EQ(group->SetVolume(0.5f), Result::kOk);
        int32_t playing = 0;
        EXPECT_EQ(run.System().GetChannelsPlaying(&playing), Result::kOk);
        EXPECT_EQ(playing, 1);
        uint32_t length = 0;
        EXPECT_EQ(sound->GetLength(&length, TimeUnit::kPcm), Result::kOk);
        EXPECT_EQ(length, 8820u);
        EXPECT_EQ(Channel().SetVolume(1.0f), Result::kErrInvalidHandle);
        EXPECT_FALSE(FreeForOthers(run.System()));
    }
    EXPECT_TRUE(FreeForOthers(run.System()));
    float volume = 0, frequency = 0;
    uint32_t position = 0;
    ChannelGroup* now = nullptr;
    EXPECT_EQ(channel.GetVolume(&volume), Result::kOk);
    EXPECT_EQ(channel.GetFrequency(&frequency), Result::kOk);
    EXPECT_EQ(channel.GetPosition(&position, TimeUnit::kMs), Result::kOk);
    EXPECT_EQ(channel.GetChannelGroup(&now), Result::kOk);
    EXPECT_EQ(volume, 0.25f);
    EXPECT_EQ(frequency, 22050.0f);
    EXPECT_EQ(position, 100u);
    EXPECT_EQ(now, group);
}

TEST(ChannelBatchTest, TheLayerCallsOutUnlockedAndTakesTheLockAgainAfter)
{
    CaptureRun run;
    gSystem = &run.System();
    Sound* sound = run.Load("tone.wav", tone::Wav(kBatchTone, 2, 44100));
    Channel first = run.Play(sound);
    Channel second = run.Play(run.Load("loop.wav", tone::Wav(kBatchTone, 2, 44100), kModeLoopNormal), true);
    Channel played;
    // The callback plays, changes a group and calls channels: each would wait forever on a lock
    // the batch kept.
    gOnEnd = OnEnd();
    gOnEnd.action = [&](Channel) {
        ChannelGroup* master = nullptr;
        run.System().GetMasterChannelGroup(&master);
        EXPECT_EQ(master->SetVolume(0.5f), Result::kOk);
        played = run.Play(sound, true);
        EXPECT_EQ(second.SetVolume(0.75f), Result::kOk);
    };
    first.SetCallback(ChannelCallbackType::kEnd, RunOnEnd, 0);
    {
        ChannelBatch batch(&run.System());
        EXPECT_EQ(second.SetPaused(false), Result::kOk);
        EXPECT_EQ(first.Stop(), Result::kOk);
        EXPECT_EQ(gOnEnd.calls, 1);
        EXPECT_TRUE(gOnEnd.lockWasFree);
        float volume = 0;
        EXPECT_EQ(second.GetVolume(&volume), Result::kOk);
        EXPECT_EQ(volume, 0.75f);
        EXPECT_EQ(played.SetPaused(false), Result::kOk);
        EXPECT_EQ(first.SetVolume(1.0f), Result::kErrInvalidHandle);
    }

    // Ends reported by an update inside a batch: the paced output still gets its lock to mix.
    Channel last = run.Play(sound);
    last.SetCallback(ChannelCallbackType::kEnd, RunOnEnd, 0);
    gOnEnd = OnEnd();
    gOnEnd.action = [&](Channel) { EXPECT_EQ(second.SetVolume(0.5f), Result::kOk); };
    {
        ChannelBatch batch(&run.System());
        run.Update(0.25f);  // plays the tone out
        EXPECT_EQ(second.SetVolume(1.0f), Result::kOk);  // the batch holds the lock again
        run.Update(0.25f);  // reports the end
        EXPECT_EQ(gOnEnd.calls, 1);
        EXPECT_TRUE(gOnEnd.lockWasFree);
    }
    run.Finish();
    const std::vector<std::string> log = run.LogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "0 stop tone.wav master"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "0 start loop.wav master"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "2 end tone.wav master"), log.end());
}

TEST(ChannelBatchTest, NestedBatchesHoldOneLockAtATime)
{
    CaptureRun runA;
    CaptureRun runB;
    Channel a = runA.Play(runA.Load("a.wav", tone::Wav(kBatchTone, 2, 44100)), true);
    Channel b = runB.Play(runB.Load("b.wav", tone::Wav(kBatchTone, 2, 44100)), true);
    {
        ChannelBatch outer(&runA.System());
        EXPECT_EQ(a.SetVolume(0.5f), Result::kOk);
        {
            ChannelBatch same(&runA.System());
            EXPECT_TRUE(FreeForOthers(runA.System()));
            EXPECT_EQ(a.SetVolume(0.25f), Result::kOk);
            EXPECT_FALSE(FreeForOthers(runA.System()));
        }
        EXPECT_TRUE(FreeForOthers(runA.System()));
        EXPECT_EQ(a.SetVolume(0.125f), Result::kOk);
        {
            ChannelBatch other(&runB.System());
            EXPECT_EQ(b.SetVolume(0.5f), Result::kOk);
            EXPECT_TRUE(FreeForOthers(runA.System()));
            EXPECT_FALSE(FreeForOthers(runB.System()));
            // A channel of a system the batch does not cover takes its lock per call.
            EXPECT_EQ(a.SetFrequency(22050.0f), Result::kOk);
            EXPECT_TRUE(FreeForOthers(runA.System()));
        }
        EXPECT_TRUE(FreeForOthers(runB.System()));
        float volume = 0;
        EXPECT_EQ(a.GetVolume(&volume), Result::kOk);
        EXPECT_EQ(volume, 0.125f);
        EXPECT_FALSE(FreeForOthers(runA.System()));
    }
    EXPECT_TRUE(FreeForOthers(runA.System()));
    {
        ChannelBatch nothing(nullptr);
        EXPECT_EQ(a.SetVolume(1.0f), Result::kOk);
        EXPECT_TRUE(FreeForOthers(runA.System()));
    }
}

TEST(ChannelBatchTest, ABatchOutlivesItsSystem)
{
    // Released between calls, and from the end callback of a call made under the batch.
    for (const bool fromCallback : {false, true}) {
        SCOPED_TRACE(fromCallback ? "from a callback" : "between calls");
        auto run = std::make_unique<CaptureRun>();
        gSystem = &run->System();
        Channel channel = run->Play(run->Load("tone.wav", tone::Wav(kBatchTone, 2, 44100)));
        gOnEnd = OnEnd();
        if (fromCallback) {
            gOnEnd.action = [&](Channel) { run->Finish(); };
            channel.SetCallback(ChannelCallbackType::kEnd, RunOnEnd, 0);
        }
        Channel other = run->Play(run->Load("other.wav", tone::Wav(kBatchTone, 2, 44100)));
        {
            ChannelBatch batch(&run->System());
            EXPECT_EQ(other.SetVolume(0.5f), Result::kOk);
            if (fromCallback) {
                EXPECT_EQ(channel.Stop(), Result::kOk);
                EXPECT_EQ(gOnEnd.calls, 1);
            } else {
                run->Finish();
            }
            EXPECT_EQ(other.SetVolume(0.5f), Result::kErrInvalidHandle);
            EXPECT_EQ(channel.Stop(), Result::kErrInvalidHandle);
            // A system made now does not answer for the old one's handles.
            AudioSystem* next = nullptr;
            ASSERT_EQ(AudioSystem::Create(&next), Result::kOk);
            EXPECT_EQ(other.SetVolume(0.5f), Result::kErrInvalidHandle);
            next->Release();
        }
        const std::vector<std::string> log = run->LogLines();
        EXPECT_NE(std::find(log.begin(), log.end(), "0 stop other.wav master"), log.end());
    }
}

TEST(ChannelBatchTest, AnEndCallbackRunByUpdateMayReleaseTheSystem)
{
    auto run = std::make_unique<CaptureRun>();
    gSystem = &run->System();
    Channel channel = run->Play(run->Load("tone.wav", tone::Wav(kBatchTone, 2, 44100)));
    Channel other = run->Play(run->Load("other.wav", tone::Wav(kBatchTone, 2, 44100)));
    gOnEnd = OnEnd();
    gOnEnd.action = [&](Channel) { run->Finish(); };
    channel.SetCallback(ChannelCallbackType::kEnd, RunOnEnd, 0);
    other.SetCallback(ChannelCallbackType::kEnd, RunOnEnd, 0);
    // The release waits for the update to end: the other channel's end is not reported after it.
    for (int frame = 0; frame < 10 && gOnEnd.calls == 0; ++frame)
        EXPECT_EQ(gSystem->Update(0.1f), Result::kOk);
    EXPECT_EQ(gOnEnd.calls, 1);
    EXPECT_EQ(channel.SetVolume(0.5f), Result::kErrInvalidHandle);
    EXPECT_EQ(other.SetVolume(0.5f), Result::kErrInvalidHandle);
}
