#include "chore/ChoreAgentInst.h"

#include "animation/AnimationMixerBase.h"
#include "animation/PlaybackController.h"
#include "animation/SkeletonInstance.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreJoints.h"
#include "chore/ChoreResource.h"
#include "foundation/Method1.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperation.h"
#include "meta/MetaTypeRegistration.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/SceneInstData.h"
#include "scene/Skeleton.h"

#include <cfloat>
#include <new>
#include <strings.h>

namespace {

using InstHook = Method1<ChoreAgentInst, PlaybackController>;

bool sbGroupFilterIncludesNonSkeleton = false;

const Symbol& TimeName()
{
    static const Symbol sName("time");
    return sName;
}
const Symbol& ContributionName()
{
    static const Symbol sName("contribution");
    return sName;
}
const Symbol& AbsoluteNodeName()
{
    static const Symbol sName("absoluteNode");
    return sName;
}
const Symbol& MovieNameName()
{
    static const Symbol sName("Movie name");
    return sName;
}
const Symbol& MoviePlayingName()
{
    static const Symbol sName("Movie playing");
    return sName;
}

// Below this a group-filtered value is not worth mixing.
constexpr float kMinGroupWeight = 0.001f;

} // namespace

void ChoreAgentInst::SetGroupFilterIncludesNonSkeleton(bool include) { sbGroupFilterIncludesNonSkeleton = include; }


ChoreAgentInst::ChoreAgentInst() = default;

ChoreAgentInst::ChoreAgentInst(const ChoreAgentInst& other)
    : Animation(),
      ListNode<ChoreAgentInst, 0>(),
      ChoreResourceBinding(),
      mpChoreAgent(other.mpChoreAgent),
      mpAgent(other.mpAgent),
      mhSkeleton(other.mhSkeleton)
{
    mName = other.mName;
    mLength = other.mLength;
}

ChoreAgentInst::~ChoreAgentInst()
{
    mControlBindings.clear();
    SetController(nullptr);
    mpCurrentController = nullptr;
    mpCurrentResource = nullptr;
    // An instance destroyed before its chore completed still leaves the scene's records.
    LeaveScenePlayingChores();
    mhSkeleton.Detach();
    mpController = nullptr;
    mpAgent.Reset();
    mpChoreAgent = nullptr;
    // The Animation base then destroys the mixers, which let go of their entries.
}

MetaClassDescription* ChoreAgentInst::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<ChoreAgentInst>();
}

void ChoreAgentInst::Init(const Ptr<ChoreAgent>& choreAgent, Agent* agent)
{
    mpChoreAgent = choreAgent;
    mpAgent = agent;
    if (agent == nullptr || agent->mpNode == nullptr)
        return;
    if (auto* scene = agent->mpNode->GetObject<SceneInstData>(Symbol(), false)) {
        LeaveScenePlayingChores();
        mPlayingChoreName = GetChoreName();
        scene->AddPlayingChore(mPlayingChoreName, this);
        mbInScenePlayingChores = true;
    }
    if (auto* skeleton = agent->mpNode->GetObject<SkeletonInstance>(Symbol(), false))
        mhSkeleton = skeleton->mhSkeleton;
}

String ChoreAgentInst::GetChoreName() const
{
    if (mpChoreAgent && mpChoreAgent->mpChore != nullptr)
        return mpChoreAgent->mpChore->mName;
    return String();
}

void ChoreAgentInst::LeaveScenePlayingChores()
{
    if (!mbInScenePlayingChores)
        return;
    mbInScenePlayingChores = false;
    Agent* agent = mpAgent.Get();
    if (agent == nullptr || agent->mpNode == nullptr)
        return;
    if (auto* scene = agent->mpNode->GetObject<SceneInstData>(Symbol(), false))
        scene->RemovePlayingChore(mPlayingChoreName, this);
}

void ChoreAgentInst::SetController(PlaybackController* controller)
{
    if (PlaybackController* old = mpController.Get()) {
        const InstHook active(this, &ChoreAgentInst::OnActiveChanged);
        FunctionBase::RemoveFromList(old->mActiveChangedCallbacks, active);
        const InstHook completed(this, &ChoreAgentInst::OnCompleted);
        FunctionBase::RemoveFromList(old->mCompletedCallbacks, completed);
        mpController = nullptr;
    }
    mpController = controller;
    if (controller == nullptr)
        return;
    if (FunctionBase* hook = new InstHook(this, &ChoreAgentInst::OnCompleted))
        controller->mCompletedCallbacks.PushBack(hook);
    if (FunctionBase* hook = new InstHook(this, &ChoreAgentInst::OnActiveChanged))
        controller->mActiveChangedCallbacks.PushBack(hook);
    ApplyControlValues();
}

