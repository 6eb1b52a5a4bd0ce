// (1) Selectable::Pick over 1024 selectables in three active scenes (priorities 0, 1 and 2, each
// with its own camera at the origin looking along +Z through an 800x600 client area; boxes of
// random sizes and turns placed 5 to 60 units ahead) against a plain loop written here: the three
// rays built once per call, then per box the ray carried into the box's frame and a slab test,
// keeping the hit of highest priority, then nearest. Both find the same box.
// (2) One trigger pass (Trigger::UpdateAll) of 50 triggers over 200 selectables of one scene
// (random places in a 20x20 square, random turns about Y) against a plain loop of the same
// oriented-box tests over copies of the boxes and their world transforms. Nobody enters or leaves
// after the first pass, so no script function is looked for.
#include "foundation/BoundingBox.h"
#include "foundation/DebugOutput.h"
#include "foundation/Transform.h"
#include "meta/MetaTypeRegistration.h"
#include "BenchRenderJoints.h"
#include "render/device/RenderDevice.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/NodePool.h"
#include "scene/Scene.h"
#include "scene/Selectable.h"
#include "scene/Trigger.h"
#include "services/EngineWiring.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPickSelectables = 1024;
constexpr int kTriggerSelectables = 200;
constexpr int kTriggers = 50;
constexpr int kPixelX = 400;
constexpr int kPixelY = 300;

struct Placed {
    BoundingBox mBox;
    Transform mPlace;
    int32_t mPriority = 0;
    int mScene = 0;
};

struct World {
    ObjCacheMgr* mpCache = nullptr;
    Handle<PropertySet> mClass;
    Scene* mpScenes[3] = {};
    Camera* mpCameras[3] = {};
    Scene* mpYard = nullptr;
    std::vector<Placed> mPickBoxes;
    std::vector<Placed> mZoneBoxes;  // the yard's selectables; the first kTriggers carry triggers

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
    static void AddSelectable(Agent* agent, const BoundingBox& box)
    {
        auto* s = new Selectable();
        s->SetAgent(agent);
        s->mBoundingBox = box;
        agent->mpNode->AddObject<Selectable>(s, Symbol());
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
            angle(0.0f, 6.2831853f), unit(-1.0f, 1.0f);
        for (int i = 0; i < 3; ++i) {
            mpScenes[i] = NewScene("Layer" + std::to_string(i), i);
            Agent* eye = NewAgent(mpScenes[i], "Eye" + std::to_string(i), Transform());
            auto* camera = new Camera();
            camera->SetAgent(eye);
            eye->mpNode->AddObject<Camera>(camera, Symbol());
            mpScenes[i]->PushCamera(camera);
            mpCameras[i] = camera;
        }
        for (int i = 0; i < kPickSelectables; ++i) {
            Placed p;
            p.mScene = i % 3;
            p.mPriority = p.mScene;
            const Vector3 h(half(random), half(random), half(random));
            p.mBox = BoundingBox(-h, h);
            Quaternion turn(unit(random), unit(random), unit(random), unit(random));
            turn.Normalize();
            p.mPlace = Transform(turn, Vector3(side(random) * 0.2f, side(random) * 0.2f, ahead(random)));
            Agent* agent = NewAgent(mpScenes[p.mScene], "Box" + std::to_string(i), p.mPlace);
            AddSelectable(agent, p.mBox);
            mPickBoxes.push_back(p);
        }
        mpYard = NewScene("Yard", -1);
        mpYard->SetInputEnabled(false);  // keeps the yard out of the picking figures
        for (int i = 0; i < kTriggerSelectables; ++i) {
            Placed p;
            const Vector3 h(half(random), half(random), half(random));
            p.mBox = BoundingBox(-h, h);
            p.mPlace = Transform(Quaternion::FromAxisAngle(Vector3(0, 1, 0), angle(random)),
                                 Vector3(side(random) * 0.5f, 0.0f, side(random) * 0.5f));
            Agent* agent = NewAgent(mpYard, "Walker" + std::to_string(i), p.mPlace);
            AddSelectable(agent, p.mBox);
            if (i < kTriggers) {
                auto* trigger = new Trigger();
                trigger->SetAgent(agent);
                agent->mpNode->AddObject<Trigger>(trigger, Symbol());
            }
            mZoneBoxes.push_back(p);
        }
        PropertySet::ProcessAllModified();
        Trigger::UpdateAll();  // everybody who starts inside enters now
    }
};

World& TheWorld()
{
    static World sWorld;
    return sWorld;
}

