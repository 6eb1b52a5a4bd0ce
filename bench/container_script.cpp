// "ContainerGetElement" over a 1000-element DCArray<int> (a property value of a cached set),
// element by element from a script loop, 100k calls in all, against indexing a Lua table of the
// same numbers in the same loop (timed as ScriptLoopBench.h says).
//   table_ms: t[i] over the Lua table, the reference.
//   empty_ms: an empty registered function called the same way (c, i): the floor of any call.
//   call_ms:  ContainerGetElement(c, i).
//   ratio:    call_ms / table_ms.

#include <benchmark/benchmark.h>

#include "ScriptLoopBench.h"
#include "ScriptLoopTurns.h"
#include "foundation/ConsoleCapture.h"
#include "foundation/ThreadScratch.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

namespace {

// 100 passes over the 1000 elements: the runtime's instruction watchdog wants a Lua call now and
// then.
const char* const kLoops =
    "local function get(c) local s = 0 for i = 0, 999 do s = s + ContainerGetElement(c, i) end return s end\n"
    "local function empty(c) local s = 0 for i = 0, 999 do s = s + BenchEmptyNumber(c, i) end return s end\n"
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
        mbReady = scriptloop::RunChunks(
            {kLoops, "numbers = PropertyGet('bench.prop', 'Numbers')\n"
                     "plain = {} for i = 0, 999 do plain[i + 1] = ContainerGetElement(numbers, i) end"});
    }
    ~Env() { ScriptManager::Shutdown(); }
};

Env& TheEnv()
{
    static Env sEnv;
    return sEnv;
}

void BM_ContainerGetElement(benchmark::State& state)
{
    if (!TheEnv().mbReady) {
        state.SkipWithError("no script state");
        return;
    }
    scriptloop::Compare(state, {"call_ms", "GetLoop", "numbers"},
                        {{"table_ms", "IndexLoop", "plain"}, {"empty_ms", "EmptyLoop", "numbers"}});
}

BENCHMARK(BM_ContainerGetElement)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
