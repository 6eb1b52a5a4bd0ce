/*
 * Scales pictures of four floats per texel in two passes: weights for each target column and row
 * are worked out once, then source rows are scaled across and the results summed down. A caller of
 * BandResampler asks SourceRows which source rows a band needs, supplies them and calls Resample
 * for that band. The free Resample runs one band over the whole target, except for kNone, which
 * copies the overlap. Both passes look at StopAsked between rows, so a stopped call leaves the
 * target unfinished.
 */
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
    // Has one entry more than there are target positions, so the taps of t are [mFirst[t],
    // mFirst[t + 1]) for the last t too.
    std::vector<uint32_t> mFirst; // per target position: index of its first entry in mIndex/mWeight
    std::vector<uint32_t> mIndex;
    std::vector<float> mWeight;
};

// Clamping sends taps beyond an edge to the edge texel, so one target position can list the same
// index twice; their weights then add up.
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
    // Source texels per target texel: above 1 the picture shrinks.
    const double scale = double(sourceSize) / double(targetSize);
    // When enlarging, the tent can fall between texels: at scale 0.25 target 0 spans -0.625 to
    // -0.125, which holds no whole index.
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
            // Texel centres lie at half positions. Going from 2 to 4, target 1 gives 0.25: texel 0
            // weighs 0.75 and texel 1 weighs 0.25.
            const double position = (t + 0.5) * scale - 0.5;
            const double base = std::floor(position);
            const float f = float(position - base);
            AddTap(taps, int(base), sourceSize, 1.0f - f);
            AddTap(taps, int(base) + 1, sourceSize, f);
            break;
        }
        case Filter::kTriangle: {
            // Going from 4 to 2, target 0 has centre 0.5 and reaches indices -1 to 2 with weights
            // 0.25, 0.75, 0.75, 0.25, which are halved below.
            const double centre = (t + 0.5) * scale - 0.5;
            for (int i = int(std::ceil(centre - scale)); i <= int(std::floor(centre + scale)); ++i)
                AddTap(taps, i, sourceSize, float(1.0 - std::fabs(i - centre) / scale));
            break;
        }
        case Filter::kBox: {
            // Each weight is the length of the overlap with [a, b). Going from 3 to 2, target 0
            // covers 0 to 1.5: texel 0 weighs 1 and texel 1 weighs 0.5.
            const double a = t * scale, b = (t + 1) * scale;
            for (int i = int(std::floor(a)); i < int(std::ceil(b)); ++i)
                AddTap(taps, i, sourceSize, float(std::min<double>(i + 1, b) - std::max<double>(i, a)));
            break;
        }
        }
        float sum = 0.0f;
        for (size_t k = first; k < taps.mWeight.size(); ++k)
            sum += taps.mWeight[k];
        // No tap was added, so the nearest texel stands in; every target position has at least one
        // tap and the division below is never by zero.
        if (sum <= 0.0f) {
            AddTap(taps, int(std::min<double>((t + 0.5) * scale, sourceSize - 1)), sourceSize, 1.0f);
            sum = 1.0f;
        }
        // Weights that sum to 1 keep a flat colour unchanged, at the edges as well.
        for (size_t k = first; k < taps.mWeight.size(); ++k)
            taps.mWeight[k] /= sum;
    }
    taps.mFirst.push_back(uint32_t(taps.mIndex.size()));
    return taps;
}

} // namespace

struct BandResampler::Axes {
    uint32_t mSourceWidth = 0, mSourceHeight = 0, mTargetWidth = 0, mTargetHeight = 0;
    Taps mAcross, mDown;
    // The source rows scaled across, for the band under way: left unfilled until each is made.
    std::unique_ptr<float[]> mRows;
    // Counted in floats, not bytes.
    size_t mRowsSize = 0;
};

BandResampler::BandResampler(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t targetWidth,
                             uint32_t targetHeight, Filter filter)
    : mpAxes(std::make_unique<Axes>())
{
    mpAxes->mSourceWidth = sourceWidth, mpAxes->mSourceHeight = sourceHeight;
    mpAxes->mTargetWidth = targetWidth, mpAxes->mTargetHeight = targetHeight;
    mpAxes->mAcross = MakeTaps(sourceWidth, targetWidth, filter);
    mpAxes->mDown = MakeTaps(sourceHeight, targetHeight, filter);
}

