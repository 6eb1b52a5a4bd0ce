// Making many agents as a game's script does (AgentCreate, each agent added to its scene and set up
// at once), run as a whole process on a copy of the demo whose boot script makes them in the
// demo's scene and prints the processor time the making took (os.clock, the whole process):
//   - BM_MakeAgentsFresh/N: N actors (demo_actor.prop, kept in saves) in a fresh game;
//   - BM_MakeAgentsAfterRestore/N: the same N actors made again after LoadGame of a save that
//     holds a record for each, which the set-up passes put back on them (goal: within 1.5x of
//     fresh, at 2,000 and 20,000);
//   - BM_MakeDrawnSigns/N: N text signs (module_text.prop), each a render object in its scene
//     (goal: ten times the signs in at most twelve times the time).
// The figure of an iteration is the script's processor time, so the process's start, its first
// frames, the loading of the class's resources (one agent is made first) and the untimed save and
// restore are left out.
//   - BM_RestoreInstructions/N: the restore of the save of N actors alone (SaveGame::
//     ProcessPendingRestore: the file read, the game reset, the records read), counted in
//     instructions by callgrind over the same game: "restore_M", and "verbose_M" in a run with
//     --verbose, where every detail line of the reset is made and shown (up to 20,000 actors).
//     Of the quiet restore: "forget_M", what forgetting the objects that go costs
//     (ScriptObject::ForgetObject, the scenes' among them), and "forget_calls".
#include "ZarnProcess.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

enum class Kind { Fresh, AfterRestore, Signs, CountedRestore };

// The making, in batches of calls of their own (one loop of tens of thousands of engine calls is
// what the watchdog takes for a hang), timed with the process's processor clock.
std::string MakeFunction(const char* agentClass, long count)
{
    return std::string("local function make(from, to)\n"
                       "  for i = from, to do\n"
                       "    AgentCreate('A' .. i, '") +
           agentClass +
           "', {x = i % 50, y = 0, z = i % 37}, {x = 0, y = 0, z = 0}, 'demo.scene', false, false)\n"
           "  end\n"
           "end\n"
           "local function makeAll()\n"
           "  for i = 1, " +
           std::to_string(count) + ", 1000 do make(i, math.min(" + std::to_string(count) +
           ", i + 999)) end\n"
           "end\n"
           "local function timed()\n"
           "  -- One agent first, so that loading the class's resources is not timed.\n"
           "  AgentCreate('Warm', '" + std::string(agentClass) + "', {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0}, 'demo.scene')\n"
           "  local start = os.clock()\n"
           "  makeAll()\n"
           "  local ms = (os.clock() - start) * 1000\n"
           "  print(string.format('Bench: made %s in %.3f ms', tostring(AgentExists('A" +
           std::to_string(count) + "')), ms))\n"
           "  EngineQuit()\n"
           "end\n"
           "local function whenOpen(f)\n"
           "  SceneOpen('demo.scene', '')\n"
           "  ThreadStart(function()\n"
           "    while not SceneIsActive('demo.scene') do Yield() end\n"
           "    -- The scene's first frames are drawn (their effects made) before anything is timed.\n"
           "    for frame = 1, 30 do Yield() end\n"
           "    f()\n"
           "  end)\n"
           "end\n";
}

// Both kinds of actors' runs make the agents once, reset the game (a new game of a second script,
// or the save's restore) and then make them again, timed: the heap and the class's resources are
// as warm on both sides, and only the restored records differ. The signs are made once.
void WriteScripts(const fs::path& folder, Kind kind, long count)
{
    const std::string make = MakeFunction(kind == Kind::Signs ? "module_text.prop" : "demo_actor.prop", count);
    std::ofstream boot(folder / "_boot.lua");
    if (kind == Kind::Signs) {
        boot << make << "whenOpen(timed)\n";
        return;
    }
    if (kind == Kind::Fresh) {
        boot << make << "whenOpen(function() makeAll() NewGame('bench_again.lua') end)\n";
        std::ofstream(folder / "bench_again.lua") << make << "whenOpen(timed)\n";
        return;
    }
    // Counted, the restore is all there is to it: the game ends when it is back.
    if (kind == Kind::CountedRestore) {
        boot << "if loaded then EngineQuit() return end\n";
    }
    boot << make
         << "if loaded then\n"
            "  whenOpen(timed)\n"
            "  return\n"
            "end\n"
            "whenOpen(function()\n"
            "  makeAll()\n"
            "  print('Bench: saved ' .. tostring(SaveGame('bench')))\n"
            "  LoadGame('bench')\n"
            "end)\n";
}

