/*
 * Gives an agent a scene-graph node for each skeleton entry, binds animation values to the nodes'
 * mixers and writes the mixed results into the nodes' local transforms. SetupModule checks the
 * agent's properties and hands over to Create, which fills mNodes in the order of the skeleton's
 * entries. AddAnimatedValue and Update depend on that shared index, while FindNodeData searches by
 * node name. Update poses the parent agent's instance first, then the joints, then the additional
 * nodes in list order.
 */
#include "animation/SkeletonInstance.h"

#include "foundation/ConsoleLine.h"
#include "foundation/GameClock.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaPointerTypes.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Scene.h"

namespace {

const Symbol kSkeletonInstanceName("Skeleton Instance");
const Symbol kSkeletonFile("Skeleton File");

// Local transforms are changed through this helper and the next so that the write is always paired
// with the invalidation; without it the node could go on using a world transform built from the
// old position.
void SetNodeLocalPosition(Node& node, const Vector3& position)
{
    node.mLocalTransform.mTrans = position;
    node.InvalidateWorldTransform();
}

void SetNodeLocalRotation(Node& node, const Quaternion& rotation)
{
    node.mLocalTransform.mRot = rotation;
    node.InvalidateWorldTransform();
}

} // namespace

// ---- Node data ----

SkeletonInstance::SklNodeData::SklNodeData(const Ptr<Node>& node, const Skeleton::Entry* entry)
{
    Setup(node, entry);
}

// The members are listed by hand, so a field added to the struct must be added here as well or
// assignment will silently leave it out.
SkeletonInstance::SklNodeData& SkeletonInstance::SklNodeData::operator=(const SklNodeData& other)
{
    mNode = other.mNode;
    mRestTransform = other.mRestTransform;
    mRestBoneLength = other.mRestBoneLength;
    mRestBoneOffset = other.mRestBoneOffset;
    mHomogenousRotation = other.mHomogenousRotation;
    mPositionMixer.mFlags = other.mPositionMixer.mFlags;
    mPositionMixer.mCurrentValue = other.mPositionMixer.mCurrentValue;
    mRotationMixer.mFlags = other.mRotationMixer.mFlags;
    mRotationMixer.mCurrentValue = other.mRotationMixer.mCurrentValue;
    mPoseFlags = other.mPoseFlags;
    return *this;
}

// With a null entry the rest data keeps its present values; only the node, the pose flags and the
// mixers' current values are set.
void SkeletonInstance::SklNodeData::Setup(const Ptr<Node>& node, const Skeleton::Entry* entry)
{
    mNode = node;
    if (entry != nullptr) {
        mRestTransform = entry->mRestXform;
        mRestBoneLength = entry->mBoneLength;
        mRestBoneOffset = entry->mBoneOffset;
        mHomogenousRotation = entry->mHomogenousRotation;
    }
    // A plain assignment that has to come before InitMixers, which ORs in the restricted-pass bit;
    // in the other order that bit would be lost.
    mPoseFlags = ePoseFromCurrent;
    InitMixers(entry);
}

void SkeletonInstance::SklNodeData::InitMixers(const Skeleton::Entry* entry)
{
    mPositionMixer.mCurrentValue = Vector3();
    mRotationMixer.mCurrentValue = Quaternion();
    if (entry != nullptr && (entry->mFlags.mFlags & 1))
        mPoseFlags |= ePoseInRestrictedPass;
}

