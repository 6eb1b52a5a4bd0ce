// Requests to a full script heap, as a big game's state makes them once the pool is full (every
// small request then goes on to the engine heap), against what serves them:
//   - BM_FullHeapMiss: ScriptHeap::Allocate of the small sizes in turn (12 to 252 usable bytes),
//     each refused by the full pool, nothing waiting in its lists;
//   - BM_FullHeapMissAfterAFree: the same, with a block of one size freed into its list before
//     each miss (the pool then takes it back and looks again);
//   - BM_QuickListHit: the reference: a request served from the list of freed blocks of its size,
//     and the block given back (the pool's cheapest road);
//   - BM_EngineHeapRequest: the reference: the engine heap's request and free of the same sizes,
//     which is what serves a miss;
//   - BM_FullHeapMissInstructions: instructions per ScriptHeap::Allocate call of BM_FullHeapMiss
//     (callgrind over this program's own BM_FullHeapMissOnce), "per_miss".
#include "foundation/Heap.h"
#include "script/ScriptHeap.h"

#include "Callgrind.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRequests = 10000;

size_t SizeOf(int i) { return size_t(8 + (i % 31) * 8); }

// The references first: the full heap stays full once filled.
void BM_QuickListHit(benchmark::State& state)
{
    ScriptHeap& heap = GetScriptHeap();
    heap.Create();
    std::vector<void*> blocks(31);
    for (int i = 0; i < 31; ++i)
        if ((blocks[size_t(i)] = heap.Allocate(SizeOf(i))) == nullptr)
            return state.SkipWithError("the heap is full");
    for (void* block : blocks)
        heap.Free(block);
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            void* block = heap.Allocate(SizeOf(i));
            if (block == nullptr)
                return state.SkipWithError("the heap is full");
            heap.Free(block);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRequests);
}
BENCHMARK(BM_QuickListHit);

void BM_EngineHeapRequest(benchmark::State& state)
{
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            void* block = GetHeap().Alloc(uint32_t(SizeOf(i)));
            benchmark::DoNotOptimize(block);
            GetHeap().Free(block);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRequests);
}
BENCHMARK(BM_EngineHeapRequest);

// The script heap taken whole by blocks of ever smaller sizes, one 64-byte block among them kept
// aside for the benchmark that frees it; they are given back at exit.
struct Full {
    ScriptHeap* mpHeap = nullptr;
    void* mpSpare = nullptr;
};

Full& FullHeap()
{
    static Full sFull;
    static std::vector<void*> sHeld;
    if (sFull.mpHeap == nullptr && GetScriptHeap().Create()) {
        sFull.mpHeap = &GetScriptHeap();
        sFull.mpSpare = sFull.mpHeap->Allocate(64);
        for (size_t size : {4000, 64, 8})
            while (void* block = sFull.mpHeap->Allocate(size))
                sHeld.push_back(block);
    }
    return sFull;
}

// The misses alone, where the counted run looks.
[[gnu::noinline]] int Misses(ScriptHeap& heap)
{
    int refused = 0;
    for (int i = 0; i < kRequests; ++i)
        refused += heap.Allocate(SizeOf(i)) == nullptr;
    return refused;
}

void BM_FullHeapMiss(benchmark::State& state)
{
    Full& full = FullHeap();
    if (full.mpHeap == nullptr)
        return state.SkipWithError("no script heap");
    for (auto _ : state)
        if (Misses(*full.mpHeap) != kRequests)
            return state.SkipWithError("the heap was not full");
    state.SetItemsProcessed(int64_t(state.iterations()) * kRequests);
}
BENCHMARK(BM_FullHeapMiss);

void BM_FullHeapMissAfterAFree(benchmark::State& state)
{
    Full& full = FullHeap();
    if (full.mpHeap == nullptr || full.mpSpare == nullptr)
        return state.SkipWithError("no script heap");
    ScriptHeap& heap = *full.mpHeap;
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            heap.Free(full.mpSpare);
            if (heap.Allocate(SizeOf(i) + 64) != nullptr)
                return state.SkipWithError("the heap was not full");
            full.mpSpare = heap.Allocate(64);
            if (full.mpSpare == nullptr)
                return state.SkipWithError("the freed block was lost");
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRequests);
}
BENCHMARK(BM_FullHeapMissAfterAFree);

// One batch of misses, for the count under callgrind.
void BM_FullHeapMissOnce(benchmark::State& state)
{
    Full& full = FullHeap();
    if (full.mpHeap == nullptr)
        return state.SkipWithError("no script heap");
    for (auto _ : state)
        benchmark::DoNotOptimize(Misses(*full.mpHeap));
}
BENCHMARK(BM_FullHeapMissOnce)->Iterations(1);

void BM_FullHeapMissInstructions(benchmark::State& state)
{
    if (access(callgrind::kValgrind, X_OK) != 0)
        return state.SkipWithError("valgrind is not installed (run scripts/setup)");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    callgrind::Profile profile;
    for (auto _ : state)
        profile = callgrind::Profiled(self + " --benchmark_filter='^BM_FullHeapMissOnce/'",
                                      "(anonymous namespace)::Misses(ScriptHeap&)");
    const std::string allocate = "ScriptHeap::Allocate(unsigned long)";
    const double calls = profile.Calls(allocate);
    if (profile.mCollected < 0 || calls != kRequests)
        return state.SkipWithError("the counted run failed");
    state.counters["per_miss"] = benchmark::Counter(profile.Inclusive(allocate) / calls);
    state.counters["loop_per_miss"] = benchmark::Counter(profile.mCollected / calls);
}
BENCHMARK(BM_FullHeapMissInstructions)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
