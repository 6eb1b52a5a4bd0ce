// Walks over a 10,000-node graph: VisitReachable from its one folder child and CollectNodesOfType
// of the text class, against a plain depth-first walk over an adjacency vector of the same shape
// in the same push order. The graph is a folder chain in which every fifth node is a choices node
// whose two choices head chains of two text nodes.
#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgSimpleNodes.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kNodes = 10000;

struct Graph {
    Dlg dlg;
    DlgObjID start;
    std::vector<std::vector<int>> links;  // the same shape by index, links in visit order

    Graph()
    {
        DlgFolder* folder = dlg.AddFolder(Symbol("Default"), DlgObjID(Symbol::FromCrc64(1)));
        DlgChild* head = folder->CreateChild(DlgObjID(Symbol::FromCrc64(2)), false);
        uint64_t nextID = 100;
        auto make = [&](DlgNode* node) {
            node->mDlgObjID = DlgObjID(Symbol::FromCrc64(nextID++));
            links.emplace_back();
            dlg.AppendNode(node);
            return node;
        };
        auto hang = [](DlgChild& child, DlgNode& first) {
            child.mLink.SetID(first.mDlgObjID);
            first.mFlags.mFlags |= DlgNode::kChainHead;
            first.mPrev.SetID(child.mDlgObjID);
        };
        auto link = [](DlgNode& a, DlgNode& b) {
            a.mNext.SetID(b.mDlgObjID);
            b.mPrev.SetID(a.mDlgObjID);
        };
        DlgNode* previous = nullptr;
        int previousIndex = -1;
        int count = 0;
        while (count < kNodes) {
            const bool choices = count % 5 == 4 && count + 5 <= kNodes;
            const int index = int(links.size());
            DlgNode* node = make(choices ? static_cast<DlgNode*>(new DlgNodeChoices()) : new DlgNodeText());
            ++count;
            if (previous == nullptr) {
                hang(*head, *node);
                start = node->mDlgObjID;
            } else {
                link(*previous, *node);
            }
            if (choices) {
                auto* set = &static_cast<DlgNodeChoices*>(node)->mChoices;
                for (int c = 0; c < 2; ++c) {
                    DlgChild* choice = set->CreateChild(DlgObjID(Symbol::FromCrc64(nextID++)), false);
                    const int first = int(links.size());
                    DlgNode* a = make(new DlgNodeText());
                    DlgNode* b = make(new DlgNodeText());
                    count += 2;
                    hang(*choice, *a);
                    link(*a, *b);
                    links[size_t(index)].push_back(first);
                    links[size_t(first)].push_back(first + 1);
                }
                dlg.IndexNodeChildren(node);
            }
            if (previousIndex >= 0)
                links[size_t(previousIndex)].push_back(index);
            previous = node;
            previousIndex = index;
        }
        dlg.IndexFolderChildren(folder);
    }
};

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