// Position and rotation are blended from a start pose towards the mixers' results by their
// contributions. The start is the node's own local transform with ePoseFromCurrent, otherwise
// default-constructed values. The position is written only when its mixer contributes, but the
// rotation is written every time.
void SkeletonInstance::SklNodeData::UpdatePose(bool restricted, const Vector3& scale)
{
    if (!mNode || (restricted && !(mPoseFlags & ePoseInRestrictedPass)))
        return;
    Node& node = *mNode;
    Vector3 startPosition;
    Quaternion startRotation;
    if (mPoseFlags & ePoseFromCurrent) {
        startPosition = node.mLocalTransform.mTrans;
        startRotation = node.mLocalTransform.mRot;
    }

    const ComputedValue position = mPositionMixer.ComputeValue(0.0f, 1.0f);
    if (position.mContribution > 0.0f && position.mpValue != nullptr) {
        Vector3 v = *static_cast<const Vector3*>(position.mpValue);
        // Homogenized translations are in units of bone length, in a frame that
        // mHomogenousRotation turns into the joint's own. With a rest length of 2, (0.5, 0, 0)
        // becomes (1, 0, 0) before the rotation. A length of 1e-6 or less leaves the value as it
        // is, and scale applies only to plain translations.
        if (mPositionMixer.mFlags & eHomogenizedTranslation) {
            if (mRestBoneLength > 1e-6f)
                v = mHomogenousRotation * (v * mRestBoneLength);
        } else {
            v = Vector3(v.x * scale.x, v.y * scale.y, v.z * scale.z);
        }
        // Linear blend: from a start x of 2 towards 10 with a contribution of 0.25, x becomes 2 +
        // 8 * 0.25 = 4.
        SetNodeLocalPosition(node, startPosition + (v - startPosition) * position.mContribution);
    }

    const ComputedValue rotation = mRotationMixer.ComputeValue(0.0f, 1.0f);
    Quaternion q = startRotation;
    if (rotation.mpValue != nullptr) {
        const Quaternion& mixed = *static_cast<const Quaternion*>(rotation.mpValue);
        // A contribution this close to 1 takes the mixed rotation as it stands and skips the
        // slerp; one of zero or less leaves the start rotation.
        if (double(rotation.mContribution) > double(0.999999f))
            q = mixed;
        else if (rotation.mContribution > 0.0f)
            Quaternion::Slerp(startRotation, mixed, rotation.mContribution, q);
    }
    SetNodeLocalRotation(node, q);
}

// ---- Instance ----

Ptr<Node> SkeletonInstance::FindBoneNode(Agent& agent, Symbol name)
{
    if (!agent.mpNode)
        return nullptr;
    SkeletonInstance* instance = agent.mpNode->GetObject<SkeletonInstance>(Symbol(), false);
    SklNodeData* data = instance != nullptr ? instance->FindNodeData(name) : nullptr;
    return data != nullptr ? data->mNode : nullptr;
}

SkeletonInstance::SkeletonInstance(const SkeletonInstance& other)
    : mpAgent(other.mpAgent), mhSkeleton(other.mhSkeleton)
{
}

// The order matters: the agent is the way to the property set, so the callbacks registered for
// this instance are removed before mpAgent is cleared. The additional records were made with new
// in GetAdditionalNode and are deleted here.
SkeletonInstance::~SkeletonInstance()
{
    mAdditionalNodes.DeleteAll();
    if (mpAgent) {
        if (PropertySet* props = mpAgent->GetRuntimeProps())
            props->RemoveAllCallbacks(this);
    }
    mNodes.ClearElements();
    mhSkeleton = HandleBase();
    mpRootNode = nullptr;
    mpAgent = nullptr;
}

void SkeletonInstance::SetupModule(Agent& agent, const Handle<PropertySet>& moduleProps)
{
    PropertySet* props = agent.GetRuntimeProps();
    if (props == nullptr || !agent.mpNode || !props->HasParent(moduleProps, true))
        return;
    Handle<Skeleton> handle;
    if (!props->GetKeyValue<Handle<Skeleton>>(kSkeletonFile, handle, 1))
        return;
    Skeleton* skeleton = handle.GetObject();
    if (skeleton == nullptr)
        return;
    // Must run before Create, because Setup copies the rest data out of the entries; nodes pick up
    // a later recomputation only through ResetHomogenousInfo.
    skeleton->ComputeHomogenousInfo();
    Create(*skeleton, &agent, agent.mpNode, handle);
}

