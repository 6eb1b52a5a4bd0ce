#pragma once
// The root of everything that can be animated: keyframed and compressed tracks, constants,
// procedural rotations and the mixers that blend them. A value has a name (what it animates: a
// property key, a skeleton node, the agent's own node, a mesh texture or vertex set) and a flags
// word whose top byte is its kind, by which an animation routes it to its target.
//
// Values are owned by whoever made them (an animation, a procedural helper, a camera); mixers and
// bookkeeping only refer to them, and a Ptr to a value neither counts nor keeps it alive.
// Evaluation hands out the address of the value's own storage, valid until the value is next
// computed or destroyed.

#include "foundation/Symbol.h"

#include <cstddef>
#include <cstdint>

class MetaClassDescription;
class PlaybackController;
struct LinearAllocator;
template <class T>
class Ptr;

// What ComputeValue answers: where the value is and how much it contributes. A null address with
// contribution 0 means there is nothing to contribute.
struct ComputedValue {
    void* mpValue = nullptr;
    float mContribution = 0.0f;
};

class AnimationValueInterfaceBase {
public:
    // Bits of mFlags; the other low bits are stored and carried without meaning.
    enum : int32_t {
        eValueDisabled = 0x1,       // mixers skip it without computing it
        eValueProperty = 0x20,      // animates the agent property named mName
        eValueHomogenized = 0x200,  // a skeleton position value in homogenized form
        eValueStyle = 0x1000,       // handed to the agent's style module
        eValueForceUpdate = 0x2000, // a property mixer writes its next value even if unchanged
    };
    // Value kinds, the top byte of mFlags read as a signed 8-bit number.
    enum : int32_t {
        eKindNone = 0,
        eKindSkeletonNode = 3,  // a node of the skeleton named mName
        eKindAgentNode = 4,     // the agent's own node, through its mover
        eKindFirstTexture = 16,
        eKindLastTexture = 31,
        eKindFirstVertex = 64,
        eKindLastVertex = 96,
    };

    AnimationValueInterfaceBase() = default;
    AnimationValueInterfaceBase(const AnimationValueInterfaceBase&) = default;
    // Values are built, loaded or copied whole, never assigned.
    AnimationValueInterfaceBase& operator=(const AnimationValueInterfaceBase&) = delete;
    virtual ~AnimationValueInterfaceBase() = default;

    // The span covered by keys; a value without keys leaves a minimum and a maximum unchanged.
    virtual float GetFirstKeyTime() const { return 10000.0f; }
    virtual float GetLastKeyTime() const { return 0.0f; }
    // The description of the value type T.
    virtual MetaClassDescription* GetValueClassDescription() const = 0;
    // Reads or writes the value through its class's serialize operation (member-wise without
    // one); group is what the animation stores per value group and is not needed here. False
    // when the operation failed.
    virtual bool Serialize(LinearAllocator& context, int group);
    // The address of the current value (of type T).
    virtual void* GetValue() = 0;
    virtual ComputedValue ComputeValue(float time, float contribution) = 0;
    // The contribution the value reports without computing anything.
    virtual float GetCurrentContribution(float contribution) const = 0;
    // Only mixers take entries; every other value ignores them.
    virtual void AddValue(PlaybackController* controller, const Ptr<AnimationValueInterfaceBase>& value,
                          float contribution, const Ptr<AnimationValueInterfaceBase>& second, float lower,
                          float upper);
    virtual void RemoveValue(PlaybackController* controller);
    virtual bool IsConstant() const { return false; }
    virtual bool IsEmpty() const { return false; }
    // The description of the object's own class, and the address of the whole object it
    // describes (not this sub-object when the class has a base in front).
    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetConcreteObject() { return this; }

    int GetKind() const { return KindOf(mFlags); }
    static int KindOf(int32_t flags) { return int8_t(uint8_t(uint32_t(flags) >> 24)); }
    static bool IsTextureKind(int kind) { return kind >= eKindFirstTexture && kind <= eKindLastTexture; }
    static bool IsVertexKind(int kind) { return kind >= eKindFirstVertex && kind <= eKindLastVertex; }
    void SetKind(int kind) { mFlags = int32_t((uint32_t(mFlags) & 0x00FFFFFFu) | uint32_t(uint8_t(kind)) << 24); }

    // Values and their deleting destructors live on the engine heap.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    Symbol mName;
    int32_t mFlags = 0;
};
