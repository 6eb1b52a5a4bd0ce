// Finding a description by its name symbol among ~600 registered types, against a
// std::unordered_map from symbol to description.
#include "foundation/Heap.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaType.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kTypes = 600;

// Fills one set of descriptions into the engine's registry and into the map, so both lookups
// search for the same types with the same queries.
struct Registry {
    Registry()
    {
        for (int i = 0; i < kTypes; ++i) {
            const std::string number = std::to_string(i);
            const char* name = Meta::TemplateTypeName("class BenchType", {number.c_str()});
            auto* d = new (GetHeap().Alloc(sizeof(MetaClassDescription))) MetaClassDescription();
            const size_t length = std::strlen(name) + 1;
            char* text = static_cast<char*>(GetHeap().Alloc(uint32_t(length)));
            std::memcpy(text, name, length);
            d->mFlags = MetaFlag_HeapAllocated;
            // Initialize is given the heap copy of the name, terminator included. It has to run
            // before the next lines, which file the description under its mHash.
            d->Initialize(text);
            descriptions.push_back(d);
            map.emplace(d->mHash.mCrc64, d);
        }
        // A spread of lookups over every type, in an order unrelated to registration.
        for (int i = 0; i < 4096; ++i)
            queries.push_back(descriptions[size_t((i * 7919) % kTypes)]->mHash);
    }
    ~Registry() { Meta::ReleaseAllDescriptions(); }
    std::vector<MetaClassDescription*> descriptions;
    std::unordered_map<uint64_t, MetaClassDescription*> map;
    // 7919 % 600 is 119, which shares no factor with 600, so the indices run 0, 119, 238 and so
    // on, and meet every type once in each 600 queries.
    std::vector<Symbol> queries;
};

Registry& GetRegistry()
{
    // Built on the first call, ahead of that benchmark's timed loop, then shared by all three
    // benchmarks.
    static Registry registry;
    return registry;
}

void BM_FindByHash(benchmark::State& state)
{
    Registry& r = GetRegistry();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MetaClassDescription::FindByHash(r.queries[i]));
        // The mask wraps 4095 back to 0 and fits only while queries holds exactly 4096 entries.
        i = (i + 1) & 4095;
    }
}
BENCHMARK(BM_FindByHash);

// The usual load pattern: the same few types asked for again and again.
void BM_FindByHashRepeated(benchmark::State& state)
{
    Registry& r = GetRegistry();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MetaClassDescription::FindByHash(r.queries[i]));
        // Stays on queries 0 to 3, which are types 0, 119, 238 and 357.
        i = (i + 1) & 3;
    }
}
BENCHMARK(BM_FindByHashRepeated);

void BM_UnorderedMap(benchmark::State& state)
{
    Registry& r = GetRegistry();
    size_t i = 0;
    for (auto _ : state) {
        // The result is used without a test against end(), because every query is the hash of a
        // description that was put in the map.
        auto it = r.map.find(r.queries[i].mCrc64);
        benchmark::DoNotOptimize(it->second);
        i = (i + 1) & 4095;
    }
}
BENCHMARK(BM_UnorderedMap);

} // namespace
