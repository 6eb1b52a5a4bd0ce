// "ContainerGetElement" over a 1000-element DCArray<int> (a property value of a cached set),
// element by element from a script loop, 100k calls in all, against indexing a Lua table of the
// same numbers in the same loop. Both loops live in one script state and take turns inside every
// iteration, so they meet the same machine load; each is timed on its own.
//   table_ms: t[i] over the Lua table, the reference.
//   empty_ms: an empty registered function called the same way (c, i): the floor of any call.
//   call_ms:  ContainerGetElement(c, i).
//   ratio:    call_ms / table_ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "foundation/ConsoleCapture.h"
#include "foundation/ThreadScratch.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "script/ScriptCacheLinks.h"
#include "script/ScriptManager.h"
#include "script/ScriptPropertyLinks.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace {

using Clock = std::chrono::steady_clock;

int luaBenchEmpty(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushnumber(L, 0);
    return 1;
}

ScriptFunctionGroup sGroup;
ScriptRegistration sBenchEmpty(sGroup, luaBenchEmpty, "BenchEmpty");

// 100 passes over the 1000 elements: the runtime's instruction watchdog wants a Lua call now and
// then.
const char* const kLoops =
    "local function get(c) local s = 0 for i = 0, 999 do s = s + ContainerGetElement(c, i) end return s end\n"
    "local function empty(c) local s = 0 for i = 0, 999 do s = s + BenchEmpty(c, i) end return s end\n"
    "local function index(t) local s = 0 for i = 1, 1000 do s = s + t[i] end return s end\n"
    "function GetLoop(c) for k = 1, 100 do get(c) end end\n"
    "function EmptyLoop(c) for k = 1, 100 do empty(c) end end\n"
    "function IndexLoop(t) for k = 1, 100 do index(t) end end\n";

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
        DCArray<int> numbers;
        for (int i = 0; i < 1000; ++i)
            numbers.AppendElement(i % 7);
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        set->SetKeyValue(Symbol("Numbers"), numbers);
        mSet = mCache.AddCachedObject<PropertySet>(String("bench.prop"), set);
        mSet.GetHandleObjectInfo()->SetNonPurgable(true);
        if (!ScriptManager::CreateState())
            return;
        ScriptCacheLinks::Install();
        ScriptPropertyLinks::Install();
        lua_State* L = ScriptManager::GetLuaState();
        if (luaL_loadstring(L, kLoops) != 0 || lua_pcall(L, 0, 0, 0) != 0 ||
            luaL_loadstring(L, "numbers = PropertyGet('bench.prop', 'Numbers')\n"
                               "plain = {} for i = 0, 999 do plain[i + 1] = ContainerGetElement(numbers, i) end") != 0 ||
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

double RunLoop(const char* loop, const char* argument)
{
    lua_State* L = ScriptManager::GetLuaState();
    const Clock::time_point start = Clock::now();
    lua_getglobal(L, loop);
    lua_getglobal(L, argument);
    if (lua_pcall(L, 1, 0, 0) != 0) {
        std::fprintf(stderr, "%s failed: %s\n", loop, lua_tostring(L, -1));
        lua_settop(L, 0);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ContainerGetElement(benchmark::State& state)
{
    if (!TheEnv().mbReady) {
        state.SkipWithError("no script state");
        return;
    }
    double tableSeconds = 0.0;
    double emptySeconds = 0.0;
    double callSeconds = 0.0;
    for (auto _ : state) {
        tableSeconds += RunLoop("IndexLoop", "plain");
        emptySeconds += RunLoop("EmptyLoop", "numbers");
        const double call = RunLoop("GetLoop", "numbers");
        callSeconds += call;
        state.SetIterationTime(call);
    }
    const double n = double(state.iterations());
    state.counters["table_ms"] = tableSeconds / n * 1e3;
    state.counters["empty_ms"] = emptySeconds / n * 1e3;
    state.counters["call_ms"] = callSeconds / n * 1e3;
    state.counters["ratio"] = callSeconds / tableSeconds;
}

BENCHMARK(BM_ContainerGetElement)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
