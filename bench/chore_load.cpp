// Loading a chore of 500 resources and 50 agents from its stored bytes in memory (a MetaStream
// over a memory file, the chore made through its description and read, then deleted), against
// copying the same bytes with memcpy and against reading them through a MetaStream member by
// member into one reused record of each kind, which builds no objects, and against the same
// bytes made plain by a reader of their own (the byte work no load can avoid); and the same chore
// loaded from a plain body. The load's heap requests per resource are in the counter "allocs/resource".
#include "BenchFolder.h"
#include "BenchStreams.h"
#include "HeapRequests.h"
#include "StoredBytes.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/FileMemory.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kResources = 500;
constexpr int kAgents = 50;

using Bytes = std::vector<uint8_t>;

MetaStream* OpenBytes(const Bytes& bytes)
{
    auto* file = new FileMemory();
    file->Write(bytes.data(), int(bytes.size()));
    file->Seek(0, FileInterface::kSeekSet);
    auto* in = new MetaStream();
    in->OpenRead(file, String("big.chore"));
    return in;
}

// The chore's stored bytes as the engine writes them (enciphered), or with a plain body.
Bytes StoredBytes(Chore& chore, bool plainBody)
{
    MetaStream out;
    out.Open(String("c:\\bench\\big.chore"), MetaStream::eMode_Write);
    if (plainBody)
        out.SetPlainBody();
    Meta::PerformOperation(&chore, GetMetaClassDescription<Chore>(), nullptr, eMetaOp_Serialize, &out);
    return bench::ClosedStreamBytes(out);
}

struct World {
    ObjCacheMgr* mpCache = nullptr;
    Bytes mChore;
    Bytes mPlainBodyChore;

    World()
    {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        mpCache = new ObjCacheMgr();
        BenchFolder folder("zarn-bench-chore");
        Chore chore;
        chore.mName = String("big.chore");
        chore.mLength = 30.0f;
        for (int i = 0; i < kResources; ++i) {
            ChoreResource* resource = chore.AddResource();
            resource->mResName = String(("guard_room12_gesture" + std::to_string(i) + ".anm").c_str());
            resource->mhObject.SetObjectByName(resource->mResName, nullptr);
            for (int b = 0; b < 2; ++b) {
                ChoreResource::Block block;
                block.mStartTime = float(b);
                block.mEndTime = float(b) + 0.5f;
                resource->mBlocks.AppendElement(block);
            }
            resource->mResourceProperties.SetKeyValue(Symbol("Weight"), float(i));
            resource->mResourceGroupInclude[String("body")] = 1.0f;
        }
        for (int a = 0; a < kAgents; ++a) {
            ChoreAgent* agent = chore.AddAgent();
            agent->mAgentName = String(("Guard_Room12_Agent" + std::to_string(a)).c_str());
            for (int r = 0; r < 10; ++r)
                agent->AddResource((a * 10 + r) % kResources);
        }
        mChore = StoredBytes(chore, false);
        mPlainBodyChore = StoredBytes(chore, true);
    }
};

World& TheWorld()
{
    static World sWorld;
    return sWorld;
}

void BM_Memcpy(benchmark::State& state)
{
    World& w = TheWorld();
    Bytes copy(w.mChore.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), w.mChore.data(), w.mChore.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.mChore.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

void BM_PlainStoredChore(benchmark::State& state) { bench::PlainStoredBytes(state, TheWorld().mChore); }
BENCHMARK(BM_PlainStoredChore)->Unit(benchmark::kMicrosecond);

// The same stream read member by member with the generic serializer into one record of each kind,
// emptied between records: the stream's share of a load.
void BM_MemberReads(benchmark::State& state)
{
    World& w = TheWorld();
    MetaClassDescription* choreType = GetMetaClassDescription<Chore>();
    MetaClassDescription* resourceType = GetMetaClassDescription<ChoreResource>();
    MetaClassDescription* agentType = GetMetaClassDescription<ChoreAgent>();
    Chore chore;
    ChoreResource resource;
    ChoreAgent agent;
    for (auto _ : state) {
        MetaStream* in = OpenBytes(w.mChore);
        bool ok = Meta::MetaOperation_SerializeDefault(&chore, choreType, nullptr, in) != eMetaOp_Fail;
        const int32_t resources = chore.mNumResources, agents = chore.mNumAgents;
        for (int i = 0; ok && i < resources; ++i) {
            resource.mBlocks.ClearElements();
            resource.mResourceGroupInclude.clear();
            resource.mResourceProperties.ClearKeys(false);
            ok = Meta::MetaOperation_SerializeDefault(&resource, resourceType, nullptr, in) != eMetaOp_Fail;
        }
        for (int i = 0; ok && i < agents; ++i) {
            agent.mResources.ClearElements();
            ok = Meta::MetaOperation_SerializeDefault(&agent, agentType, nullptr, in) != eMetaOp_Fail;
        }
        chore.mEditorProps.ClearKeys(false);
        delete in;
        if (!ok || resources != kResources) {
            state.SkipWithError("the members did not read");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kResources);
}
BENCHMARK(BM_MemberReads)->Unit(benchmark::kMicrosecond);

void LoadChore(benchmark::State& state, const Bytes& bytes)
{
    MetaClassDescription* type = GetMetaClassDescription<Chore>();
    uint64_t requests = 0;
    for (auto _ : state) {
        MetaStream* in = OpenBytes(bytes);
        const uint64_t before = gHeapRequests.load(std::memory_order_relaxed);
        auto* chore = static_cast<Chore*>(type->New());
        const int result = Meta::PerformOperation(chore, type, nullptr, eMetaOp_Serialize, in);
        requests += gHeapRequests.load(std::memory_order_relaxed) - before;
        const int resources = chore->GetNumResources();
        type->Delete(chore);
        delete in;
        if (result != eMetaOp_Succeed || resources != kResources) {
            state.SkipWithError("the chore did not load");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kResources);
    state.counters["allocs/resource"] =
        double(requests) / double(state.iterations()) / double(kResources);
}

void BM_LoadChore(benchmark::State& state) { LoadChore(state, TheWorld().mChore); }
BENCHMARK(BM_LoadChore)->Unit(benchmark::kMicrosecond);

// The same chore stored with a plain body: the load without the cipher's share.
void BM_LoadPlainBodyChore(benchmark::State& state) { LoadChore(state, TheWorld().mPlainBodyChore); }
BENCHMARK(BM_LoadPlainBodyChore)->Unit(benchmark::kMicrosecond);

} // namespace
