// The demo's scene drawn by the whole engine in a window at 1280x720 on the software rasterizer,
// at each effect quality level (1 to 9): one engine frame (the game loop's step, the scene drawn
// through the effects, presented), beside the same frame's draws replayed directly in OpenGL with
// prebuilt state and presented into the same window (see GlFrameCapture.h; levels 1 to 6, whose
// frames draw straight into the back buffer; each replay is checked against the engine's picture).
// In a window, not headless: a frame that is never presented leaves part of the pixel work undone.
// Where no X display is set, the program starts its own Xvfb and ends it. The rasterizer's
// threads come from LP_NUM_THREADS (2 unless set).
// ZARN_BENCH_DUMP=<folder> writes each replayed frame there as replay<level>.ppm, to look at.
// ZARN_BENCH_PERF_CONTROL=<fifo> hands a profiler started disabled on that control fifo (perf
// record -D -1 --control fifo:<fifo>) "enable" before each timed loop and "disable" after it, so
// that its profile holds only the timed frames.
#include "BenchDemoEngine.h"
#include "BenchDisplay.h"
#include "GlFrameCapture.h"
#include "shell/Application.h"
#include "app/StepProbe.h"
#include "shell/GameEngine.h"
#include "app/window/GameWindow.h"
#include "app/preferences/PreferenceSet.h"
#include "foundation/DCArray.h"
#include "render/device/RenderDevice.h"
#include "script/ScriptManager.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Turns the profiler on for one timed loop (see the top of the file); nothing when none is named.
class ProfiledLoop {
public:
    ProfiledLoop() { Send("enable\n"); }
    ~ProfiledLoop() { Send("disable\n"); }
    ProfiledLoop(const ProfiledLoop&) = delete;
    ProfiledLoop& operator=(const ProfiledLoop&) = delete;

private:
    static void Send(const char* command)
    {
        const char* fifo = std::getenv("ZARN_BENCH_PERF_CONTROL");
        if (fifo == nullptr || fifo[0] == 0)
            return;
        const int fd = open(fifo, O_WRONLY);
        if (fd < 0)
            return;
        const ssize_t written = write(fd, command, std::strlen(command));
        (void)written;
        close(fd);
    }
};

// The timed frames, out of line so that an instruction profiler can collect them alone
// (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*TimedEngineFrame*', and
// the same for TimedReplayFrame; with LP_NUM_THREADS=0 the rasteriser's work is counted too).
[[gnu::noinline]] void TimedEngineFrame()
{
    Application::Idle();
}

[[gnu::noinline]] void TimedReplayFrame(glcapture::Replay& replay, SDL_Window* window)
{
    replay.DrawFrame();
    SDL_GL_SwapWindow(window);
}

struct Setup {
    bool mbReady = false;
    std::string mError;
    int mLevel = 0;
    // Levels 1 to 6, captured together before the first replay: a replay leaves the device's
    // cached OpenGL state behind, so no engine frame is drawn after one.
    std::unique_ptr<glcapture::Frame> mFrames[7];
    std::vector<uint8_t> mPictures[7]; // each captured frame as the engine drew it
    bool mbCaptured = false;
    bool mbStarted = false;
};

std::string Command(const char* text)
{
    const DCArray<String> results = ScriptManager::ExecuteCommand(String(text));
    return results.GetSize() > 0 ? std::string(results[0].c_str()) : std::string();
}

// The engine started on the demo's folder in a 1280x720 window, its scene open; nothing of the
// demo's boot script runs.
Setup sSetup;

Setup& Get()
{
    Setup& setup = sSetup;
    if (setup.mbReady || !setup.mError.empty())
        return setup;
    if (!benchdisplay::Ensure(setup.mError))
        return setup;
    benchdemo::Options options;
    options.videoDriver = "x11";
    options.forceVideoDriver = true;
    setup.mbStarted = true;
    setup.mError = benchdemo::Start(fs::temp_directory_path() / "zarn-bench-scene-levels", options);
    if (!setup.mError.empty())
        return setup;
    PreferenceSet* prefs = GameEngine::GetPrefs();
    prefs->SetValue("Windowed", true);
    prefs->SetValue("Window Size", PrefVector2{float(kWidth), float(kHeight)});
    GameEngine::GetGameWindow()->Show(true);
    // The device is made on the third frame.
    for (int frame = 0; frame < 10; ++frame)
        Application::Idle();
    if (RenderDevice::GetDevice() == nullptr || !RenderDevice::UseNewRenderingSystem()) {
        setup.mError = "no device drawing through the effects";
        return setup;
    }
    Command("SceneOpen(\"demo.scene\")");
    // The scene opens at the next scene frame; its television's clip plays out in a few seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (std::chrono::steady_clock::now() < until)
        Application::Idle();
    if (Command("tostring(SceneIsActive(\"demo.scene\"))") != "true") {
        setup.mError = "the demo's scene did not open";
        return setup;
    }
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &width, &height);
    if (width != kWidth || height != kHeight) {
        setup.mError = "the window is " + std::to_string(width) + "x" + std::to_string(height);
        return setup;
    }
    setup.mbReady = true;
    return setup;
}

