// The link check and the renumbering of a sound 10,000-node graph (the walks' graph): Validate in
// dialog debugging mode against VisitReachable over the same graph, and RegenerateAllIDs against
// building the same old-to-new map of ids with std::map. The renumbering's console lines go to the
// debugger output, which nothing echoes here.
#include "DialogBenchGraph.h"

#include "dialog/graph/DlgPreferences.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

using dlgbench::Graph;

Graph& TheGraph()
{
    static Graph sGraph;
    return sGraph;
}

void BM_VisitReachable(benchmark::State& state)
{
    Graph& g = TheGraph();
    for (auto _ : state) {
        int visited = 0;
        g.dlg.VisitReachable(g.start, [&](DlgNode&) { ++visited; });
        benchmark::DoNotOptimize(visited);
    }
}

void BM_Validate(benchmark::State& state)
{
    Graph& g = TheGraph();
    DlgPreferences::SetDebuggingMode(true);
    for (auto _ : state) {
        const bool sound = g.dlg.Validate();
        benchmark::DoNotOptimize(sound);
    }
    DlgPreferences::SetDebuggingMode(false);
}

// The ids RegenerateAllIDs renews: the graph's, the folder's, every child's and every node's.
std::vector<DlgObjID> AllIDs(Dlg& dlg)
{
    std::vector<DlgObjID> ids{dlg.mDlgObjID};
    for (const Ptr<DlgFolder>& folder : dlg.mDlgFolders) {
        ids.push_back(folder->mDlgObjID);
        for (int i = 0; i < folder->GetNumChildren(); ++i)
            ids.push_back(folder->GetChild(i)->mDlgObjID);
    }
    for (const Ptr<DlgNode>& node : dlg.mDlgNodes) {
        ids.push_back(node->mDlgObjID);
        if (DlgChildSet* set = node->GetChildSet()) {
            for (int i = 0; i < set->GetNumChildren(); ++i)
                ids.push_back(set->GetChild(i)->mDlgObjID);
        }
    }
    return ids;
}

void BM_StdMapOfFreshIDs(benchmark::State& state)
{
    const std::vector<DlgObjID> ids = AllIDs(TheGraph().dlg);
    for (auto _ : state) {
        std::map<DlgObjID, DlgObjID, DlgObjIDLess> renewed;
        for (const DlgObjID& id : ids) {
            DlgObjID fresh;
            DlgObjID::Generate(fresh);
            renewed[id] = fresh;
        }
        benchmark::DoNotOptimize(renewed.size());
    }
}

void BM_RegenerateAllIDs(benchmark::State& state)
{
    Graph& g = TheGraph();
    for (auto _ : state) {
        g.dlg.RegenerateAllIDs(nullptr);
        benchmark::DoNotOptimize(g.dlg.mDlgObjID);
    }
}

BENCHMARK(BM_VisitReachable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Validate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdMapOfFreshIDs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegenerateAllIDs)->Unit(benchmark::kMicrosecond);

} // namespace