BandResampler::~BandResampler() = default;

void BandResampler::SourceRows(uint32_t first, uint32_t count, uint32_t& from, uint32_t& to) const
{
    const Taps& down = mpAxes->mDown;
    // Starts as an inverted range for min and max to narrow; with a count of 0 it stays inverted
    // and becomes the empty range below.
    from = mpAxes->mSourceHeight;
    to = 0;
    for (uint32_t k = down.mFirst[first]; k < down.mFirst[first + count]; ++k) {
        from = std::min(from, down.mIndex[k]);
        to = std::max(to, down.mIndex[k] + 1);
    }
    if (from >= to)
        from = to = 0;
}

void BandResampler::Resample(const float* sourceRows, uint32_t from, uint32_t to, uint32_t first, uint32_t count,
                             float* target)
{
    const Axes& axes = *mpAxes;
    const Taps& across = axes.mAcross;
    const Taps& down = axes.mDown;
    const size_t width = size_t(axes.mTargetWidth) * 4;
    // Rows first (the band's source rows x the target's width), then columns. Each row is cleared
    // as it is made: a stop between rows is not held up by a fill of the whole.
    if (mpAxes->mRowsSize < size_t(to - from) * width) {
        // The old buffer goes first, so that two big ones are not held at once.
        mpAxes->mRows.reset();
        mpAxes->mRowsSize = size_t(to - from) * width;
        mpAxes->mRows.reset(new float[mpAxes->mRowsSize]);
    }
    float* rows = mpAxes->mRows.get();
    for (uint32_t y = from; y < to && !StopAsked(); ++y) {
        const float* in = sourceRows + size_t(y - from) * axes.mSourceWidth * 4;
        float* out = rows + size_t(y - from) * width;
        std::fill(out, out + width, 0.0f);
        for (uint32_t x = 0; x < axes.mTargetWidth; ++x, out += 4) {
            for (uint32_t k = across.mFirst[x]; k < across.mFirst[x + 1]; ++k) {
                const float* s = in + size_t(across.mIndex[k]) * 4;
                const float w = across.mWeight[k];
                out[0] += s[0] * w, out[1] += s[1] * w, out[2] += s[2] * w, out[3] += s[3] * w;
            }
        }
    }
    for (uint32_t y = first; y < first + count && !StopAsked(); ++y) {
        float* out = target + size_t(y - first) * width;
        std::fill(out, out + width, 0.0f);
        for (uint32_t k = down.mFirst[y]; k < down.mFirst[y + 1]; ++k) {
            // mIndex counts from the top of the whole source, while rows begins at source row
            // from.
            const float* in = rows + size_t(down.mIndex[k] - from) * width;
            const float w = down.mWeight[k];
            for (size_t i = 0; i < width; ++i)
                out[i] += in[i] * w;
        }
    }
}

void Resample(const float* source, uint32_t sourceWidth, uint32_t sourceHeight, float* target, uint32_t targetWidth,
              uint32_t targetHeight, Filter filter)
{
    // Handled apart because MakeTaps treats kNone like kPoint, which would scale.
    if (filter == Filter::kNone) {
        std::fill(target, target + size_t(targetWidth) * targetHeight * 4, 0.0f);
        const uint32_t w = std::min(sourceWidth, targetWidth), h = std::min(sourceHeight, targetHeight);
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(target + size_t(y) * targetWidth * 4, source + size_t(y) * sourceWidth * 4, size_t(w) * 16);
        return;
    }
    if (StopAsked())
        return;
    // One band of every row.
    BandResampler resampler(sourceWidth, sourceHeight, targetWidth, targetHeight, filter);
    uint32_t from = 0, to = 0;
    resampler.SourceRows(0, targetHeight, from, to);
    // The band resampler expects its pointer to stand at row from, not at the top of the picture.
    resampler.Resample(source + size_t(from) * sourceWidth * 4, from, to, 0, targetHeight, target);
}

} // namespace image
