// One navigation-camera update in the animation-track mode (NavCam::Update with a pending reset,
// so the whole update runs) on a 30-second camera animation of two keyframed tracks (a position
// sliding along x and a constant rotation), the target ahead of the camera at the animation's
// middle: the framing search scans the animation at 0.1 s and refines three times. Against
// evaluating the same two tracks at 0.1 s steps over the 30 seconds in a bare loop. "evals"
// counts track evaluations per iteration; "ns_per_eval" is the time of one evaluation.
#include "animation/Animation.h"
#include "animation/KeyframedValue.h"
#include "foundation/ConsoleCapture.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/NavCam.h"
#include "BenchRenderJoints.h"
#include "render/device/RenderDevice.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/NodePool.h"
#include "scene/Scene.h"
#include "services/EngineWiring.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Whole seconds, because the key loops cast it to int: 30 gives keys at 0, 1, ... 30, so 31 in
// each track, the last one exactly at the end.
constexpr float kLength = 30.0f;

// Shared by both tracks and both benchmarks, so each benchmark zeroes it before its loop and reads
// it after.
int64_t sEvaluations = 0;

// A keyframed track that counts its evaluations.
template <class T>
class CountingTrack : public KeyframedValue<T> {
public:
    ComputedValue ComputeValue(float time, float contribution) override
    {
        ++sEvaluations;
        // The qualified call runs the base evaluation directly; an unqualified one would come back
        // here without end.
        return KeyframedValue<T>::ComputeValue(time, contribution);
    }
};

// Appends without sorting, so callers add keys in rising time. The sample stores the reciprocal of
// the gap (0.5 s gives 2); a gap of zero, passed for the last key, stores 1 instead of dividing by
// zero.
template <class T>
void AddKey(KeyframedValue<T>& track, float time, const T& value, float gapToNext)
{
    KeyframedValueSample<T> sample;
    sample.mTime = time;
    sample.mValue = value;
    sample.mTangentMode = eTangentKnot;
    sample.mRecipTimeToNextSample = gapToNext > 0.0f ? 1.0f / gapToNext : 1.0f;
    track.mSamples.AppendElement(sample);
}

// The scene both benchmarks run on. The track pointers are kept beside the animation that holds
// them, so that the bare loop evaluates the very objects the camera's animation uses.
struct Shot {
    ConsoleCapture mQuiet;
    ObjCacheMgr* mpCache = nullptr;
    Scene* mpScene = nullptr;
    NavCam* mpNavCam = nullptr;
    CountingTrack<Vector3>* mpPosition = nullptr;
    CountingTrack<Quaternion>* mpRotation = nullptr;

