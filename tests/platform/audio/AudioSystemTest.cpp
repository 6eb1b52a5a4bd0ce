// The system around the mixer: where its output goes, the sound memory it takes through the
// caller's callbacks, and calls made in the wrong state.
#include "platform/audio/CaptureRun.h"
#include "platform/audio/ToneFiles.h"

#include "audio/AudioMemory.h"
#include "audio/AudioMixer.h"
#include "audio/CaptureAudioOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace audio;

namespace {

const std::vector<int16_t> kSystemTone = tone::Sine(1000, 0.9, 0.2, 44100, 2);  // 8820 frames

struct Memory {
    bool refuse = false;
    int failures = 0;
};
Memory gMemory;

void* TestAlloc(uint32_t size) { return gMemory.refuse ? nullptr : std::malloc(size); }
void* TestRealloc(void* block, uint32_t size) { return gMemory.refuse ? nullptr : std::realloc(block, size); }
void TestFree(void* block) { std::free(block); }

Result OnSystemEvent(AudioSystem*, SystemCallbackType type, void*, void*)
{
    if (type == SystemCallbackType::kMemoryAllocationFailed)
        ++gMemory.failures;
    return Result::kOk;
}

int32_t CurrentSoundMemory()
{
    int32_t current = 0;
    MemoryGetStats(&current, nullptr);
    return current;
}

} // namespace

TEST(AudioSystemTest, SoundDataIsTakenThroughTheMemoryCallbacksAndCounted)
{
    gMemory = Memory();
    ASSERT_EQ(MemoryInitialize(nullptr, 0, TestAlloc, TestRealloc, TestFree), Result::kOk);
    EXPECT_EQ(MemoryInitialize(reinterpret_cast<void*>(16), 1024, TestAlloc, TestRealloc, TestFree),
              Result::kErrInvalidParam);
    CaptureRun run;
    run.System().SetCallback(OnSystemEvent);
    const int32_t before = CurrentSoundMemory();

    Sound* sample = run.Load("tone.wav", tone::Wav(kSystemTone, 2, 44100));
    EXPECT_EQ(CurrentSoundMemory() - before, int32_t(kSystemTone.size() * 2 + 8));
    // Callbacks cannot change under live blocks.
    EXPECT_EQ(MemoryInitialize(nullptr, 0, TestAlloc, TestRealloc, TestFree), Result::kErrNotReady);
    sample->Release();
    EXPECT_EQ(CurrentSoundMemory(), before);

    // A stream keeps no sound memory of its own, whatever its length: while it is heard it decodes
    // into one of the windows the mixer took at start, one per channel heard at once. The
    // decoder's own memory is its own.
    EXPECT_GE(before, 24 * int32_t(AudioMixer::kWindowBytes + 8));
    Sound* stream = nullptr;
    MemoryFiles files;
    files.Add("tone.ogg", tone::Ogg(kSystemTone, 2, 44100));
    ASSERT_EQ(run.System().CreateStream("tone.ogg", kModeDefault, nullptr, &stream), Result::kOk);
    EXPECT_EQ(CurrentSoundMemory(), before);
    Channel heard;
    ASSERT_EQ(run.System().PlaySound(kChannelFree, stream, false, &heard), Result::kOk);
    run.System().Update(0.1f);
    EXPECT_EQ(CurrentSoundMemory(), before);
    stream->Release();

    gMemory.refuse = true;
    Sound* refused = nullptr;
    files.Add("more.wav", tone::Wav(kSystemTone, 2, 44100));
    EXPECT_EQ(run.System().CreateSound("more.wav", kModeDefault, nullptr, &refused), Result::kErrMemory);
    gMemory.refuse = false;
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(gMemory.failures, 1);
    EXPECT_EQ(CurrentSoundMemory(), before);
}

TEST(AudioSystemTest, WithoutACaptureTheMixGoesToAnSdlDevice)
{
    ScopedEnv env;
    env.Set("ZARN_AUDIO_CAPTURE", nullptr).Set("SDL_AUDIODRIVER", "dummy");
    AudioSystem* system = nullptr;
    ASSERT_EQ(AudioSystem::Create(&system), Result::kOk);
    ASSERT_EQ(system->Init(24, 0, nullptr), Result::kOk);
    EXPECT_EQ(system->GetOutputName(), "sdl (dummy)");
    EXPECT_EQ(system->GetOutputProblem(), "");
    EXPECT_EQ(system->Update(0.016f), Result::kOk);
    system->Release();
}

