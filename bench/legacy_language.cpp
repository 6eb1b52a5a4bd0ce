// Finding a line of the older dialogs by id: LanguageDatabase::FindResource over a database of
// 10,000 records, against std::map<int, LanguageResource>::find over the same records. Every
// iteration looks up all 10,000 ids in a shuffled order.
#include "language/scripted/LanguageDatabase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr int kRecords = 10000;

struct Fixture {
    LanguageDatabase database;
    std::map<int, LanguageResource> reference;
    std::vector<int32_t> order;

    Fixture()
    {
        for (int i = 0; i < kRecords; ++i) {
            // Ids with gaps, as authored databases have them.
            const int32_t id = 1000 + i * 7;
            LanguageResource& record = database.mLanguageResources[id];
            record.SetId(id);
            record.SetText(String("A line of some forty bytes of dialog text"));
            reference.emplace(id, record);
            order.push_back(id);
        }
        std::shuffle(order.begin(), order.end(), std::mt19937(71));
    }
};

Fixture& Data()
{
    static Fixture sFixture;
    return sFixture;
}

void BM_StdMapFind(benchmark::State& state)
{
    Fixture& data = Data();
    for (auto _ : state) {
        for (int32_t id : data.order) {
            auto found = data.reference.find(id);
            benchmark::DoNotOptimize(found == data.reference.end() ? nullptr : &found->second);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}

void BM_FindResource(benchmark::State& state)
{
    Fixture& data = Data();
    for (auto _ : state) {
        for (int32_t id : data.order)
            benchmark::DoNotOptimize(data.database.FindResource(id).Get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}

} // namespace

BENCHMARK(BM_StdMapFind)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindResource)->Unit(benchmark::kMicrosecond);
