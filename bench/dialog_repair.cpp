// The link check and the renumbering of a sound 10,000-node graph (the walks' graph): Validate in
// dialog debugging mode against VisitReachable over the same graph, and RegenerateAllIDs against
// building the same old-to-new map of ids with std::map. With no console the renumbering's lines go
// to the debugger output, whose echo to stderr (two flushed writes a line) is muted while it runs;
// its lines are also timed alone.
#include "DialogBenchGraph.h"

#include "dialog/graph/DlgPreferences.h"
#include "foundation/ConsoleLine.h"
#include "foundation/DebugOutput.h"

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
    const bool echo = DebugOutputGetEcho();
    DebugOutputSetEcho(false);
    for (auto _ : state) {
        g.dlg.RegenerateAllIDs(nullptr);
        benchmark::DoNotOptimize(g.dlg.mDlgObjID);
    }
    DebugOutputSetEcho(echo);
}

// The renumbering's own console lines alone: one per child and one per node, as it prints them.
void BM_RenumberingLines(benchmark::State& state)
{
    Dlg& dlg = TheGraph().dlg;
    int children = 0;
    for (const Ptr<DlgNode>& node : dlg.mDlgNodes) {
        if (DlgChildSet* set = node->GetChildSet())
            children += set->GetNumChildren();
    }
    for (const Ptr<DlgFolder>& folder : dlg.mDlgFolders)
        children += folder->GetNumChildren();
    const int nodes = dlg.mDlgNodes.GetSize();
    const bool echo = DebugOutputGetEcho();
    DebugOutputSetEcho(false);
    for (auto _ : state) {
        for (int i = 0; i < children; ++i)
            ConsoleLine(0, nullptr) << "Updating child id from " << "" << " to " << "" << "\n";
        for (int i = 0; i < nodes; ++i)
            ConsoleLine(0, nullptr) << "Updating node id from " << "" << " to " << "" << "\n";
    }
    DebugOutputSetEcho(echo);
}

BENCHMARK(BM_VisitReachable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Validate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdMapOfFreshIDs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegenerateAllIDs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenumberingLines)->Unit(benchmark::kMicrosecond);

} // namespace