    Shot()
    {
        // Comes first, as the objects below are made through their meta class descriptions.
        Meta::InitializeTypes();
        mpCache = new ObjCacheMgr();
        NodePool::Create();
        JointWiring::Fill();
        RenderDevice::SetClientSizeWithoutWindow(800, 600);

        auto* animation = static_cast<Animation*>(GetMetaClassDescription<Animation>()->New());
        animation->mLength = kLength;
        // Key i puts x at i - 15: -15 at the start, 0 at 15 s, 15 at the end, one unit a second.
        mpPosition = new CountingTrack<Vector3>();
        mpPosition->mName = Symbol("absoluteNode");
        mpPosition->SetKind(AnimationValueInterfaceBase::eKindAgentNode);
        // One key a second, as exported camera moves are.
        for (int i = 0; i <= int(kLength); ++i)
            AddKey(*mpPosition, float(i), Vector3(float(i) - kLength * 0.5f, 0.0f, 0.0f), i < int(kLength) ? 1.0f : 0.0f);
        mpRotation = new CountingTrack<Quaternion>();
        mpRotation->mName = Symbol("absoluteNode");
        mpRotation->SetKind(AnimationValueInterfaceBase::eKindAgentNode);
        // As many keys as the position track, though the value stays the same.
        for (int i = 0; i <= int(kLength); ++i)
            AddKey(*mpRotation, float(i), Quaternion(), i < int(kLength) ? 1.0f : 0.0f);
        animation->AddAnimatedValue(mpPosition);
        animation->AddAnimatedValue(mpRotation);
        // Cached under the name that SetFromName is given below.
        mpCache->AddCachedObject<Animation>(String("pan.anm"), animation);

        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        Handle<PropertySet> plain(mpCache->AddCachedObject<PropertySet>(String("plain.prop"), set));
        mpScene = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        mpScene->SetName(String("Room"));
        mpCache->AddCachedObject<Scene>(String("room.scene"), mpScene);
        mpScene->Activate();
        Ptr<Agent> eye = mpScene->CreateAgent(String("Eye"), plain, Vector3(), Quaternion(), false);
        Ptr<Agent> target = mpScene->CreateAgent(String("Target"), plain, Vector3(3.0f, 0.0f, 5.0f), Quaternion(), false);
        Camera* camera = eye->mpNode->GetObject<Camera>(Symbol(), true);
        camera->SetAgent(eye.Get());
        mpScene->PushCamera(camera);

        mpNavCam = new NavCam();
        eye->mpNode->AddObjData<NavCam>(mpNavCam, Symbol());
        mpNavCam->SetAgent(eye);
        mpNavCam->mTargetAgentName = String("Target");
        // Name, pointer and resolved flag are set together so that they agree.
        mpNavCam->mpTarget = target.Get();
        mpNavCam->mbTargetResolved = true;
        mpNavCam->mMode.mVal = NavCam::eAnimation_Track;
        AnimOrChore pan;
        pan.SetFromName(String("pan.anm"));
        mpNavCam->SetAnimation(pan);
    }
};

Shot& TheShot()
{
    // Built on the first call and kept, so repeated runs of a benchmark share one engine set-up,
    // made before the timed loop starts.
    static Shot sShot;
    return sShot;
}

// Call after the loop, when the iteration count is final. The rate flag divides the evaluations by
// the elapsed time and the invert flag turns that into seconds for each: 600 evaluations in 1000
// iterations over 0.03 s give 50 ns.
void Report(benchmark::State& state, int64_t evaluations)
{
    const double perIteration = double(evaluations) / double(state.iterations());
    state.counters["evals"] = perIteration;
    state.counters["ns_per_eval"] =
        benchmark::Counter(double(state.iterations()) * perIteration, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TrackModeUpdate(benchmark::State& state)
{
    Shot& shot = TheShot();
    sEvaluations = 0;
    for (auto _ : state) {
        // Set before each update, so no iteration depends on what the last one left in the flag.
        shot.mpNavCam->mbResetPending = true;
        shot.mpNavCam->Update();
        benchmark::DoNotOptimize(shot.mpNavCam->mAnimationTime);
    }
    Report(state, sEvaluations);
}
BENCHMARK(BM_TrackModeUpdate);

void BM_BareTrackLoop(benchmark::State& state)
{
    Shot& shot = TheShot();
    sEvaluations = 0;
    for (auto _ : state) {
        float best = 1e30f;
        // Time comes from the index, so rounding does not add up over the steps: 0 to 29.9 s is
        // 300 steps, or 600 evaluations of the two tracks.
        for (int i = 0; float(i) * 0.1f < kLength; ++i) {
            const float t = float(i) * 0.1f;
            const ComputedValue p = shot.mpPosition->ComputeValue(t, 1.0f);
            const ComputedValue q = shot.mpRotation->ComputeValue(t, 1.0f);
            // Uses both results, so neither evaluation's value goes unread. The casts must match
            // each track's value type, as mpValue does not carry it.
            const float x = static_cast<const Vector3*>(p.mpValue)->x + static_cast<const Quaternion*>(q.mpValue)->w;
            best = x < best ? x : best;
        }
        benchmark::DoNotOptimize(best);
    }
    Report(state, sEvaluations);
}
BENCHMARK(BM_BareTrackLoop);

} // namespace
