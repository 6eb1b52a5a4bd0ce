// The frame update of animation managers: 50 agents, each with 20 float properties animated by
// two animations (one value per property in each) under two playing controllers at contribution
// 0.5, the values changing every frame so every property is mixed, compared and written; one
// engine frame (UpdateAll with the engine loop's flags) per iteration. Against the same float
// lerps with direct stores into plain structs. The counter "allocs" counts heap requests per
// timed iteration.
#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "foundation/ConsoleCapture.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/NodePool.h"

#include "HeapRequests.h"
#include "services/EngineWiring.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kAgents = 50;
constexpr int kProperties = 20;
constexpr int kAnimations = 2;

Symbol Key(int i) { return Symbol(("prop" + std::to_string(i)).c_str()); }

struct Crowd {
    ConsoleCapture mQuiet;
    ObjCacheMgr* mCache = nullptr;
    std::vector<Ptr<Agent>> mAgents;
    std::vector<Ptr<PlaybackController>> mControllers;
    std::vector<Animation*> mAnimations;
    std::vector<SingleValue<float>*> mValues;

    Crowd()
    {
        Meta::InitializeTypes();
        // What agents and scenes call in the rooms above them.
        JointWiring::Fill();
        mCache = new ObjCacheMgr();
        NodePool::Create();
        for (int a = 0; a < kAnimations; ++a) {
            auto* animation = new Animation();
            for (int i = 0; i < kProperties; ++i) {
                auto* value = new SingleValue<float>();
                value->mName = Key(i);
                value->mFlags = AnimationValueInterfaceBase::eValueProperty;
                value->mValue = float(a + i);
                animation->AddAnimatedValue(value);
                mValues.push_back(value);
            }
            mAnimations.push_back(animation);
        }
        for (int n = 0; n < kAgents; ++n) {
            const std::string name = "agent" + std::to_string(n);
            Ptr<Agent> agent = Agent::Create(String(name.c_str()), nullptr);
            auto* props = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
            for (int i = 0; i < kProperties; ++i)
                props->SetKeyValue(Key(i), 0.0f);
            agent->mhProps = Handle<PropertySet>(mCache->AddCachedObject(String((name + ".prop").c_str()), props));
            AnimationManager* manager = AnimationManager::GetForAgent(agent.Get(), true);
            for (Animation* animation : mAnimations) {
                Ptr<PlaybackController> c = new PlaybackController();
                c->SetLength(10.0f);
                c->SetContribution(0.5f);
                c->Play();
                manager->ApplyAnimation(c, Ptr<Animation>(animation), -1);
                mControllers.push_back(c);
            }
            mAgents.push_back(agent);
        }
        AnimationManager::UpdateAll(-2);
        PropertySet::ProcessAllModified();
    }
};

Crowd& TheCrowd()
{
    static Crowd* sCrowd = new Crowd();  // left alive: agents hold nodes of a pool that outlives the run
    return *sCrowd;
}

void BM_UpdateManagers(benchmark::State& state)
{
    Crowd& crowd = TheCrowd();
    uint64_t allocs = 0;
    float step = 0.0f;
    for (auto _ : state) {
        step += 1.0f;
        for (SingleValue<float>* value : crowd.mValues)
            value->mValue = step;
        const uint64_t before = gHeapRequests.load();
        AnimationManager::UpdateAll(-2);
        allocs += gHeapRequests.load() - before;
    }
    float out = -1.0f;
    crowd.mAgents[0]->GetRuntimeProps()->GetKeyValue(Key(0), out);
    benchmark::DoNotOptimize(out);
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UpdateManagers);

struct PlainAgent {
    float mProperties[kProperties];
};

// Per property the two values weighted half and half, compared with the stored value and stored.
void BM_PlainStructs(benchmark::State& state)
{
    std::vector<PlainAgent> agents(kAgents);
    float values[kAnimations][kProperties];
    uint64_t allocs = 0;
    float step = 0.0f;
    for (auto _ : state) {
        step += 1.0f;
        for (auto& animation : values) {
            for (float& v : animation)
                v = step;
        }
        const uint64_t before = gHeapRequests.load();
        for (PlainAgent& agent : agents) {
            for (int i = 0; i < kProperties; ++i) {
                const float mixed = values[0][i] + (values[1][i] - values[0][i]) * 0.5f;
                if (mixed != agent.mProperties[i])
                    agent.mProperties[i] = mixed;
            }
        }
        allocs += gHeapRequests.load() - before;
        benchmark::DoNotOptimize(agents.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlainStructs);

} // namespace
