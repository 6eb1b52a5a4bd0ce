#include "image/Resample.h"
#include "image/Stop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace image {

namespace {

// The source taps of every target position along one axis.
struct Taps {
    std::vector<uint32_t> mFirst; // per target position: index of its first entry in mIndex/mWeight
    std::vector<uint32_t> mIndex;
    std::vector<float> mWeight;
};

void AddTap(Taps& taps, int index, uint32_t size, float weight)
{
    if (weight <= 0.0f)
        return;
    taps.mIndex.push_back(uint32_t(std::clamp(index, 0, int(size) - 1)));
    taps.mWeight.push_back(weight);
}

Taps MakeTaps(uint32_t sourceSize, uint32_t targetSize, Filter filter)
{
    Taps taps;
    const double scale = double(sourceSize) / double(targetSize);
    if (filter == Filter::kTriangle && scale <= 1.0)
        filter = Filter::kLinear;
    for (uint32_t t = 0; t < targetSize; ++t) {
        const uint32_t first = uint32_t(taps.mIndex.size());
        taps.mFirst.push_back(first);
        switch (filter) {
        case Filter::kNone:
        case Filter::kPoint:
            AddTap(taps, int((t + 0.5) * scale), sourceSize, 1.0f);
            break;
        case Filter::kLinear: {
            const double position = (t + 0.5) * scale - 0.5;
            const double base = std::floor(position);
            const float f = float(position - base);
            AddTap(taps, int(base), sourceSize, 1.0f - f);
            AddTap(taps, int(base) + 1, sourceSize, f);
            break;
        }
        case Filter::kTriangle: {
            const double centre = (t + 0.5) * scale - 0.5;
            for (int i = int(std::ceil(centre - scale)); i <= int(std::floor(centre + scale)); ++i)
                AddTap(taps, i, sourceSize, float(1.0 - std::fabs(i - centre) / scale));
            break;
        }
        case Filter::kBox: {
            const double a = t * scale, b = (t + 1) * scale;
            for (int i = int(std::floor(a)); i < int(std::ceil(b)); ++i)
                AddTap(taps, i, sourceSize, float(std::min<double>(i + 1, b) - std::max<double>(i, a)));
            break;
        }
        }
        float sum = 0.0f;
        for (size_t k = first; k < taps.mWeight.size(); ++k)
            sum += taps.mWeight[k];
        if (sum <= 0.0f) {
            AddTap(taps, int(std::min<double>((t + 0.5) * scale, sourceSize - 1)), sourceSize, 1.0f);
            sum = 1.0f;
        }
        for (size_t k = first; k < taps.mWeight.size(); ++k)
            taps.mWeight[k] /= sum;
    }
    taps.mFirst.push_back(uint32_t(taps.mIndex.size()));
    return taps;
}

} // namespace

void Resample(const float* source, uint32_t sourceWidth, uint32_t sourceHeight, float* target, uint32_t targetWidth,
              uint32_t targetHeight, Filter filter)
{
    if (filter == Filter::kNone) {
        std::fill(target, target + size_t(targetWidth) * targetHeight * 4, 0.0f);
        const uint32_t w = std::min(sourceWidth, targetWidth), h = std::min(sourceHeight, targetHeight);
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(target + size_t(y) * targetWidth * 4, source + size_t(y) * sourceWidth * 4, size_t(w) * 16);
        return;
    }
    if (StopAsked())
        return;
    const Taps across = MakeTaps(sourceWidth, targetWidth, filter);
    const Taps down = MakeTaps(sourceHeight, targetHeight, filter);

    // Rows first (source height x target width), then columns. Each row is cleared as it is
    // made: a stop between rows is not held up by a fill of the whole.
    const std::unique_ptr<float[]> rows(new float[size_t(targetWidth) * sourceHeight * 4]);
    for (uint32_t y = 0; y < sourceHeight && !StopAsked(); ++y) {
        const float* in = source + size_t(y) * sourceWidth * 4;
        float* out = rows.get() + size_t(y) * targetWidth * 4;
        std::fill(out, out + size_t(targetWidth) * 4, 0.0f);
        for (uint32_t x = 0; x < targetWidth; ++x, out += 4) {
            for (uint32_t k = across.mFirst[x]; k < across.mFirst[x + 1]; ++k) {
                const float* s = in + size_t(across.mIndex[k]) * 4;
                const float w = across.mWeight[k];
                out[0] += s[0] * w, out[1] += s[1] * w, out[2] += s[2] * w, out[3] += s[3] * w;
            }
        }
    }
    for (uint32_t y = 0; y < targetHeight && !StopAsked(); ++y) {
        float* out = target + size_t(y) * targetWidth * 4;
        std::fill(out, out + size_t(targetWidth) * 4, 0.0f);
        for (uint32_t k = down.mFirst[y]; k < down.mFirst[y + 1]; ++k) {
            const float* in = rows.get() + size_t(down.mIndex[k]) * targetWidth * 4;
            const float w = down.mWeight[k];
            for (size_t i = 0, n = size_t(targetWidth) * 4; i < n; ++i)
                out[i] += in[i] * w;
        }
    }
}

} // namespace image
