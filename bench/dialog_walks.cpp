// Walks over a 10,000-node graph: VisitReachable from its one folder child and CollectNodesOfType
// of the text class, against a plain depth-first walk over an adjacency vector of the same shape
// in the same push order. The graph is a folder chain in which every fifth node is a choices node
// whose two choices head chains of two text nodes.
#include "DialogBenchGraph.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using dlgbench::Graph;

Graph& TheGraph()
{
    static Graph sGraph;
    return sGraph;
}

void BM_PlainDepthFirst(benchmark::State& state)
{
    const Graph& g = TheGraph();
    std::vector<int> stack;
    for (auto _ : state) {
        int visited = 0;
        stack.assign(1, 0);
        while (!stack.empty()) {
            const int node = stack.back();
            stack.pop_back();
            ++visited;
            const std::vector<int>& next = g.links[size_t(node)];
            for (auto it = next.rbegin(); it != next.rend(); ++it)
                stack.push_back(*it);
        }
        benchmark::DoNotOptimize(visited);
    }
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

void BM_CollectNodesOfType(benchmark::State& state)
{
    Graph& g = TheGraph();
    Dlg::NodeList out;
    for (auto _ : state) {
        g.dlg.CollectNodesOfType(out, 12);
        benchmark::DoNotOptimize(out.GetSize());
    }
}

BENCHMARK(BM_PlainDepthFirst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VisitReachable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectNodesOfType)->Unit(benchmark::kMicrosecond);

} // namespace
