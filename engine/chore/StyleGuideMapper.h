#pragma once
// A style guide map ("sgm"): redirects style guides to override guides. The game names one map
// in its preferences; references and acting commands ask it once for an override.

#include "chore/StyleGuide.h"
#include "foundation/Map.h"
#include "resources/HandleBase.h"

class StyleGuideMapper {
public:
    // Keys are ordered by resource name, byte by byte (case counts); handles are stored as names.
    Map<Handle<StyleGuide>, Handle<StyleGuide>> mStyleGuideMap;

    // The override of the guide through the map named by "Style Guide Override Map" in the
    // preferences; empty when there is none. The override is returned whether or not it loads.
    static Handle<StyleGuide> GetOverride(const Handle<StyleGuide>& guide);
};

template <>
struct MetaType<StyleGuideMapper> {
    static const char* TypeInfoName() { return "class StyleGuideMapper"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
