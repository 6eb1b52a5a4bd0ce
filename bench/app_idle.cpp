// What an idle headless game costs the machine: the engine runs a game whose boot script leaves a
// script thread yielding every frame, through the application's own pump and the OpenGL device,
// for 10 seconds of wall time, and reports the processor time it used (every thread of the
// process, the driver's included) per second of wall time. Beside it, the same run presenting
// every frame to the offscreen window, as the engine did before headless frames skipped it.
#include "app/host/GameNames.h"
#include "shell/Application.h"
#include "shell/ScriptFrame.h"
#include "shell/GameEngine.h"
#include "app/window/GameWindow.h"
#include "app/window/RenderDeviceConnection.h"
#include "services/EngineServices.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr double kWallSeconds = 10.0;

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void IdleHeadless(benchmark::State& state, bool presentEveryFrame)
{
    const std::string root = (fs::temp_directory_path() / "zarn-bench-idle").string();
    fs::create_directories(root + "/game/Pack");
    fs::create_directories(root + "/docs");
    std::ofstream(root + "/game/Pack/_boot.lua")
        << "ThreadStart(function() while true do Yield() end end)\n";
    setenv("XDG_DOCUMENTS_DIR", (root + "/docs").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    GameEngine::SetStartFolderHost(root + "/game");
    GameNames::SetExecutablePath("zarn");
    EngineServices::Install();
    RenderDeviceConnection::SetPresentWithoutDisplay(presentEveryFrame);

    for (auto _ : state) {
        if (!GameEngine::Initialize(nullptr) || !Application::Initialize()) {
            state.SkipWithError("no start-up");
            break;
        }
        ScriptFrame::QueueScript("_boot.lua");
        GameEngine::GetGameWindow()->Show(true);
        // Start-up and the first frames (the device's third-frame creation) are not idling.
        for (int frame = 0; frame < 10; ++frame)
            Application::Idle();
        const auto start = std::chrono::steady_clock::now();
        const double cpuAtStart = ProcessCpuSeconds();
        double wall = 0.0;
        int64_t frames = 0;
        while (wall < kWallSeconds) {
            Application::Idle();
            ++frames;
            wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        const double cpu = ProcessCpuSeconds() - cpuAtStart;
        state.counters["cpu_s_per_wall_s"] = cpu / wall;
        state.counters["frames_per_s"] = double(frames) / wall;
        GameEngine::Shutdown();
    }
    RenderDeviceConnection::SetPresentWithoutDisplay(false);
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

void BM_IdleHeadless(benchmark::State& state) { IdleHeadless(state, false); }
BENCHMARK(BM_IdleHeadless)->Iterations(1)->Unit(benchmark::kSecond);

void BM_IdleHeadlessPresenting(benchmark::State& state) { IdleHeadless(state, true); }
BENCHMARK(BM_IdleHeadlessPresenting)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
