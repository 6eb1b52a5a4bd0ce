// TLSF pool against the C run-time heap: the same sequence of mixed sizes (12-4096 bytes) on both.
#include "foundation/Tlsf.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kLive = 256;       // blocks alive at once
constexpr size_t kSequence = 4096;  // distinct requests, replayed

enum class Mix { Uniform, Small };

// Uniform over 12-4096 bytes, or skewed towards the small end (three in four below 256), as
// texts and script objects are.
std::vector<size_t> MixedSizes(Mix mix)
{
    std::vector<size_t> sizes(kSequence);
    uint32_t seed = 99;
    for (size_t& s : sizes) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t r = seed >> 8;
        const bool small = mix == Mix::Small && (r & 3) != 0;
        s = small ? 12 + r % 244 : 12 + r % (4096 - 12 + 1);
    }
    return sizes;
}

struct TlsfHeap {
    TlsfHeap() : memory(std::malloc(kRegion)), pool(tlsf_create(memory, kRegion)) {}
    ~TlsfHeap() { std::free(memory); }
    void* Alloc(size_t n) { return tlsf_malloc(pool, n); }
    void Free(void* p) { tlsf_free(pool, p); }
    static constexpr size_t kRegion = 4 << 20;
    void* memory;
    tlsf_pool pool;
};

struct CHeap {
    void* Alloc(size_t n) { return std::malloc(n); }
    void Free(void* p) { std::free(p); }
};

// A ring of live blocks: each step frees the oldest and allocates the next size in its place.
template <typename H, Mix M>
void Ring(benchmark::State& state)
{
    H heap;
    const auto sizes = MixedSizes(M);
    std::vector<void*> live(kLive, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        void*& slot = live[i % kLive];
        heap.Free(slot);
        slot = heap.Alloc(sizes[i % kSequence]);
        benchmark::DoNotOptimize(slot);
        ++i;
    }
    for (void* p : live)
        heap.Free(p);
    state.SetItemsProcessed(state.iterations());
}

// Allocate and at once free: the shortest path through each allocator.
template <typename H, Mix M>
void Pair(benchmark::State& state)
{
    H heap;
    const auto sizes = MixedSizes(M);
    size_t i = 0;
    for (auto _ : state) {
        void* p = heap.Alloc(sizes[i++ % kSequence]);
        benchmark::DoNotOptimize(p);
        heap.Free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK_TEMPLATE(Ring, TlsfHeap, Mix::Uniform)->Name("TlsfMallocFree/ring/uniform");
BENCHMARK_TEMPLATE(Ring, CHeap, Mix::Uniform)->Name("GlibcMallocFree/ring/uniform");
BENCHMARK_TEMPLATE(Ring, TlsfHeap, Mix::Small)->Name("TlsfMallocFree/ring/small");
BENCHMARK_TEMPLATE(Ring, CHeap, Mix::Small)->Name("GlibcMallocFree/ring/small");
BENCHMARK_TEMPLATE(Pair, TlsfHeap, Mix::Uniform)->Name("TlsfMallocFree/pair/uniform");
BENCHMARK_TEMPLATE(Pair, CHeap, Mix::Uniform)->Name("GlibcMallocFree/pair/uniform");
BENCHMARK_TEMPLATE(Pair, TlsfHeap, Mix::Small)->Name("TlsfMallocFree/pair/small");
BENCHMARK_TEMPLATE(Pair, CHeap, Mix::Small)->Name("GlibcMallocFree/pair/small");
