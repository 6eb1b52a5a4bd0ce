// The sound card's output as SDL's dummy and disk drivers run it in real time: a device lost
// while its thread stands still is let go of without waiting for it, a stop waits for it only its
// deadline, and a device opened again after a loss starts from silence with what plays now.
#include "platform/audio/HeardMix.h"
#include "platform/audio/MemoryFiles.h"
#include "platform/audio/ToneFiles.h"
#include "platform/os/ScopedEnv.h"
#include "platform/os/TempFolder.h"

#include "audio/AudioMixer.h"
#include "audio/AudioSystem.h"
#include "audio/Channel.h"
#include "audio/SdlAudioOutput.h"
#include "audio/Sound.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

using namespace audio;

namespace {

// A test whose fault is a wait that never ends: past its time this lets the stuck pulls go and
// says so, so that the test fails by name rather than standing still.
class HangWatch {
public:
    explicit HangWatch(std::chrono::seconds limit)
        : mThread([this, limit] {
              std::unique_lock<std::mutex> lock(mLock);
              if (!mEnded.wait_for(lock, limit, [this] { return mbDone; })) {
                  mbFired = true;
                  SdlAudioOutput::SetPullStuckForTest(false);
              }
          })
    {
    }
    ~HangWatch()
    {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mbDone = true;
        }
        mEnded.notify_all();
        mThread.join();
    }
    bool Fired() const { return mbFired; }

private:
    std::mutex mLock;
    std::condition_variable mEnded;
    bool mbDone = false;
    std::atomic<bool> mbFired{false};
    std::thread mThread;
};

