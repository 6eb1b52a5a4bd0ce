#pragma once
// The kind of a light: 0 shines from far behind its agent along the agent's forward axis (a sun),
// 1 and 2 shine from the agent's own position. A property value of its own type, so that tools
// offer it as a light type rather than as a bare number.

#include <cstdint>

class MetaClassDescription;
template <class T>
struct MetaType;

struct LightType {
    int32_t mLightType = 0;
};

// One member, "mLightType"; operations 4 and 34 answer success.
template <>
struct MetaType<LightType> {
    static const char* TypeInfoName() { return "class LightType"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
