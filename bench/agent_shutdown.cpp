// Quitting with many agents: a copy of the demo whose boot script makes N agents of the demo's
// actor class in its scene and then calls EngineQuit, run as a whole process. The time is from
// the quit to the process's end (the goal: 60,000 agents end within 3 s); the counter "create_ms"
// is the making of the same agents, beside it for scale. Both should grow in step with N.
#include "ZarnProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The demo's data with a boot script of its own. The agents are made in batches, each a call of
// its own, since one loop of 60,000 calls to engine functions is what the watchdog takes for a hang.
std::string GameFolder(long agents)
{
    const fs::path root = fs::temp_directory_path() / ("zarn-bench-agents-" + std::to_string(agents));
    if (!fs::exists(root / "Pack/default/_boot.lua")) {
        fs::remove_all(root);
        fs::create_directories(root);
        fs::copy(zarnprocess::SourceRoot() + "/samples/demo/Pack", root / "Pack", fs::copy_options::recursive);
        std::ofstream(root / "Pack/default/_boot.lua")
            << "SceneOpen('demo.scene', '')\n"
               "local function make(from, to) for i = from, to do AgentCreate('A' .. i, 'demo_actor.prop') end end\n"
               "ThreadStart(function()\n"
               "  while not SceneIsActive('demo.scene') do Yield() end\n"
               "  print('Bench: creating')\n"
               "  for i = 1, " << agents << ", 1000 do make(i, math.min(" << agents << ", i + 999)) end\n"
               "  print('Bench: created ' .. tostring(AgentExists('A" << agents << "')))\n"
               "  EngineQuit()\n"
               "end)\n";
    }
    return root.string();
}

void BM_QuitWithAgents(benchmark::State& state)
{
    zarnprocess::PrivateHome();
    const std::string game = GameFolder(long(state.range(0)));
    using Clock = std::chrono::steady_clock;
    double createSeconds = 0;
    for (auto _ : state) {
        Clock::time_point creating{}, created{}, ended{};
        bool allMade = false;
        const bool ran = zarnprocess::RunZarn(
            {"--headless", game},
            [&](const std::string& out, pid_t) {
                if (creating == Clock::time_point{} && out.find("Bench: creating") != std::string::npos)
                    creating = Clock::now();
                if (created == Clock::time_point{} && out.find("Bench: created") != std::string::npos) {
                    created = Clock::now();
                    allMade = out.find("Bench: created true") != std::string::npos;
                }
            },
            &ended);
        if (!ran)
            return state.SkipWithError("cannot start zarn");
        if (!allMade)
            return state.SkipWithError("the agents were not all made");
        state.SetIterationTime(std::chrono::duration<double>(ended - created).count());
        createSeconds += std::chrono::duration<double>(created - creating).count();
    }
    state.counters["create_ms"] = benchmark::Counter(createSeconds * 1000.0, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QuitWithAgents)->Arg(5000)->Arg(20000)->Arg(60000)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
