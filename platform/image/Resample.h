#pragma once
// Scaling a picture of four floats per texel (PixelFormat.h) to another size.

#include <cstdint>

namespace image {

enum class Filter : uint32_t {
    kNone,     // no scaling: the overlap is copied, texels beyond the source are transparent black
    kPoint,    // the nearest source texel
    kLinear,   // the four nearest source texels, weighted by distance
    kTriangle, // a tent as wide as the scale (linear when enlarging)
    kBox,      // the average of the source texels each target texel covers, by area
};

// source is sourceWidth x sourceHeight, target targetWidth x targetHeight; both non-empty and
// distinct. Edges are clamped.
void Resample(const float* source, uint32_t sourceWidth, uint32_t sourceHeight, float* target, uint32_t targetWidth,
              uint32_t targetHeight, Filter filter);

} // namespace image
