#pragma once
// A phoneme table ("ptable"): which animation or chore shows each mouth shape. A new table holds
// the eleven shapes and "Default", all empty; "Neutral" gets no entry, so the default key shows
// nothing until a table gives it one.
//
// Main thread only.

#include "animation/AnimOrChore.h"
#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

#include <cstdint>

class Agent;
class Animation;
class Chore;
class ChoreInst;
class PlaybackController;

class PhonemeTable {
public:
    struct PhonemeEntry {
        AnimOrChore mAnimation;
        // Kept for the data's sake; playback does not use it.
        int32_t mRelativePriority = 0;
    };
    using EntryMap = Map<Symbol, PhonemeEntry, std::less<Symbol>>;

    PhonemeTable();

    // The name of the phoneme's animation, else of its chore; empty without an entry.
    String GetAnimationName(Symbol phoneme) const;
    // Seconds of the phoneme's animation or chore (loaded when needed); 0 without an entry.
    float GetPhonemeLength(Symbol phoneme) const;
    // Adds every phoneme whose animation or chore is loaded or loads.
    void CollectPhonemes(Set<Symbol>& phonemes) const;
    // What plays the phoneme on the agent under the controller: the animation, locked by the
    // controller; or the chore's animation for the agent, through a chore instance the controller
    // owns. Null when the phoneme has nothing to play there.
    Animation* GetPhonemeAnimation(Symbol phoneme, Agent& agent, PlaybackController& controller) const;
    // Point the phoneme at an animation or a chore, adding its entry when absent; the relative
    // priority stays.
    void SetAnimation(Symbol phoneme, const Handle<Animation>& animation);
    void SetChore(Symbol phoneme, const Handle<Chore>& chore);

    // The type description's operations.
    static int MetaOperation_SetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*,
                                           void* userData);
    static int MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData);

    String mName;
    EntryMap mAnimations;
};

template <>
struct MetaType<PhonemeTable::PhonemeEntry> {
    static const char* TypeInfoName() { return "struct PhonemeTable::PhonemeEntry"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

// Stored as a count and the pairs in ascending order of the key's value; a count below 1 is an
// empty map, and a count is trusted only as far as the bytes that remain can hold its pairs.
template <>
struct MetaType<PhonemeTable::EntryMap> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_Container;
    static const char* TypeInfoName();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<PhonemeTable> {
    static const char* TypeInfoName() { return "class PhonemeTable"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
