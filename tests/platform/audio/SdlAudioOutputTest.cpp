// The sound card's output as SDL's dummy and disk drivers run it in real time: a device lost
// while its thread stands still is let go of without waiting for it, a stop waits for it only its
// deadline, and a device that takes the mix again after any gap starts from silence with what
// plays now.
#include "platform/audio/HeardMix.h"
#include "platform/audio/MemoryFiles.h"
#include "platform/audio/ToneFiles.h"
#include "platform/os/ScopedEnv.h"
#include "platform/os/TempFolder.h"

#include "audio/AudioMixer.h"
#include "audio/AudioSystem.h"
#include "audio/Channel.h"
#include "audio/ChannelBatch.h"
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

std::vector<std::string> gTold;

Result Tell(AudioSystem*, SystemCallbackType type, void* text, void*)
{
    if ((type == SystemCallbackType::kOutputLost || type == SystemCallbackType::kOutputReopened) && text)
        gTold.emplace_back(static_cast<const char*>(text));
    return Result::kOk;
}

int Told(const std::string& part)
{
    int count = 0;
    for (const std::string& line : gTold)
        count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

std::string AllTold()
{
    std::string all;
    for (const std::string& line : gTold)
        all += line + "\n";
    return all;
}

constexpr uint64_t kPullFrames = 1024;  // what the output asks SDL to pull at once

// SDL's device plays whole buffers of silence of its own while it starts, before it pulls: frames
// of the file that are not the mix's (their number depends on how busy the machine is). The
// leading silent buffers, which may hold the mix's own first silent pulls as well.
uint64_t SilentBuffersFirst(const std::vector<int16_t>& stereo)
{
    uint64_t silent = 0;
    while (2 * silent + 1 < stereo.size() && stereo[2 * silent] == 0 && stereo[2 * silent + 1] == 0)
        ++silent;
    return silent / kPullFrames * kPullFrames;
}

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

// Every way a device takes the mix again after a gap, while a tone played, that tone stopping and
// another beginning during the gap: it stood still at its pull (a sound card, or a sound server
// frozen, that stops asking), its pull was kept waiting on the mixer by a long frame, or it was lost
// and opened again. What it plays after the gap starts from silence, fading in, with the new tone
// and nothing of what the mix held before (the old tone's last frames, its fade): no step larger
// than the new tone's own, none of the old tone's pitch. And the gap is told: as it is seen (when
// an update sees it) and once more, with its length, when it is over.
TEST(SdlAudioOutputTest, ADeviceTakingTheMixAgainAfterAGapStartsFromSilenceAndPlaysOnlyWhatPlaysNow)
{
    enum Gap { kStoodStillAtItsPull, kKeptWaitingByALongFrame, kLostAndOpenedAgain };
    struct Case {
        const char* name;
        Gap gap;
        const char* seen;  // the line as it is seen; null: no update sees it
        const char* over;
    };
    const Case cases[] = {
        {"stood still at its pull", kStoodStillAtItsPull, "has played nothing for", "plays again after"},
        {"kept waiting by a long frame", kKeptWaitingByALongFrame, nullptr, "plays again after"},
        {"lost and opened again", kLostAndOpenedAgain, "was lost; opening it again", "was opened again: sdl (disk), after"},
    };
    const std::vector<int16_t> oldTone = tone::Sine(300.0, 0.8, 1.0, 44100, 1);
    const std::vector<int16_t> newTone = tone::Sine(1000.0, 0.5, 1.0, 44100, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gTold.clear();
        TempFolder folder;
        const std::string before = folder / "before.raw";
        const std::string after = folder / "after.raw";
        ScopedEnv env;
        env.Set("ZARN_AUDIO_CAPTURE", nullptr).Set("SDL_AUDIODRIVER", "disk").Set("SDL_DISKAUDIOFILE", before);
        MemoryFiles files;
        files.Add("old.wav", tone::Wav(oldTone, 1, 44100));
        files.Add("new.wav", tone::Wav(newTone, 1, 44100));
        UnstickAtEnd unstick;
        AudioSystem* system = nullptr;
        ASSERT_EQ(AudioSystem::Create(&system), Result::kOk);
        ASSERT_EQ(system->Init(24, 0, nullptr), Result::kOk);
        ASSERT_EQ(system->GetOutputName(), "sdl (disk)");
        system->SetCallback(Tell);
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
        HangWatch watch(std::chrono::seconds(120));
        Channel newChannel;
        const auto meanwhile = [&] {
            oldChannel.Stop();
            ASSERT_EQ(system->PlaySound(kChannelFree, newSound, false, &newChannel), Result::kOk);
        };
        std::string heardFile = before;
        uint64_t resumeAt = 0;  // frames into the heard file
        if (c.gap == kStoodStillAtItsPull) {
            SdlAudioOutput::SetPullStuckForTest(true);
            ASSERT_TRUE(WaitFor(watch, [] { return SdlAudioOutput::PullsStandingForTest() > 0; }));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Standing still, the device's clock stands where its pulls reached.
            resumeAt = system->GetPlayedFrames();
            frame();
            meanwhile();
            for (int i = 0; i < 40; ++i)
                frame();
            SdlAudioOutput::SetPullStuckForTest(false);
        } else if (c.gap == kKeptWaitingByALongFrame) {
            ChannelBatch batch(system);
            meanwhile();
            // The batch takes the mixer and keeps it for the frame's length.
            newChannel.SetVolume(1.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            resumeAt = system->GetPlayedFrames();
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        } else {
            // Lost, and not to be had again until the file can be written.
            env.Set("SDL_DISKAUDIOFILE", folder / "no such folder/x.raw");
            const SDL_AudioDeviceID device = PlayingDevice();
            ASSERT_NE(device, 0u);
            ASSERT_TRUE(PushRemoved(device));
            frame();
            meanwhile();
            frame();
            env.Set("SDL_DISKAUDIOFILE", after);
            heardFile = after;
        }
        // Frames until the device has played a fifth of a second after the gap (its own clock,
        // the file it writes); a few thousand at most, to end a test that stands still.
        const auto played = [&] {
            std::ifstream file(heardFile, std::ios::binary | std::ios::ate);
            return file ? int64_t(file.tellg()) / 4 : int64_t(0);
        };
        for (int frames = 0; played() < int64_t(resumeAt) + 44100 / 5 && frames < 5000; ++frames)
            frame();
        ASSERT_GE(played(), int64_t(resumeAt) + 44100 / 5) << "taken again";
        system->Release();
        EXPECT_FALSE(watch.Fired());

        const std::vector<int16_t> heard = ReadRaw(heardFile);
        resumeAt += SilentBuffersFirst(heard);
        // Where the mix's pulls began is known to a whole pull: the gap came after the last pull
        // that holds the old tone at its level (before the gap, whatever came after).
        const auto oldToneBefore = [&](uint64_t frame) {
            return LevelOfPitch(heard, 300.0, double(frame - 441) / 44100.0, double(frame) / 44100.0) > 0.5 * 0.8 * 32767.0;
        };
        while (c.gap != kLostAndOpenedAgain && resumeAt >= kPullFrames + 441 && !oldToneBefore(resumeAt))
            resumeAt -= kPullFrames;
        ASSERT_GT(heard.size(), 2 * (resumeAt + 44100 / 10));
        const int ownStep = LargestStep(AsHeard(newTone, 1));
        EXPECT_LT(std::abs(int(heard[2 * resumeAt])), ownStep + 200) << "it starts from silence" << [&] {
            std::string around = "\nframes from " + std::to_string(resumeAt) + " on (left):";
            for (uint64_t i = resumeAt >= 4 ? resumeAt - 4 : 0; i < resumeAt + 12; ++i)
                around += " " + std::to_string(heard[2 * i]);
            return around;
        }();
        EXPECT_LE(LargestStep(heard, 0, resumeAt, resumeAt + 2000), ownStep + 200) << "no step on taking the mix";
        const double at = double(resumeAt) / 44100.0;
        EXPECT_LT(LevelOfPitch(heard, 300.0, at, at + 0.02), 0.02 * 0.8 * 32767.0) << "the old tone is not heard";
        EXPECT_GT(LevelOfPitch(heard, 1000.0, at + 0.02, at + 0.1), 0.5 * 0.5 * 32767.0) << "the new one is";
        if (c.seen)
            EXPECT_EQ(Told(c.seen), 1) << AllTold();
        EXPECT_EQ(Told(c.over), 1) << AllTold();
        EXPECT_EQ(gTold.size(), c.seen ? 2u : 1u) << AllTold();
    }
}

// A gap in silence (a game loading with nothing playing) is nothing a player hears: no line.
TEST(SdlAudioOutputTest, AGapWhileNothingPlaysIsNotTold)
{
    gTold.clear();
    TempFolder folder;
    ScopedEnv env;
    env.Set("ZARN_AUDIO_CAPTURE", nullptr).Set("SDL_AUDIODRIVER", "disk").Set("SDL_DISKAUDIOFILE", folder / "out.raw");
    UnstickAtEnd unstick;
    AudioSystem* system = nullptr;
    ASSERT_EQ(AudioSystem::Create(&system), Result::kOk);
    ASSERT_EQ(system->Init(24, 0, nullptr), Result::kOk);
    ASSERT_EQ(system->GetOutputName(), "sdl (disk)");
    system->SetCallback(Tell);
    const auto frame = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        system->Update(0.02f);
    };
    for (int i = 0; i < 15; ++i)
        frame();
    HangWatch watch(std::chrono::seconds(120));
    SdlAudioOutput::SetPullStuckForTest(true);
    ASSERT_TRUE(WaitFor(watch, [] { return SdlAudioOutput::PullsStandingForTest() > 0; }));
    for (int i = 0; i < 50; ++i)  // a second of updates, past the length a gap is told at
        frame();
    SdlAudioOutput::SetPullStuckForTest(false);
    const uint64_t before = system->GetPlayedFrames();
    for (int frames = 0; system->GetPlayedFrames() < before + 44100 / 5 && frames < 5000; ++frames)
        frame();
    system->Release();
    EXPECT_FALSE(watch.Fired());
    EXPECT_TRUE(gTold.empty()) << AllTold();
}
