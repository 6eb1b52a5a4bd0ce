#pragma once
// The skeleton module of an agent: one scene-graph node per joint of its skeleton, each with a
// position mixer and a rotation mixer that animations bind to by joint name, and the additional
// nodes procedural modules pose the same way. The instance hangs on the agent's node under the
// empty name and keeps its skeleton locked while it lives. Posing runs at most once per engine
// frame and only invalidates world transforms. Main thread only.

#include "animation/AnimationMixer.h"
#include "foundation/DCArray.h"
#include "foundation/LinkedList.h"
#include "foundation/Ptr.h"
#include "foundation/Symbol.h"
#include "foundation/Transform.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Skeleton.h"

#include <cstddef>
#include <cstdint>

class PlaybackController;
class PropertySet;

class SkeletonInstance {
public:
    // mPoseFlags bits.
    enum : int32_t {
        ePoseInRestrictedPass = 0x1,   // posed while stop motion holds the first frame
        ePoseFromCurrent = 0x2,        // blends from the node's own local transform
    };
    // Translation modes a position mixer takes from its first Vector3 value.
    enum : int32_t { ePlainTranslation = 0x400, eHomogenizedTranslation = 0x800 };

    struct SklNodeData {
        SklNodeData() = default;
        // A copy starts with empty mixers (see AnimationMixerBase); an assignment keeps the
        // entries of its own mixers and takes the rest.
        SklNodeData(const SklNodeData&) = default;
        SklNodeData& operator=(const SklNodeData& other);
        // The rest data of the entry, when there is one.
        SklNodeData(const Ptr<Node>& node, const Skeleton::Entry* entry);
        // What that constructor does, for an element the array already made.
        void Setup(const Ptr<Node>& node, const Skeleton::Entry* entry);

        // Fresh mixers at their neutral values; flag 1 when the entry asks to be posed in
        // restricted passes.
        void InitMixers(const Skeleton::Entry* entry);
        void UpdatePose(bool restricted, const Vector3& scale);

        Ptr<Node> mNode;
        Transform mRestTransform;
        float mRestBoneLength = 1.0f;
        Vector3 mRestBoneOffset;
        Quaternion mHomogenousRotation;
        AnimationMixer<Vector3, 0> mPositionMixer;
        AnimationMixer<Quaternion, 0> mRotationMixer;
        int32_t mPoseFlags = 0;
    };
    struct AdditionalNode : SklNodeData, ListNode<AdditionalNode, 0> {};

    // The bone node of that name of the agent's skeleton instance; null without one.
    static Ptr<Node> FindBoneNode(Agent& agent, Symbol name);

    SkeletonInstance() = default;
    // Object owners copy through type descriptions: a copy keeps the agent and the skeleton lock
    // but makes no nodes.
    SkeletonInstance(const SkeletonInstance& other);
    SkeletonInstance& operator=(const SkeletonInstance&) = delete;
    ~SkeletonInstance();

    // The module set-up: an agent deriving from the skeleton module set with a reachable
    // "Skeleton File" gets an instance; otherwise nothing happens.
    static void SetupModule(Agent& agent, const Handle<PropertySet>& moduleProps);
    // Builds the root node under parent and one node per entry. With an agent the instance is
    // added to the parent node's objects, which own it; without one the caller deletes it.
    static SkeletonInstance* Create(Skeleton& skeleton, Agent* agent, const Ptr<Node>& parent,
                                    const Handle<Skeleton>& handle);

    // Binds a skeleton value to the mixer of the joint (or additional node) it names.
    bool AddAnimatedValue(PlaybackController* controller, AnimationValueInterfaceBase* value);
    void RemoveController(PlaybackController* controller);
    void Update();
    AdditionalNode* GetAdditionalNode(Symbol name, bool create);
    // Moves records behind the records whose nodes lie below theirs, so parents pose first.
    void SortAdditionalNodes();
    SklNodeData* FindNodeData(Symbol name);
    void ResetHomogenousInfo(const Handle<Skeleton>& handle);

    Ptr<Agent> mpAgent;
    Ptr<Node> mpRootNode;
    HandleLock<Skeleton> mhSkeleton;
    DCArray<SklNodeData> mNodes;
    LinkedList<AdditionalNode, 0> mAdditionalNodes;
    int32_t mLastUpdateFrame = -1;
};

template <>
struct MetaType<SkeletonInstance> {
    static const char* TypeInfoName() { return "class SkeletonInstance"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<SkeletonInstance::SklNodeData> {
    static const char* TypeInfoName();
    static void InitMetaDescription(MetaClassDescription& d);
};