SkeletonInstance* SkeletonInstance::Create(Skeleton& skeleton, Agent* agent, const Ptr<Node>& parent,
                                           const Handle<Skeleton>& handle)
{
    // Its owner deletes it through its description, so it is made through the description too.
    auto* instance = static_cast<SkeletonInstance*>(GetMetaClassDescription<SkeletonInstance>()->New());
    if (instance == nullptr)
        return nullptr;
    instance->mpAgent = agent;
    instance->mhSkeleton = handle;
    if (agent != nullptr) {
        if (PropertySet* props = agent->GetRuntimeProps())
            props->CallCallbacksOfOwner(instance);
    }
    // The nodes belong to the agent of the parent node, not to the agent argument, so they still
    // get an owner when agent is null.
    Agent* owner = parent ? parent->GetAgent() : nullptr;
    instance->mpRootNode = Node::Create();
    if (instance->mpRootNode) {
        instance->mpRootNode->mName = kSkeletonInstanceName;
        instance->mpRootNode->SetAgent(owner);
        if (parent)
            instance->mpRootNode->AttachTo(parent.Get(), false);
    }

    const int count = skeleton.mEntries.GetSize();
    // Mixers hold their entries by address: the array never moves once filled.
    instance->mNodes.SetCapacity(count);
    for (int i = 0; i < count; ++i) {
        Ptr<Node> node = Node::Create();
        if (node)
            node->SetAgent(owner);
        // The element is added even when its node could not be made, so that index i in mNodes
        // keeps meaning entry i. Later code tests mNode for null.
        SklNodeData* data = instance->mNodes.AddDefaultElement();
        if (data != nullptr)
            data->Setup(node, &skeleton.mEntries[i]);
    }
    // A second pass, because an entry may name a parent with a higher index, so every node has to
    // exist before any is attached.
    for (int i = 0; i < instance->mNodes.GetSize(); ++i) {
        Node* node = instance->mNodes[i].mNode.Get();
        if (node == nullptr)
            continue;
        const Skeleton::Entry& entry = skeleton.mEntries[i];
        node->mName = entry.mJointName;
        SetNodeLocalPosition(*node, entry.mLocalPos);
        SetNodeLocalRotation(*node, entry.mLocalQuat);
        const int parentIndex = entry.mParentIndex;
        // A parent index that is negative, out of range or the entry's own hangs the joint on the
        // instance's root node; -1, for example, makes it a top-level joint.
        Node* parentNode = parentIndex >= 0 && parentIndex < instance->mNodes.GetSize() && parentIndex != i
                               ? instance->mNodes[parentIndex].mNode.Get()
                               : instance->mpRootNode.Get();
        if (parentNode != nullptr)
            node->AttachTo(parentNode, false);
    }
    // When either the agent or the parent is missing, the instance is not added to any node and
    // remains the caller's to delete.
    if (agent != nullptr && parent)
        parent->AddObjData(instance, Symbol());
    return instance;
}

// The skeleton maps the value's name to an entry index, which is used directly on mNodes.
// Additional nodes are searched only when that gives no joint, so a joint wins over an additional
// node of the same name. The result is false when no target has the name or the value is neither a
// Vector3 nor a Quaternion.
bool SkeletonInstance::AddAnimatedValue(PlaybackController* controller, AnimationValueInterfaceBase* value)
{
    if (controller == nullptr || value == nullptr)
        return false;
    SklNodeData* target = nullptr;
    if (Skeleton* skeleton = mhSkeleton.GetObject()) {
        const int index = skeleton->FindEntryIndex(value->mName);
        if (index >= 0 && index < mNodes.GetSize())
            target = &mNodes[index];
    }
    if (target == nullptr) {
        for (AdditionalNode* node = mAdditionalNodes.GetHead(); node != nullptr; node = node->next) {
            if (node->mNode && node->mNode->mName == value->mName)
                target = node;
        }
    }
    if (target == nullptr)
        return false;

    MetaClassDescription* type = value->GetValueClassDescription();
    if (type == GetMetaClassDescription<Vector3>()) {
        AnimationMixer<Vector3, 0>& mixer = target->mPositionMixer;
        const bool homogenized = (value->mFlags & AnimationValueInterfaceBase::eValueHomogenized) != 0;
        // The first translation fixes the mixer's mode, because UpdatePose interprets the mixed
        // result as a whole in one way. If a homogenized value set 0x800, a later plain value is
        // refused, as bone-length units and plain units cannot be blended.
        if (!(mixer.mFlags & (ePlainTranslation | eHomogenizedTranslation))) {
            mixer.mFlags |= homogenized ? eHomogenizedTranslation : ePlainTranslation;
        } else if (((mixer.mFlags & eHomogenizedTranslation) != 0) != homogenized) {
            ConsoleLine(2, nullptr) << "Can't mix homogenized and non-homogonized animation data!\n";
            return false;
        }
        mixer.AddValue(controller, value, 1.0f);
        return true;
    }
    if (type == GetMetaClassDescription<Quaternion>()) {
        target->mRotationMixer.AddValue(controller, value, 1.0f);
        return true;
    }
    return false;
}