TEST(AudioSystemTest, ADeviceThatCannotOpenLeavesTheSystemMixingIntoNothingInTime)
{
    ScopedEnv env;
    env.Set("ZARN_AUDIO_CAPTURE", nullptr).Set("SDL_AUDIODRIVER", "zarn-no-such-driver");
    AudioSystem* system = nullptr;
    ASSERT_EQ(AudioSystem::Create(&system), Result::kOk);
    ASSERT_EQ(system->Init(24, 0, nullptr), Result::kOk);
    EXPECT_EQ(system->GetOutputName(), "none");
    EXPECT_NE(system->GetOutputProblem(), "");

    // Time still passes for the sounds: one ends after its length.
    MemoryFiles files;
    files.Add("tone.wav", tone::Wav(kSystemTone, 2, 44100));
    CreateSoundExInfo exinfo;
    exinfo.fileCallbacks = MemoryFiles::Callbacks();
    Sound* sound = nullptr;
    ASSERT_EQ(system->CreateSound("tone.wav", kModeDefault, &exinfo, &sound), Result::kOk);
    Channel channel;
    system->PlaySound(kChannelFree, sound, false, &channel);
    system->Update(0.3f);
    system->Update(0.0f);
    bool playing = true;
    EXPECT_EQ(channel.IsPlaying(&playing), Result::kErrInvalidHandle);
    system->Release();
}

// A paced output plays exactly the frame times its updates give it: the clock a movie's pictures
// keep with their sound. Every update's time counts, however short.
TEST(AudioSystemTest, APacedOutputsClockIsTheTimeItsUpdatesGaveIt)
{
    CaptureRun run;
    EXPECT_EQ(run.System().GetPlayedFrames(), 0u);
    run.Update(0.25f);
    EXPECT_EQ(run.System().GetPlayedFrames(), 11025u);
    run.Update(0.0001f, 100);
    EXPECT_EQ(run.System().GetPlayedFrames(), 11025u + 441u);
    run.Update(0.0f);
    EXPECT_EQ(run.System().GetPlayedFrames(), 11466u);
}

TEST(AudioSystemTest, ACaptureThatCannotBeWrittenFallsBackToNoOutput)
{
    TempFolder folder;
    ScopedEnv env;
    env.Set("ZARN_AUDIO_CAPTURE", folder / "missing/folder/capture.wav");
    AudioSystem* system = nullptr;
    ASSERT_EQ(AudioSystem::Create(&system), Result::kOk);
    ASSERT_EQ(system->Init(24, 0, nullptr), Result::kOk);
    EXPECT_EQ(system->GetOutputName(), "none");
    EXPECT_NE(system->GetOutputProblem().find("capture"), std::string::npos);
    system->Release();
}

TEST(AudioSystemTest, CallsInTheWrongStateAreRefused)
{
    AudioSystem* system = nullptr;
    ASSERT_EQ(AudioSystem::Create(&system), Result::kOk);
    Sound* sound = nullptr;
    EXPECT_EQ(system->CreateSound("tone.wav", kModeDefault, nullptr, &sound), Result::kErrNotReady);
    ChannelGroup* group = nullptr;
    EXPECT_EQ(system->CreateChannelGroup("sfx", &group), Result::kErrNotReady);
    EXPECT_EQ(system->Update(0.1f), Result::kErrNotReady);
    system->Release();

    Channel stale;
    {
        CaptureRun run;
        EXPECT_EQ(run.System().Init(24, 0, nullptr), Result::kErrNotReady);
        EXPECT_EQ(run.System().Init(0, 0, nullptr), Result::kErrNotReady);
        Sound* tone = run.Load("tone.wav", tone::Wav(kSystemTone, 2, 44100));
        stale = run.Play(tone);
        EXPECT_EQ(run.System().CreateSound("nothing.wav", kModeDefault, nullptr, &sound), Result::kErrFileNotFound);

        CaptureRun other;
        Channel channel;
        EXPECT_EQ(other.System().PlaySound(kChannelFree, tone, false, &channel), Result::kErrInvalidParam);
        EXPECT_EQ(run.System().PlaySound(3, tone, false, &channel), Result::kErrInvalidParam);
        ChannelGroup* master = nullptr;
        other.System().GetMasterChannelGroup(&master);
        EXPECT_EQ(stale.SetChannelGroup(master), Result::kErrInvalidParam);
        EXPECT_EQ(master->Release(), Result::kErrInvalidParam);
    }
    // The handle outlived its system.
    bool playing = true;
    EXPECT_EQ(stale.IsPlaying(&playing), Result::kErrInvalidHandle);
    EXPECT_FALSE(playing);
}

