/*
 * Connects each foundation value type to its description. One macro stamps out a MetaType
 * specialization per type, holding the type's flags, its name as text and a function that forwards
 * to the matching Init function in Meta. The Init functions are declared first because the
 * specializations call them, and the macro is undefined again at the end.
 */
#pragma once
// Descriptions of the foundation's value types: flag words, vectors, rotations, colours, ranges,
// rectangles, boxes, spheres, placements and polar coordinates. Each is a member of many stored
// types; those stored as plain floats or ints carry no section block of their own.

#include "foundation/BoundingBox.h"
#include "foundation/Color.h"
#include "foundation/Flags.h"
#include "foundation/Polar.h"
#include "foundation/Quaternion.h"
#include "foundation/Rect.h"
#include "foundation/Sphere.h"
#include "foundation/TRange.h"
#include "foundation/Transform.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaType.h"

namespace Meta {
// Each of these adds static records to the description it is given, so it is meant to run once,
// through the InitMetaDescription of its type.
void InitFlagsDescription(MetaClassDescription& d);
void InitVector2Description(MetaClassDescription& d);
void InitVector3Description(MetaClassDescription& d);
void InitQuaternionDescription(MetaClassDescription& d);
void InitColorDescription(MetaClassDescription& d);
void InitFloatRangeDescription(MetaClassDescription& d);
void InitRectDescription(MetaClassDescription& d);
void InitBoundingBoxDescription(MetaClassDescription& d);
void InitSphereDescription(MetaClassDescription& d);
void InitTransformDescription(MetaClassDescription& d);
void InitPolarDescription(MetaClassDescription& d);
} // namespace Meta

// The third parameter is itself called Flags, which does not disturb the type Flags passed as the
// first: arguments already substituted are not replaced again. Type must contain no bare comma, as
// Map<String, int> would be split into two arguments.
#define ZARN_META_FOUNDATION(Type, Name, Flags, Init)                                              \
    template <>                                                                                   \
    struct MetaType<Type> {                                                                       \
        static constexpr uint32_t kAssignedFlags = Flags;                                         \
        static const char* TypeInfoName() { return Name; }                                        \
        static void InitMetaDescription(MetaClassDescription& d) { Meta::Init(d); }               \
    };

// An explicit specialization has to be declared before its first use would instantiate the general
// template, so code using MetaType of these types needs this header first.
ZARN_META_FOUNDATION(Flags, "class Flags", MetaFlag_NoBlock, InitFlagsDescription)
ZARN_META_FOUNDATION(Vector2, "class Vector2", MetaFlag_NoBlock | 0x4, InitVector2Description)
ZARN_META_FOUNDATION(Vector3, "class Vector3", MetaFlag_NoBlock | 0x4, InitVector3Description)
ZARN_META_FOUNDATION(Quaternion, "class Quaternion", MetaFlag_NoBlock | 0x4, InitQuaternionDescription)
ZARN_META_FOUNDATION(Color, "class Color", MetaFlag_NoBlock | 0x4, InitColorDescription)
ZARN_META_FOUNDATION(TRange<float>, "class TRange<float>", MetaFlag_NoBlock | 0x4, InitFloatRangeDescription)
ZARN_META_FOUNDATION(Rect, "class Rect", MetaFlag_NoBlock, InitRectDescription)
ZARN_META_FOUNDATION(BoundingBox, "class BoundingBox", MetaFlag_NoBlock, InitBoundingBoxDescription)
ZARN_META_FOUNDATION(Sphere, "class Sphere", 0, InitSphereDescription)
ZARN_META_FOUNDATION(Transform, "class Transform", 0, InitTransformDescription)
ZARN_META_FOUNDATION(Polar, "class Polar", 0, InitPolarDescription)

#undef ZARN_META_FOUNDATION
