/*
 * Computes one limited rotation toward the active camera and offers it to three skeleton nodes.
 * The constructor makes three values that point back to their owner; binding stores the host agent
 * and sets the third value's weight. After that, a ComputeValue call goes to ComputeEyeRotation,
 * which measures the camera's direction at the second value's node, and on to LimitedRotation,
 * which clamps yaw and pitch. Nothing is cached between the values, so each request repeats the
 * work. The back pointers must follow the values whenever a copy takes them over.
 */
#include "animation/ProceduralEyes.h"

#include "animation/ChoreResourceBinding.h"
#include "animation/ProceduralMeta.h"
#include "animation/Procedural_LookAt.h"
#include "animation/SkeletonInstance.h"
#include "meta/MetaTypeRegistration.h"
#include "scene/Agent.h"
#include "scene/Node.h"

#include <cmath>

namespace {

constexpr float kShortest = 1e-20f;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

// ---- Values ----

ComputedValue Procedural_Eyes_Value::ComputeValue(float, float contribution)
{
    // The result refers to mCurrentValue by address, so the next computation of this value
    // overwrites it.
    mCurrentValue = mpEyes != nullptr ? mpEyes->ComputeEyeRotation() : Quaternion();
    return {&mCurrentValue, GetCurrentContribution(contribution)};
}

float Procedural_Eyes_Value::GetCurrentContribution(float contribution) const
{
    if (!mbEyeWeighting)
        return mCurrentContribution;
    // A contribution of 0.05 gives 0.5, and from 0.1 upward the result stays at 1.
    const float scaled = contribution * 10.0f;
    return scaled < 1.0f ? scaled : 1.0f;
}

MetaClassDescription* Procedural_Eyes_Value::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<Procedural_Eyes_Value>();
}

// ---- Eyes ----

ProceduralEyes::ProceduralEyes()
{
    mLength = 1.0f;
    mpFirstEyeValue = new Procedural_Eyes_Value();
    mpSecondEyeValue = new Procedural_Eyes_Value();
    mpExtraValue = new Procedural_Eyes_Value();
    mpExtraValue->mbEyeWeighting = false;
    mpFirstEyeValue->mName = LeftEyeNodeName();
    mpSecondEyeValue->mName = RightEyeNodeName();
    mpExtraValue->mName = HeadNodeName();
    for (Procedural_Eyes_Value* value : {mpFirstEyeValue, mpSecondEyeValue, mpExtraValue}) {
        value->mpEyes = this;
        // Routed to the host's skeleton like a bone track of a loaded animation.
        value->SetKind(AnimationValueInterfaceBase::eKindSkeletonNode);
        AddAnimatedValue(value);
    }
}

const Symbol& ProceduralEyes::LeftEyeNodeName()
{
    static const Symbol sName("eye_left");
    return sName;
}

const Symbol& ProceduralEyes::RightEyeNodeName()
{
    static const Symbol sName("eye_right");
    return sName;
}

const Symbol& ProceduralEyes::HeadNodeName()
{
    static const Symbol sName("head");
    return sName;
}

ProceduralEyes::ProceduralEyes(ProceduralEyes& other)
    : Animation(other), mpHostAgent(other.mpHostAgent), mpFirstEyeValue(other.mpFirstEyeValue),
      mpSecondEyeValue(other.mpSecondEyeValue), mpExtraValue(other.mpExtraValue),
      mExtraValueContribution(other.mExtraValueContribution), mMaxYaw(other.mMaxYaw),
      mMaxPitchUp(other.mMaxPitchUp), mMaxPitchDown(other.mMaxPitchDown)
{
    // The values moved here; the source must no longer name them, nor they the source.
    other.mpFirstEyeValue = other.mpSecondEyeValue = other.mpExtraValue = nullptr;
    AdoptValues();
}

ProceduralEyes::~ProceduralEyes()
{
    // The values are not deleted here: these pointers are second references to what
    // AddAnimatedValue was given.
    mpFirstEyeValue = mpSecondEyeValue = mpExtraValue = nullptr;
    mpHostAgent = nullptr;
}

MetaClassDescription* ProceduralEyes::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<ProceduralEyes>();
}

void ProceduralEyes::AdoptValues()
{
    for (Procedural_Eyes_Value* value : {mpFirstEyeValue, mpSecondEyeValue, mpExtraValue}) {
        if (value != nullptr)
            value->mpEyes = this;
    }
}

bool ProceduralEyes::AddToChoreInst(ChoreResourceBinding& binding)
{
    mpHostAgent = binding.GetAgent();
    // The weight is handed over only here, so a later change of mExtraValueContribution waits for
    // the next binding.
    if (mpExtraValue != nullptr)
        mpExtraValue->mCurrentContribution = mExtraValueContribution;
    // Animation is named explicitly because this class's own operation of that name calls
    // AddToChoreInst and would recurse without end.
    return Animation::MetaOperation_AddToChoreInst(this, nullptr, nullptr, &binding) != eMetaOp_Fail;
}

