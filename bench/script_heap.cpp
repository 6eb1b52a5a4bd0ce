// The script heap (a TLSF pool for small blocks, the engine heap for large ones, behind the
// runtime's allocator) against the runtime's stock allocator (C realloc/free) on the same scripts.
// Both states run in this process and take turns inside each iteration, so they meet the same load.
//   Run/<script>:   run() called `reps` times on a live state (the steady allocation of a game).
//   Cycle/<script>: a whole state's life: open, libraries, compile, one run(), close;
//   Cycle/state_only: the same with an empty script.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "LuaBenchScripts.h"
#include "script/ScriptHeap.h"
#include "script/ScriptManager.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

namespace {

using luabench::kScripts;
using luabench::Min;
using luabench::PerRun;
using luabench::ProcessSeconds;
using luabench::Script;

lua_State* NewState(bool scriptHeap)
{
    lua_State* L = scriptHeap ? lua_newstate(ScriptManager::LuaAlloc, nullptr) : luaL_newstate();
    if (L != nullptr)
        luaL_openlibs(L);
    return L;
}

// Seconds per whole state life over reps lives; -1 on an error.
double PerCycle(bool scriptHeap, const Script& script, int reps)
{
    const double start = ProcessSeconds();
    for (int i = 0; i < reps; ++i) {
        lua_State* L = NewState(scriptHeap);
        const bool ok = L != nullptr && luaL_dostring(L, script.text) == 0 && PerRun(L, 1) >= 0;
        if (L != nullptr)
            lua_close(L);
        if (!ok)
            return -1;
    }
    return (ProcessSeconds() - start) / reps;
}

void Report(benchmark::State& state, double oursSum, double stockSum)
{
    if (stockSum > 0) {
        state.counters["stock_us"] = benchmark::Counter(stockSum * 1e6 / static_cast<double>(state.iterations()));
        state.counters["ratio"] = benchmark::Counter(oursSum / stockSum);
    }
    state.counters["heap_peak_kb"] = benchmark::Counter(GetScriptHeap().GetPeak() / 1024.0);
}

void Run(benchmark::State& state, const Script& script)
{
    lua_State* ours = NewState(true);
    lua_State* stock = NewState(false);
    if (luaL_dostring(ours, script.text) != 0 || luaL_dostring(stock, script.text) != 0) {
        state.SkipWithError("the script does not compile");
    } else {
        double oursSum = 0, stockSum = 0;
        for (auto _ : state) {
            PerRun(ours, 1);
            PerRun(stock, 1);
            const double o = PerRun(ours, script.reps);
            const double s = PerRun(stock, script.reps);
            if (o < 0 || s < 0) {
                state.SkipWithError("a run failed");
                break;
            }
            state.SetIterationTime(o);
            oursSum += o;
            stockSum += s;
        }
        Report(state, oursSum, stockSum);
    }
    lua_close(ours);
    lua_close(stock);
}

void Cycle(benchmark::State& state, const Script& script)
{
    double oursSum = 0, stockSum = 0;
    const int reps = std::max(2, script.reps / 5);
    for (auto _ : state) {
        const double o = PerCycle(true, script, reps);
        const double s = PerCycle(false, script, reps);
        if (o < 0 || s < 0) {
            state.SkipWithError("a state's life failed");
            break;
        }
        state.SetIterationTime(o);
        oursSum += o;
        stockSum += s;
    }
    Report(state, oursSum, stockSum);
}

// Only the state's own set-up and tear-down: the libraries' tables, strings and closures.
const Script kStateOnly = {"state_only", "function run() end\n", 50};

int Register()
{
    GetScriptHeap().Create();
    benchmark::RegisterBenchmark("ScriptHeap/Cycle/state_only", Cycle, kStateOnly)
        ->UseManualTime()
        ->Iterations(2)
        ->Repetitions(7)
        ->ComputeStatistics("min", Min)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMicrosecond);
    for (const Script& s : kScripts) {
        using Body = void (*)(benchmark::State&, const Script&);
        const std::pair<const char*, Body> kinds[] = {{"Run/", Run}, {"Cycle/", Cycle}};
        for (const auto& [kind, body] : kinds) {
            benchmark::RegisterBenchmark((std::string("ScriptHeap/") + kind + s.name).c_str(), body, s)
                ->UseManualTime()
                ->Iterations(2)
                ->Repetitions(7)
                ->ComputeStatistics("min", Min)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return 0;
}

const int kRegistered = Register();

}  // namespace
