// Dialog object ids: sorting 100k ids with DlgObjIDLess against sorting the same values as
// uint64_t, and DlgChildSet::FindChild in a 32-child set against a linear search of a
// std::vector of the same ids (and of pointers to children holding them).
#include "dialog/graph/DlgChild.h"
#include "dialog/graph/DlgChildSet.h"
#include "dialog/graph/DlgObjID.h"
#include "foundation/String.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Two sort benchmarks and three search benchmarks each compare a dialog type with a plain
// counterpart on identical input. RandomValues supplies that input, and its fixed seed is what
// makes the results comparable. The child and child set classes here are minimal concrete versions
// that let the base classes' own id storage and search be exercised.
class BenchChild : public DlgChild {
public:
    int GetTypeID() override { return 100; }
    DlgChildClassInfo* GetClassInfo() override { return nullptr; }
    void InheritFrom(DlgChild*, DlgChild*) override {}
    String GetDumpLabel() override { return String("Choice:"); }
};

class BenchChildSet : public DlgChildSet {
public:
    MetaClassDescription* GetChildMetaDescription() override { return nullptr; }
    // Creation goes through AdoptNewChild, which receives the new child together with its id, so
    // the set's own insertion path is used.
    DlgChild* CreateChild(const DlgObjID& id, bool callOnCreate) override
    {
        return AdoptNewChild(new BenchChild(), id, callOnCreate);
    }
};

std::vector<uint64_t> RandomValues(size_t n)
{
    // The constant seed makes every call with the same n return the same values in the same order,
    // so each benchmark of a pair works on equal data.
    std::mt19937_64 random(91);
    std::vector<uint64_t> values(n);
    for (uint64_t& v : values)
        v = random();
    return values;
}

constexpr size_t kSortCount = 100000;

void BM_SortDlgObjIDs(benchmark::State& state)
{
    std::vector<DlgObjID> ids;
    for (uint64_t v : RandomValues(kSortCount))
        ids.emplace_back(Symbol::FromCrc64(v));
    for (auto _ : state) {
        // A fresh unsorted copy is needed each time, since otherwise every pass after the first
        // would sort sorted data. The copy is timed, here and in the uint64_t version alike.
        std::vector<DlgObjID> work = ids;
        std::sort(work.begin(), work.end(), DlgObjIDLess());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSortCount));
}
BENCHMARK(BM_SortDlgObjIDs);

void BM_SortUint64(benchmark::State& state)
{
    const std::vector<uint64_t> values = RandomValues(kSortCount);
    for (auto _ : state) {
        std::vector<uint64_t> work = values;
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSortCount));
}
BENCHMARK(BM_SortUint64);

constexpr int kSetSize = 32;

void BM_ChildSetFindChild(benchmark::State& state)
{
    BenchChildSet set;
    std::vector<DlgObjID> ids;
    for (uint64_t v : RandomValues(kSetSize)) {
        ids.emplace_back(Symbol::FromCrc64(v));
        set.CreateChild(ids.back(), false);
    }
    for (auto _ : state) {
        // Every id is looked up once in insertion order, so all lookups are hits and no child's
        // position is favoured.
        for (const DlgObjID& id : ids)
            benchmark::DoNotOptimize(set.FindChild(id));
    }
    state.SetItemsProcessed(state.iterations() * kSetSize);
}
BENCHMARK(BM_ChildSetFindChild);

void BM_VectorLinearFind(benchmark::State& state)
{
    std::vector<DlgObjID> ids;
    for (uint64_t v : RandomValues(kSetSize))
        ids.emplace_back(Symbol::FromCrc64(v));
    // The searched ids are a separate copy, so the key being looked for is not the very element it
    // is compared with.
    const std::vector<DlgObjID> haystack = ids;
    for (auto _ : state) {
        // Dereferencing the result is valid because every id is present. Finding each of 32 once
        // takes 1 + 2 + ... + 32 = 528 comparisons, 16.5 per lookup.
        for (const DlgObjID& id : ids)
            benchmark::DoNotOptimize(&*std::find(haystack.begin(), haystack.end(), id));
    }
    state.SetItemsProcessed(state.iterations() * kSetSize);
}
BENCHMARK(BM_VectorLinearFind);

// The same search over children reached through pointers, as the set holds them.
void BM_PointerVectorFind(benchmark::State& state)
{
    // The vector holds plain owning pointers, so the children are deleted by hand after the timed
    // loop.
    std::vector<DlgChild*> children;
    std::vector<DlgObjID> ids;
    for (uint64_t v : RandomValues(kSetSize)) {
        ids.emplace_back(Symbol::FromCrc64(v));
        children.push_back(new BenchChild());
        // No set assigns the id here, so it is written into the child directly.
        children.back()->mDlgObjID = ids.back();
    }
    for (auto _ : state) {
        for (const DlgObjID& id : ids) {
            benchmark::DoNotOptimize(
                *std::find_if(children.begin(), children.end(), [&id](DlgChild* c) { return c->mDlgObjID == id; }));
        }
    }
    state.SetItemsProcessed(state.iterations() * kSetSize);
    for (DlgChild* child : children)
        delete child;
}
BENCHMARK(BM_PointerVectorFind);

} // namespace
