// "AgentGetWorldPos" called from a script loop of 10k calls (10 blocks of 1000) on an agent of an
// open scene, named as scripts name it, against the same loop calling a registered function that
// pushes a fixed vector table (timed as ScriptLoopTurns.h says).
//   fixed_ms: the fixed-table function, the reference.
//   call_ms:  "AgentGetWorldPos".
//   ratio:    call_ms / fixed_ms.

#include <benchmark/benchmark.h>

#include "ScriptLoopTurns.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/NodePool.h"
#include "scene/Scene.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"
#include "services/EngineWiring.h"

#include <string>

namespace {

int luaBenchFixedVector(lua_State* L)
{
    lua_settop(L, 0);
    return ScriptManager::PushVector3(L, Vector3(1.0f, 2.0f, 3.0f));
}

ScriptFunctionGroup gGroup;
ScriptRegistration gFixed(gGroup, luaBenchFixedVector, "BenchFixedVector");

const char* const kLoops =
    "local function agent() for i = 1, 1000 do local r = AgentGetWorldPos('Crate') end end\n"
    "local function fixed() for i = 1, 1000 do local r = BenchFixedVector('Crate') end end\n"
    "function AgentLoop() for k = 1, 10 do agent() end end\n"
    "function FixedLoop() for k = 1, 10 do fixed() end end\n";

// An open scene of 100 agents, the crate among them, carried by another so that its world place
// comes through a parent.
struct World {
    ObjCacheMgr* mpCache = nullptr;
    Scene* mpScene = nullptr;

    World()
    {
        DebugOutputSetEcho(false);  // the set-up pass reports every agent
        Meta::InitializeTypes();
        mpCache = new ObjCacheMgr();
        NodePool::Create();
        JointWiring::Fill();
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        const Handle<PropertySet> prop(mpCache->AddCachedObject<PropertySet>(String("prop.prop"), set));
        mpScene = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        mpScene->SetName(String("Room"));
        mpCache->AddCachedObject<Scene>(String("room.scene"), mpScene);
        for (int i = 0; i < 98; ++i)
            mpScene->AddAgent(String(("Guard_Room12_Agent" + std::to_string(i)).c_str()), prop);
        mpScene->AddAgent(String("Table"), prop);
        mpScene->AddAgent(String("Crate"), prop);
        mpScene->Activate();
        Ptr<Agent> table = Agent::FindAgent("Table");
        Ptr<Agent> crate = Agent::FindAgent("Crate");
        table->mpNode->SetLocalPosition(Vector3(1.0f, 0.0f, 2.0f));
        crate->mpNode->AttachTo(table->mpNode.Get(), false);
    }
};

scriptloop::ChunkState& TheEnv()
{
    static World sWorld;
    static scriptloop::ChunkState sEnv(kLoops);
    return sEnv;
}

void BM_AgentGetWorldPosLoop(benchmark::State& state)
{
    if (!TheEnv().mbReady) {
        state.SkipWithError("no script state");
        return;
    }
    scriptloop::Compare(state, {"call_ms", "AgentLoop", nullptr}, {{"fixed_ms", "FixedLoop", nullptr}});
}
BENCHMARK(BM_AgentGetWorldPosLoop)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
