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

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

namespace {

const char* const kStockInterpreter = "/usr/bin/lua5.1";

struct Script {
    const char* name;
    const char* text;  // defines the global function run()
    int reps;          // runs per timed turn of each side
};

const Script kScripts[] = {
    {"fib",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "function run() return fib(22) end\n",
     50},
    {"table_fill_sum",
     "local function fill(t, base) for i = 1, 1000 do t[base + i] = i % 7 end end\n"
     "local function sum(t, base) local s = 0 for i = 1, 1000 do s = s + t[base + i] end return s end\n"
     "function run()\n"
     "  local t, s = {}, 0\n"
     "  for b = 0, 49 do fill(t, b * 1000) end\n"
     "  for b = 0, 49 do s = s + sum(t, b * 1000) end\n"
     "  return s\n"
     "end\n",
     50},
    {"string_build",
     "local function part(parts, base)\n"
     "  for i = 1, 500 do parts[#parts + 1] = 'item' .. (base + i) end\n"
     "  local s = '' for i = 1, 100 do s = s .. 'x' end return s\n"
     "end\n"
     "function run()\n"
     "  local parts = {}\n"
     "  for b = 0, 19 do part(parts, b * 500) end\n"
     "  return #table.concat(parts, ',')\n"
     "end\n",
     50},
    {"coroutine_pingpong",
     "local function pong() while true do coroutine.yield(1) end end\n"
     "local function block(co) local n = 0 for i = 1, 1000 do n = n + co() end return n end\n"
     "function run()\n"
     "  local co, n = coroutine.wrap(pong), 0\n"
     "  for b = 1, 20 do n = n + block(co) end\n"
     "  return n\n"
     "end\n",
     50},
    {"metatable_methods",
     "local Point = {} Point.__index = Point\n"
     "function Point.new(x, y) return setmetatable({x = x, y = y}, Point) end\n"
     "function Point:add(o) self.x = self.x + o.x self.y = self.y + o.y return self end\n"
     "function Point:len2() return self.x * self.x + self.y * self.y end\n"
     "function run()\n"
     "  local p, q, s = Point.new(0, 0), Point.new(1, 2), 0\n"
     "  for i = 1, 20000 do p:add(q) s = s + q:len2() end\n"
     "  return s\n"
     "end\n",
     50},
};

// The clock behind the stock interpreter's os.clock.
double ProcessSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Runs run() `reps` times in our runtime; processor seconds per run, or -1 on an error.
double OursPerRun(lua_State* L, int reps) {
    const double start = ProcessSeconds();
    for (int i = 0; i < reps; ++i) {
        lua_getglobal(L, "run");
        if (lua_pcall(L, 0, 1, 0) != 0) return -1;
        lua_pop(L, 1);
    }
    return (ProcessSeconds() - start) / reps;
}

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
        OursPerRun(L, 1);  // an untimed first run, as on the stock side
        const double ours = OursPerRun(L, script.reps);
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