// Waits for a condition the machine brings about in its own time; false when the watch fired.
template <class Condition>
bool WaitFor(const HangWatch& watch, Condition condition)
{
    while (!condition()) {
        if (watch.Fired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

SDL_AudioDeviceID PlayingDevice()
{
    for (SDL_AudioDeviceID id = 1; id < 64; ++id) {
        if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING)
            return id;
    }
    return 0;
}

// As SDL's event thread tells of a device gone (the event system up for it, as a game's window has it).
bool PushRemoved(SDL_AudioDeviceID device)
{
    if (!SDL_WasInit(SDL_INIT_EVENTS) && SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        return false;
    SDL_Event removed{};
    removed.type = SDL_AUDIODEVICEREMOVED;
    removed.adevice.which = device;
    removed.adevice.iscapture = 0;
    return SDL_PushEvent(&removed) == 1;
}

// The pulls go on again whatever way the test leaves.
struct UnstickAtEnd {
    ~UnstickAtEnd() { SdlAudioOutput::SetPullStuckForTest(false); }
};

std::vector<int16_t> ReadRaw(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint16_t(uint8_t(bytes[2 * i])) | uint16_t(uint8_t(bytes[2 * i + 1])) << 8);
    return samples;
}

} // namespace

// The device reported gone while its thread stands inside a pull (a driver or a mix that stands
// still): the frame that notices lets it go at once (its close ends beside the game, and a driver
// of one device opens another only after it), and the stop at the end waits for that close only
// its deadline, keeping the mixer while the close stands.
TEST(SdlAudioOutputTest, ALostDeviceWhoseThreadStandsStillIsLetGoOfAtOnceAndAStopWaitsOnlyItsDeadline)
{
    ScopedEnv env;
    env.Set("SDL_AUDIODRIVER", "dummy");
    AudioMixer mixer(4, 8);
    {
        SdlAudioOutput output;
        UnstickAtEnd unstick;
        std::string problem;
        ASSERT_TRUE(output.Start(mixer, problem)) << problem;
        HangWatch watch(std::chrono::seconds(120));
        SdlAudioOutput::SetPullStuckForTest(true);
        ASSERT_TRUE(WaitFor(watch, [] { return SdlAudioOutput::PullsStandingForTest() > 0; }));
        const SDL_AudioDeviceID device = PlayingDevice();
        ASSERT_NE(device, 0u);
        ASSERT_TRUE(PushRemoved(device));
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_TRUE(output.Advance(0.02f));
        EXPECT_FALSE(watch.Fired()) << "the frame waited for the lost device's thread";
        std::string text;
        bool lost = false;
        ASSERT_TRUE(output.TakeNotice(text, lost));
        EXPECT_TRUE(lost) << text;
        EXPECT_TRUE(output.HoldsMixer()) << "the lost device's close still stands";
        EXPECT_FALSE(output.Stop());
        EXPECT_FALSE(watch.Fired()) << "the stop waited for the device's thread";
        EXPECT_TRUE(output.HoldsMixer());
        SdlAudioOutput::SetPullStuckForTest(false);
        // Let go, the close ends on its own, and only then may the mixer go.
        EXPECT_TRUE(WaitFor(watch, [&] { return !output.HoldsMixer(); }));
    }
}

// A device lost while a tone plays, and opened again a while later: meanwhile that tone stopped and
// another began. The device opened again plays the new tone from silence, fading in, and nothing
// of what the mix held for the lost device (the old tone's last frames, its fade): no step larger
// than the new tone's own, and none of the old tone's pitch.
TEST(SdlAudioOutputTest, AnOutputOpenedAgainStartsFromSilenceAndPlaysOnlyWhatPlaysNow)
{
    TempFolder folder;
    const std::string before = folder / "before.raw";
    const std::string after = folder / "after.raw";
    ScopedEnv env;
    env.Set("ZARN_AUDIO_CAPTURE", nullptr).Set("SDL_AUDIODRIVER", "disk").Set("SDL_DISKAUDIOFILE", before);
    MemoryFiles files;
    const std::vector<int16_t> oldTone = tone::Sine(300.0, 0.8, 1.0, 44100, 1);
    const std::vector<int16_t> newTone = tone::Sine(1000.0, 0.5, 1.0, 44100, 1);
    files.Add("old.wav", tone::Wav(oldTone, 1, 44100));
    files.Add("new.wav", tone::Wav(newTone, 1, 44100));
    AudioSystem* system = nullptr;
    ASSERT_EQ(AudioSystem::Create(&system), Result::kOk);
    ASSERT_EQ(system->Init(24, 0, nullptr), Result::kOk);
    ASSERT_EQ(system->GetOutputName(), "sdl (disk)");
    system->SetFileSystem(MemoryFiles::Callbacks().open, MemoryFiles::Callbacks().close,
                          MemoryFiles::Callbacks().read, MemoryFiles::Callbacks().seek, -1);
    Sound* oldSound = nullptr;
    Sound* newSound = nullptr;
    ASSERT_EQ(system->CreateSound("old.wav", kModeLoopNormal, nullptr, &oldSound), Result::kOk);
    ASSERT_EQ(system->CreateStream("new.wav", kModeLoopNormal, nullptr, &newSound), Result::kOk);
    const auto frame = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        system->Update(0.02f);
    };
    Channel oldChannel;
    ASSERT_EQ(system->PlaySound(kChannelFree, oldSound, false, &oldChannel), Result::kOk);
    for (int i = 0; i < 15; ++i)
        frame();
    // Lost, and not to be had again until the file can be written.
    env.Set("SDL_DISKAUDIOFILE", folder / "no such folder/x.raw");
    const SDL_AudioDeviceID device = PlayingDevice();
    ASSERT_NE(device, 0u);
    ASSERT_TRUE(PushRemoved(device));
    frame();
    oldChannel.Stop();
    Channel newChannel;
    ASSERT_EQ(system->PlaySound(kChannelFree, newSound, false, &newChannel), Result::kOk);
    frame();
    env.Set("SDL_DISKAUDIOFILE", after);
    // Frames until the device opened again has played a fifth of a second (its own clock, the
    // file it writes); a few thousand at most, to end a test that stands still.
    const auto played = [&] {
        std::ifstream file(after, std::ios::binary | std::ios::ate);
        return file ? int64_t(file.tellg()) / 4 : int64_t(0);
    };
    for (int frames = 0; played() < 44100 / 5 && frames < 5000; ++frames)
        frame();
    ASSERT_GE(played(), 44100 / 5) << "opened again";
    system->Release();

    const std::vector<int16_t> heard = ReadRaw(after);
    ASSERT_GT(heard.size(), 2u * 44100 / 10);
    const int ownStep = LargestStep(AsHeard(newTone, 1));
    EXPECT_LT(std::abs(int(heard[0])), ownStep + 200) << "it starts from silence";
    EXPECT_LE(LargestStep(heard, 0, 0, 2000), ownStep + 200) << "no step on taking the mix over";
    EXPECT_LT(LevelOfPitch(heard, 300.0, 0.0, 0.02), 0.02 * 0.8 * 32767.0) << "the old tone is not heard";
    EXPECT_GT(LevelOfPitch(heard, 1000.0, 0.02, 0.1), 0.5 * 0.5 * 32767.0) << "the new one is";
}
