// The light choices of a group of 64 lights (48 of type 1, a quarter of them bump lights, 8 of
// type 0 and 8 of type 2, spread over a 100-unit cube): LightGroup::SelectLights for 10,000
// points against a plain loop that sorts the lights by distance and takes the same picks from the
// sorted list, in the same run; and the frame's LightGroup::PeriodicCall of the same group standing
// still against a call of an empty function.
#include "foundation/ConsoleCapture.h"
#include "scene/Agent.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/NodePool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kLights = 64;
constexpr int kPoints = 10000;

// A fixed sequence in [0, 1), so that every run measures the same scene.
struct Random {
    uint32_t mState = 12345;
    float Next()
    {
        mState = mState * 1664525u + 1013904223u;
        return float(mState >> 8) / float(1u << 24);
    }
    Vector3 InCube(float size) { return Vector3(Next() * size, Next() * size, Next() * size); }
};

struct Lights {
    ConsoleCapture mQuiet;
    std::vector<Ptr<Agent>> mAgents;
    std::vector<LightInstance*> mLights;
    LightGroup mGroup;
    std::vector<Vector3> mPoints;

    Lights()
    {
        NodePool::Create();
        Random random;
        for (int i = 0; i < kLights; ++i) {
            Ptr<Agent> agent = Agent::Create(String(("Light" + std::to_string(i)).c_str()), nullptr);
            agent->mpNode->SetLocalPosition(random.InCube(100.0f));
            // Without runtime properties the light keeps the values it is made with.
            auto* light = new LightInstance(*agent);
            light->mLightType.mLightType = i < 48 ? 1 : (i < 56 ? 0 : 2);
            light->mbBumpLight = i % 4 == 0;
            agent->mpNode->AddObject<LightInstance>(light, Symbol());
            mAgents.push_back(agent);
            mLights.push_back(light);
            mGroup.AddLight(light);
        }
        for (int i = 0; i < kPoints; ++i)
            mPoints.push_back(random.InCube(100.0f));
        mGroup.PeriodicCall();
    }
};

Lights& TheLights()
{
    static Lights sLights;
    return sLights;
}

// What a group without its rules would do: every turned-on light by distance, nearest first, and
// the picks read off the sorted list.
struct Sorted {
    float mDistance;
    LightInstance* mpLight;
};

uintptr_t SelectBySorting(const std::vector<LightInstance*>& lights, const Vector3& point)
{
    Sorted sorted[kLights];
    int n = 0;
    for (LightInstance* light : lights) {
        if (light->mbTurnedOn)
            sorted[n++] = {Distance(point, light->mpAgent->GetWorldPosition()), light};
    }
    std::sort(sorted, sorted + n, [](const Sorted& a, const Sorted& b) { return a.mDistance < b.mDistance; });
    LightInstance *main1 = nullptr, *main2 = nullptr, *light0 = nullptr, *bump = nullptr;
    for (int i = 0; i < n; ++i) {
        LightInstance* light = sorted[i].mpLight;
        const int32_t type = light->mLightType.mLightType;
        if (type == 1 && main1 == nullptr)
            main1 = light;
        else if (type == 1 && main2 == nullptr)
            main2 = light;
        if (type == 0 && light0 == nullptr)
            light0 = light;
        if (type == 1 && light->mbBumpLight && bump == nullptr)
            bump = light;
    }
    return uintptr_t(main1) ^ uintptr_t(main2) ^ uintptr_t(light0) ^ uintptr_t(bump);
}

void BM_SelectLightsSorted(benchmark::State& state)
{
    Lights& lights = TheLights();
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (const Vector3& point : lights.mPoints)
            sum += SelectBySorting(lights.mLights, point);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_SelectLights(benchmark::State& state)
{
    Lights& lights = TheLights();
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (const Vector3& point : lights.mPoints) {
            LightInstance *main1 = nullptr, *main2 = nullptr, *light0 = nullptr, *bump = nullptr;
            lights.mGroup.SelectLights(point, main1, main2, light0, bump);
            sum += uintptr_t(main1) ^ uintptr_t(main2) ^ uintptr_t(light0) ^ uintptr_t(bump);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

[[gnu::noinline]] void EmptyFunction(LightGroup& group)
{
    benchmark::DoNotOptimize(&group);
}

void BM_EmptyCall(benchmark::State& state)
{
    Lights& lights = TheLights();
    void (*volatile call)(LightGroup&) = &EmptyFunction;
    for (auto _ : state)
        call(lights.mGroup);
}

void BM_PeriodicCallStill(benchmark::State& state)
{
    Lights& lights = TheLights();
    Periodic* periodic = &lights.mGroup;
    const int32_t version = lights.mGroup.mVersion;
    for (auto _ : state)
        periodic->PeriodicCall();
    if (lights.mGroup.mVersion != version)
        state.SkipWithError("a still group raised its version");
}

} // namespace

BENCHMARK(BM_SelectLightsSorted)->Name("BM_SelectLights/sorted");
BENCHMARK(BM_SelectLights)->Name("BM_SelectLights/group");
BENCHMARK(BM_EmptyCall)->Name("BM_PeriodicCall/empty_function");
BENCHMARK(BM_PeriodicCallStill)->Name("BM_PeriodicCall/still_group");
