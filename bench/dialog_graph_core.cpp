// The bookkeeping a dialog run does per node: 10,000 RecordExecution calls, each with IsVisible
// of a node that dies off, over 100 nodes whose marks are in the run's instance set, against the
// same counts and died-off flags kept in two std::map<uint64_t, int>.
#include "dialog/graph/DlgSimpleNodes.h"
#include "dialog/graph_runtime/DlgContext.h"
#include "dialog/graph_runtime/DlgNodeInstance.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/PropertySet.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace {

// Both benchmarks cycle through the same 100 ids for 10,000 calls, counting an execution and then
// asking whether the node is still visible. The first does this through a DlgContext and node
// instances prepared before timing, the second through plain maps. Even-numbered nodes are marked
// as died off in both, so the two loops follow the same pattern of answers.
constexpr int kNodes = 100;
constexpr int kCalls = 10000;

// The least a concrete node instance needs. The benchmark never updates it; it exists for Init,
// MarkDiedOff and IsVisible.
class BenchInstance : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    int Update() override { return eResultFinished; }
};

void BM_RecordAndTestVisibility(benchmark::State& state)
{
    Meta::InitializeTypes();
    PropertySet props;
    props.mPropertyFlags.Set(PropertySet::eRuntimeSet);
    UID::Generator generator;
    // The run gets an empty dialog handle, because the nodes are made by hand and passed in
    // directly rather than looked up in a graph.
    Ptr<DlgContext> run(new DlgContext(Handle<Dlg>(), DlgContext::eModeRun, &generator, &props));
    std::vector<std::unique_ptr<DlgNodeText>> nodes;
    std::vector<Ptr<DlgNodeInstance>> instances;
    for (int i = 0; i < kNodes; ++i) {
        nodes.push_back(std::make_unique<DlgNodeText>());
        DlgNodeText& node = *nodes.back();
        // Distinct, widely spaced ids, for example 0x1000 + 2 * 7919 = 19934 for node 2. The map
        // reference repeats this formula, so the two must change together.
        node.mDlgObjID = DlgObjID(Symbol::FromCrc64(0x1000 + uint64_t(i) * 7919));
        node.mVisCond.mbDiesOff = true;
        instances.emplace_back(new BenchInstance(run.Get(), &node));
        instances.back()->Init();
        // Half of them have died off already.
        if (i % 2 == 0)
            instances.back()->MarkDiedOff(&node, run.Get());
    }
    for (auto _ : state) {
        int visible = 0;
        for (int call = 0; call < kCalls; ++call) {
            // Each node comes up 100 times per iteration, so with half of them died off about
            // 5,000 of the 10,000 tests should find a visible node.
            const int i = call % kNodes;
            run->RecordExecution(nodes[size_t(i)]->mDlgObjID);
            visible += instances[size_t(i)]->IsVisible(nodes[size_t(i)].get(), run.Get()) ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
    // The instances were made with raw pointers to the nodes and the run, so they are released
    // first, while both still exist.
    instances.clear();
}
BENCHMARK(BM_RecordAndTestVisibility);

void BM_StdMapReference(benchmark::State& state)
{
    std::vector<uint64_t> ids;
    std::map<uint64_t, int> counts;
    std::map<uint64_t, int> diedOff;
    for (int i = 0; i < kNodes; ++i) {
        ids.push_back(0x1000 + uint64_t(i) * 7919);
        if (i % 2 == 0)
            diedOff[ids.back()] = 1;
    }
    for (auto _ : state) {
        int visible = 0;
        for (int call = 0; call < kCalls; ++call) {
            const uint64_t id = ids[size_t(call % kNodes)];
            // Only the first round over the ids inserts entries; after that each call finds an
            // existing count, so the timing is of lookups rather than of node allocation.
            ++counts[id];
            const auto found = diedOff.find(id);
            // A missing entry and a zero entry both mean that the node has not died off.
            visible += (found == diedOff.end() || found->second == 0) ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_StdMapReference);

} // namespace
