// Visits of a dialog-graph sequence of 20 elements: each visit chooses the current element, uses
// it (moving on when it is spent) and saves the sequence's six values into the run's instance
// property set, as a run that reaches the node does. The reference writes the same six values
// (three counts, a flag, an element id and the 20 elements' data) into a plain property set.
// Both time 10,000 of them per iteration; "allocs" counts the heap requests of one iteration.
#include "DlgRunBench.h"
#include "HeapRequests.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgBranchNodes.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "dialog/graph_runtime/DlgOrganizerNodeInstances.h"
#include "meta/MetaContainerTypes.h"
#include "resources/PropertySet.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kElements = 20;
constexpr int kVisits = 10000;

using dlgrunbench::ID;

// A looping sequence (1) whose element i heads a chain of one exit node (100 + i).
struct Setup : dlgrunbench::CachedGraph {
    Setup()
    {
        auto* sequence = Add(new DlgNodeSequence(), 1);
        for (int i = 0; i < kElements; ++i) {
            DlgNode* exit = Add(new DlgNodeExit(), 100 + uint64_t(i));
            exit->mFlags.Set(DlgNode::kChainHead);
            sequence->mElements.CreateChild(ID(200 + uint64_t(i)), false)->SetLink(exit->mDlgObjID);
        }
        Publish();
        mpContext = NewRunContext();
        mpInstance = sequence->CreateInstance(mpContext.Get());
        mpSequence = dynamic_cast<DlgNodeInstanceSequence*>(mpInstance.Get());
        if (mpSequence == nullptr || mProps.GetOwnKeyCount() < 6)
            std::fprintf(stderr, "the sequence instance did not take its state keys\n");
    }

    Ptr<DlgContext> mpContext;
    Ptr<DlgNodeInstance> mpInstance;
    DlgNodeInstanceSequence* mpSequence = nullptr;
};

Setup& GetSetup()
{
    static Setup sSetup;
    return sSetup;
}

void BM_PlainPropertySetWrites(benchmark::State& state)
{
    Meta::InitializeTypes();
    PropertySet props;
    props.mPropertyFlags.Set(PropertySet::eRuntimeSet);
    const Symbol keys[6] = {Symbol("cycles"), Symbol("index"), Symbol("finished"),
                            Symbol("final shuffle"), Symbol("elem data"), Symbol("uses in cycle")};
    DCArray<DlgNodeInstanceSequence::ElemInstanceData> data;
    for (int i = 0; i < kElements; ++i) {
        DlgNodeInstanceSequence::ElemInstanceData entry;
        entry.mElemID = ID(200 + uint64_t(i));
        entry.miCurNumUsesRemaining = 1;
        data.AppendElement(entry);
    }
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint64_t before = gHeapRequests.load();
        for (int visit = 0; visit < kVisits; ++visit) {
            props.SetKeyValue(keys[0], int32_t(visit / kElements));
            props.SetKeyValue(keys[1], int32_t(visit % kElements));
            props.SetKeyValue(keys[2], false);
            props.SetKeyValue(keys[3], DlgObjID::GetNull());
            props.SetKeyValue(keys[4], data);
            props.SetKeyValue(keys[5], int32_t(visit % kElements));
        }
        allocs += gHeapRequests.load() - before;
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlainPropertySetWrites)->Unit(benchmark::kMillisecond);

void BM_SequenceVisits(benchmark::State& state)
{
    Setup& setup = GetSetup();
    if (setup.mpSequence == nullptr) {
        state.SkipWithError("no sequence instance");
        return;
    }
    uint64_t allocs = 0;
    int chosen = 0;
    for (auto _ : state) {
        const uint64_t before = gHeapRequests.load();
        for (int visit = 0; visit < kVisits; ++visit) {
            DlgObjID start;
            DlgObjID child;
            setup.mpSequence->ChooseChild(start, DlgContext::eModeRun, child, false, true);
            chosen += start.IsNull() ? 0 : 1;
        }
        allocs += gHeapRequests.load() - before;
    }
    if (chosen != int(state.iterations()) * kVisits)
        state.SkipWithError("a visit chose nothing");
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SequenceVisits)->Unit(benchmark::kMillisecond);

}  // namespace
