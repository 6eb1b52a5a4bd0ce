/*
 * Turns the animated values of an agent's own node into movement of that node. AddAnimatedValue
 * sorts values by name and type into four mixers, keyed by their controller; Update mixes them,
 * applies the relative motion first and the absolute placement over it, and writes the result to
 * the node. A controller also has to go through AddController, because completion and
 * RemoveAllControllers reach only registered ones. All movers share one list, which they join when
 * constructed and leave when destroyed, and UpdateAll walks it.
 */
#include "animation/Mover.h"

#include "animation/AnimationValueInterfaceBase.h"
#include "animation/PlaybackController.h"
#include "foundation/GameClock.h"
#include "foundation/Method1.h"
#include "animation/AnimationJoints.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaPointerTypes.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

using CompletedHook = Method1<Mover, PlaybackController, Ptr<Mover>>;

const Symbol kAbsoluteNode("absoluteNode");
const Symbol kRelativeNode("relativeNode");

Mover::MoverList sMovers;
// The mover UpdateAll visits next, null outside a walk. It is shared and not local to the loop so
// that a destructor can move it on.
Mover* sNextToUpdate = nullptr;

bool NoTimeYet() { return GameClock::HasNoTimeYet(); }

// A mixer's answer at full weight: the value and its contribution, or nothing when it has none.
template <class T, int N>
bool Mixed(AnimationMixer<T, N>& mixer, T& value, float& contribution)
{
    const ComputedValue result = mixer.ComputeValue(0.0f, 1.0f);
    // Written as a negated comparison so that a contribution that is not a number is refused too;
    // value and contribution then keep what the caller put there.
    if (result.mpValue == nullptr || !(result.mContribution > 0.0f))
        return false;
    value = *static_cast<const T*>(result.mpValue);
    contribution = result.mContribution;
    return true;
}

// Contributions above this count as full, so a sum that rounding left just short of 1 still gives
// the exact target.
constexpr float kWhole = 0.999999f;

} // namespace

const Mover::MoverList& Mover::GetList() { return sMovers; }

Mover::Mover() { sMovers.PushBack(this); }

Mover::Mover(const Mover& other)
    : ListNode(other), mpAgent(other.mpAgent), mMoverFlags(other.mMoverFlags), mbEnabled(other.mbEnabled)
{
    sMovers.PushBack(this);
}

Mover::~Mover()
{
    // Controllers that outlive the mover must not call back into it.
    RemoveAllControllers();
    // Must come before the removal below, while this mover's link to its successor still holds.
    if (sNextToUpdate == this)
        sNextToUpdate = MoverList::Next(this);
    sMovers.Remove(this);
    mpAgent = nullptr;
}

void Mover::SetAgent(Agent* agent)
{
    if (agent == mpAgent.Get())
        return;
    mpAgent = agent;
    // Without an agent the flags keep their last state; Update returns before it looks at them.
    if (agent == nullptr)
        return;
    Node* node = agent->mpNode.Get();
    if (node != nullptr && node->GetObject<Camera>(Symbol(), false) != nullptr)
        mMoverFlags |= eCameraAgent;
    else
        mMoverFlags &= ~uint32_t(eCameraAgent);
    if (AnimationJoints::Get().HasWalkForwardAnimation(*agent))
        mMoverFlags |= eWalkerAgent;
}

int Mover::AddController(PlaybackController* controller, Animation*)
{
    if (controller == nullptr)
        return 0;
    // For a controller already in the set insert reports false, and no second callback is added.
    if (mControllers.insert(Ptr<PlaybackController>(controller)).second) {
        if (FunctionBase* hook = new CompletedHook(this, &Mover::OnControllerCompleted))
            controller->mCompletedCallbacks.PushBack(hook);
    }
    return 1;
}

bool Mover::AddAnimatedValue(PlaybackController* controller, AnimationValueInterfaceBase* value)
{
    if (controller == nullptr || value == nullptr)
        return false;
    // The name is tested before the type, so values for other nodes are turned away without asking
    // for their description.
    const bool absolute = value->mName == kAbsoluteNode;
    if (!absolute && value->mName != kRelativeNode)
        return false;
    MetaClassDescription* type = value->GetValueClassDescription();
    if (type == GetMetaClassDescription<Vector3>()) {
        if (absolute)
            mAbsolutePositionMixer.AddValue(controller, value);
        else
            mRelativePositionMixer.AddValue(controller, value);
        return true;
    }
    if (type == GetMetaClassDescription<Quaternion>()) {
        (absolute ? mAbsoluteRotationMixer : mRelativeRotationMixer).AddValue(controller, value);
        return true;
    }
    return false;
}

