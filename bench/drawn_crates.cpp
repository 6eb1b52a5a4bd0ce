// Many drawn objects: the engine's frame with N crates in view against the floor of drawing them,
// in instructions on the main thread (callgrind), which the machine's load does not move.
//   BM_EngineCratesInstructions/N: a whole `zarn --headless --frames F` process on a copy of the
//     demo whose boot script puts N crates (demo_crate.prop) in rows in front of the camera as soon
//     as the demo's scene is open. Counted: every frame (GameEngine::Loop) less its script step
//     (ScriptFrame::Update, a toggle nested in the frame's), so that making the crates is left
//     out. Two runs, of F and 2F frames; their difference over F is a frame in the steady state.
//     "frame_k" is that frame in thousands; "crate" on the N run is its growth over the run with
//     no crates, per crate: instructions a crate a frame.
//   BM_FloorCratesInstructions/N: the same for bench_drawn_boxes_floor (floor/drawn_boxes_floor
//     .cpp), the least a renderer sends for each object of its own: a world matrix and one draw
//     of the shared box, in a frame of clear, draws and swap (DrawFrame). "x_floor" on the
//     engine's N run is its "crate" over the floor's.
//   BM_FloorPreZCratesInstructions/N: the floor drawing each box twice, its depth alone and then
//     its colour where that depth is equal, as the engine's scene draws an opaque object (a depth
//     pass before the colour pass). "x_prez" on the engine's N run is its "crate" over this one's.
#include "ZarnProcess.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 20;  // the shorter run's frames after the crates are in view

std::string BootScript(long count)
{
    return "local N = " + std::to_string(count) + "\n" + R"(
local function batch(from, to)
  for i = from, to do
    AgentCreate('C' .. i, 'demo_crate.prop', {x = (i % 50) * 0.4 - 10, y = math.floor(i / 50) % 20 * 0.4 - 4, z = 5 + math.floor(i / 1000)}, {x = 0, y = 0, z = 0}, 'demo.scene')
  end
end
SceneOpen('demo.scene', '')
ThreadStart(function()
  while not SceneIsActive('demo.scene') do Yield() end
  for i = 1, N, 1000 do batch(i, math.min(N, i + 999)) end
  local shown = 0
  for i = 1, N do if AgentIsOnScreen('C' .. i) then shown = shown + 1 end end
  print('Bench: crates ' .. N .. ', on screen ' .. shown)
end)
)";
}

std::string GameFolder(long count)
{
    const fs::path root = fs::temp_directory_path() / ("zarn-bench-drawn-crates-" + std::to_string(count));
    if (!fs::exists(root / "Pack/default/demo.scene")) {
        fs::remove_all(root);
        fs::create_directories(root);
        fs::copy(zarnprocess::SourceRoot() + "/samples/demo/Pack", root / "Pack", fs::copy_options::recursive);
        // The demo's movie would load the video libraries, whose start-up code valgrind cannot run.
        fs::remove(root / "Pack/default/demo_tv.nut");
    }
    std::ofstream(root / "Pack/default/_boot.lua") << BootScript(count);
    return root.string();
}

// The frames of a run, less their script steps: the toggles nest, so the script step is left out.
double EngineFrames(const std::string& game, int frames)
{
    const std::string command =
        zarnprocess::ZarnPath() + " --headless --frames " + std::to_string(frames) + " " + game;
    return callgrind::Profiled(command, std::vector<std::string>{"GameEngine::Loop()", "ScriptFrame::Update(float)"},
                               "Bench: crates ")
        .mCollected;
}

std::string FloorPath()
{
    return (fs::read_symlink("/proc/self/exe").parent_path() / "bench_drawn_boxes_floor").string();
}

std::map<std::string, double> gPerFrame;  // "<side>/<N>": a steady frame's instructions

void Report(benchmark::State& state, const std::string& side, double perFrame)
{
    const long count = long(state.range(0));
    gPerFrame[side + "/" + std::to_string(count)] = perFrame;
    state.counters["frame_k"] = perFrame * 1e-3;
    const auto none = gPerFrame.find(side + "/0");
    if (count > 0 && none != gPerFrame.end()) {
        const double crate = (perFrame - none->second) / double(count);
        state.counters["crate"] = crate;
        gPerFrame[side + "/crate/" + std::to_string(count)] = crate;
        const auto floor = gPerFrame.find("floor/crate/" + std::to_string(count));
        if (side == "engine" && floor != gPerFrame.end() && floor->second > 0)
            state.counters["x_floor"] = crate / floor->second;
        const auto preZ = gPerFrame.find("prez/crate/" + std::to_string(count));
        if (side == "engine" && preZ != gPerFrame.end() && preZ->second > 0)
            state.counters["x_prez"] = crate / preZ->second;
    }
}

// The floor's steady frame: its runs of F and 2F frames, with its extra arguments.
void FloorFrames(benchmark::State& state, const std::string& side, const std::string& extra)
{
    if (std::system("valgrind --version >/dev/null 2>&1") != 0)
        return state.SkipWithError("valgrind is not installed (run scripts/setup)");
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    const std::string count = std::to_string(state.range(0));
    double shorter = -1, longer = -1;
    for (auto _ : state) {
        for (int frames : {kFrames, 2 * kFrames}) {
            const double n = callgrind::Instructions(FloorPath() + " " + count + " " + std::to_string(frames) + extra,
                                                     "(anonymous namespace)::DrawFrame(*", "Floor: drew ");
            (frames == kFrames ? shorter : longer) = n;
        }
    }
    if (shorter < 0 || longer < 0)
        return state.SkipWithError("a counted run failed");
    Report(state, side, (longer - shorter) / kFrames);
}

void BM_FloorCratesInstructions(benchmark::State& state)
{
    FloorFrames(state, "floor", "");
}

void BM_FloorPreZCratesInstructions(benchmark::State& state)
{
    FloorFrames(state, "prez", " prez");
}

void BM_EngineCratesInstructions(benchmark::State& state)
{
    zarnprocess::PrivateHome();
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    if (std::system("valgrind --version >/dev/null 2>&1") != 0)
        return state.SkipWithError("valgrind is not installed (run scripts/setup)");
    const std::string game = GameFolder(long(state.range(0)));
    // The scene opens and the crates are made within the first frames; both runs have those.
    constexpr int kSettle = 40;
    double shorter = -1, longer = -1;
    for (auto _ : state) {
        shorter = EngineFrames(game, kSettle + kFrames);
        longer = EngineFrames(game, kSettle + 2 * kFrames);
    }
    if (shorter < 0 || longer < 0)
        return state.SkipWithError("a counted run failed");
    Report(state, "engine", (longer - shorter) / kFrames);
}

}  // namespace

BENCHMARK(BM_FloorCratesInstructions)->Arg(0)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FloorPreZCratesInstructions)->Arg(0)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_EngineCratesInstructions)->Arg(0)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond);
