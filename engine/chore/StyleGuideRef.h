#pragma once
// How agents, dialog data and acting commands name a style guide, one palette class of it and
// optionally one group of that class. Class and group are named by ID so that renaming,
// reordering or adding classes keeps stored references valid.

#include "chore/StyleGuide.h"
#include "foundation/DArray.h"
#include "resources/HandleBase.h"

class StyleGuideRef {
public:
    StyleGuideRef() = default;
    // Copies take the flag array by value; the target's storage is reused when large enough.
    StyleGuideRef(const StyleGuideRef&) = default;
    StyleGuideRef& operator=(const StyleGuideRef&) = default;

    // The guide, loaded when it is loadable; null when the handle is empty or does not load.
    StyleGuide* GetStyleGuide() const { return mhStyleGuide.GetObject(); }
    ActingPaletteClass* GetPaletteClass() const;
    bool HasPaletteClass() const { return GetPaletteClass() != nullptr; }

    // Names the guide and its default class (-1 without one); the group is left as it is.
    void SetStyleGuide(const Handle<StyleGuide>& guide);
    // An ID the guide does not have is reported and becomes -1.
    void SetPaletteClassUID(int32_t uniqueID);
    void SetPaletteClassGroupUID(int32_t uniqueID);

    // Redirects the reference once through the style guide map of the preferences.
    void ApplyStyleGuideOverride();
    StyleGuideRef& ApplyStyleGuideOverrideChained()
    {
        ApplyStyleGuideOverride();
        return *this;
    }

    static int MetaOperation_Serialize(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                       void* userData);

    Handle<StyleGuide> mhStyleGuide;
    int32_t mPaletteClassUID = UID::kInvalidUniqueID;
    int32_t mPaletteClassGroupUID = UID::kInvalidUniqueID;
    bool mOverridden = false;
    // Older data names the class by position; -1 once upgraded.
    int32_t mPaletteClassIndex = -1;
    DArray<bool> mPalettesUsed;
};

template <>
struct MetaType<StyleGuideRef> {
    static const char* TypeInfoName() { return "class StyleGuideRef"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
