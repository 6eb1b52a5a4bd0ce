#pragma once
// The type descriptions the device code needs for the maths values its preferences and callbacks
// pass (Vector2, Color, described with the other foundation types), and the small generic
// helpers it instantiates. The agent,
// roll-over and locked property-set descriptions join RegisterDeviceTypeDescriptions when the
// scene code and property sets exist; each goes in as one more getter call there.

#include "foundation/Color.h"
#include "foundation/DCArray.h"
#include "foundation/Vector2.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaType.h"

namespace RenderDevice {

// Builds and registers every description above (start-up, after the registry is up).
void RegisterDeviceTypeDescriptions();

// The value names of the blend-mode enumeration ("RenderDevice::kBlendNormal" = 0 to
// "RenderDevice::kBlendAlphaSubtract" = 9), linked in value order, for the members that store a
// blend mode (a mesh's triangle sets) to hang on their descriptions. Rebuilt at every call:
// releasing a description zero-fills its static value records.
MetaEnumDescription* GetBlendModeEnumDescriptions();

// True when some element lies within a squared distance below 1e-6 of size: display sizes are
// listed once each.
bool ContainsDisplaySize(const DCArray<Vector2>& sizes, const Vector2& size);

inline float FloatAbs(float value) { return value < 0.0f ? -value : value; }
// The upper bound wins when the bounds cross.
inline float FloatClamp(float value, float low, float high)
{
    if (value < low)
        value = low;
    return value > high ? high : value;
}
inline int IntClamp(int value, int low, int high)
{
    if (value < low)
        value = low;
    return value > high ? high : value;
}

} // namespace RenderDevice
