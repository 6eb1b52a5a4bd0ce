// Loading dialog graphs whose nodes test the game logic, as a game's do: each node of the
// generated "dlog" is a logic node whose rule tests a key of the game-logic set, so every rule
// read links its logic item under that one set (and keeps a run-time set of its own).
//   - BM_LoadLogicDialog/N: one graph of N nodes read from its bytes in memory (the graph is
//     deleted untimed after each load); goal: linear in N (sizes in 10x steps); the largest graph
//     a game may load (Dlg::kMaxNodes) beside them, against a frame's budget;
//   - BM_LoadBesideLoadedDialogs/K: a graph of 1,000 nodes loaded while K other graphs of 1,000
//     nodes are loaded; goal: the same time whatever K.
//   - BM_LoadWrittenDialog/N: the graph zarnres of this build writes from a dialog text of N
//     "set" statements (as an author's largest dialog), read from its bytes; goal: the largest
//     within the figure of BM_LoadLogicDialog at the same count.
//   - BM_DlgRunOfWrittenDialogInTheEngine/N: the same graph in a game's folder, started by the
//     game's boot script with DlgRun in a zarn of this build (a process of its own, so the graph
//     lands in memory as a game's does); the time is the CPU time of the DlgRun call as the script
//     measures it, the counter run_ms the frames until the run has ended; goal: the largest
//     within the figure of BM_LoadLogicDialog/16384 of the same run.
#include "BenchFolder.h"
#include "ZarnProcess.h"

