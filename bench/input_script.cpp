// InputMapperQueueEvent called from a script loop of 100k calls (100 blocks of 1000), against the
// same loop calling an empty registered function with the same arguments. Input is on and no map
// is active; the queue is emptied between loops, keeping its storage, as the input step does.
// Reference and call take turns inside every iteration in one script state, each timed on its own.
//   empty_ms:  BenchEmpty with the same arguments, the reference.
//   call_ms:   InputMapperQueueEvent.
//   ratio:     call_ms / empty_ms.

#include "ScriptLoopBench.h"

#include <cstdio>

#include "app/input/InputMapper.h"
#include "foundation/ConsoleCapture.h"
#include "foundation/ThreadScratch.h"
#include "script/ScriptManager.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace {

// 100 blocks of 1000 calls: the runtime's instruction watchdog wants a Lua call now and then.
const char* const kLoops =
    "local function empty() for i = 1, 1000 do BenchEmpty(768, 0) end end\n"
    "local function emptyAgent() for i = 1, 1000 do BenchEmpty(768, 0, 'guard') end end\n"
    "local function queue() for i = 1, 1000 do InputMapperQueueEvent(768, 0) end end\n"
    "local function queueAgent() for i = 1, 1000 do InputMapperQueueEvent(768, 0, 'guard') end end\n"
    "function EmptyLoop() for b = 1, 100 do empty() end end\n"
    "function EmptyAgentLoop() for b = 1, 100 do emptyAgent() end end\n"
    "function QueueLoop() for b = 1, 100 do queue() end end\n"
    "function QueueAgentLoop() for b = 1, 100 do queueAgent() end end\n";

struct Env {
    ConsoleCapture mQuiet;
    bool mbReady = false;

    Env()
    {
        TempBufferGetCurrent();
        InputMapper::SetInputEnabled(true);
        if (!ScriptManager::CreateState())
            return;
        lua_State* L = ScriptManager::GetLuaState();
        if (luaL_loadstring(L, kLoops) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            std::fprintf(stderr, "bench setup failed: %s\n", lua_tostring(L, -1));
            return;
        }
        mbReady = true;
    }
    // The queue frees itself: it is made after this and goes before it.
    ~Env() { ScriptManager::Shutdown(); }
};

Env& TheEnv()
{
    static Env sEnv;
    return sEnv;
}

// Runs the loop; seconds taken. The queue is emptied afterwards, untimed.
double RunLoop(const char* loop)
{
    const double seconds = scriptloop::TimeGlobalCall(loop, [](lua_State*) { return 0; });
    InputMapper::ProcessFrame();
    return seconds;
}

void BM_QueueEventLoop(benchmark::State& state, const char* loop, const char* reference)
{
    Env& env = TheEnv();
    if (!env.mbReady) {
        state.SkipWithError("no script state");
        return;
    }
    scriptloop::InTurns(state, loop, reference, RunLoop);
}

BENCHMARK_CAPTURE(BM_QueueEventLoop, code_and_type, "QueueLoop", "EmptyLoop")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QueueEventLoop, with_agent, "QueueAgentLoop", "EmptyAgentLoop")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
