#pragma once
// Scaling a picture of four floats per texel (PixelFormat.h) to another size.

#include <cstdint>
#include <memory>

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

// The same scaling a band of target rows at a time, for pictures too big to hold as floats whole
// (a camera's picture is hundreds of megabytes of them): a band reads only the source rows its
// taps reach, and gives what Resample gives for those rows, texel for texel. Not for kNone.
class BandResampler {
public:
    BandResampler(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t targetWidth, uint32_t targetHeight,
                  Filter filter);
    ~BandResampler();
    BandResampler(const BandResampler&) = delete;
    BandResampler& operator=(const BandResampler&) = delete;

    // The source rows [from, to) that target rows [first, first + count) read.
    void SourceRows(uint32_t first, uint32_t count, uint32_t& from, uint32_t& to) const;
    // Target rows [first, first + count) into target (count rows of the target's width), from
    // sourceRows: the source rows [from, to), which must hold those SourceRows names.
    void Resample(const float* sourceRows, uint32_t from, uint32_t to, uint32_t first, uint32_t count, float* target);

private:
    struct Axes;
    std::unique_ptr<Axes> mpAxes;
};

} // namespace image
