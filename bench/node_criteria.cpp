// Node criteria tested over 100,000 nodes of mixed classes, against a plain bit test of the same
// class ids and type flags. The criteria are those of a downstream search: "eAll" over an id set
// {4, 12} and the flags 0x10.
#include "dialog/graph/DlgBranchNodes.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgNodeCriteria.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgNodeWait.h"
#include "dialog/graph/DlgSimpleNodes.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Five benchmarks count how many nodes pass one filter, each timing a full pass over the same node
// set. The set is built once and shared, and it keeps every node's class id and flags in flat
// arrays beside the objects. The first pass is a hand-written bit test that serves as the
// baseline; the others ask the criteria, or a snapshot taken from it, either per node or in one
// bulk call.
constexpr int kNodes = 100000;

// The three vectors run in parallel: index i is the same node in each, so they must grow together.
struct Nodes {
    std::vector<std::unique_ptr<DlgNode>> nodes;
    std::vector<int32_t> ids;
    std::vector<int32_t> flags;

    Nodes()
    {
        for (int i = 0; i < kNodes; ++i) {
            DlgNode* node = nullptr;
            // Classes alternate by remainder, so neighbours differ; 100000 = 6 * 16666 + 4 gives
            // the first four cases one node more than the last two.
            switch (i % 6) {
            case 0: node = new DlgNodeText(); break;
            case 1: node = new DlgNodeExchange(); break;
            case 2: node = new DlgNodeWait(); break;
            case 3: node = new DlgNodeChoices(); break;
            case 4: node = new DlgNodeSequence(); break;
            default: node = new DlgNodeScript(); break;
            }
            nodes.emplace_back(node);
            ids.push_back(node->GetTypeID());
            flags.push_back(node->GetTypeFlags().mFlags);
        }
    }
};

Nodes& TheNodes()
{
    // Built on the first call, which each benchmark makes before its timed loop, and then reused
    // by later runs.
    static Nodes sNodes;
    return sNodes;
}

DlgNodeCriteria TheCriteria()
{
    DlgNodeCriteria criteria;
    criteria.mCriteriaThreshold.mVal = DlgNodeCriteria::eAll;
    criteria.AddClassID(4);
    criteria.AddClassID(12);
    criteria.mClassFlags = Flags(0x10);
    return criteria;
}

void BM_PlainBitTest(benchmark::State& state)
{
    Nodes& n = TheNodes();
    // Bits 4 and 12 make 0x1010. Id 12 shifts down to 1 and passes, id 5 to 0x80, whose low bit is
    // 0. Ids must stay within 0 to 31, or the shift is undefined.
    const uint32_t idBits = (1u << 4) | (1u << 12);
    const int32_t classFlags = 0x10;
    for (auto _ : state) {
        int passed = 0;
        for (int i = 0; i < kNodes; ++i)
            passed += ((idBits >> n.ids[size_t(i)]) & 1u) != 0 && (n.flags[size_t(i)] & classFlags) == classFlags;
        benchmark::DoNotOptimize(passed);
    }
}

void BM_CriteriaOverIDs(benchmark::State& state)
{
    Nodes& n = TheNodes();
    const DlgNodeCriteria criteria = TheCriteria();
    for (auto _ : state) {
        int passed = 0;
        for (int i = 0; i < kNodes; ++i)
            passed += criteria.Test(n.ids[size_t(i)], n.flags[size_t(i)]);
        benchmark::DoNotOptimize(passed);
    }
}

void BM_SnapshotOverIDs(benchmark::State& state)
{
    Nodes& n = TheNodes();
    const DlgNodeCriteria criteria = TheCriteria();
    // Taken once outside the loop, so its construction is not timed.
    const DlgNodeCriteria::Snapshot snapshot(criteria);
    for (auto _ : state) {
        int passed = 0;
        for (int i = 0; i < kNodes; ++i)
            passed += snapshot.Test(n.ids[size_t(i)], n.flags[size_t(i)]);
        benchmark::DoNotOptimize(passed);
    }
}

void BM_SnapshotCountPassing(benchmark::State& state)
{
    Nodes& n = TheNodes();
    const DlgNodeCriteria criteria = TheCriteria();
    const DlgNodeCriteria::Snapshot snapshot(criteria);
    for (auto _ : state) {
        // The count must not exceed the length of either array.
        int passed = snapshot.CountPassing(n.ids.data(), n.flags.data(), kNodes);
        benchmark::DoNotOptimize(passed);
    }
}

void BM_CriteriaOverNodes(benchmark::State& state)
{
    Nodes& n = TheNodes();
    const DlgNodeCriteria criteria = TheCriteria();
    for (auto _ : state) {
        int passed = 0;
        // Whatever the test reads from a node is fetched inside the timed loop here.
        for (const std::unique_ptr<DlgNode>& node : n.nodes)
            passed += criteria.Test(node.get());
        benchmark::DoNotOptimize(passed);
    }
}

// One iteration covers all 100000 nodes, so 100 microseconds means 1 nanosecond per node.
BENCHMARK(BM_PlainBitTest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CriteriaOverIDs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotOverIDs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotCountPassing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CriteriaOverNodes)->Unit(benchmark::kMicrosecond);

} // namespace
