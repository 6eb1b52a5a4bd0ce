// Forgetting objects as a restore's scenes and agents go, with ever more script records alive: N
// objects, each named by its record, every other one also by a released older record that
// scripts still hold (as after a save's restore):
//   - BM_ForgetObjects/N: ScriptObject::ForgetObject of each of the N objects, time per object;
//   - BM_ForgetInstructions/N: instructions per ForgetObject call of BM_ForgetObjects/N, counted
//     by callgrind over this program's own run ("per_forget"); the reference is the same count at
//     2,000 records, as a call that costs what names its object costs the same at every N.
#include "BenchScriptJoints.h"
#include "Callgrind.h"
#include "foundation/ThreadScratch.h"
#include "meta/MetaClassDescription.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace {

int NoLock(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

// A described type whose objects scripts may name; lock and unlock do nothing.
struct Described {
    MetaClassDescription mDescription;
    MetaOperationDescription mLock{eMetaOp_ScriptLock, NoLock, nullptr};
    MetaOperationDescription mUnlock{eMetaOp_ScriptUnlock, NoLock, nullptr};
    Described()
    {
        mDescription.InstallSpecializedMetaOperation(&mLock);
        mDescription.InstallSpecializedMetaOperation(&mUnlock);
    }
};

Described gType;

// The counted run looks here.
[[gnu::noinline]] void ForgetAll(int* objects, int count)
{
    for (int i = 0; i < count; ++i)
        ScriptObject::ForgetObject(&objects[i]);
}

void BM_ForgetObjects(benchmark::State& state)
{
    const int count = int(state.range(0));
    TempBufferGetCurrent();
    if (!ScriptManager::CreateState())
        return state.SkipWithError("no script state");
    lua_State* L = ScriptManager::GetLuaState();
    std::unique_ptr<int[]> objects(new int[size_t(count)]());
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            ScriptObject* older = ScriptObject::New();
            older->SetObject(&objects[i], &gType.mDescription);
            older->Release(L, false);
        }
        ScriptObject::New()->SetObject(&objects[i], &gType.mDescription);
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ForgetAll(objects.get(), count);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    state.counters["ns_per_forget"] = benchmark::Counter(seconds * 1e9 / count);
    state.counters["records"] = benchmark::Counter(ScriptObject::GetObjectList().GetCount() +
                                                   ScriptObject::GetReleasedList().GetCount());
    ScriptManager::Shutdown();
}
BENCHMARK(BM_ForgetObjects)->Arg(2000)->Arg(20000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ForgetInstructions(benchmark::State& state)
{
    if (access(callgrind::kValgrind, X_OK) != 0)
        return state.SkipWithError("valgrind is not installed (run scripts/setup)");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    callgrind::Profile profile;
    for (auto _ : state)
        profile = callgrind::Profiled(self + " --benchmark_filter='^BM_ForgetObjects/" +
                                          std::to_string(state.range(0)) + "/'",
                                      "(anonymous namespace)::ForgetAll(int*, int)");
    const std::string forget = "ScriptObject::ForgetObject(void*)";
    const double calls = profile.Calls(forget);
    if (profile.mCollected < 0 || calls != double(state.range(0)))
        return state.SkipWithError("the counted run failed");
    state.counters["per_forget"] = benchmark::Counter(profile.Inclusive(forget) / calls);
    state.counters["forget_M"] = benchmark::Counter(profile.Inclusive(forget) * 1e-6);
}
BENCHMARK(BM_ForgetInstructions)->Arg(2000)->Arg(20000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
