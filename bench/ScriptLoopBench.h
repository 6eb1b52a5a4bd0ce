#pragma once
// Script functions timed from script loops against the same loop calling an empty registered
// function ("BenchEmpty", or "BenchEmptyNumber" where the loop adds up what the call returns)
// with the same arguments. Loop and reference take turns inside every
// iteration in one script state, so they meet the same machine load; each is timed on its own.
// Counters: empty_ms (the reference), call_ms (the loop) and ratio (call_ms / empty_ms).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "BenchScriptJoints.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace scriptloop {

inline int luaBenchEmpty(lua_State* L)
{
    lua_settop(L, 0);
    return 0;
}

// The same, returning 0.
inline int luaBenchEmptyNumber(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushnumber(L, 0);
    return 1;
}

inline ScriptFunctionGroup gGroup;
inline ScriptRegistration gBenchEmpty(gGroup, luaBenchEmpty, "BenchEmpty");
inline ScriptRegistration gBenchEmptyNumber(gGroup, luaBenchEmptyNumber, "BenchEmptyNumber");

// Calls the global function with the arguments push leaves (it returns their count); seconds
// taken. An error is printed.
template <class Push>
double TimeGlobalCall(const char* function, Push push)
{
    using Clock = std::chrono::steady_clock;
    lua_State* L = ScriptManager::GetLuaState();
    const Clock::time_point start = Clock::now();
    lua_getglobal(L, function);
    if (lua_pcall(L, push(L), 0, 0) != 0) {
        std::fprintf(stderr, "%s failed: %s\n", function, lua_tostring(L, -1));
        lua_settop(L, 0);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// run(function) calls the loop or the reference and gives the seconds it took; the loop's time is
// the iteration's.
template <class Run>
void InTurns(benchmark::State& state, const char* loop, const char* reference, Run run)
{
    double emptySeconds = 0.0;
    double callSeconds = 0.0;
    for (auto _ : state) {
        emptySeconds += run(reference);
        const double call = run(loop);
        callSeconds += call;
        state.SetIterationTime(call);
    }
    const double n = double(state.iterations());
    state.counters["empty_ms"] = emptySeconds / n * 1e3;
    state.counters["call_ms"] = callSeconds / n * 1e3;
    state.counters["ratio"] = callSeconds / emptySeconds;
}

} // namespace scriptloop
