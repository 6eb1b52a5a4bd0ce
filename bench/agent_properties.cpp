// Two agent script functions from script loops of 10k calls (10 blocks of 1000), in an open scene
// of 100 agents, named as scripts name them:
// (1) "AgentGetProperty" of a key that only the crate's class set's parent holds (runtime set,
//     scene set, class set, its parent: two parents beyond the class level) against the same loop
//     calling a registered function that takes the same arguments and pushes a constant
//     (timed as ScriptLoopTurns.h says).
//       fixed_ms: the constant function, the reference.  call_ms: "AgentGetProperty".
// (2) "AgentCollide" of two agents with turned selection boxes that overlap, against the same
//     oriented-box test (BoundingBox::IntersectsOriented) called 10k times directly in C++ on the
//     boxes and world transforms of the two agents, read once before the loop.
//       direct_ms: the C++ loop, the reference.  call_ms: "AgentCollide".
//   ratio: call_ms / the reference.

#include <benchmark/benchmark.h>

#include "ScriptLoopTurns.h"
#include "foundation/BoundingBox.h"
#include "foundation/DebugOutput.h"
#include "foundation/Transform.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/NodePool.h"
#include "scene/Scene.h"
#include "scene/Selectable.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"
#include "services/EngineWiring.h"

#include <chrono>
#include <string>

namespace {

int luaBenchConstant(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushnumber(L, 2.0f);
    return 1;
}

ScriptFunctionGroup gGroup;
ScriptRegistration gConstant(gGroup, luaBenchConstant, "BenchConstant");

const char* const kLoops =
    "local function property() for i = 1, 1000 do local r = AgentGetProperty('Crate', 'Shelf Depth') end end\n"
    "local function constant() for i = 1, 1000 do local r = BenchConstant('Crate', 'Shelf Depth') end end\n"
    "local function collide() for i = 1, 1000 do local r = AgentCollide('Crate', 'Barrel') end end\n"
    "function PropertyLoop() for k = 1, 10 do property() end end\n"
    "function ConstantLoop() for k = 1, 10 do constant() end end\n"
    "function CollideLoop() for k = 1, 10 do collide() end end\n";

void AddSelectable(Agent& agent, const BoundingBox& box)
{
    auto* selectable = new Selectable();
    selectable->SetAgent(&agent);
    selectable->mBoundingBox = box;
    agent.mpNode->AddObject<Selectable>(selectable, Symbol());
}

// An open scene of 100 agents: the crate is made from crate.prop, whose parent base.prop holds
// the key; the crate and the barrel carry selection boxes, the barrel turned about two axes.
struct World {
    ObjCacheMgr* mpCache = nullptr;
    Scene* mpScene = nullptr;
    BoundingBox mCrateBox{Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)};
    BoundingBox mBarrelBox{Vector3(-0.3f, -0.6f, -0.3f), Vector3(0.3f, 0.6f, 0.3f)};
    Transform mCratePlace;
    Transform mBarrelPlace;

    Handle<PropertySet> NewSet(const char* name)
    {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        return Handle<PropertySet>(mpCache->AddCachedObject<PropertySet>(String(name), set));
    }

    World()
    {
        DebugOutputSetEcho(false);  // the set-up pass reports every agent
        Meta::InitializeTypes();
        mpCache = new ObjCacheMgr();
        NodePool::Create();
        JointWiring::Fill();
        const Handle<PropertySet> base = NewSet("base.prop");
        base.GetObject()->SetKeyValue(Symbol("Shelf Depth"), 2.0f);
        const Handle<PropertySet> crateClass = NewSet("crate.prop");
        crateClass.GetObject()->AddParent(base, false);
        crateClass.GetObject()->SetKeyValue(Symbol("Label"), String("crate"));
        const Handle<PropertySet> prop = NewSet("prop.prop");
        mpScene = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        mpScene->SetName(String("Room"));
        mpCache->AddCachedObject<Scene>(String("room.scene"), mpScene);
        for (int i = 0; i < 98; ++i)
            mpScene->AddAgent(String(("Guard_Room12_Agent" + std::to_string(i)).c_str()), prop);
        mpScene->AddAgent(String("Crate"), crateClass);
        mpScene->AddAgent(String("Barrel"), prop);
        mpScene->Activate();
        Ptr<Agent> crate = Agent::FindAgent("Crate");
        Ptr<Agent> barrel = Agent::FindAgent("Barrel");
        barrel->mpNode->SetLocalPosition(Vector3(0.6f, 0.2f, 0.1f));
        Quaternion turn;
        turn.SetEuler(0.4f, 0.0f, 0.7f);
        barrel->mpNode->SetLocalRotation(turn);
        AddSelectable(*crate, mCrateBox);
        AddSelectable(*barrel, mBarrelBox);
        mCratePlace = crate->GetWorldTransform();
        mBarrelPlace = barrel->GetWorldTransform();
    }
};

World& TheWorld()
{
    static World sWorld;
    return sWorld;
}

scriptloop::ChunkState& TheEnv()
{
    TheWorld();
    static scriptloop::ChunkState sEnv(kLoops);
    return sEnv;
}

void BM_AgentGetPropertyLoop(benchmark::State& state)
{
    if (!TheEnv().mbReady) {
        state.SkipWithError("no script state");
        return;
    }
    scriptloop::Compare(state, {"call_ms", "PropertyLoop", nullptr}, {{"fixed_ms", "ConstantLoop", nullptr}});
}
BENCHMARK(BM_AgentGetPropertyLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

// The reference: the same test on the same boxes and places, 10k times.
double DirectCollide(const World& world, bool& hit)
{
    const auto start = std::chrono::steady_clock::now();
    int hits = 0;
    for (int i = 0; i < 10000; ++i) {
        const bool h = BoundingBox::IntersectsOriented(world.mCrateBox, world.mCratePlace, world.mBarrelBox,
                                                       world.mBarrelPlace);
        benchmark::DoNotOptimize(h);
        hits += h ? 1 : 0;
    }
    hit = hits == 10000;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_AgentCollideLoop(benchmark::State& state)
{
    if (!TheEnv().mbReady) {
        state.SkipWithError("no script state");
        return;
    }
    const World& world = TheWorld();
    bool hit = false;
    double direct = 0.0, call = 0.0;
    for (auto _ : state) {
        direct += DirectCollide(world, hit);
        const double one = scriptloop::Run({"call_ms", "CollideLoop", nullptr});
        call += one;
        state.SetIterationTime(one);
    }
    if (!hit)
        state.SkipWithError("the boxes do not overlap");
    const double n = double(state.iterations());
    state.counters["direct_ms"] = direct / n * 1e3;
    state.counters["call_ms"] = call / n * 1e3;
    state.counters["ratio"] = call / direct;
}
BENCHMARK(BM_AgentCollideLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
