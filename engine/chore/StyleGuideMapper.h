#pragma once
// A style guide map ("sgm"): redirects style guides to override guides. The game names one map
// in its preferences; references and acting commands ask it once for an override.

#include "chore/StyleGuide.h"
#include "foundation/Map.h"
#include "meta/MetaContainerTypes.h"
#include "resources/HandleMeta.h"
#include "resources/HandleBase.h"

class StyleGuideMapper {
public:
    // Keys are ordered by resource name, byte by byte (case counts); handles are stored as names.
    Map<Handle<StyleGuide>, Handle<StyleGuide>> mStyleGuideMap;

    // The override of the guide through the map named by "Style Guide Override Map" in the
    // preferences; empty when there is none. The override is returned whether or not it loads.
    static Handle<StyleGuide> GetOverride(const Handle<StyleGuide>& guide);
};

// The map's own stored form: a count of 0 or less is an empty map, and a count is trusted only as
// far as the bytes that remain can hold that many pairs of names.
template <>
struct MetaType<Map<Handle<StyleGuide>, Handle<StyleGuide>>> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_Container;
    static const char* TypeInfoName()
    {
        // The name every map type gets: stored files name their types.
        using H = Handle<StyleGuide>;
        return Meta::TemplateTypeName("class Map", {MetaType<H>::TypeInfoName(), MetaType<H>::TypeInfoName(),
                                                    Meta::LessTypeName<std::less<H>>::Get()});
    }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<StyleGuideMapper> {
    static const char* TypeInfoName() { return "class StyleGuideMapper"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
