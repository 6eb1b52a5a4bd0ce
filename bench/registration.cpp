// The start-up pass over every described type (goal: a few milliseconds), measured from an empty
// registry each time, against a reference that only builds a std::unordered_map from the same
// names' symbols to records, the least any registry must do.
#include "meta/MetaClassDescription.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaTypeRegistration.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The names the pass registers, taken from a first run.
std::vector<std::string> RegisteredNames()
{
    Meta::ReleaseAllDescriptions();
    Meta::InitializeTypes();
    std::vector<std::string> names;
    for (MetaClassDescription* d = Meta::GetRegistryHead(); d; d = d->mpNext)
        names.push_back(d->mpTypeInfoName);
    return names;
}

void BM_InitializeTypes(benchmark::State& state)
{
    int registered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Meta::ReleaseAllDescriptions();
        state.ResumeTiming();
        Meta::InitializeTypes();
        benchmark::DoNotOptimize(Meta::GetRegistryHead());
    }
    for (MetaClassDescription* d = Meta::GetRegistryHead(); d; d = d->mpNext)
        ++registered;
    state.counters["types"] = registered;
}
BENCHMARK(BM_InitializeTypes)->Unit(benchmark::kMicrosecond);

// A second pass over a filled registry: what a restart costs.
void BM_InitializeTypesAgain(benchmark::State& state)
{
    Meta::InitializeTypes();
    for (auto _ : state) {
        Meta::InitializeTypes();
        benchmark::DoNotOptimize(Meta::GetRegistryHead());
    }
}
BENCHMARK(BM_InitializeTypesAgain)->Unit(benchmark::kMicrosecond);

struct Record {
    const char* mpName;
    uint64_t mHash;
    uint64_t mTypeInfoHash;
};

void BM_ReferenceNameTable(benchmark::State& state)
{
    static const std::vector<std::string> names = RegisteredNames();
    std::vector<Record> records(names.size());
    for (auto _ : state) {
        std::unordered_map<uint64_t, Record*> table;
        for (size_t i = 0; i < names.size(); ++i) {
            records[i].mpName = names[i].c_str();
            records[i].mHash = Symbol(Meta::CleanTypeName(records[i].mpName)).mCrc64;
            records[i].mTypeInfoHash = Symbol(records[i].mpName).mCrc64;
            table.emplace(records[i].mHash, &records[i]);
            table.emplace(records[i].mTypeInfoHash, &records[i]);
        }
        benchmark::DoNotOptimize(table.size());
    }
    state.counters["types"] = double(names.size());
}
BENCHMARK(BM_ReferenceNameTable)->Unit(benchmark::kMicrosecond);

} // namespace
