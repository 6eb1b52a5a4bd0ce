// The script runtime against Debian's stock lua5.1 interpreter on the same scripts, each side a
// fresh process of the same shape: the stock interpreter, and this build's bench_lua_interpreter
// (the engine's runtime with the runtime's own allocator and collector settings, as the stock
// one's), run over the same script file. The file runs run() once untimed, then `reps` times
// timed with os.clock, and prints the processor seconds; so neither side pays for its start.
// A third process runs the same file on the engine's script heap (--script-heap), the allocator
// the engine gives its own state, to show what that adds.
//   LuaRuntime/<script>: the three take turns inside each iteration, so they meet the same load.
//     The reported time is ours; "stock_us" and "heap_us" are the others; "ratio" is ours /
//     stock and "heap_ratio" the script heap's / stock, over the iterations of a repetition.
//   LuaInstructions/<script>: the instructions each side executes (valgrind's callgrind), each
//     less those of the same file with an empty run(): "stock_M", "ours_M" and "heap_M" in
//     millions, "ratio" and "heap_ratio" as above. Exact and independent of the machine's load.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "Callgrind.h"
#include "LuaBenchScripts.h"

namespace {

const char* const kStockInterpreter = "/usr/bin/lua5.1";

using luabench::Min;
using luabench::Script;
using luabench::kScripts;

// This build's, or the one ZARN_BENCH_LUA names (another build's, measured the same way).
std::string OurInterpreter()
{
    if (const char* other = std::getenv("ZARN_BENCH_LUA"); other && other[0])
        return other;
    namespace fs = std::filesystem;
    return (fs::read_symlink("/proc/self/exe").parent_path() / "bench_lua_interpreter").string();
}

// Runs the command over the script file; its processor seconds per run, or -1.
double PerRun(const std::string& interpreter, const std::string& path, int reps)
{
    const std::string command = interpreter + " " + path + " " + std::to_string(reps);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    double seconds = -1;
    if (std::fscanf(pipe, "%lf", &seconds) != 1)
        seconds = -1;
    const int status = pclose(pipe);
    return seconds < 0 || status != 0 ? -1 : seconds / reps;
}

// The script file: the script, then run() once untimed and `reps` times timed.
std::string WriteScript(const std::string& name, const char* text)
{
    const std::string path = "/tmp/zarn_bench_lua_" + std::to_string(getpid()) + "_" + name + ".lua";
    std::ofstream out(path);
    out << text
        << "local reps = tonumber(arg[1])\n"
           "run()\n"
           "local t0 = os.clock()\n"
           "for i = 1, reps do run() end\n"
           "io.write(string.format('%.9f\\n', os.clock() - t0))\n";
    return path;
}

void Compare(benchmark::State& state, const Script& script)
{
    const std::string ours = OurInterpreter();
    if (access(kStockInterpreter, X_OK) != 0)
        return state.SkipWithError("the stock interpreter is not installed (run scripts/setup)");
    if (access(ours.c_str(), X_OK) != 0)
        return state.SkipWithError("bench_lua_interpreter is not built");
    const std::string path = WriteScript(script.name, script.text);
    double oursSum = 0, stockSum = 0, heapSum = 0;
    for (auto _ : state) {
        const double o = PerRun(ours, path, script.reps);
        const double s = PerRun(kStockInterpreter, path, script.reps);
        const double h = PerRun(ours + " --script-heap", path, script.reps);
        if (o < 0 || s < 0 || h < 0) {
            state.SkipWithError(s < 0 ? "the stock interpreter failed" : "our runtime failed");
            break;
        }
        state.SetIterationTime(o);
        oursSum += o;
        stockSum += s;
        heapSum += h;
    }
    if (stockSum > 0) {
        const double n = double(state.iterations());
        state.counters["stock_us"] = benchmark::Counter(stockSum * 1e6 / n);
        state.counters["heap_us"] = benchmark::Counter(heapSum * 1e6 / n);
        state.counters["ratio"] = benchmark::Counter(oursSum / stockSum);
        state.counters["heap_ratio"] = benchmark::Counter(heapSum / stockSum);
    }
    std::remove(path.c_str());
}

// Runs of run() that each side's count covers: few, since callgrind runs some 50 times slower.
constexpr int kCountedReps = 3;

void CountInstructions(benchmark::State& state, const Script& script)
{
    const std::string ours = OurInterpreter();
    if (access(callgrind::kValgrind, X_OK) != 0)
        return state.SkipWithError("valgrind is not installed (run scripts/setup)");
    if (access(kStockInterpreter, X_OK) != 0 || access(ours.c_str(), X_OK) != 0)
        return state.SkipWithError("an interpreter is missing");
    const std::string path = WriteScript(script.name, script.text);
    const std::string empty = WriteScript(std::string(script.name) + "_empty", "function run() end\n");
    const std::string reps = " " + std::to_string(kCountedReps);
    const std::string sides[3] = {kStockInterpreter, ours, ours + " --script-heap"};
    double counts[3] = {};
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            const double full = callgrind::Instructions(sides[i] + " " + path + reps);
            const double base = callgrind::Instructions(sides[i] + " " + empty + reps);
            if (full < 0 || base < 0) {
                state.SkipWithError("a counted run failed");
                break;
            }
            counts[i] = full - base;
        }
    }
    if (counts[0] > 0) {
        state.counters["stock_M"] = benchmark::Counter(counts[0] * 1e-6);
        state.counters["ours_M"] = benchmark::Counter(counts[1] * 1e-6);
        state.counters["heap_M"] = benchmark::Counter(counts[2] * 1e-6);
        state.counters["ratio"] = benchmark::Counter(counts[1] / counts[0]);
        state.counters["heap_ratio"] = benchmark::Counter(counts[2] / counts[0]);
    }
    std::remove(path.c_str());
    std::remove(empty.c_str());
}

int Register()
{
    for (const Script& s : kScripts) {
        benchmark::RegisterBenchmark((std::string("LuaRuntime/") + s.name).c_str(), Compare, s)
            ->UseManualTime()
            ->Iterations(2)
            ->Repetitions(11)
            ->ComputeStatistics("min", Min)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMicrosecond);
    }
    for (const Script& s : kScripts) {
        benchmark::RegisterBenchmark((std::string("LuaInstructions/") + s.name).c_str(), CountInstructions, s)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    return 0;
}

const int kRegistered = Register();

}  // namespace
