// The navigation camera's frame: whether it is the active camera, its target, and the pose and
// field of view it eases towards.
#include "navigation/NavCam.h"

#include "animation/AnimationManager.h"
#include "animation/Mover.h"
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Quaternion.h"
#include "foundation/Transform.h"
#include "navigation/SingleContributionValue.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const Vector3 kForward(0.0f, 0.0f, 1.0f);
const Symbol kStartPosition("Scene: Start Position");
const Symbol kStartQuaternion("Scene: Start Quaterion");

// What the search starts its records with; also what a record that was never beaten holds.
constexpr float kNoRecord = 9999999.0f;
// The steps of the framing search's four scans.
constexpr float kScanSteps[] = {0.1f, 0.01f, 0.001f, 0.0001f};

template <class T>
T Evaluate(AnimationValueInterfaceBase* track, float time, float contribution, const T& fallback)
{
    const ComputedValue computed = track->ComputeValue(time, contribution);
    return computed.mpValue != nullptr ? *static_cast<const T*>(computed.mpValue) : fallback;
}

// The world rotation the node takes when it stands at position and faces point; the node is
// left exactly as it was.
Quaternion FaceRotation(Node& node, const Vector3& position, const Vector3& point)
{
    const Transform savedLocal = node.mLocalTransform;
    Vector3 local = position;
    if (node.mpParent != nullptr) {
        const Transform& parent = node.mpParent->GetWorldTransform();
        local = parent.mRot.Conjugate() * (position - parent.mTrans);
    }
    node.SetLocalPosition(local);
    node.FacePosition(point);
    const Quaternion result = node.GetWorldTransform().mRot;
    node.mLocalTransform = savedLocal;
    node.InvalidateWorldTransform();
    return result;
}

// What the framing search needs of every sample: the target point as the camera at the sampled
// position and rotation sees it, i.e. the rotation's conjugate applied to point - position. The
// samples are gathered a batch at a time, one array per component, so that four of them are
// rotated at once; each lane does the arithmetic of Quaternion::RotateVector step for step (same
// operations, same order), so results are bit-for-bit those of the scalar form.
struct SampleBatch {
    static constexpr int kSize = 16;
    alignas(16) float mPos[3][kSize] = {};
    alignas(16) float mRot[4][kSize] = {};
    alignas(16) float mLocal[3][kSize] = {};
    // The squared distance from the view axis; behind the camera counts as hopelessly far off.
    alignas(16) float mSquared[kSize] = {};
    float mTime[kSize] = {};

    void Put(int i, const ComputedValue& position, const ComputedValue& rotation)
    {
        const Vector3 p = position.mpValue != nullptr ? *static_cast<const Vector3*>(position.mpValue) : Vector3();
        const Quaternion q =
            rotation.mpValue != nullptr ? *static_cast<const Quaternion*>(rotation.mpValue) : Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
        mPos[0][i] = p.x;
        mPos[1][i] = p.y;
        mPos[2][i] = p.z;
        mRot[0][i] = q.x;
        mRot[1][i] = q.y;
        mRot[2][i] = q.z;
        mRot[3][i] = q.w;
    }

