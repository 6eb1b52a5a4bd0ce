#pragma once
// The renderer's queue of coloured line segments: meshes append their outline and debug lines,
// and RenderDevice::DrawThickLineQueue or DrawLineQueue draws and empties it. Main thread only.

#include "foundation/Color.h"
#include "foundation/Vector3.h"

#include <cstdint>
#include <vector>

struct LineSegment {
    Vector3 mStart;
    Vector3 mEnd;
    Color mStartColor; // the start of a thin line, the first triangle of a thick one
    Color mEndColor;
    float mWidth = 1.0f; // thick lines: units of 0.008 / 1.2 of the normalised device range
};
static_assert(sizeof(LineSegment) == 60, "a queue entry is fifteen floats");

namespace RenderDevice {

std::vector<LineSegment>& GetLineQueue();
inline void QueueLine(const LineSegment& segment) { GetLineQueue().push_back(segment); }
// A colour as the device takes it, 0xAARRGGBB: each component clamped to 0..1, times 255,
// truncated.
uint32_t PackLineColor(const Color& colour);

} // namespace RenderDevice