void Mover::OnControllerCompleted(const PlaybackController& done)
{
    RemoveController(const_cast<PlaybackController*>(&done));
}

void Mover::RemoveController(PlaybackController* controller)
{
    if (controller == nullptr)
        return;
    // The set may hold the last reference: keep the controller alive until it is let go of.
    const Ptr<PlaybackController> keep(controller);
    mAbsolutePositionMixer.RemoveValue(controller);
    mAbsoluteRotationMixer.RemoveValue(controller);
    mRelativePositionMixer.RemoveValue(controller);
    mRelativeRotationMixer.RemoveValue(controller);
    mControllers.erase(Ptr<PlaybackController>(controller));
    // The callback is found by comparison: a temporary hook with the same mover and method stands
    // for the one AddController made.
    const CompletedHook probe(this, &Mover::OnControllerCompleted);
    FunctionBase::RemoveFromList(controller->mCompletedCallbacks, probe);
}

void Mover::RemoveAllControllers()
{
    // The first element is fetched anew each time because RemoveController erases it from the set.
    // It is copied into a Ptr, as a reference into the set would dangle after the erase.
    while (!mControllers.empty()) {
        const Ptr<PlaybackController> first = *mControllers.begin();
        RemoveController(first.Get());
    }
}

void Mover::Update(float frameTime)
{
    if (!mbEnabled || !mpAgent)
        return;
    Node* node = mpAgent->mpNode.Get();
    if (node == nullptr)
        return;
    // The motion is worked out on copies, and the node is written once at the end.
    Vector3 position = node->mLocalTransform.mTrans;
    Quaternion rotation = node->mLocalTransform.mRot;

    // With no time passed, or a negative step, the relative mixers are not evaluated at all.
    if (frameTime > 0.0f) {
        Vector3 velocity;
        float c = 0.0f;
        if (Mixed(mRelativePositionMixer, velocity, c)) {
            if (!(c > kWhole))
                velocity *= c;
            // The velocity is in the node's own axes and is turned by its rotation. At
            // contribution 0.5, a velocity of 2 along z over 0.1 seconds moves the node 0.1 along
            // its own z axis.
            position += (rotation * velocity) * frameTime;
        }
        // Relative rotation is mixed so that its controllers and contributions stay current, but
        // it does not turn the agent.
        Quaternion turn;
        Mixed(mRelativeRotationMixer, turn, c);
    }

    const Scene* scene = mpAgent->mpScene.Get();
    // In a scene with stop motion enabled, an agent that is neither camera nor walker is not
    // placed by absolute values until the game clock has a time.
    const bool heldForFirstFrame = (mMoverFlags & (eCameraAgent | eWalkerAgent)) == 0 && scene != nullptr &&
                                   (scene->GetSceneFlags() & Scene::eEnableStopMotion) != 0 && NoTimeYet();
    if (!heldForFirstFrame) {
        Vector3 target;
        float c = 0.0f;
        // A partial contribution goes that share of the way from the position reached by the
        // relative step: from 0 to a target of 10 at 0.25 gives 2.5.
        if (Mixed(mAbsolutePositionMixer, target, c))
            position = c > kWhole ? target : position + (target - position) * c;
        Quaternion targetRotation;
        if (Mixed(mAbsoluteRotationMixer, targetRotation, c)) {
            if (c > kWhole) {
                rotation = targetRotation;
            } else {
                Quaternion blended;
                Quaternion::Slerp(rotation, targetRotation, c, blended);
                rotation = blended;
            }
        }
    }

    node->SetLocalPosition(position);
    node->SetLocalRotation(rotation);
}

void Mover::UpdateAll(float frameTime)
{
    for (Mover* mover = sMovers.GetHead(); mover != nullptr; mover = sNextToUpdate) {
        // Fetched before the update, since the mover may be gone afterwards; should the update
        // destroy the next mover instead, its destructor advances this pointer.
        sNextToUpdate = MoverList::Next(mover);
        mover->Update(frameTime);
    }
    sNextToUpdate = nullptr;
}

void MetaType<Mover>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sAgent;
    Meta::InitMember(sAgent, "mpAgent", Meta::OffsetIn(&Mover::mpAgent), 0, &GetMetaClassDescription<Ptr<PtrBase>>);
    d.AddMember(&sAgent);
}
