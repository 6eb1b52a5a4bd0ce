// Finding a line of the dialog graphs by id: LanguageDB::FindRecord over five databases of 1,000
// records each, for records of the head database and of the fifth (moved back to the tail after
// each hit, so every look-up walks the whole list and moves it), against std::map::find over the
// same records. Every iteration looks up all 1,000 ids of one database in a shuffled order; the
// heap requests of the timed loops are counted.
#include "HeapRequests.h"
#include "language/graph/LanguageDB.h"
#include "language/graph/LanguageResID.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kDatabases = 5;
constexpr uint32_t kRecords = 1000;

struct Fixture {
    std::vector<std::unique_ptr<LanguageDB>> databases;
    std::map<uint32_t, LanguageRes> reference;
    std::vector<uint32_t> headIDs;
    std::vector<uint32_t> fifthIDs;

    Fixture()
    {
        for (int d = 1; d <= kDatabases; ++d) {
            auto database = std::make_unique<LanguageDB>();
            database->miUniqueID = d;
            for (uint32_t n = 1; n <= kRecords; ++n) {
                const uint32_t id = MakeLanguageResID(1, uint32_t(d), n);
                LanguageRes& record = database->mLanguageResources[ULong32(id)];
                record.SetID(id);
                record.SetText(String("A line of some forty bytes of dialog text"), LocalizeInfo(1));
                if (d == 1) {
                    reference.emplace(id, record);
                    headIDs.push_back(id);
                }
                if (d == kDatabases)
                    fifthIDs.push_back(id);
            }
            databases.push_back(std::move(database));
        }
        std::shuffle(headIDs.begin(), headIDs.end(), std::mt19937(71));
        std::shuffle(fifthIDs.begin(), fifthIDs.end(), std::mt19937(72));
    }
    // Head to tail: databases 1 to 5.
    void Order()
    {
        LanguageDB::List& list = LanguageDB::GetList();
        for (auto& database : databases) {
            list.Remove(database.get());
            list.PushBack(database.get());
        }
    }
};

Fixture& Data()
{
    static Fixture sFixture;
    return sFixture;
}

void CountRequests(benchmark::State& state, uint64_t before)
{
    const double lookups = double(state.iterations()) * kRecords;
    state.counters["heap_requests_per_lookup"] = double(gHeapRequests.load() - before) / lookups;
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}

void BM_StdMapFind(benchmark::State& state)
{
    Fixture& data = Data();
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        for (uint32_t id : data.headIDs) {
            auto found = data.reference.find(id);
            benchmark::DoNotOptimize(found == data.reference.end() ? nullptr : &found->second);
        }
    }
    CountRequests(state, before);
}

void BM_FindRecordHead(benchmark::State& state)
{
    Fixture& data = Data();
    data.Order();
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        for (uint32_t id : data.headIDs) {
            Ptr<LanguageDB> database;
            benchmark::DoNotOptimize(LanguageDB::FindRecord(id, database));
        }
    }
    CountRequests(state, before);
}

void BM_FindRecordFifth(benchmark::State& state)
{
    Fixture& data = Data();
    data.Order();
    LanguageDB::List& list = LanguageDB::GetList();
    LanguageDB* fifth = data.databases.back().get();
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        for (uint32_t id : data.fifthIDs) {
            Ptr<LanguageDB> database;
            benchmark::DoNotOptimize(LanguageDB::FindRecord(id, database));
            list.Remove(fifth);
            list.PushBack(fifth);
        }
    }
    CountRequests(state, before);
}

} // namespace

BENCHMARK(BM_StdMapFind)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindRecordHead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindRecordFifth)->Unit(benchmark::kMicrosecond);