bool ChoreAgentInst::AddControlBinding(ControlKind kind, PlaybackController* child, AnimationValueInterfaceBase* value)
{
    // A control value of another type would be read as a float that is not there.
    if (child == nullptr || value == nullptr || value->GetValueClassDescription() != ::GetMetaClassDescription<float>())
        return false;
    if (kind != eControlTime && kind != eControlContribution)
        return false;
    // A frame applies the bindings in order, each its time before its contribution: a contribution
    // joins the child's binding just made, so the order stays that of the calls.
    if (kind == eControlContribution && !mControlBindings.empty()) {
        ControlBinding& last = mControlBindings.back();
        if (last.mpController.Get() == child && last.mpValues[eControlContribution] == nullptr) {
            last.mpValues[eControlContribution] = value;
            return true;
        }
    }
    ControlBinding binding;
    binding.mpController = child;
    binding.mpValues[kind] = value;
    mControlBindings.push_back(binding);
    return true;
}

void ChoreAgentInst::ApplyControlValues()
{
    if (!mpController)
        return;
    const float time = mpController->mSyncTime;
    for (ControlBinding& binding : mControlBindings) {
        PlaybackController* child = binding.mpController.Get();
        if (child == nullptr)
            continue;
        if (AnimationValueInterfaceBase* control = binding.mpValues[eControlTime]) {
            const ComputedValue computed = control->ComputeValue(time, 1.0f);
            if (computed.mpValue != nullptr)
                child->SetTimePercent(*static_cast<const float*>(computed.mpValue));
        }
        if (AnimationValueInterfaceBase* control = binding.mpValues[eControlContribution]) {
            const ComputedValue computed = control->ComputeValue(time, 1.0f);
            if (computed.mpValue != nullptr)
                child->SetContribution(*static_cast<const float*>(computed.mpValue));
        }
    }
}

bool ChoreAgentInst::AddResourceValue(PlaybackController* controller, AnimationValueInterfaceBase* value,
                                      float start, float end)
{
    if (controller == nullptr || value == nullptr)
        return false;
    const int kind = value->GetKind();
    const int32_t agentFlags = mpChoreAgent ? mpChoreAgent->mFlags.mFlags : 0;
    if ((agentFlags & ChoreAgent::eNoMoverValues) != 0 && kind == AnimationValueInterfaceBase::eKindAgentNode)
        return false;
    if (value->mName == TimeName() || value->mName == ContributionName())
        return false;
    if (value->mName == MovieNameName() || value->mName == MoviePlayingName()) {
        if (Agent* agent = mpAgent.Get())
            ChoreJoints::Get().SetMovieController(*agent, controller);
    }

    float weight = 1.0f;
    bool include = true;
    if (mpCurrentResource != nullptr && !mpCurrentResource->mResourceGroupInclude.empty()) {
        if (const Skeleton* skeleton = mhSkeleton.GetObject()) {
            if (kind == AnimationValueInterfaceBase::eKindSkeletonNode) {
                weight = 0.0f;
                include = false;
                const int index = skeleton->FindEntryIndex(value->mName);
                if (index >= 0 && index < skeleton->mEntries.GetSize()) {
                    const auto& membership = skeleton->mEntries[index].mResourceGroupMembership;
                    for (const auto& [group, groupWeight] : mpCurrentResource->mResourceGroupInclude) {
                        auto it = membership.find(group);
                        if (it == membership.end())
                            continue;
                        include = true;
                        weight += groupWeight * it->second;
                    }
                }
            } else {
                include = sbGroupFilterIncludesNonSkeleton ||
                          (agentFlags & ChoreAgent::eFilterNonSkeletonValues) != 0;
                weight = 1.0f;
            }
        }
    }
    if (weight > 1.0f)
        weight = 1.0f;
    // Also drops a weight that is not a number.
    if (!(weight >= kMinGroupWeight) || !include)
        return false;

    MetaClassDescription* type = value->GetValueClassDescription();
    if (type == nullptr)
        return false;
    AnimationValueInterfaceBase* mixer = nullptr;
    for (const Ptr<AnimationValueInterfaceBase>& own : mValues) {
        if (own != nullptr && own->mName == value->mName && own->GetKind() == kind &&
            own->GetValueClassDescription() == type) {
            mixer = own.Get();
            break;
        }
    }
    if (mixer == nullptr) {
        AnimationMixerBase* made = nullptr;
        if (MetaOperation create = type->GetOperationSpecialization(eMetaOp_CreateAnimMixer))
            create(nullptr, type, nullptr, &made);
        // A type that cannot be mixed plays nowhere.
        if (made == nullptr)
            return false;
        made->mName = value->mName;
        made->mFlags |= value->mFlags;
        AddAnimatedValue(made);
        mixer = made;
    }
    mixer->AddValue(controller, Ptr<AnimationValueInterfaceBase>(value), weight, Ptr<AnimationValueInterfaceBase>(),
                    start, end);
    return true;
}

