#pragma once
// A chore resource that turns one node of an agent (usually the head or neck) toward a target:
// another agent, one of its nodes, or the active camera, within limits. Its one value is a
// rotation computed each time a mixer asks. Bound into a playing chore, it follows the keys of
// the chore resource's property set and inserts a private node above the host bone, so the look
// rotation is weighted by the chore's controller on top of the bone's own animation.
// Main thread only.

#include "animation/AnimatedValueInterface.h"
#include "animation/Animation.h"
#include "foundation/DCArray.h"
#include "foundation/Quaternion.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "foundation/WeakPtr.h"
#include "meta/MetaType.h"

#include <cstdint>

class Agent;
class ChoreResourceBinding;
class Node;
class Procedural_LookAt;
class PropertySet;

// The look rotation of its owner; kind 3 (a skeleton node), full contribution.
class Procedural_LookAt_Value : public AnimatedValueInterface<Quaternion> {
public:
    Procedural_LookAt_Value();
    Procedural_LookAt_Value(const Procedural_LookAt_Value&) = default;

    // Ignores time and contribution: the owner's rotation now (the identity without an owner).
    ComputedValue ComputeValue(float time, float contribution) override;
    MetaClassDescription* GetMetaClassDescription() const override;

    Procedural_LookAt* mpLookAt = nullptr;
};

class Procedural_LookAt : public Animation {
public:
    // One range of allowed turns, in degrees. A pair of equal limits leaves its axis out of the
    // search; the fixed offsets are added to the chosen turn.
    struct Constraint {
        float mMaxLeftRight = 30.0f;
        float mMinLeftRight = -30.0f;
        float mMaxUp = 35.0f;
        float mMinUp = -20.0f;
        float mLeftRightFixedOffsset = 0.0f;
        float mUpDownFixedOffsset = 0.0f;
    };

    // Appended to the host bone's name to name the private node.
    static constexpr const char* kPrivateNodeSuffix = ":procedural look";
    static constexpr const char* kModulePropName = "module_procedual_look_at.prop";

    Procedural_LookAt();
    // The values move here from other (as animations copy) and are given to this look-at.
    Procedural_LookAt(Procedural_LookAt& other);
    ~Procedural_LookAt() override;

    MetaClassDescription* GetMetaClassDescription() const override;

    // The look-at value this animation holds first; null when it holds none.
    Procedural_LookAt_Value* GetLookAtValue() const;

    // Binds into a chore agent instance: host agent, key callbacks, private node, values.
    bool AddToChoreInst(ChoreResourceBinding& binding);

    // Key callbacks of the watched property set.
    void SetUsePrivateNode(bool use);
    void SetTargetAgent(const String& name);
    void SetTargetNode(const String& name);
    void SetTargetOffset(const Vector3& offset);
    void SetHostNode(const String& name);
    void SetConstraints(const DCArray<Constraint>& constraints);

    void AttachPrivateNode();
    Node* GetHostNode();
    Quaternion ComputeLookRotation();

    // The rotation turning +Z toward direction v (in the host's unrotated frame) as far as the
    // constraints allow; forced is the one constraint considered, or -1 for all. A direction
    // shorter than 1e-20 gives the identity, one with no horizontal part a yaw of 0.
    static Quaternion ConstrainedRotation(const Vector3& v, const Constraint* constraints, int count, int forced);
    // Direction from node toward a world point, in the frame the node has without its own local
    // rotation (which is restored).
    static Vector3 DirectionInNeutralFrame(Node& node, const Vector3& target);
    // The agent of the active camera of the bottom scene; null without one.
    static Agent* GetCameraAgent();

    static int MetaOperation_AddToChoreInst(void* object, MetaClassDescription*, MetaMemberDescription*,
                                            void* userData);
    static int MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);

    PropertySet* mpWatchedProperties = nullptr;
    void* mpReserved = nullptr;
    WeakPtr<Agent> mpHostAgent;
    String mHostNode;
    String mTargetAgent;
    String mTargetNode;
    bool mbUsePrivateNode = true;
    Vector3 mTargetOffset;
    Quaternion mNeutralRotation;
    int32_t mForcedConstraint = -1;
    DCArray<Constraint> mConstraints;

private:
    void WatchProperties(PropertySet* properties);
    void AdoptValues();
    Node* FindTargetNode(Agent& target);
};

template <>
struct MetaType<Procedural_LookAt::Constraint> {
    static const char* TypeInfoName() { return "struct Procedural_LookAt::Constraint"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
template <>
struct MetaType<Procedural_LookAt_Value> {
    static const char* TypeInfoName() { return "class Procedural_LookAt_Value"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
template <>
struct MetaType<Procedural_LookAt> {
    static const char* TypeInfoName() { return "class Procedural_LookAt"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
