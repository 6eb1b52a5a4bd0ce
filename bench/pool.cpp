// Fixed-size pool hand-out and take-back against the C run-time heap, for 40-byte records.
#include "foundation/GPool.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

// Each pair of benchmarks runs one loop shape twice, through RecordPool and through malloc and
// free, with requests sized by Record. The single pair returns a record as soon as it has it,
// while the burst pair takes range(0) records before returning the first.
struct Record {
    unsigned char bytes[40];
};
using RecordPool = GPool<Record, 4096, 1024, -2>;
RecordPool gPool;

void BM_PoolAllocFree(benchmark::State& state)
{
    for (auto _ : state) {
        Record* r = RecordPool::Alloc();
        benchmark::DoNotOptimize(r);
        RecordPool::Free(r);
    }
}
BENCHMARK(BM_PoolAllocFree);

void BM_MallocFree(benchmark::State& state)
{
    for (auto _ : state) {
        void* r = std::malloc(sizeof(Record));
        // A compiler may remove a malloc whose result is only freed, so the pointer has to escape
        // here or the loop could time nothing.
        benchmark::DoNotOptimize(r);
        std::free(r);
    }
}
BENCHMARK(BM_MallocFree);

// A burst of records made and then dropped, oldest first, as a frame's callbacks are.
void BM_PoolBurst(benchmark::State& state)
{
    // Sized before the timed loop, so the vector's own heap request is not counted.
    std::vector<Record*> held(state.range(0));
    for (auto _ : state) {
        for (auto& r : held)
            r = RecordPool::Alloc();
        for (auto* r : held)
            RecordPool::Free(r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PoolBurst)->Arg(1000)->Arg(10000);

void BM_MallocBurst(benchmark::State& state)
{
    std::vector<void*> held(state.range(0));
    for (auto _ : state) {
        for (auto& r : held)
            r = std::malloc(sizeof(Record));
        for (auto* r : held)
            std::free(r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MallocBurst)->Arg(1000)->Arg(10000);

}  // namespace
