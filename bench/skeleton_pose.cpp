// Posing: 50 skeleton instances of a 60-joint skeleton (a chain of five-joint limbs), each joint
// fed a constant position and a constant rotation under one playing controller at contribution
// 0.5, so every pass lerps and slerps half-way from the node's current local transform; one
// engine frame per iteration. Against the same lerps and slerps written over plain arrays of
// positions and rotations. The counter "allocs" counts heap requests per timed iteration.
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "animation/SkeletonInstance.h"
#include "foundation/ConsoleCapture.h"
#include "foundation/GameClock.h"
#include "meta/MetaTypeRegistration.h"
#include "scene/NodePool.h"

#include "HeapRequests.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kInstances = 50;
constexpr int kJoints = 60;

int32_t sFrame = 0;

Vector3 JointPosition(int i) { return Vector3(0.1f * float(i % 5), 1.0f, 0.25f * float(i % 3)); }
Quaternion JointRotation(int i) { return Quaternion::FromAxisAngle(Vector3(0, 1, 0).Normalized(), 0.05f * float(i)); }

struct Rig {
    ConsoleCapture mQuiet;
    Skeleton mSkeleton;
    Ptr<Node> mParent;
    Ptr<PlaybackController> mController;
    std::vector<std::unique_ptr<SingleValue<Vector3>>> mPositions;
    std::vector<std::unique_ptr<SingleValue<Quaternion>>> mRotations;
    std::vector<SkeletonInstance*> mInstances;

    Rig()
    {
        Meta::InitializeTypes();
        NodePool::Create();
        GameClock::SetForTest(sFrame, 1.0f / 30.0f);
        for (int i = 0; i < kJoints; ++i) {
            Skeleton::Entry entry;
            entry.mJointName = Symbol(("joint" + std::to_string(i)).c_str());
            entry.mParentIndex = i % 5 == 0 ? -1 : i - 1;
            entry.mLocalPos = Vector3(0.0f, 1.0f, 0.0f);
            mSkeleton.mEntries.AppendElement(entry);
        }
        mSkeleton.ComputeHomogenousInfo();
        mParent = Node::Create();
        mController = new PlaybackController();
        mController->SetLength(10.0f);
        mController->Play();
        mController->SetContribution(0.5f);
        for (int i = 0; i < kJoints; ++i) {
            mPositions.push_back(std::make_unique<SingleValue<Vector3>>());
            mPositions.back()->mName = mSkeleton.mEntries[i].mJointName;
            mPositions.back()->mValue = JointPosition(i);
            mRotations.push_back(std::make_unique<SingleValue<Quaternion>>());
            mRotations.back()->mName = mSkeleton.mEntries[i].mJointName;
            mRotations.back()->mValue = JointRotation(i);
        }
        for (int n = 0; n < kInstances; ++n) {
            SkeletonInstance* instance = SkeletonInstance::Create(mSkeleton, nullptr, mParent, Handle<Skeleton>());
            for (int i = 0; i < kJoints; ++i) {
                instance->mNodes[i].mPositionMixer.mFlags |= SkeletonInstance::ePlainTranslation;
                instance->mNodes[i].mPositionMixer.AddValue(mController.Get(), mPositions[size_t(i)].get(), 1.0f);
                instance->mNodes[i].mRotationMixer.AddValue(mController.Get(), mRotations[size_t(i)].get(), 1.0f);
            }
            mInstances.push_back(instance);
        }
    }
};

Rig& TheRig()
{
    static Rig* sRig = new Rig();  // left alive: nodes go back to a pool that outlives the run
    return *sRig;
}

void BM_PoseInstances(benchmark::State& state)
{
    Rig& rig = TheRig();
    uint64_t allocs = 0;
    for (auto _ : state) {
        GameClock::SetForTest(++sFrame, 1.0f / 30.0f);
        const uint64_t before = gHeapRequests.load();
        for (SkeletonInstance* instance : rig.mInstances)
            instance->Update();
        allocs += gHeapRequests.load() - before;
        benchmark::DoNotOptimize(rig.mInstances[0]->mNodes[kJoints - 1].mNode->mLocalTransform);
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PoseInstances);

// The same half-way blends over arrays: per joint a lerp of the position and a slerp of the
// rotation towards constant targets.
void BM_PlainArrays(benchmark::State& state)
{
    std::vector<Vector3> positions(size_t(kInstances * kJoints), Vector3(0, 1, 0));
    std::vector<Quaternion> rotations(size_t(kInstances * kJoints));
    Vector3 targetPositions[kJoints];
    Quaternion targetRotations[kJoints];
    for (int i = 0; i < kJoints; ++i) {
        targetPositions[i] = JointPosition(i);
        targetRotations[i] = JointRotation(i);
    }
    const float weight = 0.5f;
    uint64_t allocs = 0;
    for (auto _ : state) {
        const uint64_t before = gHeapRequests.load();
        for (int n = 0; n < kInstances; ++n) {
            for (int i = 0; i < kJoints; ++i) {
                Vector3& p = positions[size_t(n * kJoints + i)];
                p = p + (targetPositions[i] - p) * weight;
                Quaternion& q = rotations[size_t(n * kJoints + i)];
                Quaternion::Slerp(q, targetRotations[i], weight, q);
            }
        }
        allocs += gHeapRequests.load() - before;
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(rotations.data());
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlainArrays);

} // namespace
