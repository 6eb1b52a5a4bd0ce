// The dialog-graph executor. First, one frame of UpdateInstances over 500 runs that wait at wait
// nodes (each wait holds one time condition of an hour), against a loop over 500 heap objects
// whose virtual update waits on a virtual condition of their own (state check, condition call),
// the least a hand-written wait does. "allocs" counts the heap requests of the frame.
//
// Second, a mode-1 run over a chain of 2,000 nodes that finish at once, walked to its end in one
// update: every 20th node requires an exchange downstream and an exchange stands at every 40th
// place (offset 25), so each requirement's search meets the next requirement first and nests one
// search in it; against the same walk with no requirements.
#include "HeapRequests.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgCondition.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgNodeWait.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "dialog/graph/DlgVisibilityConditions.h"
#include "dialog/graph_runtime/DlgContext.h"
#include "dialog/graph_runtime/DlgExecutor.h"
#include "dialog/graph_runtime/DlgInstance.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kRuns = 500;
constexpr int kChain = 2000;

// ---- Waiting runs ----

class PlainCondition {
public:
    virtual ~PlainCondition() = default;
    virtual bool Holds() { return mElapsed >= mSeconds; }
    float mElapsed = 0.0f;
    float mSeconds = 3600.0f;
};

class PlainWaiter {
public:
    virtual ~PlainWaiter() = default;
    virtual int Update()
    {
        if (mState != 2)
            return mState;
        return mCondition->Holds() ? 3 : 2;
    }
    int mState = 2;
    std::unique_ptr<PlainCondition> mCondition = std::make_unique<PlainCondition>();
};

void BM_PlainVirtualWaits(benchmark::State& state)
{
    std::vector<std::unique_ptr<PlainWaiter>> waiters;
    for (int i = 0; i < kRuns; ++i)
        waiters.push_back(std::make_unique<PlainWaiter>());
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint64_t before = gHeapRequests.load();
        int waiting = 0;
        for (const std::unique_ptr<PlainWaiter>& waiter : waiters)
            waiting += waiter->Update() == 2 ? 1 : 0;
        benchmark::DoNotOptimize(waiting);
        allocs += gHeapRequests.load() - before;
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}

struct Setup {
    Setup()
    {
        Meta::InitializeTypes();
        DlgNodeTypeBits::Fill();
        mProps.mPropertyFlags.Set(PropertySet::eRuntimeSet);
    }
    PropertySet mProps;
    UID::Generator mGenerator;
};

Setup& TheSetup()
{
    static Setup sSetup;
    return sSetup;
}

void BM_ExecutorWaits(benchmark::State& state)
{
    Setup& setup = TheSetup();
    ObjCacheMgr cache;
    auto* dlg = new Dlg();
    auto* wait = new DlgNodeWait();
    wait->mDlgObjID = DlgObjID(Symbol::FromCrc64(1));
    auto* seconds = new DlgConditionTime();
    seconds->mSeconds = 3600.0f;
    wait->AddCondition(seconds);
    dlg->AppendNode(wait);
    Handle<Dlg> handle(cache.AddCachedObject(String("wait.dlog"), dlg));
    {
        DlgExecutor executor;
        for (int i = 0; i < kRuns; ++i) {
            Ptr<DlgContext> context(new DlgContext(handle, DlgContext::eModeRun, &setup.mGenerator, &setup.mProps));
            executor.StartInstance(context.Get(), wait->mDlgObjID, true);
        }
        uint64_t allocs = 0;
        for (auto _ : state) {
            const uint64_t before = gHeapRequests.load();
            executor.UpdateInstances();
            allocs += gHeapRequests.load() - before;
        }
        state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
        if (executor.GetInstanceCount() != kRuns)
            state.SkipWithError("a run ended");
    }
    cache.ClearNonPurgableFlags();
    cache.PurgeAll();
}

// ---- The chain ----

struct Chain {
    explicit Chain(bool requirements)
    {
        Setup& setup = TheSetup();
        auto* dlg = new Dlg();
        DlgNode* previous = nullptr;
        for (int i = 0; i < kChain; ++i) {
            DlgNode* node = i % 40 == 25 ? static_cast<DlgNode*>(new DlgNodeExchange()) : new DlgNodeText();
            node->mDlgObjID = DlgObjID(Symbol::FromCrc64(uint64_t(i) + 1));
            if (requirements && i % 20 == 0)
                node->mVisCond.mDownstreamVisCond.SetNodeType(DlgNodeExchange::kTypeID, true);
            dlg->AppendNode(node);
            if (previous != nullptr) {
                previous->mNext.SetID(node->mDlgObjID);
                node->mPrev.SetID(previous->mDlgObjID);
            } else {
                mStart = node->mDlgObjID;
            }
            previous = node;
        }
        mhDlg = Handle<Dlg>(mCache.AddCachedObject(String(requirements ? "needs.dlog" : "plain.dlog"), dlg));
        mContext = new DlgContext(mhDlg, DlgContext::eModeRun, &setup.mGenerator, &setup.mProps);
    }
    ~Chain()
    {
        mContext = nullptr;
        mhDlg = Handle<Dlg>();
        mCache.ClearNonPurgableFlags();
        mCache.PurgeAll();
    }
    // Walks the chain to its end; the nodes the run executed.
    int Walk()
    {
        Ptr<DlgInstance> run(new DlgInstance(mContext.Get(), mStart));
        run->StartFirstNode();
        run->Update();
        return run->mLastUpdateResult;
    }

    ObjCacheMgr mCache;
    Handle<Dlg> mhDlg;
    Ptr<DlgContext> mContext;
    DlgObjID mStart;
};

void WalkChain(benchmark::State& state, bool requirements)
{
    Chain chain(requirements);
    for (auto _ : state)
        benchmark::DoNotOptimize(chain.Walk());
    const DlgContext::ExecutionCountMap* counts = chain.mContext->GetExecutionCountMap();
    // Every node runs (each requirement meets an exchange) and counts.
    if (counts == nullptr || int(counts->size()) != kChain)
        state.SkipWithError("the walk did not reach every node");
}

void BM_PlainChainWalk(benchmark::State& state)
{
    WalkChain(state, false);
}

void BM_ChainWalkWithDownstreamTests(benchmark::State& state)
{
    WalkChain(state, true);
}

BENCHMARK(BM_PlainVirtualWaits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExecutorWaits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainChainWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChainWalkWithDownstreamTests)->Unit(benchmark::kMicrosecond);

} // namespace
