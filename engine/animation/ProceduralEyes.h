#pragma once
// A chore resource that turns a character's eyes toward the active camera within fixed limits.
// Three rotation values report the same turn, each on a skeleton node: the left and right eye reach
// full weight at a tenth of their controller's contribution, the head follows with a small fixed
// weight once bound. The right eye is also the reference node whose unrotated frame the turn is
// measured in. Main thread only.

#include "animation/AnimatedValueInterface.h"
#include "animation/Animation.h"
#include "foundation/Quaternion.h"
#include "foundation/WeakPtr.h"
#include "meta/MetaType.h"

class Agent;
class ChoreResourceBinding;
class ProceduralEyes;

class Procedural_Eyes_Value : public AnimatedValueInterface<Quaternion> {
public:
    Procedural_Eyes_Value() { mCurrentValue = Quaternion(); }
    Procedural_Eyes_Value(const Procedural_Eyes_Value&) = default;

    // The time is not used: the owner's eye rotation now (the identity without an owner).
    ComputedValue ComputeValue(float time, float contribution) override;
    // Eye values: ten times the contribution, at most 1; the third value: its own.
    float GetCurrentContribution(float contribution) const override;
    MetaClassDescription* GetMetaClassDescription() const override;

    bool mbEyeWeighting = true;
    ProceduralEyes* mpEyes = nullptr;
};

class ProceduralEyes : public Animation {
public:
    ProceduralEyes();
    // The values move here from other (as animations copy) and are given to this object.
    ProceduralEyes(ProceduralEyes& other);
    ~ProceduralEyes() override;

    MetaClassDescription* GetMetaClassDescription() const override;

    bool AddToChoreInst(ChoreResourceBinding& binding);
    // The identity without a host, its skeleton instance, the reference node or a camera.
    Quaternion ComputeEyeRotation();
    // The limited turn toward direction v of the reference node's unrotated frame.
    Quaternion LimitedRotation(const Vector3& v) const;

    static int MetaOperation_AddToChoreInst(void* object, MetaClassDescription*, MetaMemberDescription*,
                                            void* userData);

    // The skeleton nodes of the three values, in value order (the second is the reference node).
    static const Symbol& LeftEyeNodeName();
    static const Symbol& RightEyeNodeName();
    static const Symbol& HeadNodeName();

    WeakPtr<Agent> mpHostAgent;
    Procedural_Eyes_Value* mpFirstEyeValue = nullptr;
    Procedural_Eyes_Value* mpSecondEyeValue = nullptr;
    Procedural_Eyes_Value* mpExtraValue = nullptr;
    float mExtraValueContribution = 0.1f;
    float mMaxYaw = 0.6981317f;
    float mMaxPitchUp = 0.6108652f;
    float mMaxPitchDown = 0.34906584f;

private:
    void AdoptValues();
};

template <>
struct MetaType<Procedural_Eyes_Value> {
    static const char* TypeInfoName() { return "class Procedural_Eyes_Value"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
template <>
struct MetaType<ProceduralEyes> {
    static const char* TypeInfoName() { return "class ProceduralEyes"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
