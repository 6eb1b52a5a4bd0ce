/*
 * Resolves how long a group's idles blend, its own override first and the shared preference
 * otherwise.
 */
#include "chore/ActingPaletteGroup.h"

#include "chore/ActingPrefs.h"

MetaClassDescription* ActingPaletteGroup::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<ActingPaletteGroup>();
}

float ActingPaletteGroup::GetIdleTransitionTime(bool* isDefault) const
{
    if (mIdleTransitionTimeOverride >= 0.0f) {
        if (isDefault != nullptr)
            *isDefault = false;
        return mIdleTransitionTimeOverride;
    }
    if (isDefault != nullptr)
        *isDefault = true;
    // Stays 0.5 when the read fails, since GetFloat then leaves its output untouched.
    float time = 0.5f;
    ActingPrefs::GetFloat("Style Idle Transition Time", time);
    return time;
}
