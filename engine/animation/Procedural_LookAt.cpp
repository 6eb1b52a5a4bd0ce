/*
 * Turns the position of a target into a limited rotation for one node of the host agent. Binding
 * stores the host, subscribes to the property set, whose callbacks fill in the target, host bone
 * and constraints, and then splices a private node above that bone. After that, a ComputeValue
 * call runs ComputeLookRotation: it resolves both nodes by name, measures the direction with the
 * host node's own rotation removed, and lets ConstrainedRotation pick the nearest allowed turn.
 * The settings must arrive before the private node is attached, since they name the bone.
 * Callbacks and values both hold raw pointers to the look-at, so copying, binding and destruction
 * have to keep them in step.
 */
#include "animation/Procedural_LookAt.h"

#include "animation/ProceduralMeta.h"
#include "animation/ChoreResourceBinding.h"
#include "animation/SkeletonInstance.h"
#include "foundation/Method1.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <cmath>
#include <string>

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kRadiansPerDegree = 0.017453292f;
// Below this a direction, or its horizontal part, has no usable angle.
constexpr float kLookAtShortest = 1e-20f;

float LookAtClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The search of one axis over one constraint's range: a turn inside it is taken as it is
// (distance 0); outside it the nearest limit is taken when it is nearer than the best so far.
bool ImproveAxis(float angle, float lo, float hi, float& best, float& out)
{
    // A best of 0 means an earlier constraint already contained the angle, so the first one that
    // contains it wins. Equal limits leave out untouched.
    if (!(best > 0.0f) || hi == lo)
        return false;
    if (angle >= lo && angle <= hi) {
        out = angle;
        best = 0.0f;
        return true;
    }
    // For angle 50 and the range -30 to 30 the distance is 20 and the result 30; a later range of
    // 40 to 45 is only 5 away and replaces it with 45.
    const float d = angle < lo ? lo - angle : angle - hi;
    // The strict comparison keeps the earlier constraint when two are equally near.
    if (!(d < best))
        return false;
    out = LookAtClamp(angle, lo, hi);
    best = d;
    return true;
}

std::string NodeNameWithSuffix(const String& name)
{
    return std::string(name.c_str()) + Procedural_LookAt::kPrivateNodeSuffix;
}

SkeletonInstance* FindSkeletonInstance(Agent& agent)
{
    return agent.mpNode ? agent.mpNode->GetObject<SkeletonInstance>(Symbol(), false) : nullptr;
}

} // namespace

// ---- Value ----

Procedural_LookAt_Value::Procedural_LookAt_Value()
{
    // The value has no node name yet; SetHostNode gives it one when the host key is delivered.
    SetKind(eKindSkeletonNode);
    mCurrentContribution = 1.0f;
    mCurrentValue = Quaternion();
}

ComputedValue Procedural_LookAt_Value::ComputeValue(float, float)
{
    // With an owner, nodes and target are resolved again on each request, so the rotation follows
    // a moving target without any update step.
    mCurrentValue = mpLookAt != nullptr ? mpLookAt->ComputeLookRotation() : Quaternion();
    return {&mCurrentValue, mCurrentContribution};
}

MetaClassDescription* Procedural_LookAt_Value::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<Procedural_LookAt_Value>();
}

// ---- Look-at ----

Procedural_LookAt::Procedural_LookAt()
{
    mLength = 1.0f;
    auto* value = new Procedural_LookAt_Value();
    value->mpLookAt = this;
    AddAnimatedValue(value);
}

// The watched set's pointer is copied, but no callbacks are registered for the new object; that
// happens when it is bound itself.
Procedural_LookAt::Procedural_LookAt(Procedural_LookAt& other)
    : Animation(other), mpWatchedProperties(other.mpWatchedProperties), mpReserved(other.mpReserved),
      mpHostAgent(other.mpHostAgent), mHostNode(other.mHostNode), mTargetAgent(other.mTargetAgent),
      mTargetNode(other.mTargetNode), mbUsePrivateNode(other.mbUsePrivateNode), mTargetOffset(other.mTargetOffset),
      mNeutralRotation(other.mNeutralRotation), mForcedConstraint(other.mForcedConstraint),
      mConstraints(other.mConstraints)
{
    // The moved values would otherwise still name the source, which may go first.
    AdoptValues();
}

