/*
 * Resolves a stored guide handle, class ID and group ID to live objects, and keeps the IDs
 * consistent with the guide they refer to. Nothing resolved is cached, so each query goes through
 * the handle again. The setters depend on one another: a class is checked against the current
 * guide and a group against the current class, so set the guide first, then the class, then the
 * group. Serialization also turns an older positional class reference into an ID.
 */
#include "chore/StyleGuideRef.h"

#include "chore/StyleGuideMapper.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"

ActingPaletteClass* StyleGuideRef::GetPaletteClass() const
{
    StyleGuide* guide = GetStyleGuide();
    return guide != nullptr ? guide->FindPaletteClassByUID(mPaletteClassUID) : nullptr;
}

void StyleGuideRef::SetStyleGuide(const Handle<StyleGuide>& guide)
{
    mhStyleGuide = guide;
    StyleGuide* resolved = GetStyleGuide();
    // A guide that does not load leaves the previous class ID in place, although the handle has
    // already changed.
    if (resolved == nullptr)
        return;
    ActingPaletteClass* defaultClass = resolved->GetDefaultPaletteClass();
    SetPaletteClassUID(defaultClass != nullptr ? defaultClass->miUniqueID : UID::kInvalidUniqueID);
}

void StyleGuideRef::SetPaletteClassUID(int32_t uniqueID)
{
    // Stored before the check, so the ID survives when the guide cannot be loaded to verify it;
    // only a loaded guide that lacks the ID resets it.
    mPaletteClassUID = uniqueID;
    if (uniqueID == UID::kInvalidUniqueID)
        return;
    StyleGuide* guide = GetStyleGuide();
    if (guide == nullptr || guide->FindPaletteClassByUID(uniqueID) != nullptr)
        return;
    ConsoleLine(0, nullptr) << "StyleGuideRef::SetPaletteClassUID" << ": Warning, palette class with id \"" << uniqueID
                            << "\" does not exist in style guide \"" << mhStyleGuide.GetObjectName()
                            << "\".  Setting to uninitialized...\n";
    mPaletteClassUID = UID::kInvalidUniqueID;
}

void StyleGuideRef::SetPaletteClassGroupUID(int32_t uniqueID)
{
    mPaletteClassGroupUID = uniqueID;
    if (uniqueID == UID::kInvalidUniqueID)
        return;
    // The group is looked up in the class named by mPaletteClassUID. When that class does not
    // resolve, the group ID is kept unchecked.
    ActingPaletteClass* paletteClass = GetPaletteClass();
    if (paletteClass == nullptr || paletteClass->FindGroupByUID(uniqueID) != nullptr)
        return;
    ConsoleLine(0, nullptr) << "StyleGuideRef::SetPaletteClassGroupUID"
                            << ": Warning, palette class group with id \"" << uniqueID
                            << "\" does not exist in style guide \"" << mhStyleGuide.GetObjectName()
                            << "\".  Setting to uninitialized...\n";
    mPaletteClassGroupUID = UID::kInvalidUniqueID;
}

void StyleGuideRef::ApplyStyleGuideOverride()
{
    // Set only after a completed redirect. A call that stops early for want of a guide, an
    // override or a matching class changes nothing and can be repeated later, while a redirected
    // reference never goes through the map again.
    if (mOverridden)
        return;
    StyleGuide* guide = GetStyleGuide();
    if (guide == nullptr)
        return;
    const Handle<StyleGuide> overrideHandle = StyleGuideMapper::GetOverride(mhStyleGuide);
    StyleGuide* overrideGuide = overrideHandle.GetObject();
    if (overrideGuide == nullptr)
        return;
    ActingPaletteClass* current = guide->FindPaletteClassByUID(mPaletteClassUID);
    if (current == nullptr)
        return;
    ActingPaletteClass* chosen = nullptr;
    // The default class maps to the other guide's default whatever the two are called; any other
    // class needs a class of the same name, and the first match wins.
    if (current == guide->GetDefaultPaletteClass()) {
        chosen = overrideGuide->GetDefaultPaletteClass();
    } else {
        // Names only: an alternate name in the other guide is not the same class.
        for (int i = 0; i < overrideGuide->GetPaletteClassCount() && chosen == nullptr; ++i) {
            ActingPaletteClass* candidate = overrideGuide->GetPaletteClass(i);
            if (candidate->mName.EqualsNoCase(current->mName.View()))
                chosen = candidate;
        }
    }
    if (chosen == nullptr)
        return;
    // The handle must change before the ID: SetPaletteClassUID checks against the current guide,
    // and the old guide may not have the new ID, which would then be reset to -1.
    mhStyleGuide = overrideHandle;
    SetPaletteClassUID(chosen->miUniqueID);
    mOverridden = true;
}

int StyleGuideRef::MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                           MetaMemberDescription* member, void* userData)
{
    auto* self = static_cast<StyleGuideRef*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    if (self == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    // The members go first because the upgrade below needs the handle and the position they bring
    // in.
    const int result = Meta::MetaOperation_SerializeDefault(object, description, member, userData);
    if (result == eMetaOp_Fail || stream->IsFailed())
        return eMetaOp_Fail;
    if (self->mPaletteClassIndex == -1)
        return result;
    if (StyleGuide* guide = self->GetStyleGuide()) {
        // In a guide of two classes, position 1 takes the second class's ID, while position 2
        // gives null and falls back to the default class with a warning.
        if (ActingPaletteClass* atIndex = guide->GetPaletteClass(self->mPaletteClassIndex)) {
            self->mPaletteClassUID = atIndex->miUniqueID;
        } else if (ActingPaletteClass* defaultClass = guide->GetDefaultPaletteClass()) {
            self->mPaletteClassUID = defaultClass->miUniqueID;
            ConsoleLine(0, nullptr) << "Warning, bad ActingPaletteClass index in StyleGuideRef object.  Using default "
                                       "ActingPaletteClass\n";
        }
    }
    ConsoleLine(0, nullptr) << "Updated StyleGuideRef to most recent version.\n";
    // Cleared whether or not the guide resolved, so the position is used at most once; without a
    // guide the class ID stays as it was read.
    self->mPaletteClassIndex = -1;
    return result;
}
