// Dialog graphs: loading a generated 2,000-node "dlog" from memory against reading the same bytes
// through MetaStream and the same serializers alone (every field read, into objects made once
// and reused: no nodes made, nothing indexed); and Dlg::FindNode against a
// std::unordered_map<uint64_t, DlgNode*> over the same nodes. References outside the serializer:
// memcpy of the stored bytes, and the same bytes made plain by a reader of their own.
#include "BenchFolder.h"
#include "StoredBytes.h"

#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "foundation/ByteOrder.h"
#include "foundation/ThreadScratch.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/FileMemory.h"
#include "resources/ObjCacheMgr.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// A multiple of kChainLength, so that the last chain is complete: 2000 / 100 gives 20 chains, each
// running from a start node to an exit node.
constexpr int kNodes = 2000;
constexpr int kChainLength = 100;

struct Setup {
    Setup()
    {
        InitMainThreadScratch();
        Meta::InitializeTypes();
    }
};

// Function-local statics make this run once, however many benchmarks call it. It has to come
// before the first Dlg is made or a type description is asked for; the type set-up is finished
// before the cache is constructed.
void EnsureSetup()
{
    static Setup sSetup;
    static ObjCacheMgr sCache;
}

// The i + 1 keeps node 0 from getting id 0. Multiplying by an odd number modulo 2^64 maps
// different inputs to different results, so no two nodes share an id, and each run gets the same
// ones.
uint64_t IdValue(int i)
{
    return 0x9E3779B97F4A7C15ull * uint64_t(i + 1);
}

// Twenty chains of a hundred nodes (starts, texts with lines, scripts, exits) in one folder.
void BuildGraph(Dlg& dlg)
{
    dlg.mDlgObjID = DlgObjID(Symbol::FromCrc64(7));
    DlgFolder* folder = dlg.AddFolder(Symbol("Default"), DlgObjID(Symbol::FromCrc64(8)));
    DlgChild* head = nullptr;
    DlgNode* previous = nullptr;
    for (int i = 0; i < kNodes; ++i) {
        DlgNode* node = nullptr;
        // The node's position in its chain picks its class: i = 250 gives place 50 (a text, as 50
        // % 3 is 2), i = 203 gives place 3 (a script). The tests for 0 and 99 must come before the
        // one for multiples of three, since both are multiples of it. Each chain thus has 1 start,
        // 66 texts, 32 scripts and 1 exit.
        const int place = i % kChainLength;
        if (place == 0)
            node = new DlgNodeStart();
        else if (place == kChainLength - 1)
            node = new DlgNodeExit();
        else if (place % 3 == 0) {
            auto* script = new DlgNodeScript();
            script->mScriptText = String("DoSomething()");
            node = script;
        } else {
            auto* text = new DlgNodeText();
            text->mLangResProxy.SetID(uint32_t(4096 + i));
            node = text;
        }
        node->mDlgObjID = DlgObjID(Symbol::FromCrc64(IdValue(i)));
        node->mName = Symbol::FromCrc64(IdValue(i) ^ 0x55);
        // A chain's first node hangs from a new folder child: the child links to the node, and the
        // node's mPrev names the child instead of another node. The child's id is the node's plus
        // one, to keep the two apart.
        if (place == 0) {
            head = folder->CreateChild(DlgObjID(Symbol::FromCrc64(IdValue(i) + 1)), false);
            head->mLink.SetID(node->mDlgObjID);
            node->mFlags.mFlags |= DlgNode::kChainHead;
            node->mPrev.SetID(head->mDlgObjID);
        } else {
            // previous is never null here, because i = 0 takes the other branch. When a new chain
            // starts it still points at the last chain's exit, but that branch doesn't read it, so
            // chains are not joined to each other.
            node->mPrev.SetID(previous->mDlgObjID);
            previous->mNext.SetID(node->mDlgObjID);
        }
        dlg.AppendNode(node);
        previous = node;
    }
}