void ChoreAgentInst::OnActiveChanged(const PlaybackController& controller)
{
    Agent* agent = mpAgent.Get();
    if (agent == nullptr)
        return;
    const bool active = controller.IsActive();
    // The chore places the agent: the walk must not take that for a step.
    if (active && FindAnimatedValue(AbsoluteNodeName(), nullptr, 0))
        ChoreJoints::Get().SkipNextWalk(*agent);
    if (!mpChoreAgent || !mpChoreAgent->mAttachment.mbDoAttach)
        return;
    Node* node = agent->mpNode.Get();
    if (node == nullptr)
        return;
    if (active)
        Attach(*node);
    else if (!mpChoreAgent->mAttachment.mbLeaveAttachedWhenComplete)
        node->DetachFromParent(true);
}

void ChoreAgentInst::Attach(Node& node)
{
    const ChoreAgent::Attachment& attachment = mpChoreAgent->mAttachment;
    if (strcasecmp(attachment.mAttachTo.c_str(), "nothing") == 0) {
        node.DetachFromParent(true);
        return;
    }
    const String name = mpChoreInst != nullptr ? mpChoreInst->RemapAgentName(attachment.mAttachTo)
                                               : attachment.mAttachTo;
    Ptr<Agent> target = Agent::FindAgent(name);
    if (!target || target->mpNode == nullptr)
        return;
    Node* targetNode = target->mpNode.Get();
    if (attachment.mAttachToNode.Length() != 0) {
        if (auto* skeleton = targetNode->GetObject<SkeletonInstance>(Symbol(), false)) {
            if (const Skeleton* bones = skeleton->mhSkeleton.GetObject()) {
                const int index = bones->FindEntryIndex(Symbol(attachment.mAttachToNode.c_str()));
                if (index >= 0 && index < skeleton->mNodes.GetSize() && skeleton->mNodes[index].mNode != nullptr)
                    targetNode = skeleton->mNodes[index].mNode.Get();
            }
        }
    }
    // A target at or below the agent's own node is refused by the node with a line.
    if (!node.AttachTo(targetNode, attachment.mbAttachPreserveWorldPos))
        return;
    if (!attachment.mbAttachPreserveWorldPos) {
        node.SetLocalPosition(attachment.mAttachPos);
        node.SetLocalRotation(attachment.mAttachQuat);
    }
}

void ChoreAgentInst::OnCompleted(const PlaybackController& controller)
{
    if (&controller != mpController.Get())
        return;
    SetController(nullptr);
    LeaveScenePlayingChores();
    mpAgent.Reset();
    mControlBindings.clear();
}

int32_t ChoreAgentInst::GetResourceFlags() const
{
    return mpCurrentResource != nullptr ? mpCurrentResource->mFlags.mFlags : 0;
}

AnimationValueInterfaceBase* ChoreAgentInst::FindResourceControlValue(Symbol name) const
{
    if (mpCurrentResource == nullptr)
        return nullptr;
    // The control animation lives as long as the chore, which this instance keeps locked.
    return mpCurrentResource->mControlAnimation.FindAnimatedValue(name, nullptr, 0).Get();
}

int ChoreAgentInst::GetResourceBlockCount() const
{
    return mpCurrentResource != nullptr ? mpCurrentResource->mBlocks.GetSize() : 0;
}

void ChoreAgentInst::GetResourceBlock(int index, float& start, float& end) const
{
    if (mpCurrentResource == nullptr || index < 0 || index >= mpCurrentResource->mBlocks.GetSize()) {
        start = 0.0f;
        end = 0.0f;
        return;
    }
    start = mpCurrentResource->mBlocks[index].mStartTime;
    end = mpCurrentResource->mBlocks[index].mEndTime;
}

PropertySet* ChoreAgentInst::GetResourceProperties() const
{
    return mpCurrentResource != nullptr ? &mpCurrentResource->mResourceProperties : nullptr;
}

// ---- Type description ----

namespace {

void* NewAgentInst() { return new (std::nothrow) ChoreAgentInst(); }
void DeleteAgentInst(void* object) { delete static_cast<ChoreAgentInst*>(object); }
void ConstructAgentInst(void* memory) { ::new (memory) ChoreAgentInst(); }
void CopyConstructAgentInst(void* memory, const void* source)
{
    ::new (memory) ChoreAgentInst(*static_cast<const ChoreAgentInst*>(source));
}
void DestroyAgentInst(void* object) { static_cast<ChoreAgentInst*>(object)->~ChoreAgentInst(); }

} // namespace

const MetaClassOperations* MetaType<ChoreAgentInst>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{&NewAgentInst,           &DeleteAgentInst,  &ConstructAgentInst,
                                                     &CopyConstructAgentInst, &DestroyAgentInst, nullptr};
    return &sOperations;
}

void MetaType<ChoreAgentInst>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sBase;
    Meta::InitMember(sBase, "Baseclass_Animation", Meta::BaseOffsetIn<ChoreAgentInst, Animation>(),
                     MemberFlag_BaseClass, &GetMetaClassDescription<Animation>);
    d.AddMember(&sBase);
}
