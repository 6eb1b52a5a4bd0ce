// "ControllerGetTime" called from a script loop of 100k calls on one controller, against an empty
// registered script function called with the same argument from the same loop (timed as
// ScriptLoopTurns.h says).
//   empty_ms: the empty function, the reference.
//   call_ms:  "ControllerGetTime".
//   ratio:    call_ms / empty_ms (goal: 1.5 or less).

#include <benchmark/benchmark.h>

#include "ScriptLoopTurns.h"
#include "animation/PlaybackController.h"
#include "animation/PlaybackControllerMeta.h"
#include "script/ScriptRegistration.h"

namespace {

int BenchEmpty(lua_State* L)
{
    lua_settop(L, 0);
    return 0;
}

ScriptFunctionGroup sGroup;
ScriptRegistration sEmpty(sGroup, BenchEmpty, "BenchEmpty");

// 100 blocks of 1000 calls: the runtime's instruction watchdog wants a Lua call now and then.
const char* const kLoops =
    "local function get(c) for i = 1, 1000 do local t = ControllerGetTime(c) end end\n"
    "local function empty(c) for i = 1, 1000 do local t = BenchEmpty(c) end end\n"
    "function GetTimeLoop(c) for k = 1, 100 do get(c) end end\n"
    "function EmptyLoop(c) for k = 1, 100 do empty(c) end end\n";

struct Env {
    Env()
    {
        gBenchScriptJoints->ModifyControllerRefCount = [](PlaybackController* c, int delta) { PtrModifyRefCount(c, delta); };
        gBenchScriptJoints->AddControllerEndCallback = &PlaybackController::AddEndCallback;
        gBenchScriptJoints->RemoveControllerEndCallback = &PlaybackController::RemoveEndCallback;
        mpLoops = new scriptloop::ChunkState(kLoops);
        if (!mpLoops->mbReady)
            return;
        mController = new PlaybackController();
        mController->SetLength(10.0f);
        mController->SetTime(2.5f);
        lua_State* L = ScriptManager::GetLuaState();
        ScriptManager::PushTypedValue(L, mController.Get(), GetMetaClassDescription<PlaybackController>());
        lua_setglobal(L, "clock");
        mbReady = true;
    }
    scriptloop::ChunkState* mpLoops = nullptr;  // left to the process's end with its state
    Ptr<PlaybackController> mController;
    bool mbReady = false;
};

Env& TheEnv()
{
    static Env sEnv;
    return sEnv;
}

void BM_ControllerGetTime(benchmark::State& state)
{
    if (!TheEnv().mbReady) {
        state.SkipWithError("no script state");
        return;
    }
    scriptloop::Compare(state, {"call_ms", "GetTimeLoop", "clock"}, {{"empty_ms", "EmptyLoop", "clock"}});
}

BENCHMARK(BM_ControllerGetTime)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