// The release of a system whose paced mix stands still (a stuck mixer) waits for the drain of
// the stops' fades and for the stop each at most the output's deadline (the stop twice: for the
// mix, then for the mixing thread given up on), fails, and leaves a whole capture file: its
// header counts exactly the frames written. A mix that finishes releases as before.
TEST(AudioSystemTest, AReleaseWhoseMixStandsStillFailsPastItsDeadlinesAndLeavesAWholeFile)
{
    constexpr float kDeadline = 0.3f;
    struct Case {
        const char* what;
        bool playing;       // a sound plays to the release, whose stop fades out: a drain
        bool stuckBefore;   // the update's own frames are not mixed either
        bool stuck;
    };
    const Case cases[] = {
        {"a mix that finishes", true, false, false},
        {"stuck at the release, with fades to drain", true, false, true},
        {"stuck since an update, nothing to drain", false, true, true},
        {"stuck since an update, with fades to drain", true, true, true},
    };
    const auto seconds = [](auto since) {
        return std::chrono::duration<float>(std::chrono::steady_clock::now() - since).count();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureRun run;
        if (c.playing) {
            Sound* sample = run.Load("tone.wav", tone::Wav(kSystemTone, 2, 44100), kModeLoopNormal);
            run.Play(sample);
        }
        // Mixed in time whatever the machine's load: the short deadline is for a mix that stands still.
        EXPECT_EQ(run.System().Update(0.05f), Result::kOk);
        CaptureAudioOutput::SetMixDeadlineForTest(c.stuck ? kDeadline : 0.0f);
        CaptureAudioOutput::SetStuckForTest(c.stuck && c.stuckBefore);
        if (c.stuckBefore) {
            EXPECT_EQ(run.System().Update(0.05f), Result::kErrOutputStalled);
        }
        CaptureAudioOutput::SetStuckForTest(c.stuck);
        const auto start = std::chrono::steady_clock::now();
        const Result released = run.ReleaseOnly();
        const float took = seconds(start);
        CaptureAudioOutput::SetStuckForTest(false);
        CaptureAudioOutput::SetMixDeadlineForTest(0.0f);
        EXPECT_EQ(released, c.stuck ? Result::kErrOutputStalled : Result::kOk);
        if (c.stuck) {
            // A drain that finds the mix behind does not wait again; a release held for a minute
            // waited for the mix, however busy the machine.
            EXPECT_LT(took, 60.0f) << "bounded by its deadlines";
            EXPECT_GE(took, 0.95f * kDeadline);
        }
        std::ifstream in(run.Path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 44u);
        const auto word = [&](size_t at) {
            return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                   uint32_t(bytes[at + 3]) << 24;
        };
        EXPECT_EQ(word(40), bytes.size() - 44) << "the header counts what was written";
        EXPECT_EQ(word(4), bytes.size() - 8);
        const size_t frames = (bytes.size() - 44) / 4;
        if (c.stuck) {
            EXPECT_EQ(frames, 2205u) << "nothing more was mixed once it stood still";
        } else {
            EXPECT_GT(frames, 2205u) << "the fades were drained";
        }
    }
    CaptureAudioOutput::SetMixDeadlineForTest(0.0f);
}

// A paced mix that stands still (a stuck mixer) fails the update past the output's deadline
// instead of holding it for ever; later updates say so without waiting again, and once the mix is
// let go it catches up and the updates succeed, with every frame given mixed.
TEST(AudioSystemTest, AStuckMixFailsTheUpdatePastItsDeadlineAndRecovers)
{
    CaptureRun run;
    // Long enough that an update that does not wait never takes it, on a busy machine too.
    constexpr float kDeadline = 3.0f;
    CaptureAudioOutput::SetMixDeadlineForTest(kDeadline);
    CaptureAudioOutput::SetStuckForTest(true);
    const auto seconds = [](auto since) {
        return std::chrono::duration<float>(std::chrono::steady_clock::now() - since).count();
    };
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run.System().Update(0.05f), Result::kErrOutputStalled);
    EXPECT_GE(seconds(start), 0.95f * kDeadline) << "waited its deadline";
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(run.System().Update(0.05f), Result::kErrOutputStalled);
    EXPECT_LT(seconds(start), kDeadline) << "no second wait while behind";

    CaptureAudioOutput::SetStuckForTest(false);
    Result result = Result::kErrOutputStalled;
    for (int i = 0; i < 30000 && result != Result::kOk; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        result = run.System().Update(0.0f);
    }
    EXPECT_EQ(result, Result::kOk);
    EXPECT_EQ(run.System().Update(0.05f), Result::kOk);
    EXPECT_EQ(run.System().GetPlayedFrames(), uint64_t(3 * 2205));
    CaptureAudioOutput::SetMixDeadlineForTest(0.0f);
}