    void ToCameraFrame(const Vector3& point, int count)
    {
#if defined(__SSE2__)
        for (int i = 0; i < count; i += 4) {
            const __m128 vx = _mm_sub_ps(_mm_set1_ps(point.x), _mm_load_ps(&mPos[0][i]));
            const __m128 vy = _mm_sub_ps(_mm_set1_ps(point.y), _mm_load_ps(&mPos[1][i]));
            const __m128 vz = _mm_sub_ps(_mm_set1_ps(point.z), _mm_load_ps(&mPos[2][i]));
            const __m128 sign = _mm_set1_ps(-0.0f);
            const __m128 ux = _mm_xor_ps(_mm_load_ps(&mRot[0][i]), sign);
            const __m128 uy = _mm_xor_ps(_mm_load_ps(&mRot[1][i]), sign);
            const __m128 uz = _mm_xor_ps(_mm_load_ps(&mRot[2][i]), sign);
            const __m128 w = _mm_load_ps(&mRot[3][i]);
            const __m128 two = _mm_set1_ps(2.0f);
            const __m128 scale =
                _mm_sub_ps(_mm_mul_ps(w, w), _mm_add_ps(_mm_add_ps(_mm_mul_ps(ux, ux), _mm_mul_ps(uy, uy)), _mm_mul_ps(uz, uz)));
            const __m128 along =
                _mm_mul_ps(two, _mm_add_ps(_mm_add_ps(_mm_mul_ps(ux, vx), _mm_mul_ps(uy, vy)), _mm_mul_ps(uz, vz)));
            const __m128 across = _mm_mul_ps(two, w);
            const __m128 cx = _mm_sub_ps(_mm_mul_ps(uy, vz), _mm_mul_ps(uz, vy));
            const __m128 cy = _mm_sub_ps(_mm_mul_ps(uz, vx), _mm_mul_ps(ux, vz));
            const __m128 cz = _mm_sub_ps(_mm_mul_ps(ux, vy), _mm_mul_ps(uy, vx));
            _mm_store_ps(&mLocal[0][i], _mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, scale), _mm_mul_ps(ux, along)), _mm_mul_ps(cx, across)));
            _mm_store_ps(&mLocal[1][i], _mm_add_ps(_mm_add_ps(_mm_mul_ps(vy, scale), _mm_mul_ps(uy, along)), _mm_mul_ps(cy, across)));
            const __m128 x = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, scale), _mm_mul_ps(ux, along)), _mm_mul_ps(cx, across));
            const __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vy, scale), _mm_mul_ps(uy, along)), _mm_mul_ps(cy, across));
            const __m128 z = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vz, scale), _mm_mul_ps(uz, along)), _mm_mul_ps(cz, across));
            _mm_store_ps(&mLocal[0][i], x);
            _mm_store_ps(&mLocal[1][i], y);
            _mm_store_ps(&mLocal[2][i], z);
            const __m128 off = _mm_andnot_ps(_mm_cmpgt_ps(z, _mm_setzero_ps()), _mm_set1_ps(-1000000.0f));
            _mm_store_ps(&mSquared[i], _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(off, off)));
        }
#else
        for (int i = 0; i < count; ++i) {
            const Quaternion q(mRot[0][i], mRot[1][i], mRot[2][i], mRot[3][i]);
            const Vector3 local = q.Conjugate() * (point - Vector3(mPos[0][i], mPos[1][i], mPos[2][i]));
            mLocal[0][i] = local.x;
            mLocal[1][i] = local.y;
            mLocal[2][i] = local.z;
            const float off = local.z > 0.0f ? 0.0f : -1000000.0f;
            mSquared[i] = local.x * local.x + local.y * local.y + off * off;
        }
#endif
    }
};

} // namespace

Agent* NavCam::GetTarget() const { return mpTarget.Get(); }

void NavCam::UpdateAll()
{
    NavCam* camera = GetList().GetHead();
    while (camera != nullptr) {
        NavCam* next = List::Next(camera);
        camera->PeriodicCall();
        camera = next;
    }
}

void NavCam::PeriodicCall()
{
    if (!mpAgent || !mpAgent->mpNode)
        return;
    const Ptr<Node> hold = mpAgent->mpNode;
    Scene* scene = mpAgent->mpScene.Get();
    const Ptr<Camera> active = scene != nullptr ? scene->GetActiveCamera() : Ptr<Camera>();
    if (!active)
        return;
    if (!mbAlwaysActive && active->GetAgent() != mpAgent.Get()) {
        if (mpController)
            mpController->Stop();
        if (mbResetOnActivate)
            mbResetPending = true;
        return;
    }
    if ((mOrbitLimitFlags & (eOrbitMinSet | eOrbitMaxSet)) == (eOrbitMinSet | eOrbitMaxSet) &&
        (mOrbitLimitFlags & eOrbitClamped) == 0) {
        mOrbitPos = ClampOrbit(mPendingOrbitOffset);
        mOrbitLimitFlags |= eOrbitClamped;
    }
    if (!mbTargetResolved) {
        mpTarget.Reset();
        if (!mTargetAgentName.Empty()) {
            if (Ptr<Agent> found = Agent::FindAgent(mTargetAgentName.View()))
                mpTarget = found.Get();
            else
                ConsoleLine(0, nullptr) << "NavCam::PeriodicCall" << ": Unable to find" << " \"" << mTargetAgentName
                                        << "\"\n";
        }
        mbTargetResolved = true;
        if (mbResetOnActivate)
            mbResetPending = true;
    }
    Update();
    mbResetPending = false;
}

void NavCam::Settle(bool reset)
{
    mbResetPending = reset;
    if (reset)
        Update();
}

void NavCam::Update()
{
    if (!mpAgent || !mpAgent->mpNode)
        return;
    Scene* scene = mpAgent->mpScene.Get();
    if (scene == nullptr || !(scene->mTimeScale > 0.0f))
        return;
    const float timeScale = scene->mTimeScale;
    const Ptr<Camera> active = scene->GetActiveCamera();
    if (!active || mpCamera == nullptr)
        return;
    Node& node = *mpAgent->mpNode;
    const int mode = mMode.mVal;

    // Target node and point, with the target's own motion of this frame applied first.
    Agent* target = GetTarget();
    Ptr<Node> targetNode;
    if (target != nullptr && target->mpNode) {
        if (!mTargetNodeName.Empty())
            targetNode = target->FindNode(Symbol(mTargetNodeName));
        if (!targetNode)
            targetNode = target->mpNode;
    }
    bool easing = !(mbResetOnActivate && mbResetPending);
    Vector3 targetPoint(0.0f, 0.0f, 0.0f);
    if (target != nullptr && targetNode) {
        if (AnimationManager* manager = target->mpNode->GetObject<AnimationManager>(Symbol(), false))
            manager->Update(-1);
        if (Mover* mover = target->mpNode->GetObject<Mover>(Symbol(), false))
            mover->Update(0.0f);
        const Transform& world = targetNode->GetWorldTransform();
        targetPoint = world.mTrans + world.mRot * mTargetOffset;
    }

    // Strict: a target exactly on the rectangle's edge stays where it is.
    const Vector3 screen = active->WorldToScreen(targetPoint);
    const float h = mHorizontalTriggerPercentage;
    const float v = mVerticalTriggerPercentage;
    const bool moveNeeded =
        mbResetPending || screen.x < h || screen.x > 1.0f - h || screen.y < v || screen.y > 1.0f - v;

    PlaybackController* controller = mpController.Get();
    bool alwaysMove = false;
    switch (mode) {
    case eNone:
        if (controller != nullptr)
            controller->Stop();
        break;
    case eLookAt:
    case eOrbit:
    case eScenePosition:
    case eDynamicConversationCamera:
        if (controller != nullptr)
            controller->Play();
        break;
    case eAnimation_Track:
    case eAnimation_Pos_ProceduralLookAt: {
        if (controller != nullptr)
            controller->Play();
        const float t = FindAnimationTime(targetPoint);
        mAnimationTime = t;
        if (controller != nullptr)
            controller->SetTime(t);
        break;
    }
    case eAnimation_Time:
        if (!mpAnimation)
            return;
        mAnimationTime = mAnimationTime < 0.0f ? 0.0f : std::fmin(mAnimationTime, mpAnimation->mLength);
        if (controller != nullptr) {
            controller->Play();
            controller->SetTime(mAnimationTime);
        }
        alwaysMove = true;
        break;
    default:
        break;
    }
    if (!alwaysMove && !moveNeeded && !mbMoving)
        return;

    const float trackTime = controller != nullptr ? controller->mSyncTime : mAnimationTime;

    float fov = mpCamera->GetHFOV();
    if (mpFovTrack != nullptr && controller != nullptr && controller->IsActive()) {
        const Ptr<PlaybackController> held(controller);
        const float k = controller->mEffectiveContribution;
        const ComputedValue computed = mpFovTrack->ComputeValue(controller->mSyncTime, k);
        if (computed.mpValue != nullptr) {
            const float value = *static_cast<const float*>(computed.mpValue);
            const float w = computed.mContribution * k;
            fov = w <= 0.999999f ? fov + (value - fov) * w : value;
        }
    }

    const Transform world = node.GetWorldTransform();
    Vector3 p = mHomePos.LengthSquared() <= 0.0001f ? world.mTrans : mHomePos;
    auto orbitGoal = [&]() {
        const Transform& around = target->mpNode->GetWorldTransform();
        const Vector3 offset = mOrbitPos.ToVector3();
        return mbOrbitRelative ? around.mTrans + around.mRot * (offset + mTargetOffset) : around.mTrans + offset;
    };
    PropertySet* sceneProps = mpAgent->GetParentProps().GetObject();
    switch (mode) {
    case eOrbit:
        if (target != nullptr && target->mpNode)
            p = orbitGoal();
        break;
    case eAnimation_Track:
    case eAnimation_Pos_ProceduralLookAt:
        if (mpAnimation && target != nullptr && mpPositionTrack != nullptr)
            p = Evaluate<Vector3>(mpPositionTrack, trackTime, 1.0f, p);
        break;
    case eAnimation_Time:
        if (mpAnimation && mpPositionTrack != nullptr)
            p = Evaluate<Vector3>(mpPositionTrack, trackTime, 1.0f, p);
        break;
    case eScenePosition:
        if (sceneProps != nullptr)
            sceneProps->GetKeyValue<Vector3>(kStartPosition, p);
        break;
    case eDynamicConversationCamera:
        if (Ptr<Agent> reference = Agent::FindAgent(mDynamicConversationAgent.View()); reference && reference->mpNode) {
            Vector3 d = reference->mpNode->GetWorldTransform().mTrans - targetPoint;
            const float length = d.Length();
            if (length >= 1e-20f)
                d = d * (mDynamicConversationDistance / length);
            p = targetPoint + d;
        }
        break;
    default:
        break;
    }

    float w = mDampenValue * timeScale * GetEasingFrameTime();
    if (!(w > 0.0f))
        easing = false;
    else if (w > 1.0f)
        w = 1.0f;

    bool positionSettled = true;
    if (easing) {
        const Vector3 c = node.mLocalTransform.mTrans;
        const Vector3 n = c + (p - c) * w;
        positionSettled = Distance(n, p) < mMinMoveAmount;
        p = n;
    }
    mpPositionValue->mValue = p;

    Vector3 lookPoint = world.mTrans + world.mRot * kForward;
    Quaternion lookRotation(0.0f, 0.0f, 0.0f, 1.0f);
    switch (mode) {
    case eLookAt:
        if (controller != nullptr)
            controller->Play();
        lookPoint = targetPoint;
        break;
    case eOrbit:
        // The look comes from where the orbit wants the camera, not from where easing has it.
        if (target != nullptr && target->mpNode) {
            p = orbitGoal();
            lookPoint = targetPoint;
        }
        break;
    case eAnimation_Track:
    case eAnimation_Time:
        if (mpAnimation && mpRotationTrack != nullptr) {
            const Quaternion q = Evaluate<Quaternion>(mpRotationTrack, trackTime, 1.0f, lookRotation);
            if (mode == eAnimation_Track)
                lookRotation = q;
            lookPoint = p + q * kForward;
        }
        break;
    case eAnimation_Pos_ProceduralLookAt:
    case eDynamicConversationCamera:
        lookPoint = targetPoint;
        break;
    case eScenePosition: {
        Quaternion q(0.0f, 0.0f, 0.0f, 1.0f);
        if (sceneProps != nullptr)
            sceneProps->GetKeyValue<Quaternion>(kStartQuaternion, q);
        lookPoint = p + q * kForward;
        break;
    }
    default:
        break;
    }
    if (mode != eAnimation_Track)
        lookRotation = FaceRotation(node, p, lookPoint);

    bool rotationSettled = true;
    if (easing) {
        Quaternion r;
        Quaternion::Slerp(world.mRot, lookRotation, w, r);
        rotationSettled = IsRotationSettled(r, lookRotation, mMinRotateAmount);
        lookRotation = r;
        const float c = active->GetHFOV();
        fov = c + (fov - c) * w;
        mpFovValue->mValue = fov;
    }
    mpRotationValue->mValue = lookRotation;

    bool fovSettled = true;
    if (mpFovTrack != nullptr && easing) {
        const float c = active->GetHFOV();
        fov = c + (fov - c) * 0.9f;
        fovSettled = std::fabs(c - fov) < 0.6f;
    }
    mpFovValue->mValue = fov;

    mbMoving = !(positionSettled && rotationSettled && fovSettled);
}

bool NavCam::IsRotationSettled(const Quaternion& eased, const Quaternion& goal, float minRotate)
{
    // Rounding can take the dot of two equal rotations just past 1; acos would give NaN and the
    // camera would never count as settled.
    float dot = Dot(eased, goal);
    dot = dot > 1.0f ? 1.0f : (dot < -1.0f ? -1.0f : dot);
    const float angle = 2.0f * std::acos(dot) * 57.29578f;
    return angle < minRotate || angle > 360.0f - minRotate;
}

float NavCam::FindAnimationTime(const Vector3& point)
{
    Agent* target = GetTarget();
    if (target == nullptr || !mpAnimation || mpPositionTrack == nullptr || mpRotationTrack == nullptr)
        return 0.0f;
    Ptr<Camera> camera = target->GetSceneCamera();
    if (camera)
        camera->UpdateProjection();
    // A chore's agent instance is evaluated through its controller's time, so every sample sets
    // it; a bound animation's tracks take the sample time directly, and the caller sets the
    // controller to the time found.
    PlaybackController* controller = mbAnimationThroughChore ? mpController.Get() : nullptr;
    const float k = mpController ? mpController->mEffectiveContribution : 1.0f;
    const float length = mpAnimation->mLength;

    float windowStart = 0.0f;
    float windowEnd = length;
    float bestScore = kNoRecord, bestTime = kNoRecord;
    float bestVisibleScore = kNoRecord, bestVisibleTime = kNoRecord;
    float bestSquared = INFINITY, bestVisibleSquared = INFINITY;
    // Samples better than the visible record, not yet tested against the frustum, each better than
    // the one before.
    struct Candidate {
        float mScore;
        float mSquared;
        float mTime;
        Vector3 mLocal;
    };
    constexpr int kRun = 16;
    Candidate run[kRun];
    int waiting = 0;
    const auto settle = [&] {
        while (waiting != 0) {
            const Candidate& last = run[--waiting];
            if (camera->IsPointInFrustum(last.mLocal)) {
                bestVisibleScore = last.mScore;
                bestVisibleSquared = last.mSquared;
                bestVisibleTime = last.mTime;
                waiting = 0;
            }
        }
    };
    SampleBatch batch;
    for (float step : kScanSteps) {
        // Counted, not accumulated: a float sum of steps would drift across a long window.
        for (int i = 0, taken = 0, next = 0;; ++i) {
            if (next == taken) {
                // The tracks are evaluated a batch ahead, in the same order; the samples are then
                // scored one by one as before.
                taken = next = 0;
                for (; taken < SampleBatch::kSize; ++taken) {
                    const float t = windowStart + float(i + taken) * step;
                    if (!(t < windowEnd))
                        break;
                    float contribution = k;
                    if (controller != nullptr) {
                        controller->SetTime(t);
                        contribution = controller->mEffectiveContribution;
                    }
                    // Each value is taken in as soon as its track gives it.
                    batch.mTime[taken] = t;
                    batch.Put(taken, mpPositionTrack->ComputeValue(t, contribution),
                              mpRotationTrack->ComputeValue(t, contribution));
                }
                if (taken == 0)
                    break;
                batch.ToCameraFrame(point, taken);
            }
            const int b = next++;
            const float t = batch.mTime[b];
            const float squared = batch.mSquared[b];
            // sqrt is monotonic, so a square no smaller than a record's cannot beat it: such a
            // sample (most of them) skips the root. Records still compare roots, as ties must.
            if (!(squared < bestSquared) && !(squared < bestVisibleSquared))
                continue;
            const float score = std::sqrt(squared);
            if (score < bestScore) {
                bestScore = score;
                bestSquared = squared;
                bestTime = t;
            }
            // Only a better sample is worth the frustum test, and that waits while the samples keep
            // getting better: of a run of ever better ones the last that is in view is the one
            // that would have ended as the record, so the run is tested from its end.
            if (!camera || !(score < bestVisibleScore))
                continue;
            if (waiting != 0 && !(score < run[waiting - 1].mScore)) {
                settle();
                if (!(score < bestVisibleScore))
                    continue;
            } else if (waiting == kRun) {
                settle();
            }
            run[waiting++] = Candidate{score, squared, t, Vector3(batch.mLocal[0][b], batch.mLocal[1][b], batch.mLocal[2][b])};
        }
        settle();
        if (bestVisibleTime == kNoRecord)
            // No sample at all (an animation of length 0) answers the start, not the record's seed.
            return bestTime == kNoRecord ? 0.0f : bestTime;
        windowStart = bestVisibleTime - step;
        windowEnd = bestVisibleTime + step;
        if (windowStart < 0.0f)
            windowStart = 0.0f;
        if (windowEnd > length)
            windowEnd = length;
    }
    return bestVisibleTime;
}