Procedural_LookAt::~Procedural_LookAt()
{
    // The callbacks hold this address, so a key changed after destruction would call into a dead
    // object. The set is held by raw pointer and must still exist at this point.
    if (mpWatchedProperties != nullptr)
        mpWatchedProperties->RemoveAllCallbacks(this);
    mpWatchedProperties = nullptr;
}

MetaClassDescription* Procedural_LookAt::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<Procedural_LookAt>();
}

Procedural_LookAt_Value* Procedural_LookAt::GetLookAtValue() const
{
    if (mValues.GetSize() == 0 || mValues[0] == nullptr)
        return nullptr;
    // Only the first value is looked at; one of another type gives null through the dynamic_cast.
    return dynamic_cast<Procedural_LookAt_Value*>(mValues[0].Get());
}

void Procedural_LookAt::AdoptValues()
{
    // Goes through the whole list, not just the first entry; null entries and values of other
    // types fail the cast and are left alone.
    for (const Ptr<AnimationValueInterfaceBase>& value : mValues) {
        if (auto* lookAt = dynamic_cast<Procedural_LookAt_Value*>(value.Get()))
            lookAt->mpLookAt = this;
    }
}

bool Procedural_LookAt::AddToChoreInst(ChoreResourceBinding& binding)
{
    AdoptValues();
    mpHostAgent = binding.GetAgent();
    // Comes before AttachPrivateNode, which needs the host bone name these callbacks deliver.
    WatchProperties(binding.GetResourceProperties());
    AttachPrivateNode();
    // The base step runs last, when the callbacks have had their chance to name the value.
    return Animation::MetaOperation_AddToChoreInst(this, nullptr, nullptr, &binding) != eMetaOp_Fail;
}

void Procedural_LookAt::WatchProperties(PropertySet* properties)
{
    // When the look-at moves to another set, the old one must stop calling it.
    if (mpWatchedProperties != nullptr && mpWatchedProperties != properties)
        mpWatchedProperties->RemoveAllCallbacks(this);
    mpWatchedProperties = properties;
    if (properties == nullptr)
        return;
    // Binding again to the same set would otherwise register each callback twice.
    properties->RemoveAllCallbacks(this);
    using Self = Procedural_LookAt;
    properties->AddKeyCallback(Symbol("Use Private Node"), new Method1<Self, bool>(this, &Self::SetUsePrivateNode));
    properties->AddKeyCallback(Symbol("Target Agent"), new Method1<Self, String>(this, &Self::SetTargetAgent));
    properties->AddKeyCallback(Symbol("Target Agent Node"), new Method1<Self, String>(this, &Self::SetTargetNode));
    properties->AddKeyCallback(Symbol("Target Agent Node Offset"),
                               new Method1<Self, Vector3>(this, &Self::SetTargetOffset));
    properties->AddKeyCallback(Symbol("Host Agent Node"), new Method1<Self, String>(this, &Self::SetHostNode));
    properties->AddKeyCallback(Symbol("Constraints"),
                               new Method1<Self, DCArray<Constraint>>(this, &Self::SetConstraints));
    // Runs the callbacks once now, so the fields take up the settings without waiting for a key to
    // change.
    properties->CallCallbacksOfOwner(this);
}

void Procedural_LookAt::SetUsePrivateNode(bool use) { mbUsePrivateNode = use; }
void Procedural_LookAt::SetTargetAgent(const String& name) { mTargetAgent = name; }
void Procedural_LookAt::SetTargetNode(const String& name) { mTargetNode = name; }
void Procedural_LookAt::SetTargetOffset(const Vector3& offset) { mTargetOffset = offset; }
void Procedural_LookAt::SetConstraints(const DCArray<Constraint>& constraints) { mConstraints = constraints; }

