// Foot steps of a crowd: 100 agents, each turned its own way, each with two foot nodes that rise and
// fall on their own phase; one iteration moves every foot and runs FootSteps::PeriodicCall of every
// module for a 1/30 s frame (each foot's world place brought up to date, taken into its agent's
// frame and compared with the two thresholds; no sound files, so a step plays nothing). Against a
// bare loop over arrays doing the same transforms and comparisons. "allocs" counts the process's
// heap requests per timed iteration.
#include "foundation/ConsoleCapture.h"
#include "foundation/GameClock.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/FootSteps.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/NodePool.h"

#include "HeapRequests.h"
#include "services/EngineWiring.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kAgents = 100;
constexpr int kPhases = 16;
constexpr float kFrameTime = 1.0f / 30.0f;
constexpr float kMinHeight = 0.05f;
constexpr float kMaxHeight = 0.075f;

Quaternion Heading(int n)
{
    const float half = 0.5f * 0.37f * float(n);
    return Quaternion(0.0f, std::sin(half), 0.0f, std::cos(half));
}
Vector3 PlaceOf(int n) { return Vector3(float(n % 10), 0.0f, float(n / 10)); }
// A foot's place under its agent at a phase: sideways by its side, up and down over the phases.
Vector3 FootAt(int side, int phase)
{
    return Vector3(side == 0 ? -0.1f : 0.1f, 0.05f + 0.05f * std::sin(6.2831853f * float(phase) / kPhases), 0.0f);
}

float FrameClock() { return kFrameTime; }

struct Crowd {
    ConsoleCapture mQuiet;
    ObjCacheMgr* mCache = nullptr;
    std::vector<Ptr<Agent>> mAgents;
    std::vector<Ptr<Node>> mFeet;
    std::vector<FootSteps*> mModules;
    int mFrame = 0;

    Crowd()
    {
        Meta::InitializeTypes();
        // What agents and scenes call in the rooms above them.
        JointWiring::Fill();
        mCache = new ObjCacheMgr();
        NodePool::Create();
        GameClock::SetForTest(0, FrameClock());
        DCArray<String> feet;
        feet.AppendElement(String("LeftFoot"));
        feet.AppendElement(String("RightFoot"));
        for (int n = 0; n < kAgents; ++n) {
            const std::string name = "walker" + std::to_string(n);
            Ptr<Agent> agent = Agent::Create(String(name.c_str()), nullptr);
            auto* props = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
            props->SetKeyValue(Symbol("Footsteps - Foot Nodes"), feet);
            props->SetKeyValue(Symbol("Footsteps - Use Walk Animator"), true);
            agent->mhProps = Handle<PropertySet>(mCache->AddCachedObject(String((name + ".prop").c_str()), props));
            agent->mpNode->SetLocalRotation(Heading(n));
            agent->mpNode->SetLocalPosition(PlaceOf(n));
            for (const char* foot : {"LeftFoot", "RightFoot"}) {
                Ptr<Node> node = Node::Create();
                node->mName = Symbol(foot);
                node->AttachTo(agent->mpNode.Get(), false);
                mFeet.push_back(node);
            }
            auto* module = new FootSteps();
            agent->mpNode->AddObject<FootSteps>(module, Symbol());
            module->SetAgent(agent);
            mModules.push_back(module);
            mAgents.push_back(agent);
        }
    }

    void Frame()
    {
        ++mFrame;
        for (int n = 0; n < kAgents; ++n) {
            for (int side = 0; side < 2; ++side)
                mFeet[2 * n + side]->SetLocalPosition(FootAt(side, (mFrame + n + side * kPhases / 2) % kPhases));
        }
        for (FootSteps* module : mModules)
            module->PeriodicCall();
    }
};

Crowd& TheCrowd()
{
    static Crowd* sCrowd = new Crowd();  // left alive: agents hold nodes of a pool that outlives the run
    return *sCrowd;
}

void BM_FootStepsFrame(benchmark::State& state)
{
    Crowd& crowd = TheCrowd();
    TimeFramesCountingHeap(state, [&] { crowd.Frame(); });
    state.counters["agents"] = double(kAgents);
}
BENCHMARK(BM_FootStepsFrame)->Unit(benchmark::kMicrosecond);

// The same over arrays: each agent's place and heading, each foot's local place and state; the
// foot's world transform (rotation and place) composed from them, its place taken back into the
// agent's frame and compared.
struct PlainFoot {
    Vector3 mLocal;
    Quaternion mLocalRot;
    Vector3 mWorld;
    Quaternion mWorldRot;
    Vector3 mLastLocalPos;
    bool mbFootDown;
};
struct PlainWalker {
    Vector3 mPos;
    Quaternion mRot;
    bool mbUseWalkAnimator;
    PlainFoot mFeet[2];
};

void BM_PlainFeet(benchmark::State& state)
{
    std::vector<PlainWalker> walkers(kAgents);
    for (int n = 0; n < kAgents; ++n)
        walkers[n] = PlainWalker{PlaceOf(n), Heading(n), true, {}};
    int frameNumber = 0;
    int steps = 0;
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint64_t before = gHeapRequests.load();
        ++frameNumber;
        for (int n = 0; n < kAgents; ++n) {
            for (int side = 0; side < 2; ++side)
                walkers[n].mFeet[side].mLocal = FootAt(side, (frameNumber + n + side * kPhases / 2) % kPhases);
        }
        for (PlainWalker& w : walkers) {
            bool stepped = false;
            for (PlainFoot& f : w.mFeet) {
                if (FrameClock() < 0.000001f || !w.mbUseWalkAnimator)
                    continue;
                f.mWorldRot = w.mRot * f.mLocalRot;
                f.mWorld = w.mRot * f.mLocal + w.mPos;
                const Vector3 local = w.mRot.Conjugate() * (f.mWorld - w.mPos);
                if (f.mbFootDown) {
                    if (local.y > kMaxHeight)
                        f.mbFootDown = false;
                } else if (local.y < kMinHeight) {
                    f.mbFootDown = true;
                    stepped = true;
                }
                f.mLastLocalPos = local;
            }
            steps += stepped ? 1 : 0;
        }
        allocs += gHeapRequests.load() - before;
        benchmark::DoNotOptimize(walkers.data());
        benchmark::DoNotOptimize(steps);
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
    state.counters["agents"] = double(kAgents);
}
BENCHMARK(BM_PlainFeet)->Unit(benchmark::kMicrosecond);

} // namespace
