#pragma once
// One agent of a chore: the world agent it names, the chore's resources it plays (indices into the
// chore's resource array, in play order) and how its node is attached while the chore plays.

#include "foundation/DCArray.h"
#include "foundation/Flags.h"
#include "foundation/Quaternion.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/Vector3.h"
#include "meta/MetaType.h"

#include <cstdint>

class Chore;

// Which actor of the game an agent stands for; stored and kept.
class ActorAgentBinding {
public:
    Symbol mActorName;
    Symbol mAgentName;
};

class ChoreAgent {
public:
    // mFlags bits.
    enum : int32_t {
        eNoMoverValues = 0x1,
        eFilterNonSkeletonValues = 0x2,
    };

    struct Attachment {
        bool mbDoAttach = false;
        // A chore agent or world agent, or "nothing".
        String mAttachTo;
        String mAttachToNode;
        Vector3 mAttachPos;
        Quaternion mAttachQuat;
        bool mbAttachPreserveWorldPos = true;
        bool mbLeaveAttachedWhenComplete = false;
    };

    ChoreAgent() = default;
    ChoreAgent(const ChoreAgent&) = delete;
    ChoreAgent& operator=(const ChoreAgent&) = delete;

    // Appends the index unless the agent lists it already.
    void AddResource(int index);

    static int MetaOperation_LoadDependentResources(void*, MetaClassDescription*, MetaMemberDescription*, void*);

    Chore* mpChore = nullptr;
    String mAgentName;
    ActorAgentBinding mAABinding;
    Flags mFlags;
    DCArray<int32_t> mResources;
    Attachment mAttachment;
};

template <>
struct MetaType<ActorAgentBinding> {
    static const char* TypeInfoName() { return "class ActorAgentBinding"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<ChoreAgent::Attachment> {
    static const char* TypeInfoName();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<ChoreAgent> {
    static const char* TypeInfoName() { return "class ChoreAgent"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
