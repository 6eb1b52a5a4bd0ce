#pragma once
// A mood of a palette class: the idles played while it holds (standing and talking), the
// transitions into and out of it, its weight and how long idles take to blend into each other.
// Palettes name their group by its unique ID.

#include "animation/AnimOrChore.h"
#include "foundation/String.h"
#include "meta/MetaType.h"
#include "resources/UID.h"

class ActingPaletteGroup : public UID::Owner {
public:
    ActingPaletteGroup() = default;
    // Copies every member, the unique ID too.
    ActingPaletteGroup(const ActingPaletteGroup&) = default;
    ActingPaletteGroup& operator=(const ActingPaletteGroup&) = default;
    ~ActingPaletteGroup() override = default;
    MetaClassDescription* GetMetaClassDescription() const override;
    virtual void* GetCompleteObject() { return dynamic_cast<void*>(this); }

    // Seconds: the group's override when it is 0 or more, else the preference "Style Idle
    // Transition Time" (0.5 without one), which counts as the default.
    float GetIdleTransitionTime(bool* isDefault = nullptr) const;

    String mName = String("New Palette Group");
    AnimOrChore mIdle;
    AnimOrChore mTalkingIdle;
    float mWeight = 1.0f;
    float mIdleTransitionTimeOverride = -1.0f;  // negative: no override
    AnimOrChore mTransitionIn;
    AnimOrChore mTransitionOut;
};

template <>
struct MetaType<ActingPaletteGroup> {
    static const char* TypeInfoName() { return "class ActingPaletteGroup"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
