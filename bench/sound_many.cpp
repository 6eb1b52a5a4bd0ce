// One audio frame (UpdateAudio: the layer's update and its mix of the frame, the pass over the live
// sounds, the sound-memory check) with 8,000 distinct looping sounds against 800, each under its
// own playing controller. 800 all hold a channel (24 heard, the rest virtual); of 8,000 the sound
// memory holds fewer and the channels run out, so most wait for a channel or cannot be made. The
// counter "x800" on the 8,000 run is its time a frame over the 800 run's in the same program.
// BM_EngineFrame is the frame as the engine runs it for its sounds: the controllers' update (each
// clock moved, looped and its contribution worked out) and then the audio frame; "cpu x800" is the
// same ratio of the CPU time of every thread of the process (the mixing thread's too).
// BM_EngineFrameInstructions counts the instructions of BM_EngineFrame's frames under callgrind
// (the game thread's frame, and the capture thread's mix beside it), which a loaded machine does
// not disturb as it does the times. BM_WholeRunInstructions counts its whole run: the sounds named,
// opened and started, the set-up's frames and the counted ones with their mix, and every sound
// stopped and let go of (the sound files' writing left out); "x800" on the 8,000 run.
#include "BenchFolder.h"
#include "Callgrind.h"
#include "BenchWav.h"

#include "animation/PlaybackController.h"
#include "foundation/ConsoleCapture.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "sound/Sound.h"
#include "sound/SoundData.h"
#include "sound/SoundMeta.h"
#include "sound/SoundSystem.h"

#include "audio/AudioSystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
double gPer800 = 0.0;  // seconds a frame with 800 sounds, from this run
double gEnginePer800 = 0.0;
double gEngineCpuPer800 = 0.0;

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct ManySounds {
    BenchFolder folder{"zarn-sound-many"};
    ObjCacheMgr cache;
    ConsoleCapture quiet;  // thousands of "cannot play" lines stay off the terminal
    std::vector<Ptr<PlaybackController>> controllers;

    explicit ManySounds(int count)
    {
        setenv("ZARN_AUDIO_CAPTURE", (folder.host + "/capture.wav").c_str(), 1);
        Meta::InitializeTypes();
        InitializeAudio();
        for (int i = 0; i < count; ++i)
            WriteSineWav(folder.host + "/" + Name(i), 2205, 22050, 200.0 + i % 500, 8000.0);
        Start(count);
        SetUpFrames();
    }
    ~ManySounds()
    {
        Stop();
        ShutdownAudio();
    }

    static std::string Name(int i) { return "loop" + std::to_string(i) + ".wav"; }

    // Each sound named, opened and played under a looping controller of its own. Kept out of line
    // (as Stop): the whole run's count collects inside them by name.
    __attribute__((noinline)) void Start(int count)
    {
        for (int i = 0; i < count; ++i) {
            Handle<SoundData> data;
            data.SetObjectByName(String(Name(i).c_str()));
            Ptr<PlaybackController> c = new PlaybackController();
            c->SetLength(0.1f);
            c->mFlags.Set(PlaybackController::eLooping);
            c->Play();
            c->SetContribution(0.2f + 0.5f * float(i % 97) / 97.0f);
            Sound::PlayUnder(data, c.Get(), true);
            controllers.push_back(c);
        }
    }
    // The frames that start what can start, before any frame is timed.
    __attribute__((noinline)) void SetUpFrames()
    {
        for (int frame = 0; frame < 3; ++frame)
            UpdateAudio(kFrameTime);
    }
    // Every sound stopped with its controller, and its data let go of.
    __attribute__((noinline)) void Stop()
    {
        controllers.clear();
        PlaybackController::KillAll();
        cache.PurgeAll();
    }
};

