// The choices bookkeeping of one frame: UpdateChoices over 200 dialog-graph runs, each offering 8
// choices whose time conditions do not hold yet, against a loop evaluating 1,600 time condition
// instances of the same condition directly. "allocs" counts the heap requests of one frame.
#include "DlgRunBench.h"
#include "HeapRequests.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgCondition.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgNodeWait.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "dialog/graph_runtime/DlgChoicesNodeInstance.h"
#include "dialog/graph_runtime/DlgConditionInstance.h"
#include "dialog/graph_runtime/DlgContext.h"
#include "dialog/graph_runtime/DlgInstance.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Setup builds a single graph and starts every run on it once, taking each run past the choices
// node so that its offers exist before any timing. BM_UpdateChoices then repeats UpdateChoices
// over those same runs, reading the process-wide heap counter on both sides of each pass.
// BM_DirectConditionLoop uses none of that state: it makes its own condition instances, and shares
// only the constants, so both loops cover 200 x 8 conditions.
constexpr int kRuns = 200;
constexpr int kChoices = 8;
constexpr float kSeconds = 1.0e6f;  // never reached while the benchmark runs

using dlgrunbench::ID;

// Start (1) -> Choices (2) -> Wait (3, indefinitely); choice i (10 + i) heads an exit (20 + i).
struct Setup : dlgrunbench::CachedGraph {
    Setup()
    {
        DlgNode* start = Add(new DlgNodeStart(), 1);
        auto* choices = Add(new DlgNodeChoices(), 2);
        auto* wait = Add(new DlgNodeWait(), 3);
        auto* forever = new DlgConditionTime();
        forever->mDurationClass = DlgConditionTime::eIndefinitely;
        wait->AddCondition(forever);
        start->mNext.SetID(choices->mDlgObjID);
        choices->mNext.SetID(wait->mDlgObjID);
        for (int i = 0; i < kChoices; ++i) {
            // The id ranges must stay apart: choice 3 gets id 13 and its exit id 23, while 1 to 3
            // belong to the nodes above. More than ten choices would make choice ids run into exit
            // ids.
            DlgNode* exit = Add(new DlgNodeExit(), 20 + uint64_t(i));
            exit->mFlags.Set(DlgNode::kChainHead);
            DlgChild* child = choices->mChoices.CreateChild(ID(10 + uint64_t(i)), false);
            child->SetLink(exit->mDlgObjID);
            auto* condition = new DlgConditionTime();
            condition->mSeconds = kSeconds;
            // CreateChild returns the base type, and only a DlgChoice takes conditions. If the
            // cast fails nothing has taken the condition, so it is deleted here.
            if (auto* choice = dynamic_cast<DlgChoice*>(child))
                choice->AddCondition(condition);
            else
                delete condition;
        }
        Publish();
        // The runs start only after the graph is complete and published. One StartFirstNode and
        // one Update carry each run through the choices node, which makes its offers.
        for (int i = 0; i < kRuns; ++i) {
            Ptr<DlgContext> context = NewRunContext();
            Ptr<DlgInstance> run(new DlgInstance(context.Get(), start->mDlgObjID));
            run->StartFirstNode();
            run->Update();
            mRuns.push_back(run);
        }
        // Summing the offers gives 200 x 8 = 1,600 when every run offers all its choices; a
        // smaller "offers" counter shows that the benchmark measured less work than the direct
        // loop.
        DCArray<Ptr<DlgChoiceInstance>> offers;
        for (const Ptr<DlgInstance>& run : mRuns) {
            DlgNodeInstanceChoices::GetActiveChoices(run.Get(), offers);
            mOffered += offers.GetSize();
        }
    }
    // Choices are cleared through their run, so this has to happen while the runs are still held.
    // Both steps finish before the base class is destroyed.
    ~Setup()
    {
        for (const Ptr<DlgInstance>& run : mRuns)
            DlgNodeInstanceChoices::ClearAllChoices(run.Get());
        mRuns.clear();
    }

    std::vector<Ptr<DlgInstance>> mRuns;
    int mOffered = 0;
};

Setup& GetSetup()
{
    // Built on the first call and kept until the process exits, so repeated calls of the benchmark
    // function reuse the same runs.
    static Setup sSetup;
    return sSetup;
}

void BM_DirectConditionLoop(benchmark::State& state)
{
    Meta::InitializeTypes();
    DlgConditionTime condition;
    condition.mSeconds = kSeconds;
    std::vector<std::unique_ptr<DlgConditionInstance>> instances;
    for (int i = 0; i < kRuns * kChoices; ++i) {
        instances.emplace_back(condition.CreateInstance());
        instances.back()->SetActive(true);
    }
    for (auto _ : state) {
        int held = 0;
        for (auto& instance : instances)
            held += instance->Evaluate(nullptr) ? 1 : 0;
        benchmark::DoNotOptimize(held);
    }
    state.counters["conditions"] = double(instances.size());
}
BENCHMARK(BM_DirectConditionLoop);

void BM_UpdateChoices(benchmark::State& state)
{
    Setup& setup = GetSetup();
    // One frame first, so that nothing the first pass grows is counted.
    for (const Ptr<DlgInstance>& run : setup.mRuns)
        DlgNodeInstanceChoices::UpdateChoices(run.Get());
    // Summed over all iterations and divided by their number through kAvgIterations: 3 requests in
    // each of 1,000 passes would be reported as 3.
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint64_t before = gHeapRequests.load();
        for (const Ptr<DlgInstance>& run : setup.mRuns)
            DlgNodeInstanceChoices::UpdateChoices(run.Get());
        allocs += gHeapRequests.load() - before;
    }
    state.counters["offers"] = double(setup.mOffered);
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UpdateChoices);

}  // namespace