void Procedural_LookAt::SetHostNode(const String& name)
{
    mHostNode = name;
    // With the flag set, host bone "head" names the value "head:procedural look", so the rotation
    // drives the private node; otherwise it is named "head" and drives the bone itself. The flag
    // is read at the moment of this call.
    if (Procedural_LookAt_Value* value = GetLookAtValue())
        value->mName = mbUsePrivateNode ? Symbol(NodeNameWithSuffix(name).c_str()) : Symbol(name.c_str());
}

void Procedural_LookAt::AttachPrivateNode()
{
    // Each early return leaves the node hierarchy as it was, so the call can be repeated later, as
    // GetHostNode does when the skeleton was not ready at binding.
    Agent* host = mpHostAgent.Get();
    if (host == nullptr || mHostNode.Empty())
        return;
    SkeletonInstance* instance = FindSkeletonInstance(*host);
    Skeleton* skeleton = instance != nullptr ? instance->mhSkeleton.GetObject() : nullptr;
    if (skeleton == nullptr)
        return;
    // The skeleton's entry index is used directly in the instance's node list, so the two must run
    // in the same order; the size check covers an instance with fewer nodes.
    const int index = skeleton->FindEntryIndex(Symbol(mHostNode.c_str()));
    if (index < 0 || index >= instance->mNodes.GetSize() || !instance->mNodes[index].mNode)
        return;
    Node* bone = instance->mNodes[index].mNode.Get();
    SkeletonInstance::AdditionalNode* record =
        instance->GetAdditionalNode(Symbol(NodeNameWithSuffix(mHostNode).c_str()), true);
    if (record == nullptr || !record->mNode)
        return;
    record->mPoseFlags &= ~SkeletonInstance::ePoseFromCurrent;
    Node* privateNode = record->mNode.Get();
    // Turns parent > bone into parent > private node > bone. A private node that already has a
    // parent is not inserted again, and a bone without a parent is left where it is.
    if (privateNode->mpParent == nullptr && bone->mpParent != nullptr) {
        // Saved first, because attaching the bone to the private node changes bone->mpParent.
        Node* parent = bone->mpParent;
        bone->AttachTo(privateNode, false);
        privateNode->AttachTo(parent, false);
        // The insertion changed the parent links, so the additional nodes are put in order again.
        instance->SortAdditionalNodes();
    }
    mNeutralRotation = Quaternion();
}

Node* Procedural_LookAt::GetHostNode()
{
    Agent* host = mpHostAgent.Get();
    if (host == nullptr)
        return nullptr;
    SkeletonInstance* instance = FindSkeletonInstance(*host);
    if (instance == nullptr)
        return nullptr;
    if (mbUsePrivateNode) {
        // Only a host bone of the skeleton gets a private node; without one the agent's own
        // node stands in (the caller's fallback).
        if (mHostNode.Empty())
            return nullptr;
        SkeletonInstance::AdditionalNode* record =
            instance->GetAdditionalNode(Symbol(NodeNameWithSuffix(mHostNode).c_str()), false);
        // A private node without a child is not above any bone yet, so attaching is tried once
        // more, followed by a fresh lookup.
        if (record == nullptr || !record->mNode || record->mNode->mpFirstChild == nullptr) {
            AttachPrivateNode();
            record = instance->GetAdditionalNode(Symbol(NodeNameWithSuffix(mHostNode).c_str()), false);
        }
        return record != nullptr && record->mNode && record->mNode->mpFirstChild != nullptr ? record->mNode.Get()
                                                                                             : nullptr;
    }
    // Without a private node the bone itself is the host; an unknown name gives null and leads to
    // the same fallback.
    SkeletonInstance::SklNodeData* data = instance->FindNodeData(Symbol(mHostNode.c_str()));
    return data != nullptr ? data->mNode.Get() : nullptr;
}

Agent* Procedural_LookAt::GetCameraAgent()
{
    Scene* scene = Scene::GetBottomScene();
    if (scene == nullptr)
        return nullptr;
    Ptr<Camera> camera = scene->GetActiveCamera();
    // The result is a raw pointer that does not keep the agent alive, so callers fetch it for each
    // computation instead of storing it.
    return camera ? camera->GetAgent() : nullptr;
}

Node* Procedural_LookAt::FindTargetNode(Agent& target)
{
    if (!mTargetNode.Empty()) {
        if (SkeletonInstance* instance = FindSkeletonInstance(target)) {
            const Symbol name(mTargetNode.c_str());
            // Additional nodes are searched before skeleton bones, so an additional node wins when
            // both carry the name. If neither has it, the target is the agent's own node.
            SkeletonInstance::AdditionalNode* record = instance->GetAdditionalNode(name, false);
            if (record != nullptr && record->mNode)
                return record->mNode.Get();
            if (SkeletonInstance::SklNodeData* data = instance->FindNodeData(name); data != nullptr && data->mNode)
                return data->mNode.Get();
        }
    }
    return target.mpNode.Get();
}

Vector3 Procedural_LookAt::DirectionInNeutralFrame(Node& node, const Vector3& target)
{
    // Measuring with the rotation in place would feed the last result back in: a node already
    // turned 20 degrees toward its target would see it straight ahead, and the next answer would
    // be 0.
    const Quaternion saved = node.mLocalTransform.mRot;
    node.mLocalTransform.mRot = Quaternion();
    // Makes the next read of the world transform take the cleared rotation into account.
    node.InvalidateWorldTransform();
    const Transform world = node.GetWorldTransform();
    Vector3 v;
    // For a unit quaternion the conjugate is the inverse, so this takes the world-space difference
    // into the node's frame. Its length is kept, not normalised.
    Quaternion::RotateVector(v, target - world.mTrans, world.mRot.Conjugate());
    node.mLocalTransform.mRot = saved;
    // Needed a second time, or the world transform computed with the cleared rotation would stay
    // in use.
    node.InvalidateWorldTransform();
    return v;
}

Quaternion Procedural_LookAt::ComputeLookRotation()
{
    Agent* host = mpHostAgent.Get();
    if (host == nullptr)
        return Quaternion();
    Node* hostNode = GetHostNode();
    if (hostNode == nullptr)
        hostNode = host->mpNode.Get();
    // The exact name "cam" is reserved for the active camera, so an agent of that name cannot be
    // found by it. Both ways look the target up anew on each call.
    Agent* target = mTargetAgent == "cam" ? GetCameraAgent() : Agent::FindAgent(mTargetAgent.c_str()).Get();
    if (hostNode == nullptr || target == nullptr)
        return Quaternion();
    Node* targetNode = FindTargetNode(*target);
    if (targetNode == nullptr)
        return Quaternion();
    const Transform& w = targetNode->GetWorldTransform();
    Vector3 offset;
    // The offset is given in the target node's axes, so the aimed-at point swings round with the
    // target as it turns.
    Quaternion::RotateVector(offset, mTargetOffset, w.mRot);
    // Worked out as a copy while w is current: DirectionInNeutralFrame changes the host node for a
    // moment, and w is only a reference to the target's transform.
    const Vector3 point = w.mTrans + offset;
    const Vector3 v = DirectionInNeutralFrame(*hostNode, point);
    return ConstrainedRotation(v, mConstraints.mpStorage, mConstraints.GetSize(), mForcedConstraint);
}