// No record is kept of which joints a controller drives, so each mixer is asked to drop it.
void SkeletonInstance::RemoveController(PlaybackController* controller)
{
    for (SklNodeData& data : mNodes) {
        data.mPositionMixer.RemoveValue(controller);
        data.mRotationMixer.RemoveValue(controller);
    }
    for (AdditionalNode* node = mAdditionalNodes.GetHead(); node != nullptr; node = node->next) {
        node->mPositionMixer.RemoveValue(controller);
        node->mRotationMixer.RemoveValue(controller);
    }
}

void SkeletonInstance::Update()
{
    const int32_t frame = GameClock::FrameNumber();
    if (mLastUpdateFrame == frame)
        return;
    // Marked first: a parent chain that came back here would otherwise pose without end.
    mLastUpdateFrame = frame;

    // The agent may hang below a node of another agent, so that agent's skeleton is posed first.
    // The recursion climbs one agent at a time, and the frame mark keeps a shared parent from
    // being posed again for each child. A parent node of the same agent is passed over.
    if (mpAgent && mpAgent->mpNode && mpAgent->mpNode->mpParent != nullptr) {
        Agent* parentAgent = mpAgent->mpNode->mpParent->GetAgent();
        if (parentAgent != nullptr && parentAgent != mpAgent.Get() && parentAgent->mpNode) {
            if (SkeletonInstance* parent = parentAgent->mpNode->GetObject<SkeletonInstance>(Symbol(), false))
                parent->Update();
        }
    }

    // True only before the clock has any time and in a scene with stop motion enabled; nodes
    // without ePoseInRestrictedPass then keep their present transform.
    const bool restricted = GameClock::HasNoTimeYet() && mpAgent && mpAgent->mpScene &&
                            (mpAgent->mpScene->GetSceneFlags() & Scene::eEnableStopMotion);
    const Skeleton* skeleton = mhSkeleton.GetObject();
    const int scaled = skeleton != nullptr ? skeleton->mEntries.GetSize() : 0;
    for (int i = 0; i < mNodes.GetSize(); ++i) {
        // Nodes past the end of the skeleton's entries, or all of them when the handle gives no
        // skeleton, are left unscaled.
        const Vector3 scale = i < scaled ? skeleton->mEntries[i].mAnimTranslationScale : Vector3(1.0f, 1.0f, 1.0f);
        mNodes[i].UpdatePose(restricted, scale);
    }
    for (AdditionalNode* node = mAdditionalNodes.GetHead(); node != nullptr; node = node->next)
        node->UpdatePose(restricted, Vector3(1.0f, 1.0f, 1.0f));
}

// The list owns the returned record, so callers must not delete it. A new node is only named and
// given the agent; it is not attached to a parent here.
SkeletonInstance::AdditionalNode* SkeletonInstance::GetAdditionalNode(Symbol name, bool create)
{
    for (AdditionalNode* node = mAdditionalNodes.GetHead(); node != nullptr; node = node->next) {
        if (node->mNode && node->mNode->mName == name)
            return node;
    }
    if (!create)
        return nullptr;
    Ptr<Node> node = Node::Create();
    if (!node)
        return nullptr;
    node->mName = name;
    node->SetAgent(mpAgent.Get());
    // Setup is not called, so mPoseFlags starts at 0: unless changed later, the record is skipped
    // in restricted passes and blends from default values rather than from the node's current
    // transform.
    auto* record = new AdditionalNode();
    record->mNode = node;
    mAdditionalNodes.PushBack(record);
    return record;
}

