// Acting idles of a crowd: 100 agents, each switching between the two groups of one palette class
// every 2 seconds, for 600 frames at 30 frames per second (one iteration), through the palette
// class runtime (statuses, cross-fades, phase matching, priorities, the monitor). Against the same
// controllers made, applied to the same animation managers and cross-faded by a bare loop. Both
// advance the controllers and mix the animations each frame. And steady idles: 600 frames with no
// switch, where "allocs" (the process's heap requests per iteration) should be 0.
#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "chore/PaletteClassStatus.h"
#include "chore/StyleGuide.h"
#include "foundation/ConsoleCapture.h"
#include "foundation/Periodic.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/NodePool.h"
#include "services/EngineWiring.h"

#include "HeapRequests.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kAgents = 100;
constexpr int kFrames = 600;
constexpr int kFramesPerSwitch = 60;  // 2 s at 30 frames a second
constexpr float kFrameTime = 1.0f / 30.0f;
constexpr float kCrossFade = 0.5f;

struct World {
    ConsoleCapture mQuiet;
    ObjCacheMgr* mCache = nullptr;
    std::vector<Ptr<Agent>> mAgents;
    std::vector<String> mNames;
    Handle<StyleGuide> mhGuide;
    ActingPaletteClass* mClass = nullptr;
    int32_t mGroups[2] = {-1, -1};
    Animation* mIdles[2] = {nullptr, nullptr};

    World()
    {
        Meta::InitializeTypes();
        // The calls into the rooms above (styles, walkers, movie players) as the game wires them.
        JointWiring::Fill();
        mCache = new ObjCacheMgr();
        NodePool::Create();
        const char* const idles[] = {"stand.anm", "lean.anm"};
        for (int i = 0; i < 2; ++i) {
            auto* animation = new Animation();
            animation->mLength = 2.0f + float(i);
            auto* value = new SingleValue<float>();
            value->mName = Symbol("sway");
            value->mFlags = AnimationValueInterfaceBase::eValueProperty;
            value->mValue = float(i);
            animation->AddAnimatedValue(value);
            mCache->AddCachedObject<Animation>(String(idles[i]), animation);
            mIdles[i] = animation;
        }
        auto* guide = new StyleGuide();
        mCache->AddCachedObject<StyleGuide>(String("crowd.style"), guide);
        mhGuide = Handle<StyleGuide>(String("crowd.style"));
        mClass = guide->AddPaletteClass(true);
        ActingPaletteGroup* first = mClass->GetDefaultGroup();
        ActingPaletteGroup* second = mClass->NewGroup(String("Lean"));
        first->mIdle.SetFromName(String(idles[0]));
        second->mIdle.SetFromName(String(idles[1]));
        first->mIdleTransitionTimeOverride = kCrossFade;
        second->mIdleTransitionTimeOverride = kCrossFade;
        mGroups[0] = first->miUniqueID;
        mGroups[1] = second->miUniqueID;
        for (int n = 0; n < kAgents; ++n) {
            const std::string name = "idler" + std::to_string(n);
            Ptr<Agent> agent = Agent::Create(String(name.c_str()), nullptr);
            auto* props = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
            props->SetKeyValue(Symbol("sway"), 0.0f);
            agent->mhProps = Handle<PropertySet>(mCache->AddCachedObject(String((name + ".prop").c_str()), props));
            mAgents.push_back(agent);
            mNames.emplace_back(name.c_str());
        }
    }

    static void Frame()
    {
        PlaybackController::UpdateAll(kFrameTime, kFrameTime);
        AnimationManager::UpdateAll(-1);
        PropertySet::ProcessAllModified();
        Periodic::CallAll();
    }

    void PaletteFrames(int frames, int& clock, bool switching)
    {
        for (int frame = 0; frame < frames; ++frame, ++clock) {
            if (switching && clock % kFramesPerSwitch == 0) {
                const int32_t group = mGroups[(clock / kFramesPerSwitch) % 2];
                for (const String& name : mNames)
                    ActingPaletteClass::PlayPaletteClass(name, &mhGuide, mClass, group, -1);
            }
            Frame();
        }
    }
};

World& TheWorld()
{
    static World* sWorld = new World();  // left alive: agents hold nodes of a pool that outlives the run
    return *sWorld;
}

void BM_PaletteSwitching(benchmark::State& state)
{
    World& world = TheWorld();
    int clock = 0;
    world.PaletteFrames(kFrames, clock, true);  // warm the pools
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint64_t before = gHeapRequests.load();
        world.PaletteFrames(kFrames, clock, true);
        allocs += gHeapRequests.load() - before;
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
    state.counters["switches"] = double(kAgents * kFrames / kFramesPerSwitch);
}
BENCHMARK(BM_PaletteSwitching)->Unit(benchmark::kMillisecond);

void BM_SteadyIdles(benchmark::State& state)
{
    World& world = TheWorld();
    int clock = 0;
    world.PaletteFrames(kFrames, clock, true);
    world.PaletteFrames(kFrames, clock, false);  // every cross-fade over and retired
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint64_t before = gHeapRequests.load();
        world.PaletteFrames(kFrames, clock, false);
        allocs += gHeapRequests.load() - before;
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SteadyIdles)->Unit(benchmark::kMillisecond);

// The reference: per agent one playing controller; a switch makes the next one, applies the idle
// to the agent's manager at the old phase and one priority up, and cross-fades.
void BM_BareCrossFades(benchmark::State& state)
{
    World& world = TheWorld();
    // The runtime's idles stop, so that only the reference's controllers play.
    for (const auto& [name, list] : PaletteClassRuntime::GetStatusesByAgent())
        for (int i = 0; i < list.GetSize(); ++i)
            if (list[i]->mpController)
                list[i]->mpController->Kill();
    ActingPaletteClass::ClearAllStatuses();
    PlaybackController::PurgeUnreferenced();
    std::vector<Ptr<PlaybackController>> playing(kAgents);
    int clock = 0;
    auto frames = [&](int count) {
        for (int frame = 0; frame < count; ++frame, ++clock) {
            if (clock % kFramesPerSwitch == 0) {
                Animation* idle = world.mIdles[(clock / kFramesPerSwitch) % 2];
                for (int n = 0; n < kAgents; ++n) {
                    Ptr<PlaybackController> next = new PlaybackController();
                    next->SetLength(idle->mLength);
                    next->SetPriority(-599);
                    AnimationManager::GetForAgent(world.mAgents[n].Get(), true)
                        ->ApplyAnimation(next, Ptr<Animation>(idle), -1);
                    next->SetName(Symbol("idle"));
                    next->Play();
                    next->mFlags.Set(PlaybackController::eLooping);
                    if (PlaybackController* old = playing[n].Get())
                        next->SetTimePercent(old->mTime / old->mLength);
                    PlaybackController::CrossFade(playing[n].Get(), next.Get(), kCrossFade, 1.0f,
                                                  PlaybackController::eFadeLinear);
                    playing[n] = next;
                }
            }
            World::Frame();
        }
    };
    frames(kFrames);
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint64_t before = gHeapRequests.load();
        frames(kFrames);
        allocs += gHeapRequests.load() - before;
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
    state.counters["switches"] = double(kAgents * kFrames / kFramesPerSwitch);
    for (Ptr<PlaybackController>& controller : playing)
        if (controller)
            controller->Kill();
}
BENCHMARK(BM_BareCrossFades)->Unit(benchmark::kMillisecond);

} // namespace
