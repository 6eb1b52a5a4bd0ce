// Copying the 10,000-node graph of the dialog benchmarks with Dlg::CopyFrom (ids kept, and with
// fresh ids) against the round trip a copy could take instead: writing the graph to memory
// through MetaStream and reading it back into a new graph.
#include "BenchFolder.h"
#include "DialogBenchGraph.h"

#include "dialog/graph/DlgManager.h"
#include "foundation/DebugOutput.h"
#include "foundation/ThreadScratch.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/FileMemory.h"
#include "resources/ObjCacheMgr.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using dlgbench::Graph;

Graph& TheGraph()
{
    static Graph* sGraph = [] {
        InitMainThreadScratch();
        Meta::InitializeTypes();
        RegisterAllDlgClasses();
        return new Graph();
    }();
    return *sGraph;
}

void BM_DlgCopyFrom(benchmark::State& state)
{
    Graph& g = TheGraph();
    for (auto _ : state) {
        Dlg copy;
        copy.CopyFrom(&g.dlg, false, false);
        if (copy.mDlgNodes.GetSize() != g.dlg.mDlgNodes.GetSize())
            state.SkipWithError("the copy lost nodes");
        benchmark::DoNotOptimize(copy.mDlgNodes.mpStorage);
    }
    state.SetItemsProcessed(state.iterations() * dlgbench::kNodes);
}
BENCHMARK(BM_DlgCopyFrom)->Unit(benchmark::kMillisecond);

// With fresh ids every object is renumbered and a line printed for each; the debugger output's
// echo is muted as the other renumbering benchmark does.
void BM_DlgCopyFromNewIDs(benchmark::State& state)
{
    Graph& g = TheGraph();
    const bool echo = DebugOutputGetEcho();
    DebugOutputSetEcho(false);
    for (auto _ : state) {
        Dlg copy;
        copy.CopyFrom(&g.dlg, true, false);
        benchmark::DoNotOptimize(copy.mDlgNodes.mpStorage);
    }
    DebugOutputSetEcho(echo);
    state.SetItemsProcessed(state.iterations() * dlgbench::kNodes);
}
BENCHMARK(BM_DlgCopyFromNewIDs)->Unit(benchmark::kMillisecond);

// The reference: the graph written to memory and read back into a new graph.
void BM_MetaStreamRoundTrip(benchmark::State& state)
{
    Graph& g = TheGraph();
    // The write stream is opened under a name of a mounted folder; nothing is written there.
    BenchFolder folder("zarn_bench_dlg_copy");
    static ObjCacheMgr sCache;
    MetaClassDescription* type = g.dlg.GetMetaDescription();
    for (auto _ : state) {
        MetaStream out;
        auto memory = std::make_unique<FileMemory>();
        bool ok = out.Open(String("c:\\bench\\copy.dlog"), MetaStream::eMode_Write) &&
                  Meta::PerformOperation(&g.dlg, type, nullptr, eMetaOp_Serialize, &out) == eMetaOp_Succeed &&
                  out.CloseInto(*memory);
        memory->Seek(0, FileInterface::kSeekSet);
        MetaStream in;
        Dlg copy;
        ok = ok && in.OpenRead(memory.release(), String("copy.dlog")) &&
             Meta::PerformOperation(&copy, type, nullptr, eMetaOp_Serialize, &in) == eMetaOp_Succeed;
        if (!ok || copy.mDlgNodes.GetSize() != g.dlg.mDlgNodes.GetSize())
            state.SkipWithError("the round trip failed");
        benchmark::DoNotOptimize(copy.mDlgNodes.mpStorage);
    }
    state.SetItemsProcessed(state.iterations() * dlgbench::kNodes);
}
BENCHMARK(BM_MetaStreamRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace
