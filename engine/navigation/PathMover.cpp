/*
 * Turns a target position into a walk. PathToPos finds a route, puts this animation under a fresh
 * looping controller and hands the route to SetPath; PeriodicCall then works out a speed and adds
 * to mDistanceAlongPath, which ApplyDistance turns into a position and a heading. SetAgent has to
 * come first, since a mover without an agent starts nothing. Arrival and destruction both end the
 * walk through SetPath(nullptr), which runs the end callbacks last because they may start the next
 * walk on this same mover.
 */
#include "navigation/PathMover.h"

#include "animation/AnimationManager.h"
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "foundation/ConsoleLine.h"
#include "foundation/GameClock.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaPointerTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/Path.h"
#include "navigation/PathTo.h"
#include "navigation/WalkAnimator.h"
#include "navigation/WalkBoxes.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <cmath>
#include <new>

namespace {

const Symbol kMoverAbsoluteNode("absoluteNode");
const Symbol kRelativeNode("relativeNode");
const Symbol kWalkBoxesKey("Walk Animator - Walk Boxes");
const Symbol kDistanceTraveled("Distance Traveled");
// The kind occupies the top byte; shifting it unsigned avoids overflowing a signed integer.
constexpr int32_t kMoverValueFlags = int32_t(uint32_t(AnimationValueInterfaceBase::eKindAgentNode) << 24);


// The agent's walk boxes: its own key's, else its scene's; null when neither gives any.
WalkBoxes* AgentWalkBoxes(Agent& agent)
{
    Handle<WalkBoxes> boxes;
    if (PropertySet* props = agent.GetRuntimeProps())
        props->GetKeyValue(kWalkBoxesKey, boxes);
    if (WalkBoxes* own = boxes.GetObject())
        return own;
    return agent.mpScene ? agent.mpScene->GetWalkBoxes().GetObject() : nullptr;
}

// The value's vector under the controller, blended from the default by the weight it gets.
Vector3 Sample(AnimationValueInterfaceBase& value, const PlaybackController& controller, const Vector3& fallback)
{
    if (!controller.IsActive())
        return fallback;
    const ComputedValue computed = value.ComputeValue(controller.mTime, controller.mEffectiveContribution);
    if (computed.mpValue == nullptr)
        return fallback;
    const Vector3& v = *static_cast<const Vector3*>(computed.mpValue);
    // Both factors scale the result: contributions of 0.5 and 0.5 give 0.25, so over a zero
    // fallback a speed of 2 is sampled as 0.5. A weight of practically one returns the value
    // itself, free of blending error.
    const float weight = computed.mContribution * controller.mEffectiveContribution;
    if (weight > 0.999999f)
        return v;
    return fallback + (v - fallback) * weight;
}

// These five fill the operations table below. New pairs with Delete; the two constructing ones
// build in memory the caller supplies, so their objects end with Destroy, which frees nothing.
void* NewPathMover() { return new (std::nothrow) PathMover(); }
void DeletePathMover(void* object) { delete static_cast<PathMover*>(object); }
void ConstructPathMover(void* memory) { new (memory) PathMover(); }
void CopyConstructPathMover(void* memory, const void* source)
{
    new (memory) PathMover(*static_cast<const PathMover*>(source));
}
void DestroyPathMover(void* object) { static_cast<PathMover*>(object)->~PathMover(); }

void RegisterPathMoverTypes()
{
    GetMetaClassDescription<PathMover>();
}

MetaTypeRegistration sPathMoverTypes(MetaTypeGroup::Further, &RegisterPathMoverTypes);

} // namespace

PathMover::PathMover() : mTargetOrientation(0.0f, 0.0f, 0.0f, 1.0f)
{
    CreateValues();
}

// The forward animation is not copied either, so the copy's first PeriodicCall sees it as a change
// and builds a forward clock of its own.
PathMover::PathMover(const PathMover& other)
    : Animation(), Periodic(other), mpAgent(other.mpAgent), mpWalkAnimator(other.mpWalkAnimator),
      mpPathTo(other.mpPathTo), mbRun(other.mbRun), mScale(other.mScale), mSpeed(other.mSpeed),
      mMaxDistanceToTravel(other.mMaxDistanceToTravel), mTargetOrientation(other.mTargetOrientation)
{
    // Idle, with values of its own: nothing of the original's walk is completed or freed twice.
    CreateValues();
}

PathMover::~PathMover()
{
    // This comes before the agent is dropped because SetPath still needs it to record the distance
    // travelled.
    SetPath(nullptr);
    ReleaseForwardController();
    mpForwardAnimation = nullptr;
    mpAgent = nullptr;
}

// Both values share one name and kind and differ in value type. The pointers are kept so that
// ApplyDistance can rewrite them in place, and the orientation starts as the identity so it is a
// valid rotation before the first walk.
void PathMover::CreateValues()
{
    mpPositionValue = new SingleValue<Vector3>();
    mpOrientationValue = new SingleValue<Quaternion>();
    if (mpPositionValue != nullptr) {
        mpPositionValue->mName = kMoverAbsoluteNode;
        mpPositionValue->mFlags = kMoverValueFlags;
        AddAnimatedValue(mpPositionValue);
    }
    if (mpOrientationValue != nullptr) {
        mpOrientationValue->mName = kMoverAbsoluteNode;
        mpOrientationValue->mFlags = kMoverValueFlags;
        mpOrientationValue->mValue = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
        AddAnimatedValue(mpOrientationValue);
    }
}

MetaClassDescription* PathMover::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<PathMover>();
}

PathMover* PathMover::GetForAgent(Agent& agent, bool create)
{
    return agent.mpNode ? agent.mpNode->GetObject<PathMover>(Symbol(), create) : nullptr;
}

float PathMover::FrameTime() const
{
    return GameClock::FrameTime();
}

void PathMover::SetAgent(const Ptr<Agent>& agent)
{
    // Binding the same agent again is cheap and leaves a running walk and the looked-up modules
    // alone.
    if (agent == mpAgent)
        return;
    mpAgent = agent;
    mpWalkAnimator = nullptr;
    mpPathTo = nullptr;
    if (!mpAgent)
        return;
    // Created here because PathToPos looks the manager up without creating it.
    AnimationManager::GetForAgent(mpAgent.Get(), true);
    mpWalkAnimator = WalkAnimator::GetForAgent(*mpAgent);
    mpPathTo = PathTo::GetForAgent(*mpAgent);
}

namespace {

// Ends the replaced walk's controller once the new walk is in place: a script it wakes may start
// a walk of its own, which must find this one finished rather than be overwritten by it.
struct ReplacedWalk {
    Ptr<PlaybackController> mpController;
    ~ReplacedWalk()
    {
        // Runs at each return of PathToPos, so a walk replaced by one that fails to start is still
        // completed.
        if (mpController) {
            mpController->CallEndCallbacks();
            mpController->Complete();
        }
    }
};

} // namespace

Ptr<PlaybackController> PathMover::PathToPos(const Vector3& target)
{
    // Read before SetPath clears the path.
    const bool wasWalking = mpPath != nullptr;
    ReplacedWalk replaced{mpController};
    // Cleared before SetPath(nullptr), which would otherwise run the old controller's end
    // callbacks right here; this way it only records the distance and frees the path.
    mpController = nullptr;
    if (replaced.mpController)
        replaced.mpController->Stop();
    SetPath(nullptr);
    // The reason is set ahead of each test, so an early return leaves the one that applies.
    mNoWalk = NoWalk::eNoAgent;
    if (!mpAgent || !mpAgent->mpNode)
        return nullptr;
    WalkBoxes* boxes = AgentWalkBoxes(*mpAgent);
    mNoWalk = NoWalk::eNoWalkBoxes;
    if (boxes == nullptr)
        return nullptr;
    if (mpPathTo != nullptr) {
        // The limit is taken once per walk; a later change to the module's value waits for the
        // next PathToPos.
        mMaxDistanceToTravel = mpPathTo->mMaxPathLength;
        mNoWalk = NoWalk::ePathingOff;
        if (!mpPathTo->mEnablePathing)
            return nullptr;
    }
    auto* path = new (std::nothrow) Path();
    mNoWalk = NoWalk::eNoRoute;
    if (path == nullptr)
        return nullptr;
    const Vector3 start = mpAgent->mpNode->GetWorldTransform().mTrans;
    const bool found = boxes->FindPath(start, target, 0.0f, *path, true);
    // A path of zero length counts as no walk, as PeriodicCall would end it on its first call. The
    // path is still owned here until SetPath takes it, hence the deletes on the failing returns.
    if (!found || !(path->GetLength() > 0.0f)) {
        ConsoleLine(2, nullptr) << "PathMover::PathToPos" << "Failed to find path...\n";
        mNoWalk = found ? NoWalk::eNoDistance : NoWalk::eNoRoute;
        delete path;
        return nullptr;
    }
    mNoWalk = NoWalk::eWalking;

    Ptr<PlaybackController> controller(new PlaybackController());
    if (!controller) {
        delete path;
        return nullptr;
    }
    mpController = controller;
    String name(mpAgent->mName);
    name.Append(" - Path mover controller");
    controller->SetName(Symbol(name));
    controller->SetScene(mpAgent->mpScene);
    // A walk runs until it arrives or is stopped; scripts that drop it leave it running.
    controller->mFlags.Set(PlaybackController::eDrift);
    controller->SetPriority(kControllerPriority);
    if (AnimationManager* manager = AnimationManager::GetForAgent(mpAgent.Get(), false))
        manager->ApplyAnimation(mpController, Ptr<Animation>(this), -1);

    // The old path is already gone, so this only takes ownership and resets the distance.
    // ApplyDistance then writes the starting place before Play, so the controller does not begin
    // with values left from an earlier walk.
    SetPath(path);
    ApplyDistance();
    // The two values do not depend on controller time; the looping length only keeps the
    // controller running until the walk is ended.
    controller->SetLength(1.0f);
    controller->mFlags.Set(PlaybackController::eLooping);
    controller->Play();
    // A walk that replaces another takes its first step at once instead of spending a frame at
    // distance zero. That step can already end the walk, for instance with a maximum distance of
    // 0, and clear mpController, so the local pointer is returned.
    if (wasWalking)
        PeriodicCall();
    return controller;
}

// The path passed in must not be the one already held, since that one is deleted first.
void PathMover::SetPath(Path* path)
{
    if (mpPath != nullptr) {
        if (mpPathTo != nullptr && mDistanceAlongPath > 0.0f && mpAgent) {
            // The stored total is the module's earlier distance plus this walk's: 3 walked after
            // 10 stores 13. A walk that never moved writes nothing.
            if (PropertySet* props = mpAgent->GetRuntimeProps())
                props->SetKeyValue(kDistanceTraveled, mDistanceAlongPath + mpPathTo->mDistanceTraveled);
        }
        delete mpPath;
        mpPath = nullptr;
        if (mpController)
            mpController->Stop();
    }
    mpPath = path;
    if (path != nullptr)
        mDistanceAlongPath = 0.0f;
    if (path == nullptr && mpController) {
        // The member is cleared before the callbacks run, and the local pointer keeps the
        // controller alive through them. A callback that starts a new walk can then set
        // mpController without having it overwritten afterwards.
        Ptr<PlaybackController> ended = mpController;
        mpController = nullptr;
        ended->CallEndCallbacks();
        ended->Complete();
    }
}

bool PathMover::IsPathing() const
{
    return mpController && mpController->IsActive();
}

float PathMover::GetDistanceRemaining() const
{
    return mpPath != nullptr ? mpPath->GetLength() - mDistanceAlongPath : 0.0f;
}

// Follows the same order as SetPath: detach, then notify. The sampled value belongs to the forward
// animation, so the pointer is dropped before that animation is replaced.
void PathMover::ReleaseForwardController()
{
    if (mpForwardController) {
        Ptr<PlaybackController> ended = mpForwardController;
        mpForwardController = nullptr;
        ended->CallEndCallbacks();
        ended->Complete();
    }
    mpRelativeNodeValue = nullptr;
}

void PathMover::SetForwardAnimation(const Ptr<Animation>& animation)
{
    // PeriodicCall passes the animation on every call; without this test the clock would restart
    // each time and never get past its first step.
    if (animation == mpForwardAnimation)
        return;
    ReleaseForwardController();
    mpForwardAnimation = animation;
    if (!animation)
        return;
    Ptr<PlaybackController> forward(new PlaybackController());
    if (!forward)
        return;
    mpForwardController = forward;
    String name(mpAgent ? mpAgent->mName : String());
    name.Append(" - Path mover forward velocity controller");
    forward->SetName(Symbol(name));
    forward->mFlags.Set(PlaybackController::eLooping);
    forward->SetLength(animation->mLength);
    forward->Play();
    if (mpAgent)
        forward->SetScene(mpAgent->mpScene);
    // When this is null, PeriodicCall falls back to a fixed speed.
    mpRelativeNodeValue = animation->FindAnimatedValue(kRelativeNode, ::GetMetaClassDescription<Vector3>(), 0).Get();
}

void PathMover::PeriodicCall()
{
    const float sceneScale = mpAgent && mpAgent->mpScene ? mpAgent->mpScene->mTimeScale : 1.0f;
    const float step = FrameTime() * sceneScale;
    // Done even without a path, so the forward clock is ready when a walk starts.
    if (mpWalkAnimator != nullptr)
        SetForwardAnimation(mpWalkAnimator->GetForwardAnimation());
    if (mpPath == nullptr)
        return;
    // Tested before the step, so the final position set by the previous call is in place before
    // the walk ends. The shorter of path length and maximum distance decides, and the negated
    // comparisons also end the walk on a distance that is not a number.
    if (!(mpPath->GetLength() > mDistanceAlongPath) || !(mMaxDistanceToTravel > mDistanceAlongPath)) {
        SetPath(nullptr);
        return;
    }

    if (mpRelativeNodeValue != nullptr && mpForwardController) {
        PlaybackController& forward = *mpForwardController;
        // The clock moves by the same scaled step as the walk, so the sampled speed keeps pace
        // with it.
        forward.SetTime(forward.mTime + step);
        if (mpWalkAnimator != nullptr)
            mpWalkAnimator->ForceForwardActive(true);
        const Vector3 velocity = Sample(*mpRelativeNodeValue, forward, Vector3(0.0f, 0.0f, 0.0f));
        // Only the forward component counts; sideways and vertical root motion are ignored.
        mSpeed = velocity.z * forward.GetScaledTimeScale();
        if (mpWalkAnimator != nullptr)
            mpWalkAnimator->ForceForwardActive(false);
    } else {
        mSpeed = 1.0f;
    }

    // A speed of 2, a step of 0.05 and a scale of 1.5 add 0.15. Passing the path's end needs no
    // clamp: the lookup returns the last piece's end, and the next call finishes the walk.
    mDistanceAlongPath += mSpeed * step * mScale;
    if (mDistanceAlongPath > mMaxDistanceToTravel)
        mDistanceAlongPath = mMaxDistanceToTravel;
    // Backward root motion or a negative scale cannot take the agent behind the start.
    if (mDistanceAlongPath < 0.0f)
        mDistanceAlongPath = 0.0f;
    ApplyDistance();
}

void PathMover::ApplyDistance()
{
    if (mpPath == nullptr || !mpAgent || !mpAgent->mpNode)
        return;
    const Vector3 p = mpPath->GetPointAtDistance(mDistanceAlongPath);
    // The heading is the direction between two points slightly apart on the path. Height is
    // dropped so that slopes do not tilt the agent.
    const Vector3 q = mpPath->GetPointAtDistance(mDistanceAlongPath + kLookAhead);
    Vector3 d = q - p;
    d.y = 0.0f;
    const float length = d.Length();
    // At the path's end both points coincide and the direction is zero; it is then neither
    // normalised nor used, and the last heading stays.
    if (length >= 1e-20f)
        d *= 1.0f / length;
    if (d.Length() > 0.01f)
        mTargetOrientation.SetFromDirection(d);

    const Quaternion current = mpAgent->mpNode->GetWorldTransform().mRot;
    const float rate = mpWalkAnimator != nullptr ? mpWalkAnimator->mTurnDampen : kDefaultTurnRate;
    // The agent covers a share of the remaining turn each frame: at rate 12.5 a frame of 0.02
    // seconds gives 0.25, so 90 degrees shrink to 67.5. The cap stops a long frame from turning
    // past the target.
    float t = FrameTime() * rate;
    if (t > 1.0f)
        t = 1.0f;
    Quaternion turned;
    Quaternion::Slerp(current, mTargetOrientation, t, turned);
    if (mpOrientationValue != nullptr)
        mpOrientationValue->mValue = turned;
    if (mpPositionValue != nullptr)
        mpPositionValue->mValue = p;
}

const MetaClassOperations* MetaType<PathMover>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{&NewPathMover, &DeletePathMover, &ConstructPathMover,
                                                     &CopyConstructPathMover, &DestroyPathMover, nullptr};
    return &sOperations;
}

void MetaType<PathMover>::InitMetaDescription(MetaClassDescription& d)
{
    using M = PathMover;
    // The array size has to match the entries set below, so a new member needs a larger array as
    // well as its own InitMember call. The looked-up modules, the forward clock and the two values
    // are left out of the description.
    static MetaMemberDescription sMembers[9];
    Meta::InitMember(sMembers[0], "Baseclass_Animation", Meta::BaseOffsetIn<PathMover, Animation>(),
                     MemberFlag_BaseClass, &GetMetaClassDescription<Animation>);
    Meta::InitMember(sMembers[1], "mpAgent", Meta::OffsetIn(&M::mpAgent), 0, &GetMetaClassDescription<Ptr<PtrBase>>);
    Meta::InitMember(sMembers[2], "mpPath", Meta::OffsetIn(&M::mpPath), 0, &GetMetaClassDescription<Ptr<PtrBase>>);
    Meta::InitMember(sMembers[3], "mpController", Meta::OffsetIn(&M::mpController), 0,
                     &GetMetaClassDescription<Ptr<PtrBase>>);
    Meta::InitMember(sMembers[4], "mbRun", Meta::OffsetIn(&M::mbRun), 0, &GetMetaClassDescription<bool>);
    Meta::InitMember(sMembers[5], "mScale", Meta::OffsetIn(&M::mScale), 0, &GetMetaClassDescription<float>);
    Meta::InitMember(sMembers[6], "mSpeed", Meta::OffsetIn(&M::mSpeed), 0, &GetMetaClassDescription<float>);
    Meta::InitMember(sMembers[7], "mDistanceAlongPath", Meta::OffsetIn(&M::mDistanceAlongPath), 0,
                     &GetMetaClassDescription<float>);
    Meta::InitMember(sMembers[8], "mMaxDistanceToTravel", Meta::OffsetIn(&M::mMaxDistanceToTravel), 0,
                     &GetMetaClassDescription<float>);
    Meta::LinkMembers(d, sMembers);
}
