// One frame's roll-over tracking over 1024 selectables (the agent under the cursor picked among
// game-selectable agents, then the rolled-on agent brought up to date) against Selectable::Pick
// alone at the same point. Three active scenes (priorities 0, 1 and 2, each with its own camera at
// the origin looking along +Z through an 800x600 client area); boxes of random sizes and turns
// placed 5 to 60 units ahead, each agent carrying a rollover. The cursor rests on one agent, as it
// does most frames, so the tracking finds it already rolled on.
#include "foundation/BoundingBox.h"
#include "foundation/DebugOutput.h"
#include "foundation/Transform.h"
#include "meta/MetaTypeRegistration.h"
#include "render/device/RenderDevice.h"
#include "BenchRenderJoints.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "render/cursor/Cursor.h"
#include "scene/Node.h"
#include "scene/NodePool.h"
#include "render/cursor/Rollover.h"
#include "scene/Scene.h"
#include "scene/Selectable.h"
#include "services/EngineWiring.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

constexpr int kSelectables = 1024;
constexpr int kPixelX = 400;
constexpr int kPixelY = 300;

struct World {
    ObjCacheMgr* mpCache = nullptr;
    Handle<PropertySet> mClass;

    Scene* NewScene(const std::string& name, int32_t priority)
    {
        auto* scene = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        scene->SetName(String(name.c_str()));
        scene->SetRenderPriority(priority);
        mpCache->AddCachedObject<Scene>(String((name + ".scene").c_str()), scene);
        scene->Activate();
        return scene;
    }
    Agent* NewAgent(Scene* scene, const std::string& name, const Transform& place)
    {
        Ptr<Agent> agent = scene->CreateAgent(String(name.c_str()), mClass, place.mTrans, place.mRot, false);
        agent->GetWorldTransform();
        return agent.Get();
    }

    World()
    {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        RenderDevice::SetClientSizeWithoutWindow(800, 600);
        mpCache = new ObjCacheMgr();
        NodePool::Create();
        JointWiring::Fill();
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        mClass = Handle<PropertySet>(mpCache->AddCachedObject<PropertySet>(String("thing.prop"), set));
        std::mt19937 random(11);
        std::uniform_real_distribution<float> half(0.2f, 1.5f), side(-20.0f, 20.0f), ahead(5.0f, 60.0f),
            unit(-1.0f, 1.0f);
        Scene* scenes[3] = {};
        for (int i = 0; i < 3; ++i) {
            scenes[i] = NewScene("Layer" + std::to_string(i), i);
            Agent* eye = NewAgent(scenes[i], "Eye" + std::to_string(i), Transform());
            auto* camera = new Camera();
            camera->SetAgent(eye);
            eye->mpNode->AddObject<Camera>(camera, Symbol());
            scenes[i]->PushCamera(camera);
        }
        for (int i = 0; i < kSelectables; ++i) {
            const Vector3 h(half(random), half(random), half(random));
            Quaternion turn(unit(random), unit(random), unit(random), unit(random));
            turn.Normalize();
            const Transform place(turn, Vector3(side(random) * 0.2f, side(random) * 0.2f, ahead(random)));
            Agent* agent = NewAgent(scenes[i % 3], "Box" + std::to_string(i), place);
            auto* selectable = new Selectable();
            selectable->SetAgent(agent);
            selectable->mBoundingBox = BoundingBox(-h, h);
            agent->mpNode->AddObject<Selectable>(selectable, Symbol());
            auto* rollover = new Rollover();
            rollover->SetAgent(agent);
            agent->mpNode->AddObject<Rollover>(rollover, Symbol());
        }
        PropertySet::ProcessAllModified();
        Cursor::SetShown(true);
    }
};

World& TheWorld()
{
    static World sWorld;
    return sWorld;
}

void BM_SelectablePick(benchmark::State& state)
{
    TheWorld();
    Selectable* found = nullptr;
    for (auto _ : state) {
        found = Selectable::Pick(kPixelX, kPixelY, true);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found != nullptr ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * kSelectables);
}
BENCHMARK(BM_SelectablePick)->Unit(benchmark::kMicrosecond);

// What the play mode's overlay does once a drawn frame, past the window's own checks.
void BM_RolloverTracking(benchmark::State& state)
{
    TheWorld();
    for (auto _ : state) {
        if (Cursor::IsShown()) {
            Selectable* picked = Selectable::Pick(kPixelX, kPixelY, true);
            RenderDevice::TrackCursorRollOver(picked != nullptr ? picked->GetAgent() : nullptr);
        }
        benchmark::DoNotOptimize(Rollover::GetRolledOnAgent());
    }
    state.counters["found"] = Rollover::GetRolledOnAgent() != nullptr ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * kSelectables);
}
BENCHMARK(BM_RolloverTracking)->Unit(benchmark::kMicrosecond);

} // namespace
