#pragma once
// An animation ("anm"): a named, timed set of animated values, each animating one named target.
// The animation owns its values. A file of the newest layout builds every value in place inside
// one value block and gives them their key data from one key buffer, so the whole animation costs
// two heap blocks; values of older files, and values added at run time, live on their own.
// Nothing outside keeps a value alive: whoever plays one locks the animation's cache entry.
//
// Main thread only.

#include "animation/AnimationValueInterfaceBase.h"
#include "foundation/DCArray.h"
#include "foundation/Flags.h"
#include "foundation/Ptr.h"
#include "foundation/Symbol.h"
#include "meta/MetaType.h"

#include <cstdint>

class HandleObjectInfo;
class MetaStream;
class ChoreResourceBinding;
class PtrBase;
struct AnimationLoadFault;

class Animation {
public:
    Animation() = default;
    // Starts empty and takes the source's values (the source is changed; see TakeValuesFrom).
    Animation(Animation& other);
    Animation& operator=(const Animation&) = delete;
    virtual ~Animation();

    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetConcreteObject() { return this; }

    // Destroys every value (in place inside the value block, deleted otherwise), frees both blocks
    // and sets the length to 0; name, flags and version stay, and so does the pointer array.
    void Clear();
    // Clears this one, then moves other's values and blocks here with its name and length; other
    // keeps its name, length, flags and array capacity, and holds no values.
    void TakeValuesFrom(Animation& other);
    // The first value (file order) of that name whose value type is valueType (any when null) and
    // whose kind is kind (any when 0).
    Ptr<AnimationValueInterfaceBase> FindAnimatedValue(Symbol name, MetaClassDescription* valueType, int32_t kind) const;
    // Removes and destroys the value when this animation holds it, and nulls the caller's
    // pointer; a value held elsewhere is left alone.
    void RemoveAnimatedValue(Ptr<AnimationValueInterfaceBase>& value);
    // Appends a value the animation then owns (one allocated on its own, or inside the block).
    void AddAnimatedValue(AnimationValueInterfaceBase* value);
    Ptr<HandleObjectInfo> GetHandleObjectInfo() const { return mpObjectInfo; }

    // The "anm" body in the stream's direction. Reading builds the values; a damaged file gives one
    // console line naming it, leaves the animation without values and answers false. Writing
    // stores the header and no values: an animation holding values is refused.
    bool Serialize(MetaStream& stream);

    // The type description's operations.
    static int MetaOperation_SetObjectInfo(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);
    // userData is the ChoreResourceBinding of the chore agent instance being built.
    static int MetaOperation_AddToChoreInst(void* object, MetaClassDescription*, MetaMemberDescription*,
                                            void* userData);
    static int MetaOperation_GetLength(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);
    static int MetaOperation_ObjectState(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);
    static int MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);
    static int MetaOperation_SetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*,
                                           void* userData);

    // The reader's type table, in thread scratch: one entry per stored value type.
    struct ValueCountScratch {
        MetaClassDescription* mpType;
        uint32_t mCount;
        uint32_t mValueTypeWord;
    };

    Flags mFlags;
    int32_t mVersion = 0;
    Symbol mName;
    float mLength = 0.0f;
    DCArray<Ptr<AnimationValueInterfaceBase>> mValues;
    uint8_t* mpValueBlock = nullptr;
    int32_t mValueBlockSize = 0;
    uint8_t* mpKeyBuffer = nullptr;
    Ptr<HandleObjectInfo> mpObjectInfo;

private:
    bool Read(MetaStream& stream);
    bool Write(MetaStream& stream);
    bool ReadValues(MetaStream& stream, uint32_t valueCount, AnimationLoadFault& fault);
    // The value block and the key buffer, of the sizes the file's type table gives (checked by the caller).
    bool AllocateBlocks(uint64_t valueBytes, uint32_t keyBytes, AnimationLoadFault& fault);
    bool ReadTypeTable(MetaStream& stream, uint32_t valueCount, uint32_t keyBufferSize, uint32_t typeCount,
                       AnimationLoadFault& fault);
    bool ReadTypeGroups(MetaStream& stream, uint32_t valueCount, uint32_t typeCount, AnimationLoadFault& fault);
    bool ReadFlags(MetaStream& stream, uint32_t valueCount, AnimationLoadFault& fault);
    bool ReadNames(MetaStream& stream, uint32_t valueCount, AnimationLoadFault& fault);
    // The newest layout read from memory in one go, values made directly by their own types
    // (AnimationBulkRead.cpp). Not taken, with nothing read, when a value type has no direct form
    // or the section is not in memory whole; then the member-wise reader reads it.
    bool ReadBulk(MetaStream& stream, uint32_t valueCount, AnimationLoadFault& fault, bool& taken);
    // A file that stores no name is named after its file part.
    void NameAfterStream(const MetaStream& stream);
    void DestroyValue(AnimationValueInterfaceBase* value);
    bool InValueBlock(const void* value) const;
};

// The one description every pointer element is registered with, whatever the pointee.
template <>
struct MetaType<Ptr<AnimationValueInterfaceBase>> {
    static const char* TypeInfoName() { return "class Ptr<class AnimationValueInterfaceBase>"; }
};
template <>
MetaClassDescription* GetMetaClassDescription<Ptr<AnimationValueInterfaceBase>>();

template <>
struct MetaType<Animation> {
    static const char* TypeInfoName() { return "class Animation"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& description);
};
