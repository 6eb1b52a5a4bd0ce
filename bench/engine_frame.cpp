// One pass of the application's pump with an idle engine (nothing loaded, time passing each frame
// so every per-frame step runs) beside a bare SDL event-poll loop with a window open: what the
// engine adds to each frame; and the same frame drawn through the OpenGL device.
#include "app/host/GameNames.h"
#include "shell/Application.h"
#include "app/window/RenderDeviceConnection.h"
#include "shell/GameEngine.h"
#include "app/window/GameWindow.h"
#include "render/device/RenderDevice.h"
#include "services/EngineServices.h"
#include "window/VideoSystem.h"
#include "window/Window.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

uint32_t sNow = 0;
uint32_t SixtyHertz() { return sNow += 16; }

void BM_BareSdlPollLoop(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    platform::VideoScope video;
    platform::Window window;
    if (!video.ok || !window.Create(platform::WindowDesc{}, [](platform::Window&, const platform::Message&) { return true; }))
        return state.SkipWithError("no video");
    window.Show(true);
    SDL_Event e;
    for (auto _ : state) {
        while (SDL_PollEvent(&e))
            benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_BareSdlPollLoop);

// The idle engine, either alone (the device made alone, without its programs and effects) or
// drawing through the OpenGL device (clear, empty scene, present; no pacing).
void IdleEngineFrame(benchmark::State& state, bool drawn)
{
    namespace fs = std::filesystem;
    const std::string root = (fs::temp_directory_path() / "zarn-bench-frame").string();
    fs::create_directories(root + "/game/Pack");
    fs::create_directories(root + "/docs");
    setenv("XDG_DOCUMENTS_DIR", (root + "/docs").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GameEngine::SetStartFolderHost(root + "/game");
    GameNames::SetExecutablePath("zarn");
    EngineServices::Install();
    // The frame's own work, not the 60 Hz wait; drawn frames are presented without a display too.
    RenderDeviceConnection::SetPacedForTest(false);
    RenderDeviceConnection::SetPresentWithoutDisplay(drawn);
    GameClock::SetTickSourceForTest(SixtyHertz);
    if (!GameEngine::Initialize(nullptr) || !Application::Initialize())
        return state.SkipWithError("no start-up");
    // A windowed 800x450 game window every run (the third frame reads it), whatever an earlier
    // run left.
    GameEngine::GetPrefs()->SetValue("Windowed", true);
    GameEngine::GetGameWindow()->Show(true);
    for (auto _ : state)
        Application::Idle();
    GameEngine::Shutdown();
    GameClock::SetTickSourceForTest(nullptr);
    RenderDeviceConnection::SetPresentWithoutDisplay(false);
    RenderDeviceConnection::SetPacedForTest(true);
}
void BM_IdleEngineFrame(benchmark::State& state) { IdleEngineFrame(state, false); }
BENCHMARK(BM_IdleEngineFrame);

void BM_IdleEngineFrameDrawn(benchmark::State& state) { IdleEngineFrame(state, true); }
BENCHMARK(BM_IdleEngineFrameDrawn);

}  // namespace
