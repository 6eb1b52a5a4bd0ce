#pragma once
// The idle manager's defaults for one idle slot: how long the blends into, between and out of the
// slot's idles take, and the slot's base priority. Games keep them in "prefs_idle.prop"; an
// override record whose fields hold the unset marker (MakeUnset) leaves the defaults in force.

#include <cstdint>

class MetaClassDescription;
template <class T>
struct MetaType;

struct IdleTransitionSettings {
    float mTransitionTime = 0.25f;
    // Not described, so never stored: the blend's shape, decided by the idle manager.
    int32_t mTransitionKind = 4;
};

struct IdleSlotDefaults {
    IdleTransitionSettings mTransitionInDefault;
    IdleTransitionSettings mTransitionDefault;
    IdleTransitionSettings mTransitionOutDefault;
    int32_t mBasePriority = 100;

    // The record that stands for "no override": every transition -1 s of kind 1, priority -99999.
    static IdleSlotDefaults MakeUnset();
    bool IsUnset() const;
};

// "mTransitionTime" only; operation 4 answers success.
template <>
struct MetaType<IdleTransitionSettings> {
    static const char* TypeInfoName() { return "struct IdleTransitionSettings"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

// The three transitions, then "mBasePriority".
template <>
struct MetaType<IdleSlotDefaults> {
    static const char* TypeInfoName() { return "struct IdleSlotDefaults"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
