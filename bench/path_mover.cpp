// Walking crowds: 50 agents with path movers (no walk animator: one unit a second times a speed
// scale of 1.5) walk across a 40 x 25 grid of unit quads (2,000 triangles) for 600 frames of 1/30 s;
// one iteration starts every walk (the path search and its allocations are outside the timed
// frames' count) and then runs the frames: the clocks, every mover's step and the placement of the
// agents' nodes. The reference follows the same paths with a bare loop that moves points at the
// same constant speed along copies of their corners and turns them the same way. "allocs" counts
// the process's heap requests during the frames.
#include "animation/Mover.h"
#include "animation/PlaybackController.h"
#include "foundation/ConsoleCapture.h"
#include "foundation/GameClock.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/Path.h"
#include "navigation/PathMover.h"
#include "navigation/WalkBoxes.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/NodePool.h"
#include "scene/Scene.h"
#include "services/EngineWiring.h"

#include "HeapRequests.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kAgents = 50;
constexpr int kFrames = 600;
constexpr float kFrameTime = 1.0f / 30.0f;
constexpr float kScale = 1.5f;


WalkBoxes* NewGrid(int columns, int rows)
{
    auto* boxes = static_cast<WalkBoxes*>(GetMetaClassDescription<WalkBoxes>()->New());
    for (int z = 0; z <= rows; ++z)
        for (int x = 0; x <= columns; ++x) {
            WalkBoxes::Vert vert;
            vert.mPos = Vector3(float(x), 0.0f, float(z));
            boxes->mVerts.AppendElement(vert);
        }
    const auto at = [columns](int x, int z) { return z * (columns + 1) + x; };
    for (int z = 0; z < rows; ++z)
        for (int x = 0; x < columns; ++x)
            boxes->mQuads.AppendElement(
                WalkBoxes::Quad{SArray<int32_t, 4>{{at(x, z), at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)}}});
    boxes->ConvertQuads();
    boxes->Update();
    return boxes;
}

Vector3 Start(int n) { return Vector3(0.5f, 0.0f, 0.25f + 0.49f * float(n)); }
Vector3 Target(int n) { return Vector3(39.5f, 0.0f, 24.75f - 0.49f * float(n)); }

struct Crowd {
    ConsoleCapture mQuiet;
    ObjCacheMgr* mCache = nullptr;
    Scene* mScene = nullptr;
    std::vector<Ptr<Agent>> mAgents;
    std::vector<PathMover*> mMovers;

    Crowd()
    {
        Meta::InitializeTypes();
        // The calls into the rooms above (styles, walkers, movie players) as the game wires them.
        JointWiring::Fill();
        mCache = new ObjCacheMgr();
        NodePool::Create();
        GameClock::SetForTest(0, kFrameTime);
        mCache->AddCachedObject<WalkBoxes>(String("crowd.wbox"), NewGrid(40, 25));
        mScene = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        mScene->SetName(String("crowd"));
        mCache->AddCachedObject<Scene>(String("crowd.scene"), mScene);
        mScene->Activate();
        mScene->SetWalkBoxes(Handle<WalkBoxes>(String("crowd.wbox")));
        for (int n = 0; n < kAgents; ++n) {
            const std::string name = "walker" + std::to_string(n);
            auto* props = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
            Handle<PropertySet> set(mCache->AddCachedObject<PropertySet>(String((name + ".prop").c_str()), props));
            Ptr<Agent> agent = mScene->CreateAgent(String(name.c_str()), set, Start(n), Quaternion(), true);
            PathMover* mover = PathMover::GetForAgent(*agent);
            mover->SetAgent(agent);
            mover->mScale = kScale;
            mAgents.push_back(agent);
            mMovers.push_back(mover);
        }
    }

    void StartWalks()
    {
        for (int n = 0; n < kAgents; ++n) {
            mAgents[n]->mpNode->SetLocalPosition(Start(n));
            mMovers[n]->PathToPos(Target(n));
        }
    }

    void Frames()
    {
        for (int frame = 0; frame < kFrames; ++frame) {
            PlaybackController::UpdateAll(kFrameTime, kFrameTime);
            for (PathMover* mover : mMovers)
                mover->PeriodicCall();
            Mover::UpdateAll(kFrameTime);
        }
    }
};

Crowd& TheCrowd()
{
    static Crowd* sCrowd = new Crowd();  // left alive: agents hold nodes of a pool that outlives the run
    return *sCrowd;
}

void BM_PathMovers(benchmark::State& state)
{
    Crowd& crowd = TheCrowd();
    uint64_t allocs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        crowd.StartWalks();
        state.ResumeTiming();
        const uint64_t before = gHeapRequests.load();
        crowd.Frames();
        allocs += gHeapRequests.load() - before;
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PathMovers)->Unit(benchmark::kMillisecond);

// The same routes as arrays of corners, walked at the same speed with the same turn.
struct PlainWalker {
    std::vector<Vector3> mCorners;
    float mDistance = 0.0f;
    Vector3 mPos;
    Quaternion mRot;
    Quaternion mTarget;
};

Vector3 PointAt(const std::vector<Vector3>& corners, float distance)
{
    for (size_t i = 1; i < corners.size(); ++i) {
        const Vector3 d = corners[i] - corners[i - 1];
        const float length = d.Length();
        if (length >= distance)
            return length > 0.0f ? corners[i - 1] + d * (distance / length) : corners[i - 1];
        distance -= length;
    }
    return corners.back();
}

void BM_PlainPoints(benchmark::State& state)
{
    std::vector<PlainWalker> walkers(kAgents);
    {
        Crowd& crowd = TheCrowd();
        crowd.StartWalks();
        for (int n = 0; n < kAgents; ++n) {
            const Path* path = crowd.mMovers[n]->GetPath();
            walkers[n].mCorners.push_back(path->GetFirst() != nullptr ? path->GetFirst()->GetStart() : path->mStart);
            for (PathBase* piece = path->GetFirst(); piece != nullptr; piece = Path::Next(piece))
                walkers[n].mCorners.push_back(piece->GetEnd());
        }
    }
    uint64_t allocs = 0;
    for (auto _ : state) {
        for (PlainWalker& w : walkers) {
            w.mDistance = 0.0f;
            w.mRot = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
            w.mTarget = w.mRot;
        }
        const uint64_t before = gHeapRequests.load();
        for (int frame = 0; frame < kFrames; ++frame) {
            for (PlainWalker& w : walkers) {
                w.mDistance += kScale * kFrameTime;
                const Vector3 p = PointAt(w.mCorners, w.mDistance);
                Vector3 d = PointAt(w.mCorners, w.mDistance + 0.01f) - p;
                d.y = 0.0f;
                const float length = d.Length();
                if (length > 0.01f * 0.01f) {
                    d *= 1.0f / length;
                    w.mTarget.SetFromDirection(d);
                }
                Quaternion::Slerp(w.mRot, w.mTarget, kFrameTime * 12.5f, w.mRot);
                w.mPos = p;
            }
        }
        allocs += gHeapRequests.load() - before;
        benchmark::DoNotOptimize(walkers.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlainPoints)->Unit(benchmark::kMillisecond);

} // namespace
