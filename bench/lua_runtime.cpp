// The script runtime against Debian's stock lua5.1 interpreter on the same scripts.
// Ours runs in process; the stock interpreter runs each script as a process that times its
// own runs with os.clock. Both sides count processor time, so neither pays for start-up.
// Every script keeps its loops inside functions called often enough for our watchdog.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "LuaBenchScripts.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

namespace {

const char* const kStockInterpreter = "/usr/bin/lua5.1";

using luabench::Script;
using luabench::kScripts;
using luabench::Min;
using luabench::PerRun;

// Runs the stock interpreter over the script file; its processor seconds per run, or -1.
double StockPerRun(const std::string& path, int reps) {
    const std::string command = std::string(kStockInterpreter) + " " + path + " " + std::to_string(reps);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    double seconds = -1;
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
    pclose(pipe);
    return seconds < 0 ? -1 : seconds / reps;
}

// Ours and stock take turns inside each iteration, so both meet the same load on a shared
// machine; the reported time is ours, "stock_us" the stock time and "ratio" ours / stock.
void Compare(benchmark::State& state, const Script& script) {
    if (access(kStockInterpreter, X_OK) != 0) {
        state.SkipWithError("the stock interpreter is not installed (run scripts/setup)");
        return;
    }
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, script.text) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    const std::string path =
        "/tmp/zarn_bench_lua_" + std::to_string(getpid()) + "_" + script.name + ".lua";
    {
        std::ofstream out(path);
        out << script.text
            << "local reps = tonumber(arg[1])\n"
               "run()\n"
               "local t0 = os.clock()\n"
               "for i = 1, reps do run() end\n"
               "io.write(string.format('%.9f\\n', os.clock() - t0))\n";
    }
    double oursSum = 0, stockSum = 0;
    for (auto _ : state) {
        PerRun(L, 1);  // an untimed first run, as on the stock side
        const double ours = PerRun(L, script.reps);
        const double stock = StockPerRun(path, script.reps);
        if (ours < 0 || stock < 0) {
            state.SkipWithError(ours < 0 ? "our runtime failed" : "the stock interpreter failed");
            break;
        }
        state.SetIterationTime(ours);
        oursSum += ours;
        stockSum += stock;
    }
    if (stockSum > 0) {
        state.counters["stock_us"] = benchmark::Counter(stockSum * 1e6 / static_cast<double>(state.iterations()));
        state.counters["ratio"] = benchmark::Counter(oursSum / stockSum);
    }
    std::remove(path.c_str());
    lua_close(L);
}

int Register() {
    for (const Script& s : kScripts) {
        benchmark::RegisterBenchmark((std::string("LuaRuntime/") + s.name).c_str(), Compare, s)
            ->UseManualTime()
            ->Iterations(2)
            ->Repetitions(11)
            ->ComputeStatistics("min", Min)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMicrosecond);
    }
    return 0;
}

const int kRegistered = Register();

}  // namespace
