// 10,000 "ChorePlay" calls of a cached chore from a script loop, against 10,000 plays of the same
// chore from C++ (a controller from the pool, Chore::CreateInstance, play). The chore has one
// agent, present in the world, with one animation resource. Between turns, outside the timing,
// every controller is killed, the script objects are collected and the controllers purged.
//   script_ms: the script loop (the manual time).
//   cpp_ms:    the C++ loop, the reference.
//   ratio:     script_ms / cpp_ms (goal: 1.5 or less).
#include "BenchScriptJoints.h"
#include "animation/Animation.h"
#include "animation/PlaybackController.h"
#include "animation/PlaybackControllerMeta.h"
#include "animation/SingleValue.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreResource.h"
#include "foundation/ConsoleCapture.h"
#include "foundation/ThreadScratch.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "scene/Agent.h"
#include "scene/NodePool.h"
#include "script/ScriptManager.h"
#include "services/EngineWiring.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace {

constexpr int kPlays = 10000;

// 10 blocks of 1000 calls: the runtime's instruction watchdog wants a Lua call now and then.
const char* const kLoop = "local function play() for i = 1, 1000 do local c = ChorePlay('bench.chore') end end\n"
                          "function PlayLoop() for k = 1, 10 do play() end end\n";

struct Env {
    ConsoleCapture mQuiet;
    ObjCacheMgr* mCache = nullptr;
    Chore* mpChore = nullptr;
    Ptr<Agent> mHero;
    bool mbReady = false;

    Env()
    {
        Meta::InitializeTypes();
        // The calls into the rooms above (styles, walkers, movie players) as the game wires them.
        JointWiring::Fill();
        mCache = new ObjCacheMgr();
        NodePool::Create();
        TempBufferGetCurrent();
        if (!ScriptManager::CreateState())
            return;
        lua_State* L = ScriptManager::GetLuaState();
        if (luaL_loadstring(L, kLoop) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            std::fprintf(stderr, "bench setup failed: %s\n", lua_tostring(L, -1));
            return;
        }
        mHero = Agent::Create(String("Hero"), nullptr);
        auto* animation = static_cast<Animation*>(GetMetaClassDescription<Animation>()->New());
        mCache->AddCachedObject<Animation>(String("bench.anm"), animation);
        auto* value = new SingleValue<float>();
        value->mName = Symbol("speed");
        value->mFlags = AnimationValueInterfaceBase::eValueProperty;
        animation->AddAnimatedValue(value);
        mpChore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
        mCache->AddCachedObject<Chore>(String("bench.chore"), mpChore);
        mpChore->mName = String("bench.chore");
        mpChore->SetLength(2.0f);
        ChoreResource* resource = mpChore->AddResource();
        resource->mResName = String("bench.anm");
        resource->mhObject.SetObjectByName(String("bench.anm"), GetMetaClassDescription<Animation>());
        ChoreAgent* agent = mpChore->AddAgent();
        agent->mAgentName = String("Hero");
        agent->AddResource(0);
        mbReady = true;
    }

    static void Clear()
    {
        PlaybackController::KillAll();
        lua_gc(ScriptManager::GetLuaState(), LUA_GCCOLLECT, 0);
        PlaybackController::PurgeUnreferenced();
    }
};

Env& TheEnv()
{
    static Env* sEnv = new Env();  // left alive: agents hold nodes of a pool that outlives the run
    return *sEnv;
}

double ScriptTurn()
{
    lua_State* L = ScriptManager::GetLuaState();
    const auto start = std::chrono::steady_clock::now();
    lua_getglobal(L, "PlayLoop");
    if (lua_pcall(L, 0, 0, 0) != 0) {
        std::fprintf(stderr, "PlayLoop failed: %s\n", lua_tostring(L, -1));
        lua_settop(L, 0);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double CppTurn(Chore& chore)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPlays; ++i) {
        Ptr<PlaybackController> controller = new PlaybackController();
        if (!controller || !chore.CreateInstance(100, nullptr, controller.Get()))
            continue;
        controller->Play();
        controller->mFlags.Clear(PlaybackController::eLooping);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ChorePlay(benchmark::State& state)
{
    Env& env = TheEnv();
    if (!env.mbReady) {
        state.SkipWithError("no script state");
        return;
    }
    double scriptSeconds = 0.0;
    double cppSeconds = 0.0;
    for (auto _ : state) {
        cppSeconds += CppTurn(*env.mpChore);
        Env::Clear();
        const double one = ScriptTurn();
        Env::Clear();
        scriptSeconds += one;
        state.SetIterationTime(one);
    }
    const double n = double(state.iterations());
    state.counters["script_ms"] = scriptSeconds / n * 1e3;
    state.counters["cpp_ms"] = cppSeconds / n * 1e3;
    state.counters["ratio"] = scriptSeconds / cppSeconds;
}
BENCHMARK(BM_ChorePlay)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
