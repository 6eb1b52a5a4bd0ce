// The bone palette cache over one render-list flush: 200 skinned triangle sets on 20 skeleton
// instances (ten sets each, one 30-bone palette of one mesh), each set asking for its palette,
// then the release at the end of the flush; against building every palette for every set (the
// palette released after each request). Same run.
#include "animation/SkeletonInstance.h"
#include "meta/MetaTypeRegistration.h"
#include "render/effects/ZarnEffectSkinningInterface.h"
#include "render/mesh/D3DMesh.h"
#include "resources/ObjCacheMgr.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/Skeleton.h"
#include "services/EngineWiring.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSkeletons = 20;
constexpr int kSets = 200;
constexpr int kBones = 30;

// Members are destroyed in reverse order, so the mesh handle and the agents go before the scene,
// and the scene before the cache.
struct Setup {
    std::unique_ptr<ObjCacheMgr> mpCache;
    std::unique_ptr<Scene> mpScene;
    std::vector<Ptr<Agent>> mAgents;
    // Plain pointers that nothing here deletes; entry i belongs to the agent at the same index in
    // mAgents.
    std::vector<SkeletonInstance*> mInstances;
    Handle<D3DMesh> mMesh;
    bool mbReady = false;
};

// Builds the fixture on first use and hands both benchmarks the same one. The ready flag is set
// only after the last skeleton instance exists, so a caller must check it before indexing
// mInstances.
Setup& Get()
{
    static Setup setup;
    if (setup.mbReady)
        return setup;
    Meta::InitializeTypes();
    // What agents and scenes call in the rooms above them.
    JointWiring::Fill();
    setup.mpCache = std::make_unique<ObjCacheMgr>();
    auto* skeleton = new Skeleton();
    auto* mesh = new D3DMesh();
    DCArray<D3DMesh::PaletteEntry> palette;
    for (int i = 0; i < kBones; ++i) {
        Skeleton::Entry entry;
        entry.mJointName = Symbol(("bone" + std::to_string(i)).c_str());
        // The bones form one chain: bone 0 gets parent -1 and is the root, bone 1 hangs on 0, and
        // so on up to 29.
        entry.mParentIndex = i - 1;
        entry.mLocalPos = Vector3(0.1f, 0.0f, 0.0f);
        // Rest positions add up the 0.1 steps between neighbours, so bone 3 rests at x = 0.3.
        entry.mRestXform = Transform(Quaternion(), Vector3(0.1f * float(i), 0.0f, 0.0f));
        skeleton->mEntries.AppendElement(entry);
        D3DMesh::PaletteEntry bone;
        // The palette entry reuses the joint's own symbol, so the names in mesh and skeleton
        // agree.
        bone.mBoneName = entry.mJointName;
        palette.AppendElement(bone);
    }
    // The mesh's only palette, hence the index 0 that Flush asks for.
    mesh->mBonePalettes.AppendElement(palette);
    setup.mpCache->AddCachedObject(String("bench.skl"), skeleton);
    setup.mpCache->AddCachedObject(String("bench.d3dmesh"), mesh);
    setup.mMesh = Handle<D3DMesh>(String("bench.d3dmesh"));
    setup.mpScene = std::make_unique<Scene>();
    for (int i = 0; i < kSkeletons; ++i) {
        Ptr<Agent> agent = Agent::Create(String(("Hero" + std::to_string(i)).c_str()), setup.mpScene.get());
        if (!agent)
            return setup;
        agent->mpNode->SetLocalPosition(Vector3(float(i), 0.0f, 0.0f));
        SkeletonInstance* instance =
            SkeletonInstance::Create(*skeleton, agent.Get(), agent->mpNode, Handle<Skeleton>(String("bench.skl")));
        if (instance == nullptr)
            return setup;
        setup.mAgents.push_back(agent);
        setup.mInstances.push_back(instance);
    }
    setup.mbReady = true;
    return setup;
}

void Flush(benchmark::State& state, bool releaseEachSet)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError("no skeletons");
        return;
    }
    const Vector3 scale(1.0f, 1.0f, 1.0f);
    // The build counter keeps running across benchmarks, so only its growth from here on counts.
    const uint64_t before = ZarnEffectSkinningInterface::GetBuildCount();
    for (auto _ : state) {
        for (int set = 0; set < kSets; ++set) {
            // The modulo walks through all 20 skeletons before repeating one: sets 0, 20, 40 up to
            // 180 use instance 0. A palette must therefore outlast 19 requests for other skeletons
            // to be reused.
            auto* palette = ZarnEffectSkinningInterface::GetPalette(setup.mInstances[size_t(set % kSkeletons)],
                                                                   setup.mMesh, 0, scale);
            benchmark::DoNotOptimize(palette);
            if (releaseEachSet)
                ZarnEffectSkinningInterface::ReleasePalettes();
        }
        // Ends the flush in both modes, so no iteration inherits palettes from the one before.
        ZarnEffectSkinningInterface::ReleasePalettes();
    }
    // An average per iteration: one build per set would show 200, one per skeleton 20.
    state.counters["builds/flush"] =
        double(ZarnEffectSkinningInterface::GetBuildCount() - before) / double(state.iterations());
}

void BM_BuildEveryPalette(benchmark::State& state) { Flush(state, true); }
void BM_FlushWithPaletteCache(benchmark::State& state) { Flush(state, false); }

} // namespace

BENCHMARK(BM_BuildEveryPalette)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlushWithPaletteCache)->Unit(benchmark::kMicrosecond);
