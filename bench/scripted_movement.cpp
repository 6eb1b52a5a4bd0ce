// Scripted movement of a crowd: 200 agents thrown up from different heights and speeds, bouncing on
// the ground until their hops are small, for 600 frames of 1/30 s; one iteration starts every
// movement again (untimed) and runs the 600 frames of the periodic objects (the states, then the
// manager). Against a bare loop over arrays that evaluates the same closed-form trajectories with
// the same bounce planning. "allocs" counts the process's heap requests per timed iteration.
#include "foundation/ConsoleCapture.h"
#include "foundation/GameClock.h"
#include "foundation/Periodic.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/Physics.h"
#include "resources/ObjCacheMgr.h"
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

constexpr int kAgents = 200;
constexpr int kFrames = 600;
constexpr float kFrameTime = 1.0f / 30.0f;
constexpr float kRestitution = 0.5f;
const Vector3 kGravity(0.0f, -9.8f, 0.0f);

Vector3 StartOf(int n) { return Vector3(float(n % 20), 1.0f + 0.1f * float(n % 7), float(n / 20)); }
Vector3 VelocityOf(int n) { return Vector3(0.3f * float(n % 3), 2.0f + 0.05f * float(n % 11), -0.2f * float(n % 5)); }

float sClock = 0.0f;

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
        GameClock::SetForTest(0, kFrameTime, sClock);
        Physics::Initialize();
        for (int n = 0; n < kAgents; ++n) {
            const std::string name = "thrown" + std::to_string(n);
            mAgents.push_back(Agent::Create(String(name.c_str()), nullptr));
        }
    }

    void Start()
    {
        for (int n = 0; n < kAgents; ++n) {
            mAgents[n]->mpNode->SetLocalPosition(StartOf(n));
            Physics::MoveAgent(mAgents[n], VelocityOf(n), kGravity, true, Physics::eEndTime, 1000.0f, true,
                               kRestitution);
        }
    }
};

Crowd& TheCrowd()
{
    static Crowd* sCrowd = new Crowd();  // left alive: agents hold nodes of a pool that outlives the run
    return *sCrowd;
}

void BM_ScriptedMovement(benchmark::State& state)
{
    Crowd& crowd = TheCrowd();
    uint64_t allocs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        crowd.Start();
        state.ResumeTiming();
        const uint64_t before = gHeapRequests.load();
        for (int frame = 0; frame < kFrames; ++frame) {
            sClock += kFrameTime;
            GameClock::SetForTest(0, kFrameTime, sClock);
            Periodic::CallAll();
        }
        allocs += gHeapRequests.load() - before;
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
    state.counters["agents"] = double(kAgents);
}
BENCHMARK(BM_ScriptedMovement)->Unit(benchmark::kMillisecond);

// The same trajectories over plain records: the segment's start, velocity and acceleration, its
// clock and the time to the next crossing of the ground, planned the same way.
struct PlainBody {
    Vector3 mStart;
    Vector3 mVelocity;
    Vector3 mAcceleration;
    Vector3 mPos;
    float mSegmentTime;
    float mTimeToBounce;
    float mRestitution;
    bool mbBounce;
};

void Evaluate(PlainBody& b, float t) { b.mPos = b.mStart + b.mVelocity * t + b.mAcceleration * (0.5f * t * t); }

void Plan(PlainBody& b, bool afterBounce)
{
    if (afterBounce) {
        const float crossing = b.mSegmentTime + b.mTimeToBounce;
        Evaluate(b, crossing);
        b.mStart = b.mPos;
        b.mVelocity += b.mAcceleration * crossing;
        b.mVelocity.y = -b.mRestitution * b.mVelocity.y;
    }
    const float c = 0.5f * b.mAcceleration.y;
    const float d = b.mVelocity.y * b.mVelocity.y - 4.0f * c * b.mStart.y;
    float s = -1.0f;
    if (d >= 0.0f) {
        const float root = std::sqrt(d);
        for (float r : {(root - b.mVelocity.y) / (2.0f * c), (-b.mVelocity.y - root) / (2.0f * c)}) {
            if (r > 1e-6f && (s < 0.0f || r < s))
                s = r;
        }
    }
    if (s < 0.0f) {
        b.mbBounce = false;
        return;
    }
    if (afterBounce) {
        b.mSegmentTime = -b.mTimeToBounce;
        b.mTimeToBounce += s;
    } else {
        b.mSegmentTime = 0.0f;
        b.mTimeToBounce = s;
    }
    if (s < 0.1f)
        b.mRestitution = 1.0f;
}

void BM_PlainTrajectories(benchmark::State& state)
{
    std::vector<PlainBody> bodies(kAgents);
    uint64_t allocs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int n = 0; n < kAgents; ++n) {
            bodies[n] = PlainBody{StartOf(n), VelocityOf(n), kGravity, StartOf(n), 0.0f, -1.0f, kRestitution, true};
            Plan(bodies[n], false);
        }
        state.ResumeTiming();
        const uint64_t before = gHeapRequests.load();
        for (int frame = 0; frame < kFrames; ++frame) {
            for (PlainBody& b : bodies) {
                b.mSegmentTime += kFrameTime;
                b.mTimeToBounce -= kFrameTime;
                if (b.mbBounce && b.mTimeToBounce <= 0.0f)
                    Plan(b, true);
                Evaluate(b, b.mSegmentTime);
            }
            benchmark::DoNotOptimize(bodies.data());
            benchmark::ClobberMemory();
        }
        allocs += gHeapRequests.load() - before;
    }
    state.counters["allocs"] = benchmark::Counter(double(allocs), benchmark::Counter::kAvgIterations);
    state.counters["agents"] = double(kAgents);
}
BENCHMARK(BM_PlainTrajectories)->Unit(benchmark::kMillisecond);

} // namespace