// Slab test of the ray start + s dir, s in 0..1, against the box; the entry fraction when hit.
bool SlabHit(const BoundingBox& box, const Vector3& start, const Vector3& dir, float& t)
{
    float low = 0.0f, high = 1.0f;
    const float o[3] = {start.x, start.y, start.z};
    const float d[3] = {dir.x, dir.y, dir.z};
    const float mn[3] = {box.mMin.x, box.mMin.y, box.mMin.z};
    const float mx[3] = {box.mMax.x, box.mMax.y, box.mMax.z};
    bool inside = true;
    for (int a = 0; a < 3; ++a) {
        inside = inside && o[a] >= mn[a] && o[a] <= mx[a];
        if (d[a] == 0.0f) {
            if (o[a] < mn[a] || o[a] > mx[a])
                return false;
            continue;
        }
        float t0 = (mn[a] - o[a]) / d[a], t1 = (mx[a] - o[a]) / d[a];
        if (t0 > t1)
            std::swap(t0, t1);
        low = std::max(low, t0);
        high = std::min(high, t1);
        if (low > high)
            return false;
    }
    if (inside)
        return false;
    t = low;
    return true;
}

void BM_PickReference(benchmark::State& state)
{
    World& w = TheWorld();
    int found = -1;
    for (auto _ : state) {
        Vector3 starts[3], dirs[3];
        for (int i = 0; i < 3; ++i) {
            starts[i] = w.mpCameras[i]->GetAgent()->GetWorldPosition();
            dirs[i] = w.mpCameras[i]->ScreenToWorldRay(float(kPixelX), float(kPixelY)) * 10000.0f;
        }
        int best = -1;
        int32_t bestPriority = -10000;
        float bestT = 1e7f;
        for (size_t i = 0; i < w.mPickBoxes.size(); ++i) {
            const Placed& p = w.mPickBoxes[i];
            if (p.mPriority < bestPriority)
                continue;
            const Quaternion back = p.mPlace.mRot.Conjugate();
            const Vector3 start = back * (starts[p.mScene] - p.mPlace.mTrans);
            const Vector3 dir = back * dirs[p.mScene];
            float t = 0.0f;
            if (!SlabHit(p.mBox, start, dir, t))
                continue;
            if (p.mPriority > bestPriority || t < bestT) {
                best = int(i);
                bestPriority = p.mPriority;
                bestT = t;
            }
        }
        found = best;
        benchmark::DoNotOptimize(best);
    }
    state.counters["found"] = found;
    state.SetItemsProcessed(state.iterations() * kPickSelectables);
}
BENCHMARK(BM_PickReference)->Unit(benchmark::kMicrosecond);

void BM_SelectablePick(benchmark::State& state)
{
    World& w = TheWorld();
    Selectable* found = nullptr;
    for (auto _ : state) {
        found = Selectable::Pick(kPixelX, kPixelY, true);
        benchmark::DoNotOptimize(found);
    }
    // The same box as the reference, by its index in creation order.
    int index = -1;
    for (size_t i = 0; i < w.mPickBoxes.size(); ++i) {
        if (found != nullptr && found->GetAgent()->mName == String(("Box" + std::to_string(i)).c_str()))
            index = int(i);
    }
    state.counters["found"] = index;
    state.SetItemsProcessed(state.iterations() * kPickSelectables);
}
BENCHMARK(BM_SelectablePick)->Unit(benchmark::kMicrosecond);

void BM_TriggerPassReference(benchmark::State& state)
{
    World& w = TheWorld();
    int inside = 0;
    for (auto _ : state) {
        inside = 0;
        for (int t = 0; t < kTriggers; ++t) {
            const Placed& zone = w.mZoneBoxes[size_t(t)];
            for (int s = 0; s < kTriggerSelectables; ++s) {
                if (s == t)
                    continue;
                const Placed& other = w.mZoneBoxes[size_t(s)];
                inside += BoundingBox::IntersectsOriented(zone.mBox, zone.mPlace, other.mBox, other.mPlace) ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(inside);
    }
    state.counters["inside"] = inside;
    state.SetItemsProcessed(state.iterations() * kTriggers * (kTriggerSelectables - 1));
}
BENCHMARK(BM_TriggerPassReference)->Unit(benchmark::kMicrosecond);

void BM_TriggerUpdateAll(benchmark::State& state)
{
    TheWorld();
    for (auto _ : state)
        Trigger::UpdateAll();
    int inside = 0;
    for (Trigger* t = Trigger::GetTriggerList().GetHead(); t != nullptr; t = Trigger::TriggerList::Next(t))
        inside += int(t->GetSelectablesInside().size());
    state.counters["inside"] = inside;
    state.SetItemsProcessed(state.iterations() * kTriggers * (kTriggerSelectables - 1));
}
BENCHMARK(BM_TriggerUpdateAll)->Unit(benchmark::kMicrosecond);

} // namespace