// The back buffer's pixels, bottom row first.
std::vector<uint8_t> ReadBackBuffer()
{
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

bool UseLevel(Setup& setup, int level, std::string& error)
{
    if (setup.mLevel != level) {
        Command(("RenderSetCurQualityLevel(" + std::to_string(level) + ")").c_str());
        // The techniques' programs are built at their first draws.
        for (int frame = 0; frame < 5; ++frame)
            Application::Idle();
        setup.mLevel = level;
    }
    const std::string now = Command("RenderGetCurQualityLevel()");
    if (std::atoi(now.c_str()) != level) {
        error = "level " + std::to_string(level) + " was not taken (now " + now + ")";
        return false;
    }
    return true;
}

void BM_EngineFrame(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady)
        return state.SkipWithError(setup.mError.c_str());
    std::string error;
    if (!UseLevel(setup, int(state.range(0)), error))
        return state.SkipWithError(error.c_str());
    ProfiledLoop profiled;
    for (auto _ : state)
        TimedEngineFrame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// CPU time is the whole process's: the rasterizer's threads do the drawing.
BENCHMARK(BM_EngineFrame)->DenseRange(1, 9)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(3.0);

// Two levels' engine frames in alternating runs of ten, each timed alone: the ratio of the first
// level's frame to the second's, measured side by side so that a shared machine's changing load
// falls on both.
void BM_EngineFrameRatio(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady)
        return state.SkipWithError(setup.mError.c_str());
    const int levels[2] = {int(state.range(0)), int(state.range(1))};
    double seconds[2] = {};
    int64_t frames[2] = {};
    std::string error;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            if (!UseLevel(setup, levels[side], error))
                return state.SkipWithError(error.c_str());
            const auto start = std::chrono::steady_clock::now();
            for (int frame = 0; frame < 10; ++frame)
                Application::Idle();
            seconds[side] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            frames[side] += 10;
        }
    }
    const double first = seconds[0] / double(frames[0]), second = seconds[1] / double(frames[1]);
    state.counters["first_ms"] = first * 1e3;
    state.counters["second_ms"] = second * 1e3;
    state.counters["ratio"] = first / second;
}
BENCHMARK(BM_EngineFrameRatio)
    ->Args({1, 6})
    ->Args({3, 6})
    ->Args({4, 6})
    ->Args({3, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(8.0);

// One engine frame at the level captured, its draws replayed and presented.
void BM_RawGlReplay(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady)
        return state.SkipWithError(setup.mError.c_str());
    std::string error;
    if (!setup.mbCaptured) {
        setup.mbCaptured = true;
        for (int level = 1; level <= 6; ++level) {
            auto frame = std::make_unique<glcapture::Frame>();
            if (!UseLevel(setup, level, error))
                frame->mError = error;
            else {
                // The engine's picture is read just before it is presented.
                StepProbe::SetForTest([&](const char* step) {
                    if (std::string_view(step) == "Present")
                        setup.mPictures[level] = ReadBackBuffer();
                });
                glcapture::CaptureFrame(*frame, [] { Application::Idle(); });
                StepProbe::SetForTest(nullptr);
            }
            setup.mFrames[level] = std::move(frame);
        }
    }
    glcapture::Frame& frame = *setup.mFrames[state.range(0)];
    if (!frame.mError.empty())
        return state.SkipWithError(frame.mError.c_str());
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    glcapture::Replay replay;
    if (!replay.Build(frame, error))
        return state.SkipWithError(error.c_str());
    // The replay must draw what the engine drew, or it is no reference.
    replay.DrawFrame();
    const std::vector<uint8_t> pixels = ReadBackBuffer();
    const std::vector<uint8_t>& engine = setup.mPictures[state.range(0)];
    if (engine.size() != pixels.size())
        return state.SkipWithError("the engine's picture was not read");
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(pixels[i]) - int(engine[i])));
    if (worst > 2)
        return state.SkipWithError(("the replay's picture differs from the engine's by " + std::to_string(worst) +
                                    " levels").c_str());
    if (const char* dump = std::getenv("ZARN_BENCH_DUMP")) {
        const std::string path = std::string(dump) + "/replay" + std::to_string(state.range(0)) + ".ppm";
        if (FILE* out = std::fopen(path.c_str(), "wb")) {
            std::fprintf(out, "P6 %d %d 255\n", kWidth, kHeight);
            for (int y = kHeight - 1; y >= 0; --y)
                std::fwrite(pixels.data() + size_t(y) * kWidth * 3, 1, size_t(kWidth) * 3, out);
            std::fclose(out);
        }
    }
    ProfiledLoop profiled;
    for (auto _ : state)
        TimedReplayFrame(replay, window);
    state.counters["draws"] = double(frame.mDraws.size());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawGlReplay)->DenseRange(1, 6)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(3.0);


// What every frame pays whatever it draws: the frame's clears and the present, in the same window.
void BM_ClearAndPresent(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady)
        return state.SkipWithError(setup.mError.c_str());
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kWidth, kHeight);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClear(GL_DEPTH_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClearAndPresent)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(3.0);

} // namespace

// The engine ends before the process does (its globals refer to what it made); the X server this
// program started ends after it, at exit.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (sSetup.mbStarted) {
        for (auto& frame : sSetup.mFrames)
            frame.reset();
        GameEngine::Shutdown();
    }
    return 0;
}
