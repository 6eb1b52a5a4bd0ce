// "RandomInt" called 1M times from a script loop, against a registered function that returns a
// constant with the same arguments from the same loop (timed as ScriptLoopTurns.h says).
//   constant_ms: the constant function, the reference.
//   call_ms:     "RandomInt".
//   ratio:       call_ms / constant_ms (goal: at most 1.5).

#include <benchmark/benchmark.h>

#include "ScriptLoopTurns.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

int luaBenchConstant(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushnumber(L, 4);
    return 1;
}

ScriptFunctionGroup sGroup;
ScriptRegistration sBenchConstant(sGroup, luaBenchConstant, "BenchConstant");

// 1000 blocks of 1000 calls: the runtime's instruction watchdog wants a Lua call now and then.
const char* const kLoops =
    "local function random() for i = 1, 1000 do local r = RandomInt(1, 6) end end\n"
    "local function constant() for i = 1, 1000 do local r = BenchConstant(1, 6) end end\n"
    "function RandomLoop() for k = 1, 1000 do random() end end\n"
    "function ConstantLoop() for k = 1, 1000 do constant() end end\n";

scriptloop::ChunkState& TheEnv()
{
    static scriptloop::ChunkState sEnv(kLoops);
    return sEnv;
}

void BM_RandomIntLoop(benchmark::State& state)
{
    if (!TheEnv().mbReady) {
        state.SkipWithError("no script state");
        return;
    }
    scriptloop::Compare(state, {"call_ms", "RandomLoop", nullptr}, {{"constant_ms", "ConstantLoop", nullptr}});
}

BENCHMARK(BM_RandomIntLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
