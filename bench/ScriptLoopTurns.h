#pragma once
// How the script-function benchmarks (bench_container_script, bench_random_script,
// bench_vector_script) time a script loop against its references: every loop is a global script
// function of the script manager's state, called with one global as its argument (or none), and
// all of them take turns inside every iteration so that they meet the same machine load; each is
// timed on its own.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "foundation/ConsoleCapture.h"
#include "foundation/ThreadScratch.h"
#include "BenchScriptJoints.h"
#include "script/ScriptManager.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace scriptloop {

struct Loop {
    const char* mpCounter;   // the counter of its time, e.g. "lua_ms"
    const char* mpFunction;  // the global function that runs it
    const char* mpArgument;  // the global passed to it; null for none
};

// Runs the chunks in order on the state (the loops' definitions and the data they use); false,
// with the message printed, when one fails.
inline bool RunChunks(std::initializer_list<const char*> chunks)
{
    lua_State* L = ScriptManager::GetLuaState();
    for (const char* chunk : chunks) {
        if (luaL_loadstring(L, chunk) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            std::fprintf(stderr, "bench setup failed: %s\n", lua_tostring(L, -1));
            lua_settop(L, 0);
            return false;
        }
    }
    return true;
}

// A quiet script state whose loops are the chunk's; mbReady says whether the chunk ran.
struct ChunkState {
    ConsoleCapture mQuiet;
    bool mbReady = false;

    explicit ChunkState(const char* chunk)
    {
        TempBufferGetCurrent();
        if (!ScriptManager::CreateState())
            return;
        mbReady = RunChunks({chunk});
    }
    ~ChunkState() { ScriptManager::Shutdown(); }
};

// Seconds one call of the loop takes; an error is printed and counts its time.
inline double Run(const Loop& loop)
{
    lua_State* L = ScriptManager::GetLuaState();
    const auto start = std::chrono::steady_clock::now();
    lua_getglobal(L, loop.mpFunction);
    if (loop.mpArgument != nullptr)
        lua_getglobal(L, loop.mpArgument);
    if (lua_pcall(L, loop.mpArgument != nullptr ? 1 : 0, 0, 0) != 0) {
        std::fprintf(stderr, "%s failed: %s\n", loop.mpFunction, lua_tostring(L, -1));
        lua_settop(L, 0);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times call (the manual time, counter "call_ms") against the references (each its own counter);
// "ratio" is call over the first reference.
inline void Compare(benchmark::State& state, const Loop& call, std::initializer_list<Loop> references)
{
    std::vector<double> seconds(references.size());
    double callSeconds = 0.0;
    for (auto _ : state) {
        size_t i = 0;
        for (const Loop& reference : references)
            seconds[i++] += Run(reference);
        const double one = Run(call);
        callSeconds += one;
        state.SetIterationTime(one);
    }
    const double n = double(state.iterations());
    size_t i = 0;
    for (const Loop& reference : references)
        state.counters[reference.mpCounter] = seconds[i++] / n * 1e3;
    state.counters["call_ms"] = callSeconds / n * 1e3;
    state.counters["ratio"] = callSeconds / seconds[0];
}

} // namespace scriptloop
