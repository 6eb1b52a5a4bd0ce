// "VectorAdd" and "VectorNormalize" called from a script loop of 100k calls, against the same
// arithmetic written as Lua functions called from the same loop. Both loops live in one script
// state and take turns inside every iteration, so they meet the same machine load; each is timed
// on its own.
//   lua_ms:   the Lua function, the reference.
//   call_ms:  the script function.
//   ratio:    call_ms / lua_ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "foundation/ConsoleCapture.h"
#include "foundation/ThreadScratch.h"
#include "script/ScriptManager.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace {

using Clock = std::chrono::steady_clock;

// 100 blocks of 1000 calls: the runtime's instruction watchdog wants a Lua call now and then.
const char* const kLoops =
    "local function luaAdd(a, b) return {x = a.x + b.x, y = a.y + b.y, z = a.z + b.z} end\n"
    "local function luaNormalize(v)\n"
    "  local x, y, z = v.x, v.y, v.z\n"
    "  local l = math.sqrt(x * x + y * y + z * z)\n"
    "  if l < 1e-20 then return {x = x, y = y, z = z} end\n"
    "  local s = 1 / l\n"
    "  return {x = x * s, y = y * s, z = z * s}\n"
    "end\n"
    "local a, b = {x = 1, y = 2, z = 3}, {x = 0.5, y = -4, z = 8}\n"
    "local function add() for i = 1, 1000 do local r = VectorAdd(a, b) end end\n"
    "local function addLua() for i = 1, 1000 do local r = luaAdd(a, b) end end\n"
    "local function normalize() for i = 1, 1000 do local r = VectorNormalize(b) end end\n"
    "local function normalizeLua() for i = 1, 1000 do local r = luaNormalize(b) end end\n"
    "function AddLoop() for k = 1, 100 do add() end end\n"
    "function AddLuaLoop() for k = 1, 100 do addLua() end end\n"
    "function NormalizeLoop() for k = 1, 100 do normalize() end end\n"
    "function NormalizeLuaLoop() for k = 1, 100 do normalizeLua() end end\n";

struct Env {
    ConsoleCapture mQuiet;
    bool mbReady = false;

    Env()
    {
        TempBufferGetCurrent();
        if (!ScriptManager::CreateState())
            return;
        lua_State* L = ScriptManager::GetLuaState();
        if (luaL_loadstring(L, kLoops) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            std::fprintf(stderr, "bench setup failed: %s\n", lua_tostring(L, -1));
            return;
        }
        mbReady = true;
    }
    ~Env() { ScriptManager::Shutdown(); }
};

Env& TheEnv()
{
    static Env sEnv;
    return sEnv;
}

double RunLoop(const char* loop)
{
    lua_State* L = ScriptManager::GetLuaState();
    const Clock::time_point start = Clock::now();
    lua_getglobal(L, loop);
    if (lua_pcall(L, 0, 0, 0) != 0) {
        std::fprintf(stderr, "%s failed: %s\n", loop, lua_tostring(L, -1));
        lua_settop(L, 0);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_VectorScriptLoop(benchmark::State& state, const char* loop, const char* reference)
{
    if (!TheEnv().mbReady) {
        state.SkipWithError("no script state");
        return;
    }
    double luaSeconds = 0.0;
    double callSeconds = 0.0;
    for (auto _ : state) {
        luaSeconds += RunLoop(reference);
        const double call = RunLoop(loop);
        callSeconds += call;
        state.SetIterationTime(call);
    }
    const double n = double(state.iterations());
    state.counters["lua_ms"] = luaSeconds / n * 1e3;
    state.counters["call_ms"] = callSeconds / n * 1e3;
    state.counters["ratio"] = callSeconds / luaSeconds;
}

BENCHMARK_CAPTURE(BM_VectorScriptLoop, add, "AddLoop", "AddLuaLoop")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VectorScriptLoop, normalize, "NormalizeLoop", "NormalizeLuaLoop")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
