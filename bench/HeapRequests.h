#pragma once
// Counts every heap request of the process: the engine heap and operator new both end in malloc,
// which this replaces. Include it in one file of a benchmark program only.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

inline std::atomic<uint64_t> gHeapRequests{0};

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* malloc(size_t size)
{
    gHeapRequests.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    gHeapRequests.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size)
{
    gHeapRequests.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
}

// Times one call of `frame` per iteration and reports the heap requests it made on average.
template <class Frame>
void TimeFramesCountingHeap(benchmark::State& state, Frame&& frame)
{
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint64_t before = gHeapRequests.load();
        frame();
        allocs += gHeapRequests.load() - before;
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}