void BM_AudioFrame(benchmark::State& state)
{
    const int count = int(state.range(0));
    ManySounds many(count);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        UpdateAudio(kFrameTime);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perFrame = seconds / double(state.iterations());
    if (count == 800)
        gPer800 = perFrame;
    else if (gPer800 > 0.0)
        state.counters["x800"] = perFrame / gPer800;
    int32_t playing = 0;
    if (GetAudioSystem() != nullptr)
        GetAudioSystem()->GetChannelsPlaying(&playing);
    state.counters["channels"] = double(playing);
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

// Kept out of line: the instruction count collects inside it by name.
__attribute__((noinline)) void EngineFrame()
{
    PlaybackController::UpdateAll(kFrameTime, kFrameTime);
    UpdateAudio(kFrameTime);
}

void BM_EngineFrame(benchmark::State& state)
{
    const int count = int(state.range(0));
    ManySounds many(count);
    double seconds = 0.0;
    double cpu = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ProcessCpuSeconds();
        EngineFrame();
        cpu += ProcessCpuSeconds() - cpuStart;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perFrame = seconds / double(state.iterations());
    const double cpuPerFrame = cpu / double(state.iterations());
    if (count == 800) {
        gEnginePer800 = perFrame;
        gEngineCpuPer800 = cpuPerFrame;
    } else if (gEnginePer800 > 0.0 && gEngineCpuPer800 > 0.0) {
        state.counters["x800"] = perFrame / gEnginePer800;
        state.counters["cpu x800"] = cpuPerFrame / gEngineCpuPer800;
    }
    state.counters["cpu us"] = cpuPerFrame * 1e6;
    int32_t playing = 0;
    if (GetAudioSystem() != nullptr)
        GetAudioSystem()->GetChannelsPlaying(&playing);
    state.counters["channels"] = double(playing);
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

constexpr int kCountedFrames = 300;  // BM_EngineFrame's iterations
double gFrameInstructions800 = 0.0;

// Instructions a frame of BM_EngineFrame: its own frames on the game thread, and the mix the
// capture thread does for them (the set-up's three frames of mix count too, 1 % of the mix).
void BM_EngineFrameInstructions(benchmark::State& state)
{
    if (access(callgrind::kValgrind, X_OK) != 0)
        return state.SkipWithError("valgrind is not installed (run scripts/setup)");
    const int count = int(state.range(0));
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string frame = "(anonymous namespace)::EngineFrame()";
    const std::string mix = "audio::AudioMixer::Mix(short*, int)";
    callgrind::Profile profile;
    for (auto _ : state)
        profile = callgrind::Profiled(self + " --benchmark_filter='^BM_EngineFrame/" + std::to_string(count) + "/'",
                                      std::vector<std::string>{frame, mix});
    if (profile.mCollected < 0 || profile.Calls(frame) != double(kCountedFrames))
        return state.SkipWithError("the counted run failed");
    const double game = profile.Inclusive(frame) / kCountedFrames;
    const double mixed = profile.Inclusive(mix) / kCountedFrames;
    state.counters["game_k"] = game * 1e-3;
    state.counters["mix_k"] = mixed * 1e-3;
    if (count == 800)
        gFrameInstructions800 = game + mixed;
    else if (gFrameInstructions800 > 0.0)
        state.counters["x800"] = (game + mixed) / gFrameInstructions800;
}

double gWholeRun800 = 0.0;

// Instructions of BM_EngineFrame's whole run: every sound named, opened and started, its frames
// (the game thread's and the capture thread's mix), and every sound stopped and let go of.
void BM_WholeRunInstructions(benchmark::State& state)
{
    if (access(callgrind::kValgrind, X_OK) != 0)
        return state.SkipWithError("valgrind is not installed (run scripts/setup)");
    const int count = int(state.range(0));
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string start = "(anonymous namespace)::ManySounds::Start(int)";
    const std::string frame = "(anonymous namespace)::EngineFrame()";
    const std::string setupFrames = "(anonymous namespace)::ManySounds::SetUpFrames()";
    const std::string mix = "audio::AudioMixer::Mix(short*, int)";
    const std::string stop = "(anonymous namespace)::ManySounds::Stop()";
    callgrind::Profile profile;
    for (auto _ : state)
        profile = callgrind::Profiled(self + " --benchmark_filter='^BM_EngineFrame/" + std::to_string(count) + "/'",
                                      std::vector<std::string>{start, frame, mix, stop, setupFrames});
    if (profile.mCollected < 0 || profile.Calls(frame) != double(kCountedFrames))
        return state.SkipWithError("the counted run failed");
    const double started = profile.Inclusive(start);
    const double stopped = profile.Inclusive(stop);
    const double frames = profile.mCollected - started - stopped;
    state.counters["start_M"] = started * 1e-6;
    state.counters["frames_M"] = frames * 1e-6;
    state.counters["stop_M"] = stopped * 1e-6;
    state.counters["run_M"] = profile.mCollected * 1e-6;
    if (count == 800)
        gWholeRun800 = profile.mCollected;
    else if (gWholeRun800 > 0.0)
        state.counters["x800"] = profile.mCollected / gWholeRun800;
}

} // namespace

BENCHMARK(BM_AudioFrame)->Arg(800)->Arg(8000)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_EngineFrame)->Arg(800)->Arg(8000)->Unit(benchmark::kMicrosecond)->Iterations(kCountedFrames);
BENCHMARK(BM_EngineFrameInstructions)->Arg(800)->Arg(8000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_WholeRunInstructions)->Arg(800)->Arg(8000)->Unit(benchmark::kSecond)->Iterations(1);
