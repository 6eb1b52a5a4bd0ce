// "VectorAdd" and "VectorNormalize" called from a script loop of 100k calls, against the same
// arithmetic written as Lua functions called from the same loop (timed as ScriptLoopBench.h says).
//   lua_ms:   the Lua function, the reference.
//   call_ms:  the script function.
//   ratio:    call_ms / lua_ms.

#include <benchmark/benchmark.h>

#include "ScriptLoopTurns.h"
#include "script/ScriptManager.h"

namespace {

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

scriptloop::ChunkState& TheEnv()
{
    static scriptloop::ChunkState sEnv(kLoops);
    return sEnv;
}

void BM_VectorScriptLoop(benchmark::State& state, const char* loop, const char* reference)
{
    if (!TheEnv().mbReady) {
        state.SkipWithError("no script state");
        return;
    }
    scriptloop::Compare(state, {"call_ms", loop, nullptr}, {{"lua_ms", reference, nullptr}});
}

BENCHMARK_CAPTURE(BM_VectorScriptLoop, add, "AddLoop", "AddLuaLoop")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VectorScriptLoop, normalize, "NormalizeLoop", "NormalizeLuaLoop")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