Quaternion ProceduralEyes::ComputeEyeRotation()
{
    Agent* host = mpHostAgent.Get();
    Agent* camera = Procedural_LookAt::GetCameraAgent();
    if (host == nullptr || camera == nullptr || !camera->mpNode || !host->mpNode || mpSecondEyeValue == nullptr)
        return Quaternion();
    auto* instance = host->mpNode->GetObject<SkeletonInstance>(Symbol(), false);
    // The reference node is found by the second value's current name on each call, so renaming
    // that value moves the point of measurement.
    SkeletonInstance::SklNodeData* data = instance != nullptr ? instance->FindNodeData(mpSecondEyeValue->mName) : nullptr;
    if (data == nullptr || !data->mNode)
        return Quaternion();
    const Vector3 point = camera->mpNode->GetWorldTransform().mTrans;
    return LimitedRotation(Procedural_LookAt::DirectionInNeutralFrame(*data->mNode, point));
}

Quaternion ProceduralEyes::LimitedRotation(const Vector3& v) const
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The negated comparison also sends a NaN length to the identity.
    if (!(length >= kShortest))
        return Quaternion();
    float yaw = 0.0f;
    const float horizontal = std::sqrt(v.x * v.x + v.z * v.z);
    if (horizontal >= kShortest) {
        // c is the cosine of the angle from +Z, so acos gives the size of the yaw and v.x its
        // sign. For v = (1, 0, 1) c is 0.707 and the angle 0.785, cut to the default limit 0.698;
        // (-1, 0, 1) gives -0.698. A target exactly behind, with x = 0, ends at the positive
        // limit.
        const float c = v.z / horizontal;
        if (c < 1.0f) {
            yaw = std::acos(Clamp(c, -1.0f, 1.0f));
            yaw = yaw < mMaxYaw ? yaw : mMaxYaw;
            if (v.x < 0.0f)
                yaw = -yaw;
        }
    }
    // Straight up gives asin(1) = 1.571, cut to the default 0.611; straight down ends at -0.349.
    // Both limits are stored as positive sizes, hence the minus on the downward one.
    float pitch = std::asin(Clamp(v.y / length, -1.0f, 1.0f));
    pitch = pitch > -mMaxPitchDown ? pitch : -mMaxPitchDown;
    pitch = pitch < mMaxPitchUp ? pitch : mMaxPitchUp;
    Quaternion q;
    // Pitch is positive upward here, and SetEuler takes it negated as its first angle.
    q.SetEuler(-pitch, yaw, 0.0f);
    return q;
}

// ---- Type descriptions ----

int ProceduralEyes::MetaOperation_AddToChoreInst(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                 void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    // The casts are unchecked: object must point to a ProceduralEyes and userData to a
    // ChoreResourceBinding.
    return static_cast<ProceduralEyes*>(object)->AddToChoreInst(*static_cast<ChoreResourceBinding*>(userData))
               ? eMetaOp_Succeed
               : eMetaOp_Fail;
}

const MetaClassOperations* MetaType<Procedural_Eyes_Value>::GetObjectOperations()
{
    return AnimatedValueMeta::ValueOperations<Procedural_Eyes_Value>();
}

void MetaType<Procedural_Eyes_Value>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sBase;
    static MetaOperationDescription sSerialize;
    ProceduralMeta::InitRotationValueDescription(d, sBase, sSerialize);
}

const MetaClassOperations* MetaType<ProceduralEyes>::GetObjectOperations()
{
    return ProceduralMeta::AnimationOperations<ProceduralEyes>();
}

void MetaType<ProceduralEyes>::InitMetaDescription(MetaClassDescription& d)
{
    using ProceduralMeta::SucceedQuietly;
    static MetaMemberDescription sBase;
    // Static storage, because the description is given the addresses of these entries. Serialize
    // moves no data, so the turn limits and the third weight are not stored through it.
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &SucceedQuietly, nullptr},
        {eMetaOp_GetLength, &Animation::MetaOperation_GetLength, nullptr},
        {ProceduralMeta::kResourceOp2, &SucceedQuietly, nullptr},
        {eMetaOp_AddToChoreInst, &ProceduralEyes::MetaOperation_AddToChoreInst, nullptr},
    };
    ProceduralMeta::InitResourceDescription<ProceduralEyes>(d, sBase, sOperations);
}

namespace {

void RegisterEyes()
{
    GetMetaClassDescription<Procedural_Eyes_Value>();
    GetMetaClassDescription<ProceduralEyes>();
}

MetaTypeRegistration sEyes(MetaTypeGroup::Further, &RegisterEyes);

} // namespace