std::string GameFolder(Kind kind, long count)
{
    static const char* const kNames[] = {"fresh", "restore", "signs", "counted-restore"};
    const fs::path root =
        fs::temp_directory_path() / ("zarn-bench-many-" + std::string(kNames[int(kind)]) + "-" + std::to_string(count));
    if (!fs::exists(root / "Pack/default/demo.scene")) {
        fs::remove_all(root);
        fs::create_directories(root);
        fs::copy(zarnprocess::SourceRoot() + "/samples/demo/Pack", root / "Pack", fs::copy_options::recursive);
        // The demo's movie would load the video libraries, whose start-up code valgrind cannot run.
        if (kind == Kind::CountedRestore)
            fs::remove(root / "Pack/default/demo_tv.nut");
    }
    WriteScripts(root / "Pack/default", kind, count);
    return root.string();
}

void MakeAgents(benchmark::State& state, Kind kind)
{
    zarnprocess::PrivateHome();
    const std::string game = GameFolder(kind, long(state.range(0)));
    for (auto _ : state) {
        std::string output;
        const bool ran = zarnprocess::RunZarn({"--headless", game}, [&](const std::string& out, pid_t) { output = out; });
        if (!ran)
            return state.SkipWithError("cannot start zarn");
        const size_t at = output.find("Bench: made ");
        if (at == std::string::npos || output.compare(at + 12, 5, "true ") != 0) {
            fprintf(stderr, "%s\n", output.c_str());
            return state.SkipWithError("the agents were not all made");
        }
        const double ms = std::strtod(output.c_str() + output.find(" in ", at) + 4, nullptr);
        state.SetIterationTime(ms / 1000.0);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RestoreInstructions(benchmark::State& state)
{
    zarnprocess::PrivateHome();
    if (std::system("valgrind --version >/dev/null 2>&1") != 0)
        return state.SkipWithError("valgrind is not installed (run scripts/setup)");
    const std::string game = GameFolder(Kind::CountedRestore, long(state.range(0)));
    const std::string restore = "SaveGameRestore::ProcessPendingRestore()";
    const bool verboseToo = state.range(0) <= 20000;
    callgrind::Profile quiet;
    double verbose = -1;
    for (auto _ : state) {
        quiet = callgrind::Profiled(zarnprocess::ZarnPath() + " --headless " + game, restore, "Bench: saved ");
        if (verboseToo)
            verbose = zarnprocess::CountedInstructions("--headless --verbose " + game, restore, "Bench: saved ");
    }
    if (quiet.mCollected < 0 || (verboseToo && verbose < 0))
        return state.SkipWithError("a counted run failed");
    state.counters["restore_M"] = benchmark::Counter(quiet.mCollected * 1e-6);
    if (verboseToo)
        state.counters["verbose_M"] = benchmark::Counter(verbose * 1e-6);
    const std::string forget = "ScriptObject::ForgetObject(void*)";
    state.counters["forget_M"] = benchmark::Counter(quiet.Inclusive(forget) * 1e-6);
    state.counters["forget_calls"] = benchmark::Counter(quiet.Calls(forget));
}

void BM_MakeAgentsFresh(benchmark::State& state) { MakeAgents(state, Kind::Fresh); }
void BM_MakeAgentsAfterRestore(benchmark::State& state) { MakeAgents(state, Kind::AfterRestore); }
void BM_MakeDrawnSigns(benchmark::State& state) { MakeAgents(state, Kind::Signs); }

BENCHMARK(BM_MakeAgentsFresh)->Arg(2000)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeAgentsAfterRestore)->Arg(2000)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeDrawnSigns)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreInstructions)->Arg(2000)->Arg(20000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
