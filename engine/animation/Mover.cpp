#include "animation/Mover.h"

#include "animation/AnimationValueInterfaceBase.h"
#include "animation/PlaybackController.h"
#include "foundation/Method1.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaPointerTypes.h"
#include "scene/Agent.h"

namespace {

using CompletedHook = Method1<Mover, PlaybackController, Ptr<Mover>>;

const Symbol kAbsoluteNode("absoluteNode");
const Symbol kRelativeNode("relativeNode");

} // namespace

Mover::~Mover()
{
    // Controllers that outlive the mover must not call back into it.
    for (const Ptr<PlaybackController>& controller : mControllers) {
        const CompletedHook probe(this, &Mover::OnControllerCompleted);
        FunctionBase::RemoveFromList(controller->mCompletedCallbacks, probe);
    }
    mControllers.clear();
    mpAgent = nullptr;
}

void Mover::SetAgent(Agent* agent) { mpAgent = agent; }

int Mover::AddController(PlaybackController* controller, Animation*)
{
    if (controller == nullptr)
        return 0;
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
    auto* controller = const_cast<PlaybackController*>(&done);
    mAbsolutePositionMixer.RemoveValue(controller);
    mAbsoluteRotationMixer.RemoveValue(controller);
    mRelativePositionMixer.RemoveValue(controller);
    mRelativeRotationMixer.RemoveValue(controller);
    mControllers.erase(Ptr<PlaybackController>(controller));
    const CompletedHook probe(this, &Mover::OnControllerCompleted);
    FunctionBase::RemoveFromList(controller->mCompletedCallbacks, probe);
}

void MetaType<Mover>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sAgent;
    Meta::InitMember(sAgent, "mpAgent", Meta::OffsetIn(&Mover::mpAgent), 0, &GetMetaClassDescription<Ptr<PtrBase>>);
    d.AddMember(&sAgent);
}
