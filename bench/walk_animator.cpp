// Walk animators of a crowd: 100 agents, each turned its own way and stepping ahead every frame,
// each with a walk animator whose forward animation has a "relativeNode" speed; one iteration is
// one frame of WalkAnimator::UpdateAll after every agent's step. Against a bare loop over arrays
// doing the same work: the step, the motion rotated into the agent's frame, the division by the
// frame time and by the walk speed, and the controller's time and contribution written. "allocs"
// counts the process's heap requests per timed iteration.
#include "animation/Animation.h"
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "foundation/ConsoleCapture.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/WalkAnimator.h"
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
constexpr float kFrameTime = 1.0f / 30.0f;
constexpr float kStep = 0.05f;
constexpr float kWalkSpeed = 1.5f;

Quaternion Heading(int n)
{
    const float half = 0.5f * 0.37f * float(n);
    return Quaternion(0.0f, std::sin(half), 0.0f, std::cos(half));
}

struct Crowd {
    ConsoleCapture mQuiet;
    ObjCacheMgr* mCache = nullptr;
    std::vector<Ptr<Agent>> mAgents;

    Crowd()
    {
        Meta::InitializeTypes();
        // What agents and scenes call in the rooms above them.
        JointWiring::Fill();
        mCache = new ObjCacheMgr();
        NodePool::Create();
        auto* walk = new Animation();
        walk->mLength = 1.0f;
        auto* velocity = new SingleValue<Vector3>();
        velocity->mName = Symbol("relativeNode");
        velocity->SetKind(AnimationValueInterfaceBase::eKindAgentNode);
        velocity->mValue = Vector3(0.0f, 0.0f, kWalkSpeed);
        walk->AddAnimatedValue(velocity);
        mCache->AddCachedObject<Animation>(String("walk.anm"), walk);
        AnimOrChore forward;
        forward.SetFromName(String("walk.anm"));
        for (int n = 0; n < kAgents; ++n) {
            const std::string name = "walker" + std::to_string(n);
            Ptr<Agent> agent = Agent::Create(String(name.c_str()), nullptr);
            auto* props = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
            props->SetKeyValue(Symbol("Walk Animation - Forward"), forward);
            props->SetKeyValue(Symbol("Walk Animation - Fade In Time"), 0.5f);
            agent->mhProps = Handle<PropertySet>(mCache->AddCachedObject(String((name + ".prop").c_str()), props));
            agent->mpNode->SetLocalRotation(Heading(n));
            auto* walker = new WalkAnimator();
            agent->mpNode->AddObject<WalkAnimator>(walker, Symbol());
            walker->SetAgent(agent);
            mAgents.push_back(agent);
        }
        for (int frame = 0; frame < 30; ++frame)
            Frame();
    }

    void Frame()
    {
        for (const Ptr<Agent>& agent : mAgents) {
            Node& node = *agent->mpNode;
            node.SetLocalPosition(node.mLocalTransform.mTrans + node.mLocalTransform.mRot * Vector3(0.0f, 0.0f, kStep));
        }
        WalkAnimator::UpdateAll(kFrameTime);
    }
};

Crowd& TheCrowd()
{
    static Crowd* sCrowd = new Crowd();  // left alive: agents hold nodes of a pool that outlives the run
    return *sCrowd;
}

void BM_WalkAnimatorFrame(benchmark::State& state)
{
    Crowd& crowd = TheCrowd();
    TimeFramesCountingHeap(state, [&] { crowd.Frame(); });
    state.counters["agents"] = double(kAgents);
}
BENCHMARK(BM_WalkAnimatorFrame)->Unit(benchmark::kMicrosecond);

// The same step and arithmetic over arrays: one record per agent with its place, heading, last
// place and the forward clock's time, contribution and length.
struct PlainWalker {
    Vector3 mPos;
    Quaternion mRot;
    Vector3 mPrevPos;
    float mTime;
    float mContribution;
    float mLength;
    float mSpeed;
};

void BM_PlainLoop(benchmark::State& state)
{
    std::vector<PlainWalker> walkers(kAgents);
    for (int n = 0; n < kAgents; ++n)
        walkers[n] = PlainWalker{Vector3(0, 0, 0), Heading(n), Vector3(0, 0, 0), 0.0f, 0.0f, 1.0f, kWalkSpeed};
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint64_t before = gHeapRequests.load();
        for (PlainWalker& w : walkers)
            w.mPos = w.mPos + w.mRot * Vector3(0.0f, 0.0f, kStep);
        for (PlainWalker& w : walkers) {
            const Vector3 d = w.mRot.Conjugate() * (w.mPrevPos - w.mPos);
            const Vector3 velocity = d * (-1.0f / kFrameTime);
            if (velocity.Length() > 0.0001f) {
                float c = w.mContribution;
                if (c < 1.0f)
                    c = std::fmin(1.0f, c + kFrameTime / 0.5f);
                const float scale = velocity.z / w.mSpeed;
                float t = w.mTime + (std::isfinite(scale) && std::fabs(scale) > 0.001f ? scale * kFrameTime : kFrameTime);
                t = std::fmod(t, w.mLength);
                w.mTime = t < 0.0f ? t + w.mLength : t;
                w.mContribution = c;
            }
            w.mPrevPos = w.mPos;
        }
        allocs += gHeapRequests.load() - before;
        benchmark::DoNotOptimize(walkers.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
    state.counters["agents"] = double(kAgents);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace
