#pragma once
// A thing to play, stored as data: a reference to an animation or to a chore (at most one is
// set), with an optional lock that keeps the referenced resource loaded. While mbLocked is true
// the reference holds exactly one lock on each entry its handles name; copies hold none.

#include "resources/HandleBase.h"

#include "meta/MetaType.h"

class Animation;
class Chore;
class String;

class AnimOrChore {
public:
    AnimOrChore() = default;
    AnimOrChore(const AnimOrChore& other) : mhAnim(other.mhAnim), mhChore(other.mhChore) {}
    // The target's locks are given back before its handles change; the copy holds none.
    AnimOrChore& operator=(const AnimOrChore& other);
    ~AnimOrChore() { Clear(); }

    void Lock();
    // Gives back the locks, then empties both handles.
    void Clear();
    // For references that hold no lock: both handles emptied, then one of them set.
    void SetAnimation(HandleObjectInfo* entry);
    void SetChore(HandleObjectInfo* entry);
    // By the name's extension, exactly: "chore" sets the chore, "anm" the animation, anything
    // else (capitals too) neither.
    void SetFromName(const String& name);
    String GetName() const;
    static bool NamesEqual(const AnimOrChore& a, const AnimOrChore& b);
    // Seconds of the animation, else of the chore (loading either when needed), else 0.
    float GetLength() const;
    // An entry the cache unloaded counts, without being reloaded here.
    bool HasObject() const;
    bool IsEmpty() const { return !HasObject(); }

    bool operator==(const AnimOrChore& other) const { return NamesEqual(*this, other); }

    static int MetaOperation_ConvertFrom(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                         void* userData);
    static int MetaOperation_Equivalence(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);
    static int MetaOperation_FromString(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);
    static int MetaOperation_LoadDependentResources(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                    void*);
    static int MetaOperation_ToString(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);

    Handle<Animation> mhAnim;
    Handle<Chore> mhChore;
    bool mbLocked = false;
};

template <>
struct MetaType<AnimOrChore> {
    static constexpr uint32_t kAssignedFlags = 0x4;
    static const char* TypeInfoName() { return "class AnimOrChore"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
