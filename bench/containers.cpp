// The engine's containers against the standard ones for the same work: DCArray append and indexed
// read against std::vector, Map<String,int> insert and find against std::map<std::string,int>.
#include "foundation/DCArray.h"
#include "foundation/Map.h"
#include "foundation/String.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The C run-time heap serves the first large blocks from fresh pages and then adjusts itself; a
// large block freed up front puts both contenders in that adjusted state, whichever runs first.
const bool gHeapWarmed = [] {
    void* block = std::malloc(8 << 20);
    // Without this use of the pointer the compiler may drop the malloc and free pair as having no
    // effect.
    benchmark::DoNotOptimize(block);
    std::free(block);
    return true;
}();

// The array is built and destroyed inside the timed loop with no capacity asked for beforehand, so
// growing and cleaning up count as well as the appends. The vector version has to keep the same
// shape for the two figures to be comparable.
void BM_DCArrayAppend(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        DCArray<int> a;
        for (int i = 0; i < n; ++i)
            a.AppendElement(i);
        // Lets the storage pointer escape, so that the appends can't be optimised away as unread.
        benchmark::DoNotOptimize(a.mpStorage);
    }
    // Counts single appends: with n = 1000, each iteration adds 1000 items to the reported rate.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DCArrayAppend)->Arg(1000)->Arg(100000);

void BM_VectorAppend(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        std::vector<int> v;
        for (int i = 0; i < n; ++i)
            v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VectorAppend)->Arg(1000)->Arg(100000);

void BM_DCArrayAppendString(benchmark::State& state)
{
    const int n = int(state.range(0));
    // Built once outside the timed loop, so only the appends are measured, not making the
    // 38-character text.
    const String text("a text longer than the in-place buffer");
    for (auto _ : state) {
        DCArray<String> a;
        for (int i = 0; i < n; ++i)
            a.AppendElement(text);
        benchmark::DoNotOptimize(a.mpStorage);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DCArrayAppendString)->Arg(1000);

void BM_VectorAppendString(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::string text("a text longer than the in-place buffer");
    for (auto _ : state) {
        std::vector<std::string> v;
        // The const source can't be moved from, so each element is a full copy with its own
        // characters.
        for (int i = 0; i < n; ++i)
            v.push_back(text);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VectorAppendString)->Arg(1000);

void BM_DCArrayIndexedRead(benchmark::State& state)
{
    // The array is filled before timing starts, so the loop below measures reads alone.
    const int n = int(state.range(0));
    DCArray<int> a;
    for (int i = 0; i < n; ++i)
        a.AppendElement(i);
    for (auto _ : state) {
        // For n = 100000 the sum is 4999950000, too large for a 32-bit int.
        long sum = 0;
        for (int i = 0; i < a.mSize; ++i)
            sum += a[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DCArrayIndexedRead)->Arg(100000);

void BM_VectorIndexedRead(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(i);
    for (auto _ : state) {
        long sum = 0;
        for (size_t i = 0; i < v.size(); ++i)
            sum += v[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VectorIndexedRead)->Arg(100000);

// Keys as the engine's maps see them: resource-like names, some longer than the in-place buffer.
std::vector<std::string> Keys(int n)
{
    std::vector<std::string> keys;
    char name[64];
    for (int i = 0; i < n; ++i) {
        // Multiplying by 7919 modulo n scatters the numbers: with n = 1000, i = 1 gives agent_919
        // and i = 2 gives scene_object_number_838.prop. 7919 is prime and doesn't divide the sizes
        // used here, so each number below n comes up once and all keys differ. An n that is a
        // multiple of 7919 would repeat keys and shrink the maps. The product stays within int for
        // i up to 271181.
        std::snprintf(name, sizeof name, i % 2 ? "agent_%d" : "scene_object_number_%d.prop", (i * 7919) % n);
        keys.emplace_back(name);
    }
    return keys;
}

void BM_MapStringInsert(benchmark::State& state)
{
    const int n = int(state.range(0));
    // Converted to String before timing, so building the keys isn't charged to the inserts.
    std::vector<String> keys;
    for (const std::string& k : Keys(n))
        keys.emplace_back(k.c_str());
    for (auto _ : state) {
        // Each iteration starts from an empty map, so every assignment below inserts a new key;
        // destroying the map is timed too.
        Map<String, int> m;
        for (int i = 0; i < n; ++i)
            m[keys[i]] = i;
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MapStringInsert)->Arg(1000)->Arg(10000);

void BM_StdMapStringInsert(benchmark::State& state)
{
    const int n = int(state.range(0));
    // Same keys in the same order as the engine's map gets, so both do the same inserts.
    const std::vector<std::string> keys = Keys(n);
    for (auto _ : state) {
        std::map<std::string, int> m;
        for (int i = 0; i < n; ++i)
            m[keys[i]] = i;
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdMapStringInsert)->Arg(1000)->Arg(10000);

void BM_MapStringFind(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<String> keys;
    for (const std::string& k : Keys(n))
        keys.emplace_back(k.c_str());
    Map<String, int> m;
    for (int i = 0; i < n; ++i)
        m[keys[i]] = i;
    for (auto _ : state) {
        // find's result is used without an end check, which holds only because every key looked up
        // was inserted above. The keys are distinct, so the sum is 0 + ... + (n - 1), or 499500
        // for n = 1000.
        long sum = 0;
        for (int i = 0; i < n; ++i)
            sum += m.find(keys[i])->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MapStringFind)->Arg(1000)->Arg(10000);

void BM_StdMapStringFind(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<std::string> keys = Keys(n);
    std::map<std::string, int> m;
    for (int i = 0; i < n; ++i)
        m[keys[i]] = i;
    // Looks keys up in insertion order, which is scattered relative to the map's sorted order, so
    // successive finds don't walk neighbouring entries.
    for (auto _ : state) {
        long sum = 0;
        for (int i = 0; i < n; ++i)
            sum += m.find(keys[i])->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdMapStringFind)->Arg(1000)->Arg(10000);

}  // namespace