void SkeletonInstance::SortAdditionalNodes()
{
    // A record whose node is an ancestor of an earlier record's node moves to the front; each
    // move puts an ancestor before a descendant, so the passes end.
    bool moved = true;
    // Each pass makes at most one move. With A above B above C, the list C, B, A becomes B, C, A,
    // then A, B, C, and a third pass finds nothing to move. The limit on passes is a second guard
    // against looping.
    for (int pass = 0; moved && pass <= mAdditionalNodes.GetCount(); ++pass) {
        moved = false;
        // The scan stops at a move and starts again from the head, since the list has changed
        // under both cursors.
        for (AdditionalNode* later = mAdditionalNodes.GetHead(); later != nullptr && !moved; later = later->next) {
            for (AdditionalNode* earlier = mAdditionalNodes.GetHead(); earlier != later; earlier = earlier->next) {
                // LacksAncestor is negated: the test holds when later's node is an ancestor of
                // earlier's and so has to be posed before it.
                if (later->mNode && earlier->mNode && later->mNode.Get() != earlier->mNode.Get() &&
                    !earlier->mNode->LacksAncestor(later->mNode.Get())) {
                    mAdditionalNodes.Remove(later);
                    mAdditionalNodes.PushFront(later);
                    moved = true;
                    break;
                }
            }
        }
    }
}

// Matches the node's current name and returns the first hit. The pointer leads into mNodes, so it
// holds only while that array stays as it is.
SkeletonInstance::SklNodeData* SkeletonInstance::FindNodeData(Symbol name)
{
    for (SklNodeData& data : mNodes) {
        if (data.mNode && data.mNode->mName == name)
            return &data;
    }
    return nullptr;
}

// Entries are matched by joint name instead of index, so the given skeleton may order its joints
// differently. Joints without a node here are skipped, nodes without an entry keep their old data,
// and mhSkeleton does not change.
void SkeletonInstance::ResetHomogenousInfo(const Handle<Skeleton>& handle)
{
    Skeleton* skeleton = handle.GetObject();
    if (skeleton == nullptr)
        return;
    skeleton->ComputeHomogenousInfo();
    for (const Skeleton::Entry& entry : skeleton->mEntries) {
        SklNodeData* data = FindNodeData(entry.mJointName);
        if (data == nullptr)
            continue;
        data->mRestTransform = entry.mRestXform;
        data->mRestBoneLength = entry.mBoneLength;
        data->mRestBoneOffset = entry.mBoneOffset;
        data->mHomogenousRotation = entry.mHomogenousRotation;
        data->mPoseFlags = int32_t(entry.mFlags.mFlags);
    }
}

// ---- Descriptions ----

void MetaType<SkeletonInstance>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[3];
    Meta::InitMember(sMembers[0], "mpAgent", Meta::OffsetIn(&SkeletonInstance::mpAgent), 0,
                     &GetMetaClassDescription<Ptr<PtrBase>>);
    Meta::InitMember(sMembers[1], "mhSkeleton", Meta::OffsetIn(&SkeletonInstance::mhSkeleton), 0,
                     &GetMetaClassDescription<HandleLock<Skeleton>>);
    Meta::InitMember(sMembers[2], "mNodes", Meta::OffsetIn(&SkeletonInstance::mNodes), 0,
                     &GetMetaClassDescription<DCArray<SkeletonInstance::SklNodeData>>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
}

const char* MetaType<SkeletonInstance::SklNodeData>::TypeInfoName()
{
    return Meta::NestedTypeName("struct", "SkeletonInstance", "SklNodeData");
}

// Only the node is described, so code working through the description does not see the mixers,
// rest data or pose flags.
void MetaType<SkeletonInstance::SklNodeData>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sNode;
    Meta::InitMember(sNode, "mNode", Meta::OffsetIn(&SkeletonInstance::SklNodeData::mNode), 0,
                     &GetMetaClassDescription<Ptr<PtrBase>>);
    d.AddMember(&sNode);
}