Quaternion Procedural_LookAt::ConstrainedRotation(const Vector3& v, const Constraint* constraints, int count,
                                                  int forced)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Also true for a NaN length, which then gives the identity.
    if (!(length >= kLookAtShortest))
        return Quaternion();
    float yaw = 0.0f;
    const float horizontal = std::sqrt(v.x * v.x + v.z * v.z);
    if (horizontal >= kLookAtShortest) {
        const float c = LookAtClamp(v.z / horizontal, -1.0f, 1.0f);
        // acos gives 0 to 180 degrees and v.x the side. At x = 0 the sign is negative, so a target
        // exactly behind gives -180, and a range of -30 to 30 then yields -30.
        yaw = std::acos(c) * (v.x > 0.0f ? 1.0f : -1.0f) * kDegreesPerRadian;
    }
    const float pitch = std::asin(LookAtClamp(v.y / length, -1.0f, 1.0f)) * kDegreesPerRadian;

    // Starts far above any distance that limits of ordinary size in degrees can produce, so the
    // first usable range is taken.
    float bestYaw = 99999.0f;
    float bestPitch = 99999.0f;
    // A forced constraint counts as chosen from the start, so its fixed offsets apply even when
    // equal limits take both its axes out of the search.
    int chosen = forced;
    float yawOut = 0.0f;
    float pitchOut = 0.0f;
    // The axes are searched apart and may settle on different constraints; chosen is the last one
    // that improved either. With yaw 50 and pitch 0, ranges of -30 to 30 and -20 to 35 give 30 and
    // 0; a second constraint with yaw 40 to 60 then gives 50 and becomes the chosen one, while
    // pitch stays 0. With no constraints both angles remain 0 and the node does not turn.
    for (int i = 0; i < count; ++i) {
        if (forced != -1 && forced != i)
            continue;
        const Constraint& k = constraints[i];
        if (ImproveAxis(yaw, k.mMinLeftRight, k.mMaxLeftRight, bestYaw, yawOut))
            chosen = i;
        if (ImproveAxis(pitch, k.mMinUp, k.mMaxUp, bestPitch, pitchOut))
            chosen = i;
    }
    // The offsets come after limiting and may exceed the range: a yaw held at 30 with an offset of
    // 5 ends at 35. The check also covers a forced index beyond count, which matches no constraint
    // and leaves the identity.
    if (chosen >= 0 && chosen < count) {
        yawOut += constraints[chosen].mLeftRightFixedOffsset;
        pitchOut += constraints[chosen].mUpDownFixedOffsset;
    }
    Quaternion q;
    // The search ran in degrees while SetEuler is given radians; upward pitch is positive here and
    // is negated for it.
    q.SetEuler(-pitchOut * kRadiansPerDegree, yawOut * kRadiansPerDegree, 0.0f);
    return q;
}

// ---- Type descriptions ----

int Procedural_LookAt::MetaOperation_AddToChoreInst(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                    void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    // Both pointers arrive untyped, so the caller must pass exactly these two types.
    return static_cast<Procedural_LookAt*>(object)->AddToChoreInst(*static_cast<ChoreResourceBinding*>(userData))
               ? eMetaOp_Succeed
               : eMetaOp_Fail;
}

int Procedural_LookAt::MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                               MetaMemberDescription* member, void* userData)
{
    const int result = Animation::MetaOperation_Serialize(object, description, member, userData);
    // Reading may have put new values in the list, and those need their owner before anything asks
    // them for a rotation. This runs whatever the base result was.
    if (object != nullptr)
        static_cast<Procedural_LookAt*>(object)->AdoptValues();
    return result;
}

