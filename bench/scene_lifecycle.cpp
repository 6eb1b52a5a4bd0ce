// (1) Activating and removing a scene of 500 agents (Scene::Activate, Scene::Remove) against
// making the same 500 agents with Agent::Create: each with its runtime property set linked under
// its own scene set (whose parent is the class set), set up by one set-up pass, then destroyed.
// Both sides reuse runtime sets that are already cached, as a scene opened again does. "Bare"
// is Agent::Create and Agent::Destroy alone, for scale. The counter "allocs" is heap requests per
// batch. (2) The scene frame (Scene::UpdateAll) with three open scenes and nothing requested,
// against a call of an empty function.
#include "foundation/DebugOutput.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/NodePool.h"
#include "scene/Scene.h"

#include "HeapRequests.h"
#include "services/EngineWiring.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kAgents = 500;

struct World {
    ObjCacheMgr* mpCache = nullptr;
    Handle<PropertySet> mClass;
    Scene* mpScene = nullptr;
    Scene* mpIdle[3] = {};
    // The reference's agents: names, scene sets and runtime sets.
    std::vector<String> mNames;
    std::vector<Handle<PropertySet>> mSceneSets;
    std::vector<Handle<PropertySet>> mRuntimeSets;

    Handle<PropertySet> NewSet(const std::string& name)
    {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        return Handle<PropertySet>(mpCache->AddCachedObject<PropertySet>(String(name.c_str()), set));
    }

    World()
    {
        DebugOutputSetEcho(false);  // the set-up pass reports every agent
        Meta::InitializeTypes();
        mpCache = new ObjCacheMgr();
        NodePool::Create();
        JointWiring::Fill();
        mClass = NewSet("prop.prop");
        mpScene = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        mpScene->SetName(String("Room"));
        mpCache->AddCachedObject<Scene>(String("room.scene"), mpScene);
        for (int i = 0; i < kAgents; ++i) {
            const std::string name = "Guard_Room12_Agent" + std::to_string(i);
            mpScene->AddAgent(String(name.c_str()), mClass);
            mNames.push_back(String(("Ref_" + name).c_str()));
            mSceneSets.push_back(NewSet("\"Ref_" + name + ":Room\" Scene Properties"));
            PropertySet& sceneSet = *mSceneSets.back();
            sceneSet.AddParent(mClass, true);
            // The same start keys as the scene's own agents carry.
            sceneSet.ImportKeysFrom(mpScene->FindAgentInfo(name)->mAgentSceneProps, false, false, Handle<PropertySet>());
            mRuntimeSets.push_back(NewSet("\"Ref_" + name + ":Room\" Runtime Properties"));
        }
        PropertySet::ProcessAllModified();
        for (int i = 0; i < 3; ++i) {
            mpIdle[i] = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
            mpIdle[i]->SetName(String(("Idle" + std::to_string(i)).c_str()));
            mpCache->AddCachedObject<Scene>(String(("idle" + std::to_string(i) + ".scene").c_str()), mpIdle[i]);
        }
    }
};

World& TheWorld()
{
    static World sWorld;
    return sWorld;
}

void BM_SceneActivateAndRemove(benchmark::State& state)
{
    World& w = TheWorld();
    w.mpScene->Activate();  // the first life makes the runtime sets
    w.mpScene->Remove();
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        w.mpScene->Activate();
        w.mpScene->Remove();
    }
    state.counters["allocs"] = double(gHeapRequests.load() - before) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kAgents);
}
BENCHMARK(BM_SceneActivateAndRemove)->Unit(benchmark::kMicrosecond);

void BM_AgentCreateSameAgents(benchmark::State& state)
{
    World& w = TheWorld();
    std::vector<Ptr<Agent>> agents(kAgents);
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        for (int i = 0; i < kAgents; ++i) {
            Ptr<Agent> agent = Agent::Create(w.mNames[size_t(i)], w.mpScene);
            PropertySet* runtime = w.mRuntimeSets[size_t(i)].GetObject();
            runtime->DetachFromParents();
            runtime->AddParent(w.mSceneSets[size_t(i)], false);
            agent->mhProps = w.mRuntimeSets[size_t(i)];
            agent->mpNode->SetLocalPosition(Vector3(0.0f, 0.0f, 0.0f));
            agent->mpNode->SetLocalRotation(Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
            agents[size_t(i)] = agent;
        }
        Agent::SetupPendingAgents();
        for (int i = 0; i < kAgents; ++i) {
            agents[size_t(i)]->DetachAllNodes();
            w.mRuntimeSets[size_t(i)]->DetachFromParents();
            Agent::Destroy(agents[size_t(i)]);
        }
        PropertySet::ProcessAllModified();
    }
    state.counters["allocs"] = double(gHeapRequests.load() - before) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kAgents);
}
BENCHMARK(BM_AgentCreateSameAgents)->Unit(benchmark::kMicrosecond);

void BM_AgentCreateBare(benchmark::State& state)
{
    World& w = TheWorld();
    std::vector<Ptr<Agent>> agents(kAgents);
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        for (int i = 0; i < kAgents; ++i)
            agents[size_t(i)] = Agent::Create(w.mNames[size_t(i)], nullptr);
        for (int i = 0; i < kAgents; ++i)
            Agent::Destroy(agents[size_t(i)]);
    }
    state.counters["allocs"] = double(gHeapRequests.load() - before) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kAgents);
}
BENCHMARK(BM_AgentCreateBare)->Unit(benchmark::kMicrosecond);

[[gnu::noinline]] void EmptyFunction()
{
    benchmark::ClobberMemory();
}

void BM_EmptyFunction(benchmark::State& state)
{
    for (auto _ : state)
        EmptyFunction();
}
BENCHMARK(BM_EmptyFunction);

void BM_SceneFrameIdle(benchmark::State& state)
{
    World& w = TheWorld();
    for (Scene* scene : w.mpIdle)
        scene->Activate();
    for (auto _ : state)
        Scene::UpdateAll();
    for (Scene* scene : w.mpIdle)
        scene->Remove();
}
BENCHMARK(BM_SceneFrameIdle);

} // namespace
