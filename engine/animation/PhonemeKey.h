#pragma once
// One phoneme event of lip sync: which mouth shape, how fast it rises, how long it holds, how
// fast it falls and how strongly it shows. A new key is the default key: "Neutral", all times 0,
// full strength. Keys have no arithmetic; tracks of them hold or switch.

#include "foundation/Symbol.h"

class MetaClassDescription;
template <class T>
struct MetaType;

struct PhonemeKey {
    // The Symbol of "Neutral", fixed so that the default key exists before anything runs.
    static constexpr uint64_t kNeutralCrc = 0x5CA5959F3BC916C7ull;

    Symbol mPhoneme = Symbol::FromCrc64(kNeutralCrc);
    float mFadeInTime = 0.0f;
    float mHoldTime = 0.0f;
    float mFadeOutTime = 0.0f;
    float mTargetContribution = 1.0f;

    static const PhonemeKey& GetDefault();

    // Reads "name [fade-in [hold [fade-out [target]]]]": missing times are 0, a missing target 1.0,
    // and the target is held to 0..1. False, and the key untouched, when not even a name is there.
    bool FromString(const char* text);

    friend bool operator==(const PhonemeKey& a, const PhonemeKey& b)
    {
        return a.mPhoneme == b.mPhoneme && a.mFadeInTime == b.mFadeInTime && a.mHoldTime == b.mHoldTime &&
               a.mFadeOutTime == b.mFadeOutTime && a.mTargetContribution == b.mTargetContribution;
    }
};

static_assert(sizeof(PhonemeKey) == 24, "stored layouts and descriptions give the key 24 bytes");

// Members "mPhoneme", "mFadeInTime", "mHoldTime", "mFadeOutTime", "mTargetContribution";
// stored member-wise; equal when all five are; mixed by the phoneme-key mixer; read from text
// (FromString); never written as text.
template <>
struct MetaType<PhonemeKey> {
    static const char* TypeInfoName() { return "struct PhonemeKey"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