#include "chore/LogicGroup.h"
#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "foundation/DebugOutput.h"
#include "foundation/ThreadScratch.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/FileMemory.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "services/EngineWiring.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Every heap request of the process and the bytes asked for (the engine heap and operator new both
// end in malloc).
std::atomic<uint64_t> gHeapRequests{0};
std::atomic<uint64_t> gHeapBytes{0};

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* malloc(size_t size)
{
    gHeapRequests.fetch_add(1, std::memory_order_relaxed);
    gHeapBytes.fetch_add(size, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
    gHeapRequests.fetch_add(1, std::memory_order_relaxed);
    gHeapBytes.fetch_add(count * size, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size)
{
    gHeapRequests.fetch_add(1, std::memory_order_relaxed);
    gHeapBytes.fetch_add(size, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
}

namespace {

constexpr int kChainLength = 100;
constexpr int kBesideNodes = 1000;

using Bytes = std::vector<uint8_t>;

void EnsureSetup()
{
    static bool sDone = [] {
        DebugOutputSetEcho(false);
        InitMainThreadScratch();
        Meta::InitializeTypes();
        new ObjCacheMgr();
        // Rules read the game's logic through the wiring, as in the game.
        JointWiring::Fill();
        LoadRuntimeGameLogicProps();
        return true;
    }();
    (void)sDone;
}

uint64_t IdValue(int i)
{
    return 0x9E3779B97F4A7C15ull * uint64_t(i + 1);
}

// Chains of a hundred logic nodes, each rule testing one key of the game logic.
void BuildGraph(Dlg& dlg, int nodes)
{
    dlg.mDlgObjID = DlgObjID(Symbol::FromCrc64(7));
    DlgFolder* folder = dlg.AddFolder(Symbol("Default"), DlgObjID(Symbol::FromCrc64(8)));
    DlgNode* previous = nullptr;
    for (int i = 0; i < nodes; ++i) {
        auto* node = new DlgNodeLogic();
        const std::string name = "Rule" + std::to_string(i);
        node->mRule.mName = String(name.c_str());
        LogicGroup::LogicItem& item = node->mRule.mConditions.mItems[String(LogicGroup::kGameLogicName)];
        item.mName = String(LogicGroup::kGameLogicName);
        item.SetKeyValue(Symbol(("Visited " + std::to_string(i)).c_str()), true);
        node->mDlgObjID = DlgObjID(Symbol::FromCrc64(IdValue(i)));
        node->mName = Symbol::FromCrc64(IdValue(i) ^ 0x55);
        if (i % kChainLength == 0) {
            DlgChild* head = folder->CreateChild(DlgObjID(Symbol::FromCrc64(IdValue(i) + 1)), false);
            head->mLink.SetID(node->mDlgObjID);
            node->mFlags.mFlags |= DlgNode::kChainHead;
            node->mPrev.SetID(head->mDlgObjID);
        } else {
            node->mPrev.SetID(previous->mDlgObjID);
            previous->mNext.SetID(node->mDlgObjID);
        }
        dlg.AppendNode(node);
        previous = node;
    }
}

const Bytes& GraphBytes(int nodes)
{
    static std::map<int, Bytes> sBytes;
    Bytes& bytes = sBytes[nodes];
    if (!bytes.empty())
        return bytes;
    EnsureSetup();
    BenchFolder folder("zarn_bench_dialog_logic");
    {
        Dlg dlg;
        BuildGraph(dlg, nodes);
        MetaStream out;
        out.Open(String("c:\\bench\\graph.dlog"), MetaStream::eMode_Write);
        Meta::PerformOperation(&dlg, dlg.GetMetaDescription(), nullptr, eMetaOp_Serialize, &out);
        out.Close();
    }
    std::ifstream in(folder.host + "/graph.dlog", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bytes;
}

// A graph read from the bytes as a file of that name (its rules' run-time sets are named after it).
[[gnu::noinline]] std::unique_ptr<Dlg> Load(const Bytes& bytes, const std::string& fileName, int nodes)
{
    auto* memory = new FileMemory();
    memory->Write(bytes.data(), int(bytes.size()));
    memory->Seek(0, FileInterface::kSeekSet);
    MetaStream stream;
    if (!stream.OpenRead(memory, String(fileName.c_str())))
        return nullptr;
    auto dlg = std::make_unique<Dlg>();
    const int result = Meta::PerformOperation(dlg.get(), dlg->GetMetaDescription(), nullptr, eMetaOp_Serialize, &stream);
    if (result != eMetaOp_Succeed || (nodes >= 0 && dlg->mDlgNodes.GetSize() != nodes))
        return nullptr;
    return dlg;
}

int LogicChildren()
{
    PropertySet* logic = GetGameLogicProps().GetObject();
    return logic != nullptr ? logic->GetChildCount() : -1;
}

void LoadAndDelete(benchmark::State& state, const Bytes& bytes, const std::string& fileName, int nodes)
{
    const int before = LogicChildren();
    uint64_t requests = 0, bytesAsked = 0;
    for (auto _ : state) {
        const uint64_t requestsBefore = gHeapRequests.load(), bytesBefore = gHeapBytes.load();
        std::unique_ptr<Dlg> dlg = Load(bytes, fileName, nodes);
        state.PauseTiming();
        requests += gHeapRequests.load() - requestsBefore;
        bytesAsked += gHeapBytes.load() - bytesBefore;
        if (!dlg || LogicChildren() != before + nodes) {
            state.SkipWithError("the graph did not load, or its rules are not under the game logic");
            break;
        }
        dlg.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * nodes);
    const double perNode = double(state.iterations()) * nodes;
    state.counters["heap requests per node"] = double(requests) / perNode;
    state.counters["heap bytes per node"] = double(bytesAsked) / perNode;
}

void BM_LoadLogicDialog(benchmark::State& state)
{
    const int nodes = int(state.range(0));
    LoadAndDelete(state, GraphBytes(nodes), "graph.dlog", nodes);
}
BENCHMARK(BM_LoadLogicDialog)->Arg(100)->Arg(1000)->Arg(10000)->Arg(Dlg::kMaxNodes)->Unit(benchmark::kMicrosecond);

// What the same numbers of heap blocks cost alone: per node eight blocks of 160 bytes (what a load
// asks for, from the counters above), each written whole, the node filed by its id in a hash map;
// freed untimed, as the graph is. No stream, no checksum, no property set: what memory alone
// makes of ten times the nodes on this machine.
void BM_HeapBlocksLikeALoad(benchmark::State& state)
{
    constexpr int kBlocksPerNode = 8;
    constexpr size_t kBlockBytes = 160;
    const int nodes = int(state.range(0));
    std::vector<void*> blocks;
    blocks.reserve(size_t(nodes) * kBlocksPerNode);
    for (auto _ : state) {
        std::unordered_map<uint64_t, void*> byId;
        for (int i = 0; i < nodes; ++i) {
            for (int b = 0; b < kBlocksPerNode; ++b) {
                void* block = std::malloc(kBlockBytes);
                std::memset(block, i + b, kBlockBytes);
                blocks.push_back(block);
            }
            byId.emplace(IdValue(i), blocks.back());
        }
        benchmark::DoNotOptimize(byId.size());
        state.PauseTiming();
        for (void* block : blocks)
            std::free(block);
        blocks.clear();
        byId = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * nodes);
}
BENCHMARK(BM_HeapBlocksLikeALoad)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_LoadBesideLoadedDialogs(benchmark::State& state)
{
    const Bytes& bytes = GraphBytes(kBesideNodes);
    std::vector<std::unique_ptr<Dlg>> loaded;
    for (int k = 0; k < int(state.range(0)); ++k) {
        loaded.push_back(Load(bytes, "loaded" + std::to_string(k) + ".dlog", kBesideNodes));
        if (!loaded.back())
            return state.SkipWithError("a graph did not load");
    }
    LoadAndDelete(state, bytes, "graph.dlog", kBesideNodes);
    state.counters["logic children"] = double(LogicChildren());
}
BENCHMARK(BM_LoadBesideLoadedDialogs)->Arg(0)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

namespace fs = std::filesystem;

// Writes the dialog text of one part and `sets` statements into the folder and has zarnres of
// this build make big.dlog of it there, with the given words before the dialog's.
bool WriteWrittenDialog(const fs::path& folder, int sets, const std::string& before = std::string())
{
    fs::create_directories(folder);
    {
        std::ofstream text(folder / "big.txt");
        text << "[Start]\n";
        for (int i = 0; i < sets; ++i)
            text << "set Key " << i << "\n";
    }
    const fs::path zarnres = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools/zarnres/zarnres";
    const std::string command = zarnres.string() + " " + folder.string() + " " + before + " dialog big.dlog " +
                                (folder / "big.txt").string() + " >/dev/null";
    return std::system(command.c_str()) == 0;
}

// The dialog zarnres of this build writes from a text of one part and `sets` statements.
const Bytes& WrittenGraphBytes(int sets)
{
    static std::map<int, Bytes> sBytes;
    Bytes& bytes = sBytes[sets];
    if (!bytes.empty())
        return bytes;
    const fs::path folder = fs::temp_directory_path() / "zarn_bench_written_dialog";
    if (WriteWrittenDialog(folder, sets)) {
        std::ifstream in(folder / "big.dlog", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return bytes;
}

void BM_LoadWrittenDialog(benchmark::State& state)
{
    EnsureSetup();
    const Bytes& bytes = WrittenGraphBytes(int(state.range(0)));
    if (bytes.empty())
        return state.SkipWithError("zarnres did not write the dialog");
    int nodes = 0;
    for (auto _ : state) {
        std::unique_ptr<Dlg> dlg = Load(bytes, "big.dlog", -1);
        state.PauseTiming();
        if (!dlg) {
            state.SkipWithError("the graph did not load");
            break;
        }
        nodes = dlg->mDlgNodes.GetSize();
        dlg.reset();
        state.ResumeTiming();
    }
    state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_LoadWrittenDialog)->Arg(1000)->Arg(16380)->Unit(benchmark::kMillisecond);

// The same graph as DlgRun finds it: through the object cache, from a file of the game's folder.
void BM_LoadWrittenDialogThroughTheCache(benchmark::State& state)
{
    EnsureSetup();
    const Bytes& bytes = WrittenGraphBytes(int(state.range(0)));
    if (bytes.empty())
        return state.SkipWithError("zarnres did not write the dialog");
    BenchFolder folder("zarn_bench_written_cache");
    {
        std::ofstream out(folder.host + "/big.dlog", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    for (auto _ : state) {
        Handle<Dlg> handle(String("big.dlog"));
        Dlg* dlg = handle.GetObject();
        state.PauseTiming();
        if (dlg == nullptr) {
            state.SkipWithError("the graph did not load");
            break;
        }
        handle.GetHandleObjectInfo()->Unload();
        handle = Handle<Dlg>();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadWrittenDialogThroughTheCache)->Arg(16380)->Unit(benchmark::kMillisecond);

// A game whose boot script makes the dialog's keys (in batches: one loop of 16,000 engine calls is
// what the watchdog takes for a hang), times DlgRun of the written graph and waits for the run to
// end.
std::string DialogGame(int sets)
{
    const fs::path root = fs::temp_directory_path() / ("zarn-bench-dlgrun-" + std::to_string(sets));
    const fs::path pack = root / "Pack/default";
    fs::remove_all(root);
    if (!WriteWrittenDialog(pack, sets, "module-defaults"))
        return std::string();
    std::ofstream(pack / "_boot.lua")
        << "local function make(from, to) for i = from, to do PropertyCreate(GameLogicGet(), 'Key ' .. i, 'bool', false) "
           "end end\n"
           "for i = 0, " << sets - 1 << ", 1000 do make(i, math.min(" << sets - 1 << ", i + 999)) end\n"
           "local started = os.clock()\n"
           "local run = DlgRun('big.dlog')\n"
           "print(string.format('Bench: DlgRun %.3f ms', (os.clock() - started) * 1000))\n"
           "ThreadStart(function()\n"
           "  local running = os.clock()\n"
           "  while DlgIsRunning(run) do Yield() end\n"
           "  print(string.format('Bench: ran %.3f ms, last key %s', (os.clock() - running) * 1000,\n"
           "        tostring(PropertyGet(GameLogicGet(), 'Key " << sets - 1 << "'))))\n"
           "  EngineQuit()\n"
           "end)\n";
    return root.string();
}

double Figure(const std::string& out, const char* label)
{
    const size_t at = out.find(label);
    return at == std::string::npos ? -1 : std::atof(out.c_str() + at + std::strlen(label));
}

void BM_DlgRunOfWrittenDialogInTheEngine(benchmark::State& state)
{
    zarnprocess::PrivateHome();
    const std::string game = DialogGame(int(state.range(0)));
    if (game.empty())
        return state.SkipWithError("zarnres did not write the game");
    double runMs = 0;
    for (auto _ : state) {
        std::string output;
        if (!zarnprocess::RunZarn({"--headless", "--frames", "2000", game},
                                  [&](const std::string& out, pid_t) { output = out; }))
            return state.SkipWithError("cannot start zarn");
        const double dlgRunMs = Figure(output, "Bench: DlgRun ");
        if (dlgRunMs < 0 || output.find("last key true") == std::string::npos)
            return state.SkipWithError(("the run did not start or end as it should:\n" + output).c_str());
        state.SetIterationTime(dlgRunMs / 1000.0);
        runMs += Figure(output, "Bench: ran ");
    }
    state.counters["run_ms"] = benchmark::Counter(runMs, benchmark::Counter::kAvgIterations);
    std::error_code ec;
    fs::remove_all(fs::path(game), ec);
}
BENCHMARK(BM_DlgRunOfWrittenDialogInTheEngine)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16380)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
