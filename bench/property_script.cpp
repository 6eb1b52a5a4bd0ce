// PropertyGet and PropertySet called from a script loop of 100k calls on a set's table (and on its
// name), against the same loop calling an empty registered function with the same arguments.
// All loops live in one script state and take turns inside every iteration, so they meet the same
// machine load; each is timed on its own.
//   empty_ms:  BenchEmpty with the same arguments (set, 'Speed'[, i]), the reference.
//   call_ms:   the property function.
//   ratio:     call_ms / empty_ms.

#include "ScriptLoopBench.h"

#include <cstdio>
#include <string>

#include "foundation/ConsoleCapture.h"
#include "foundation/ThreadScratch.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "script/ScriptManager.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace {

// 100 blocks of 1000 calls: the runtime's instruction watchdog wants a Lua call now and then.
const char* const kLoops =
    "local function emptyGet(s) for i = 1, 1000 do BenchEmpty(s, 'Speed') end end\n"
    "local function emptySet(s) for i = 1, 1000 do BenchEmpty(s, 'Speed', i) end end\n"
    "local function get(s) for i = 1, 1000 do PropertyGet(s, 'Speed') end end\n"
    "local function set(s) for i = 1, 1000 do PropertySet(s, 'Speed', i) end end\n"
    "function EmptyGetLoop(s) for b = 1, 100 do emptyGet(s) end end\n"
    "function EmptySetLoop(s) for b = 1, 100 do emptySet(s) end end\n"
    "function GetLoop(s) for b = 1, 100 do get(s) end end\n"
    "function SetLoop(s) for b = 1, 100 do set(s) end end\n";

struct Env {
    ConsoleCapture mQuiet;
    ObjCacheMgr mCache;
    Handle<PropertySet> mSet;
    bool mbReady = false;

    Env()
    {
        Meta::InitializeIntrinsicTypes();
        GetMetaClassDescription<PropertySet>();
        GetMetaClassDescription<Handle<PropertySet>>();
        TempBufferGetCurrent();
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        set->SetKeyValue(Symbol("Speed"), 1);
        mSet = mCache.AddCachedObject<PropertySet>(String("bench.prop"), set);
        mSet.GetHandleObjectInfo()->SetNonPurgable(true);
        if (!ScriptManager::CreateState())
            return;
        lua_State* L = ScriptManager::GetLuaState();
        if (luaL_loadstring(L, kLoops) != 0 || lua_pcall(L, 0, 0, 0) != 0 ||
            luaL_loadstring(L, "bench = Load('bench.prop')") != 0 ||
            lua_pcall(L, 0, 0, 0) != 0) {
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

// Calls the loop with the set argument (the table, or the name when byName); seconds taken.
double RunLoop(const char* loop, bool byName)
{
    const double seconds = scriptloop::TimeGlobalCall(loop, [byName](lua_State* L) {
        if (byName)
            lua_pushstring(L, "bench.prop");
        else
            lua_getglobal(L, "bench");
        return 1;
    });
    PropertySet::ProcessAllModified();
    return seconds;
}

void BM_PropertyScriptLoop(benchmark::State& state, const char* loop, const char* reference, bool byName)
{
    Env& env = TheEnv();
    if (!env.mbReady) {
        state.SkipWithError("no script state");
        return;
    }
    scriptloop::InTurns(state, loop, reference, [byName](const char* function) { return RunLoop(function, byName); });
}

BENCHMARK_CAPTURE(BM_PropertyScriptLoop, get_table, "GetLoop", "EmptyGetLoop", false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PropertyScriptLoop, set_table, "SetLoop", "EmptySetLoop", false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PropertyScriptLoop, get_name, "GetLoop", "EmptyGetLoop", true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PropertyScriptLoop, set_name, "SetLoop", "EmptySetLoop", true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
