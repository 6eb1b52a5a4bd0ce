// (1) Loading a scene of 1000 agent informations from its stored bytes (MetaStream over memory,
// the scene made through its description and read, then deleted), against reading the same 1000
// scene property sets one by one from one stream (each a new set, read, deleted): what the
// scene adds is its members, the names, the name map and the post-load bracket.
// References outside the serializer: memcpy of the stored bytes, and the same bytes made plain by
// a reader of their own (the byte work no load can avoid).
// (2) Activating and removing a scene whose agents all come through a two-level reference chain
// (A references B, B references C; B and C each hold 200 informations of the same names), with
// the heap requests of each round in the counter "allocs".
#include "BenchFolder.h"
#include "BenchStreams.h"
#include "HeapRequests.h"
#include "StoredBytes.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/FileMemory.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/NodePool.h"
#include "scene/Scene.h"
#include "services/EngineWiring.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kInfos = 1000;
constexpr int kChainAgents = 200;

using Bytes = std::vector<uint8_t>;

const Symbol kColour("Colour");

MetaStream* OpenBytes(const Bytes& bytes, const char* name)
{
    auto* file = new FileMemory();
    file->Write(bytes.data(), int(bytes.size()));
    file->Seek(0, FileInterface::kSeekSet);
    auto* in = new MetaStream();
    in->OpenRead(file, String(name));
    return in;
}

struct World {
    ObjCacheMgr* mpCache = nullptr;
    Bytes mScene;
    Bytes mSets;
    Scene* mpChainTop = nullptr;

    Scene* NewScene(const char* name)
    {
        auto* scene = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        scene->SetName(String(name));
        return scene;
    }
    void Fill(Scene& scene, int count, int colour)
    {
        for (int i = 0; i < count; ++i) {
            Scene::AgentInfo* info = scene.AddAgent(String(("Guard_Room12_Agent" + std::to_string(i)).c_str()),
                                                    Handle<PropertySet>());
            info->mAgentSceneProps.SetKeyValue(kColour, int32_t(colour + i));
        }
    }

    World()
    {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        mpCache = new ObjCacheMgr();
        NodePool::Create();
        JointWiring::Fill();

        BenchFolder folder("zarn-bench-scene");
        Scene* big = NewScene("Big");
        Fill(*big, kInfos, 0);
        {
            MetaStream out;
            out.Open(String("c:\\bench\\big.scene"), MetaStream::eMode_Write);
            Meta::PerformOperation(big, GetMetaClassDescription<Scene>(), nullptr, eMetaOp_Serialize, &out);
            mScene = bench::ClosedStreamBytes(out);
        }
        {
            MetaStream out;
            out.Open(String("c:\\bench\\sets.bin"), MetaStream::eMode_Write);
            for (Scene::AgentInfo* i = big->mAgentList.GetHead(); i; i = Scene::AgentInfoList::Next(i))
                Meta::PerformOperation(&i->mAgentSceneProps, GetMetaClassDescription<PropertySet>(), nullptr,
                                       eMetaOp_Serialize, &out);
            mSets = bench::ClosedStreamBytes(out);
        }
        GetMetaClassDescription<Scene>()->Delete(big);

        Scene* c = NewScene("C");
        Fill(*c, kChainAgents, 1000);
        mpCache->AddCachedObject<Scene>(String("c.scene"), c);
        Scene* b = NewScene("B");
        Fill(*b, kChainAgents, 2000);
        b->mReferencedScenes.AppendElement(HandleLock<Scene>(String("c.scene")));
        mpCache->AddCachedObject<Scene>(String("b.scene"), b);
        mpChainTop = NewScene("A");
        mpChainTop->mReferencedScenes.AppendElement(HandleLock<Scene>(String("b.scene")));
        mpCache->AddCachedObject<Scene>(String("a.scene"), mpChainTop);
    }
};

World& TheWorld()
{
    static World sWorld;
    return sWorld;
}

void BM_LoadScene(benchmark::State& state)
{
    World& w = TheWorld();
    MetaClassDescription* type = GetMetaClassDescription<Scene>();
    for (auto _ : state) {
        MetaStream* in = OpenBytes(w.mScene, "big.scene");
        void* scene = type->New();
        const int result = Meta::PerformOperation(scene, type, nullptr, eMetaOp_Serialize, in);
        const size_t infos = static_cast<Scene*>(scene)->mAgentInfoMap.size();
        type->Delete(scene);
        delete in;
        if (result != eMetaOp_Succeed || infos != size_t(kInfos)) {
            state.SkipWithError("the scene did not load");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kInfos);
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMicrosecond);

void BM_ReadSetsOneByOne(benchmark::State& state)
{
    World& w = TheWorld();
    MetaClassDescription* type = GetMetaClassDescription<PropertySet>();
    for (auto _ : state) {
        MetaStream* in = OpenBytes(w.mSets, "sets.bin");
        int read = 0;
        for (int i = 0; i < kInfos; ++i) {
            void* set = type->New();
            read += Meta::PerformOperation(set, type, nullptr, eMetaOp_Serialize, in) == eMetaOp_Succeed ? 1 : 0;
            type->Delete(set);
        }
        delete in;
        if (read != kInfos) {
            state.SkipWithError("the sets did not read");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kInfos);
}
BENCHMARK(BM_ReadSetsOneByOne)->Unit(benchmark::kMicrosecond);

void BM_CopyStoredScene(benchmark::State& state) { bench::CopyStoredBytes(state, TheWorld().mScene); }
void BM_PlainStoredScene(benchmark::State& state) { bench::PlainStoredBytes(state, TheWorld().mScene); }
BENCHMARK(BM_CopyStoredScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainStoredScene)->Unit(benchmark::kMicrosecond);

void BM_ActivateReferenceChain(benchmark::State& state)
{
    World& w = TheWorld();
    w.mpChainTop->Activate();  // the first life makes the runtime sets and the informations
    w.mpChainTop->Remove();
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        w.mpChainTop->Activate();
        w.mpChainTop->Remove();
    }
    state.counters["allocs"] = double(gHeapRequests.load() - before) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kChainAgents);
}
BENCHMARK(BM_ActivateReferenceChain)->Unit(benchmark::kMicrosecond);

} // namespace
