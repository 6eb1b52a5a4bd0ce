#pragma once
// One playable resource of a chore: what it names (an animation, a nested chore, a sound, a line,
// a texture or any other resource with a chore operation), its length and priority, the blocks of
// the chore's time line in which it plays, the animation whose values drive its clock, and its
// filters. The object may be embedded in the chore file; the record then owns it while nothing
// else refers to it.
//
// Main thread only.

#include "animation/Animation.h"
#include "foundation/DCArray.h"
#include "foundation/Flags.h"
#include "foundation/Map.h"
#include "foundation/String.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"
#include "resources/PropertySet.h"

#include <cstdint>
#include <functional>

class Chore;
class MetaStream;

class ChoreResource {
public:
    // mFlags bits.
    enum : int32_t {
        eNoMoverValues = 0x1,
        eMusicChannel = 0x4,
    };
    // The property flag the resource's own property set is made with.
    static constexpr int32_t kResourcePropertyFlag = 0x4;

    struct Block {
        float mStartTime = 0.0f;
        float mEndTime = 0.0f;
        bool mbLoopingBlock = false;
        float mScale = 1.0f;
        // Editor selection; never stored.
        bool mbSelected = false;
    };

    ChoreResource();
    // Gives back the resource (an embedded object goes with its last referrer), then the rest.
    ~ChoreResource();
    ChoreResource(const ChoreResource&) = delete;
    ChoreResource& operator=(const ChoreResource&) = delete;

    void SetEnabled(bool enabled) { mbEnabled = enabled; }
    // The end of the last block, the largest length of the control values (0 without either).
    float GetTimeLineEnd() const;

    // The record as stored: members, then an embedded object when there is one.
    static int MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);

    // The record version every write stores. Only tests write another (0, the older layout with
    // type names in place of type symbols).
    static int32_t sWriteVersion;

    Chore* mpChore = nullptr;
    int32_t mVersion = 0;
    String mResName;
    float mResLength = 2.0f;
    int32_t mPriority = 1;
    Flags mFlags;
    String mResourceGroup;
    HandleBase mhObject;
    Animation mControlAnimation;
    DCArray<Block> mBlocks;
    bool mbNoPose = false;
    bool mbEmbedded = false;
    bool mbEnabled = true;
    bool mbIsAgentResource = false;
    bool mbViewGraphs = false;
    bool mbViewEmptyGraphs = true;
    bool mbViewProperties = false;
    bool mbViewResourceGroups = false;
    int32_t mAAStatus = 0;
    PropertySet mResourceProperties;
    Map<String, float, std::less<String>> mResourceGroupInclude;

private:
    bool ReadEmbedded(MetaStream& stream);
    bool WriteEmbedded(MetaStream& stream);
    bool AdoptEmbedded(void* object, MetaClassDescription* type, MetaClassDescription* concreteType,
                       void* concreteObject);
    void ReleaseResource();
};

template <>
struct MetaType<ChoreResource> {
    static const char* TypeInfoName() { return "class ChoreResource"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<ChoreResource::Block> {
    static const char* TypeInfoName();
    static void InitMetaDescription(MetaClassDescription& d);
};