void MetaType<Procedural_LookAt::Constraint>::InitMetaDescription(MetaClassDescription& d)
{
    using C = Procedural_LookAt::Constraint;
    // Names and offsets are matched by index, so a new field needs an entry at the same place in
    // both lists and a larger count. The descriptions are static because their addresses are
    // handed on.
    static MetaMemberDescription sMembers[6];
    const char* const names[6] = {"mMaxLeftRight", "mMinLeftRight", "mMaxUp", "mMinUp", "mLeftRightFixedOffsset",
                                  "mUpDownFixedOffsset"};
    const size_t offsets[6] = {offsetof(C, mMaxLeftRight), offsetof(C, mMinLeftRight),
                               offsetof(C, mMaxUp),        offsetof(C, mMinUp),
                               offsetof(C, mLeftRightFixedOffsset), offsetof(C, mUpDownFixedOffsset)};
    for (int i = 0; i < 6; ++i) {
        Meta::InitMember(sMembers[i], names[i], offsets[i], 0, &GetMetaClassDescription<float>);
        d.AddMember(&sMembers[i]);
    }
}

const MetaClassOperations* MetaType<Procedural_LookAt_Value>::GetObjectOperations()
{
    return AnimatedValueMeta::ValueOperations<Procedural_LookAt_Value>();
}

void MetaType<Procedural_LookAt_Value>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sBase;
    static MetaOperationDescription sSerialize;
    ProceduralMeta::InitRotationValueDescription(d, sBase, sSerialize);
}

const MetaClassOperations* MetaType<Procedural_LookAt>::GetObjectOperations()
{
    return ProceduralMeta::AnimationOperations<Procedural_LookAt>();
}

void MetaType<Procedural_LookAt>::InitMetaDescription(MetaClassDescription& d)
{
    using L = Procedural_LookAt;
    static MetaMemberDescription sBase, sHost, sTarget, sTargetNode, sOffset, sPrivate;
    // Serialize goes to this class's own operation, which restores the owner pointers afterwards.
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &Procedural_LookAt::MetaOperation_Serialize, nullptr},
        {eMetaOp_GetLength, &Animation::MetaOperation_GetLength, nullptr},
        {ProceduralMeta::kResourceOp2, &ProceduralMeta::SucceedQuietly, nullptr},
        {eMetaOp_AddToChoreInst, &Procedural_LookAt::MetaOperation_AddToChoreInst, nullptr},
    };
    ProceduralMeta::InitResourceDescription<L>(d, sBase, sOperations);
    // Offsets come from member pointers because offsetof is only conditionally supported for a
    // class with virtual functions. Constraints are not among the described members; they arrive
    // through the "Constraints" key.
    Meta::InitMember(sHost, "mHostNode", Meta::OffsetIn(&L::mHostNode), 0, &GetMetaClassDescription<String>);
    Meta::InitMember(sTarget, "mTargetAgent", Meta::OffsetIn(&L::mTargetAgent), 0, &GetMetaClassDescription<String>);
    Meta::InitMember(sTargetNode, "mTargetNode", Meta::OffsetIn(&L::mTargetNode), 0,
                     &GetMetaClassDescription<String>);
    Meta::InitMember(sOffset, "mTargetOffset", Meta::OffsetIn(&L::mTargetOffset), 0,
                     &GetMetaClassDescription<Vector3>);
    Meta::InitMember(sPrivate, "mbUsePrivateNode", Meta::OffsetIn(&L::mbUsePrivateNode), 0,
                     &GetMetaClassDescription<bool>);
    for (MetaMemberDescription* member : {&sHost, &sTarget, &sTargetNode, &sOffset, &sPrivate})
        d.AddMember(member);
}

namespace {

void RegisterLookAt()
{
    GetMetaClassDescription<Procedural_LookAt::Constraint>();
    // The array type is the one the "Constraints" callback receives, so it is requested along with
    // its element type.
    GetMetaClassDescription<DCArray<Procedural_LookAt::Constraint>>();
    GetMetaClassDescription<Procedural_LookAt_Value>();
    GetMetaClassDescription<Procedural_LookAt>();
}

// Being a namespace-scope object, it hands RegisterLookAt over during static initialisation, with
// no explicit call needed.
MetaTypeRegistration sLookAt(MetaTypeGroup::Further, &RegisterLookAt);

} // namespace