// Builds the graph, saves it through MetaStream and reads the file back, once; later calls return
// the same vector, so the load benchmarks and their references work on identical bytes. It also
// runs EnsureSetup, which is why those benchmarks fetch the bytes first.
std::vector<uint8_t>& GraphBytes()
{
    static std::vector<uint8_t> sBytes = [] {
        EnsureSetup();
        BenchFolder folder("zarn_bench_dlg");
        Dlg dlg;
        BuildGraph(dlg);
        {
            MetaStream out;
            out.Open(String("c:\\bench\\graph.dlog"), MetaStream::eMode_Write);
            Meta::PerformOperation(&dlg, dlg.GetMetaDescription(), nullptr, eMetaOp_Serialize, &out);
            // The file has to be closed before the plain stream below reads it, or its end could
            // still be unwritten.
            out.Close();
        }
        std::ifstream in(folder.host + "/graph.dlog", std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    return sBytes;
}

bool OpenBytes(MetaStream& stream, const std::vector<uint8_t>& bytes)
{
    auto* memory = new FileMemory();
    memory->Write(bytes.data(), int(bytes.size()));
    // Writing leaves the position at the end of the data; reading has to begin at the first byte.
    memory->Seek(0, FileInterface::kSeekSet);
    return stream.OpenRead(memory, String("graph.dlog"));
}

// Each iteration opens a new stream and fills a new Dlg, so the time includes opening the bytes
// and destroying the 2,000 nodes.
void BM_DlgLoad(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = GraphBytes();
    for (auto _ : state) {
        MetaStream stream;
        OpenBytes(stream, bytes);
        Dlg dlg;
        const int result =
            Meta::PerformOperation(&dlg, dlg.GetMetaDescription(), nullptr, eMetaOp_Serialize, &stream);
        if (result != eMetaOp_Succeed || dlg.mDlgNodes.GetSize() != kNodes)
            state.SkipWithError("the graph did not load");
        benchmark::DoNotOptimize(dlg.mDlgNodes.mpStorage);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_DlgLoad)->Unit(benchmark::kMicrosecond);

// The reference: the same members, counts, folders, tags and node records, read by the same
// serializers into one graph shell and one reused object per class.
void BM_MetaStreamFieldsOnly(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = GraphBytes();
    MetaClassDescription* dlgType = GetMetaClassDescription<Dlg>();
    MetaClassDescription* folderType = GetMetaClassDescription<DlgFolder>();
    MetaClassDescription* symbolType = GetMetaClassDescription<Symbol>();
    Dlg shell;
    DlgFolder folder;
    // Keyed by the class name's CRC, the same value as the tag stored ahead of each node record,
    // so a tag leads straight to the object and type to read with.
    std::unordered_map<uint64_t, std::pair<void*, MetaClassDescription*>> scratch;
    for (MetaClassDescription* type : {GetMetaClassDescription<DlgNodeStart>(), GetMetaClassDescription<DlgNodeText>(),
                                       GetMetaClassDescription<DlgNodeScript>(), GetMetaClassDescription<DlgNodeExit>()})
        scratch[type->GetNameSymbol().mCrc64] = {type->New(), type};
    for (auto _ : state) {
        MetaStream stream;
        OpenBytes(stream, bytes);
        // From here the reads must follow the stored order exactly: the graph's own members, a
        // folder count and the folders, then a node count and the nodes, each behind its tag. Once
        // ok turns false, the && chains and loop conditions stop further records from being read.
        bool ok = Meta::MetaOperation_SerializeDefault(&shell, dlgType, nullptr, &stream) != eMetaOp_Fail;
        uint8_t count[4];
        ok = ok && stream.ReadData(count, 4) == 4;
        for (int32_t f = 0, n = LoadI32LE(count); ok && f < n; ++f) {
            // One object takes every folder record, so what the previous one left is removed
            // first.
            folder.Clear();
            ok = Meta::PerformOperation(&folder, folderType, nullptr, eMetaOp_Serialize, &stream) != eMetaOp_Fail;
        }
        ok = ok && stream.ReadData(count, 4) == 4;
        for (int32_t i = 0, n = LoadI32LE(count); ok && i < n; ++i) {
            Symbol tag;
            ok = Meta::PerformOperation(&tag, symbolType, nullptr, eMetaOp_Serialize, &stream) != eMetaOp_Fail;
            const auto found = scratch.find(tag.mCrc64);
            // The end() test comes first so that an unknown tag fails the read instead of
            // dereferencing the iterator.
            ok = ok && found != scratch.end() &&
                 Meta::PerformOperation(found->second.first, found->second.second, nullptr, eMetaOp_Serialize,
                                        &stream) != eMetaOp_Fail;
        }
        if (!ok)
            state.SkipWithError("the fields did not read");
        benchmark::ClobberMemory();
    }
    // The map holds void pointers, so each object is deleted through the description that made it.
    for (auto& entry : scratch)
        entry.second.second->Delete(entry.second.first);
    state.SetItemsProcessed(state.iterations() * kNodes);
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_MetaStreamFieldsOnly)->Unit(benchmark::kMicrosecond);

void BM_CopyStoredGraph(benchmark::State& state) { bench::CopyStoredBytes(state, GraphBytes()); }
void BM_PlainStoredGraph(benchmark::State& state) { bench::PlainStoredBytes(state, GraphBytes()); }
BENCHMARK(BM_CopyStoredGraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainStoredGraph)->Unit(benchmark::kMicrosecond);

// Every node id once per batch, in a shuffled order.
std::vector<DlgObjID> ShuffledIDs()
{
    std::vector<DlgObjID> ids;
    for (int i = 0; i < kNodes; ++i)
        ids.emplace_back(Symbol::FromCrc64(IdValue(i)));
    // The fixed seed gives both lookup benchmarks the same order, and shuffling keeps lookups from
    // following the order in which the nodes were added.
    std::mt19937 random(5);
    std::shuffle(ids.begin(), ids.end(), random);
    return ids;
}

void BM_DlgFindNode(benchmark::State& state)
{
    EnsureSetup();
    Dlg dlg;
    BuildGraph(dlg);
    const std::vector<DlgObjID> ids = ShuffledIDs();
    for (auto _ : state) {
        for (const DlgObjID& id : ids)
            benchmark::DoNotOptimize(dlg.FindNode(id));
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_DlgFindNode);

void BM_UnorderedMapFind(benchmark::State& state)
{
    EnsureSetup();
    Dlg dlg;
    BuildGraph(dlg);
    std::unordered_map<uint64_t, DlgNode*> map;
    // The map borrows its pointers from dlg, which is declared earlier and so outlives it. Filling
    // it happens outside the timed loop.
    for (const Ptr<DlgNode>& node : dlg.mDlgNodes)
        map[node->mDlgObjID.mID.mCrc64] = node.Get();
    const std::vector<DlgObjID> ids = ShuffledIDs();
    for (auto _ : state) {
        for (const DlgObjID& id : ids) {
            const auto found = map.find(id.mID.mCrc64);
            benchmark::DoNotOptimize(found != map.end() ? found->second : nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_UnorderedMapFind);

} // namespace
