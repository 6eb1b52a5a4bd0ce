// World transforms of a 5120-node tree (each node the child of node (i - 1) / 4, so six levels
// below the root) read after the root moved, against a naive read that composes the chain from
// the root on every call. "First" moves the root and then reads every node, parents before
// children ("creation") or children before parents ("leaves first"); "Second" reads every node
// again without a move.
#include "foundation/ConsoleCapture.h"
#include "scene/Node.h"
#include "scene/NodePool.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kNodes = 5120;

struct Tree {
    ConsoleCapture mQuiet;
    std::vector<Ptr<Node>> mNodes;
    float mStep = 0.0f;

    Tree()
    {
        NodePool::Create();
        for (int i = 0; i < kNodes; ++i) {
            mNodes.push_back(Node::Create());
            Node& node = *mNodes.back();
            node.mLocalTransform.mTrans = Vector3(float(i % 7), 1.0f, 0.5f);
            node.mLocalTransform.mRot = Quaternion::FromAxisAngle(Vector3(0, 1, 0), 0.01f * float(i % 13));
            if (i > 0)
                node.AttachTo(mNodes[size_t((i - 1) / 4)].Get(), false);
        }
    }
    void MoveRoot()
    {
        mStep += 1.0f;
        mNodes[0]->SetLocalPosition(Vector3(mStep, 0.0f, 0.0f));
    }
};

Tree& TheTree()
{
    static Tree sTree;
    return sTree;
}

// What a node without a cache would do: compose the local transforms from the root down.
Transform NaiveWorld(const Node& node)
{
    const Node* chain[64];
    int depth = 0;
    for (const Node* n = &node; n != nullptr && depth < 64; n = n->mpParent)
        chain[depth++] = n;
    Transform world = chain[depth - 1]->mLocalTransform;
    for (int i = depth - 2; i >= 0; --i)
        world = world * chain[i]->mLocalTransform;
    return world;
}

template <bool LeavesFirst>
float ReadAll(Tree& tree)
{
    float sum = 0.0f;
    for (int i = 0; i < kNodes; ++i)
        sum += tree.mNodes[size_t(LeavesFirst ? kNodes - 1 - i : i)]->GetWorldTransform().mTrans.x;
    return sum;
}

template <bool LeavesFirst>
float ReadAllNaive(Tree& tree)
{
    float sum = 0.0f;
    for (int i = 0; i < kNodes; ++i)
        sum += NaiveWorld(*tree.mNodes[size_t(LeavesFirst ? kNodes - 1 - i : i)]).mTrans.x;
    return sum;
}

template <bool LeavesFirst>
void BM_FirstRead(benchmark::State& state)
{
    Tree& tree = TheTree();
    for (auto _ : state) {
        tree.MoveRoot();
        benchmark::DoNotOptimize(ReadAll<LeavesFirst>(tree));
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

template <bool LeavesFirst>
void BM_FirstReadNaive(benchmark::State& state)
{
    Tree& tree = TheTree();
    for (auto _ : state) {
        tree.MoveRoot();
        benchmark::DoNotOptimize(ReadAllNaive<LeavesFirst>(tree));
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_SecondRead(benchmark::State& state)
{
    Tree& tree = TheTree();
    tree.MoveRoot();
    ReadAll<false>(tree);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadAll<false>(tree));
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_SecondReadNaive(benchmark::State& state)
{
    Tree& tree = TheTree();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadAllNaive<false>(tree));
    state.SetItemsProcessed(state.iterations() * kNodes);
}

} // namespace

BENCHMARK(BM_FirstReadNaive<false>)->Name("BM_FirstRead/naive/creation");
BENCHMARK(BM_FirstRead<false>)->Name("BM_FirstRead/cached/creation");
BENCHMARK(BM_FirstReadNaive<true>)->Name("BM_FirstRead/naive/leaves_first");
BENCHMARK(BM_FirstRead<true>)->Name("BM_FirstRead/cached/leaves_first");
BENCHMARK(BM_SecondReadNaive)->Name("BM_SecondRead/naive");
BENCHMARK(BM_SecondRead)->Name("BM_SecondRead/cached");
