// One frame of playing chores: ChoreInst::UpdateAll and Mover::UpdateAll over one chore playing
// on 100 agents, each chore agent with 10 resources; every resource has a "time" and a
// "contribution" control value and an animation whose "absoluteNode" position moves the agent.
// Against a bare loop that evaluates the same control values through the same virtual calls,
// stores them into plain clock records and writes the same node transforms (the ten positions
// mixed by weight). The counter "allocs" counts heap requests per timed iteration.
#include "animation/Animation.h"
#include "animation/Mover.h"
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreResource.h"
#include "foundation/ConsoleCapture.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/NodePool.h"
#include "services/EngineWiring.h"

#include "HeapRequests.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kAgents = 100;
constexpr int kResources = 10;
constexpr float kFrame = 1.0f / 30.0f;

template <class T>
SingleValue<T>* Constant(const char* name, const T& value, int32_t flags)
{
    auto* constant = new SingleValue<T>();
    constant->mName = Symbol(name);
    constant->mFlags = flags;
    constant->mValue = value;
    return constant;
}

struct Stage {
    ConsoleCapture mQuiet;
    ObjCacheMgr* mCache = nullptr;
    std::vector<Ptr<Agent>> mAgents;
    Ptr<PlaybackController> mController;
    // The control values and positions the plain loop evaluates, in the same order.
    std::vector<AnimationValueInterfaceBase*> mTimes;
    std::vector<AnimationValueInterfaceBase*> mContributions;
    std::vector<AnimationValueInterfaceBase*> mPositions;

    Stage()
    {
        Meta::InitializeTypes();
        // The calls into the rooms above (styles, walkers, movie players) as the game wires them.
        JointWiring::Fill();
        mCache = new ObjCacheMgr();
        NodePool::Create();
        auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
        mCache->AddCachedObject<Chore>(String("crowd.chore"), chore);
        chore->mName = String("crowd.chore");
        chore->SetLength(1000.0f);
        const int32_t mover = int32_t(uint32_t(AnimationValueInterfaceBase::eKindAgentNode) << 24);
        for (int r = 0; r < kResources; ++r) {
            const std::string file = "step" + std::to_string(r) + ".anm";
            auto* animation = static_cast<Animation*>(GetMetaClassDescription<Animation>()->New());
            mCache->AddCachedObject<Animation>(String(file.c_str()), animation);
            SingleValue<Vector3>* position = Constant("absoluteNode", Vector3(float(r), 0.0f, 1.0f), mover);
            animation->AddAnimatedValue(position);
            mPositions.push_back(position);
            ChoreResource* resource = chore->AddResource();
            resource->mResName = String(file.c_str());
            resource->mhObject.SetObjectByName(String(file.c_str()), GetMetaClassDescription<Animation>());
            resource->mResLength = 10.0f;
            SingleValue<float>* time = Constant("time", 0.5f, 0);
            SingleValue<float>* contribution = Constant("contribution", 0.8f, 0);
            resource->mControlAnimation.AddAnimatedValue(time);
            resource->mControlAnimation.AddAnimatedValue(contribution);
            mTimes.push_back(time);
            mContributions.push_back(contribution);
        }
        for (int n = 0; n < kAgents; ++n) {
            const std::string name = "walker" + std::to_string(n);
            mAgents.push_back(Agent::Create(String(name.c_str()), nullptr));
            ChoreAgent* agent = chore->AddAgent();
            agent->mAgentName = String(name.c_str());
            for (int r = 0; r < kResources; ++r)
                agent->AddResource(r);
        }
        mController = new PlaybackController();
        chore->CreateInstance(1, nullptr, mController.Get());
        mController->Play();
        PlaybackController::UpdateAll(kFrame, kFrame);
        ChoreInst::UpdateAll();
        Mover::UpdateAll(kFrame);
    }
};

Stage& TheStage()
{
    static Stage* sStage = new Stage();  // left alive: agents hold nodes of a pool that outlives the run
    return *sStage;
}

void BM_ChoreFrame(benchmark::State& state)
{
    Stage& stage = TheStage();
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint64_t before = gHeapRequests.load();
        ChoreInst::UpdateAll();
        Mover::UpdateAll(kFrame);
        allocs += gHeapRequests.load() - before;
    }
    benchmark::DoNotOptimize(stage.mAgents[0]->mpNode->mLocalTransform.mTrans.x);
    state.counters["movers"] = double(Mover::GetList().GetCount());
    state.counters["x"] = double(stage.mAgents[0]->mpNode->mLocalTransform.mTrans.x);
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ChoreFrame);

// The frame's two halves on their own, to say where its time goes: the chore instances' control
// values set on their child clocks, and the movers' mix of the agent instances' positions.
void BM_ChoreControlsOnly(benchmark::State& state)
{
    TheStage();
    for (auto _ : state)
        ChoreInst::UpdateAll();
}
BENCHMARK(BM_ChoreControlsOnly);

void BM_MoversOnly(benchmark::State& state)
{
    Stage& stage = TheStage();
    for (auto _ : state)
        Mover::UpdateAll(kFrame);
    benchmark::DoNotOptimize(stage.mAgents[0]->mpNode->mLocalTransform.mTrans.x);
}
BENCHMARK(BM_MoversOnly);

struct PlainClock {
    float mTime = 0.0f;
    float mContribution = 1.0f;
};

// Per agent: each resource's two control values computed and stored into its clock, the ten
// positions mixed by their clocks' contributions, and the node's position and rotation written.
void BM_PlainLoop(benchmark::State& state)
{
    Stage& stage = TheStage();
    std::vector<PlainClock> clocks(size_t(kAgents) * kResources);
    std::vector<Node*> nodes;
    for (const Ptr<Agent>& agent : stage.mAgents)
        nodes.push_back(agent->mpNode.Get());
    uint64_t allocs = 0;
    float choreTime = 0.0f;
    for (auto _ : state) {
        const uint64_t before = gHeapRequests.load();
        choreTime += kFrame;
        for (int n = 0; n < kAgents; ++n) {
            PlainClock* clock = &clocks[size_t(n) * kResources];
            Vector3 sum(0.0f, 0.0f, 0.0f);
            float weights = 0.0f;
            for (int r = 0; r < kResources; ++r) {
                const float t = *static_cast<const float*>(stage.mTimes[r]->ComputeValue(choreTime, 1.0f).mpValue);
                clock[r].mTime = 10.0f * t;
                clock[r].mContribution =
                    *static_cast<const float*>(stage.mContributions[r]->ComputeValue(choreTime, 1.0f).mpValue);
                const Vector3& p =
                    *static_cast<const Vector3*>(stage.mPositions[r]->ComputeValue(clock[r].mTime, 1.0f).mpValue);
                sum = sum + p * clock[r].mContribution;
                weights += clock[r].mContribution;
            }
            Node* node = nodes[size_t(n)];
            node->SetLocalPosition(sum * (1.0f / weights));
            node->SetLocalRotation(Quaternion());
        }
        allocs += gHeapRequests.load() - before;
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlainLoop);

} // namespace
