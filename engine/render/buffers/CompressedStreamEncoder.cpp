// Choosing a compressed layout for a stream: runs of consecutive elements, each with the smallest
// scale and delta widths that keep every decoded value within half the tolerance of its source.
// Deltas are taken from the value the reader will have decoded, not from the source, so the
// rounding of one element never adds to the next.

#include "render/buffers/CompressedStream.h"

#include "foundation/ByteOrder.h"
#include "foundation/FloatBytes.h"
#include "foundation/Spherical.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace CompressedStream {

namespace {

// Also bounds the header: a width of 24 needs a width field of 5 bits.
constexpr uint32_t kMaxDeltaWidth = 24; // a float keeps no more
// The reader takes the length of an index run from 7 bits.
constexpr uint32_t kMaxIndexRun = 127;
// The reader takes the width of an index run from 4 bits and adds one bit for the sign.
constexpr uint32_t kMaxIndexWidth = 15;

// The bits needed to write a value: 0 takes none, 24 takes 5. It sizes index steps as well as the
// header's fields for widths and run lengths.
uint32_t BitsFor(uint64_t value)
{
    return value == 0 ? 0 : uint32_t(64 - std::countl_zero(value));
}

uint32_t EncoderLowMask(uint32_t bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

// Azimuths a whole turn apart name the same vector: the shorter way round is coded.
float WrapAngle(float angle)
{
    // The result lies within half a turn of 0. From 3.1 to -3.1 the plain difference of -6.2
    // becomes about 0.083.
    return float(std::remainder(double(angle), 2.0 * 3.14159265358979323846));
}

struct Layout {
    int mComponents;
    bool mbRepeatFlag; // positions and weights: a set flag repeats the element before
    // The values are two angles, and the flag picks the base: set, the element before; clear, the
    // vertex's reference angles.
    bool mbUnit;
};

// Blend weights code two components, as the reader derives the third from them.
Layout LayoutOf(CompressedStreamForm form)
{
    switch (form) {
    case CompressedStreamForm::kPositions: return {3, true, false};
    case CompressedStreamForm::kUnitVectors: return {2, false, true};
    case CompressedStreamForm::kBlendWeights: return {2, true, false};
    default: return {2, false, false};
    }
}

// The source values as the form stores them; false for a value that is not a finite number.
bool ReadValues(CompressedStreamForm form, const ElementView& source, const Layout& layout, std::vector<float>& values)
{
    values.resize(size_t(source.mCount) * size_t(layout.mComponents));
    for (int32_t i = 0; i < source.mCount; ++i) {
        const uint8_t* element = source.mpData + size_t(i) * size_t(source.mStride);
        float* out = &values[size_t(i) * size_t(layout.mComponents)];
        if (form == CompressedStreamForm::kUnitVectors) {
            const Vector3 v(LoadFloatLE(element), LoadFloatLE(element + 4), LoadFloatLE(element + 8));
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
                return false;
            // From here on the vector is handled as angles, so the tolerance for this form is a
            // tolerance on angles.
            NormalToSpherical(v, out[0], out[1]);
            continue;
        }
        for (int k = 0; k < layout.mComponents; ++k) {
            out[k] = LoadFloatLE(element + 4 * k);
            if (!std::isfinite(out[k]))
                return false;
        }
    }
    return true;
}

// Used when the options name no tolerance. Positions share one value taken from their largest
// extent along an axis: an extent of 16 gives 16 / 65536 = 1 / 4096. With all positions equal, 1
// keeps the tolerance above 0.
float DefaultTolerance(CompressedStreamForm form, const std::vector<float>& values, int components)
{
    switch (form) {
    case CompressedStreamForm::kPositions: {
        float range = 0.0f;
        for (int k = 0; k < components; ++k) {
            float lo = values[size_t(k)], hi = lo;
            for (size_t i = size_t(k); i < values.size(); i += size_t(components)) {
                lo = std::min(lo, values[i]);
                hi = std::max(hi, values[i]);
            }
            range = std::max(range, hi - lo);
        }
        return range > 0.0f ? range / 65536.0f : 1.0f;
    }
    case CompressedStreamForm::kTexCoords: return 1.0f / 16384.0f;
    default: return 1.0f / 4096.0f;
    }
}

// One run before its scale is chosen.
struct Plan {
    int32_t mFirst = 0;
    int32_t mLength = 0;
    float mNeeded = 0.0f;     // the largest delta the run must reach
    bool mbMoves[3] = {};     // a component with any delta other than 0
    // One per element of the run. The quantising pass reads them back by the same offset, so it
    // uses the base on which the reach was measured.
    std::vector<uint8_t> mFlags;
};

// Neighbouring codes lie 2 * scale / mask apart, and rounding errs by at most half of that. For
// scale 1 and tolerance 0.01, 7 bits give steps of 0.0157 and 8 bits 0.0078, so 8 is chosen. The
// greatest width is returned without a test, so a very small tolerance may not be met.
uint32_t WidthFor(float scale, float tolerance)
{
    for (uint32_t w = 1; w < kMaxDeltaWidth; ++w) {
        if (2.0 * double(scale) / double(EncoderLowMask(w)) <= double(tolerance))
            return w;
    }
    return kMaxDeltaWidth;
}

// The smallest code whose scale reaches needed (the largest code gives hi, which does).
uint32_t ScaleCodeFor(float needed, uint32_t bits, float lo, float hi)
{
    const uint32_t mask = EncoderLowMask(bits);
    if (needed <= lo)
        return 0;
    uint64_t q = mask;
    // Rounded up so that the scale is not below the need. With 4 bits between 1 and 4, a need of
    // 1.3 gives 1.5, so code 2, which decodes to 1.4.
    if (hi > lo)
        q = std::min<uint64_t>(mask, uint64_t(std::ceil(double(needed - lo) / double(hi - lo) * double(mask))));
    // The code is tried with the reader's own float arithmetic, whose rounding can land just below
    // the need; a few steps up make good for that, and the largest code is the last resort.
    for (int step = 0; step < 4 && DequantizeScale(uint32_t(q), bits, lo, hi) < needed; ++step)
        q = std::min<uint64_t>(mask, q + 1);
    return DequantizeScale(uint32_t(q), bits, lo, hi) < needed ? mask : uint32_t(q);
}

// The inverse of DequantizeDelta, rounded to the nearest code. Width 2, scale 1 and delta 0.4 give
// 1.4 / 2 * 3 = 2.1, so code 2, which decodes to about 0.333. The clamp keeps a delta beyond the
// scale inside the field.
uint32_t QuantizeDelta(float delta, uint32_t width, float scale)
{
    if (width == 0 || !(scale > 0.0f))
        return 0;
    const double mask = double(EncoderLowMask(width));
    const double q = std::nearbyint((double(delta) + double(scale)) / (2.0 * double(scale)) * mask);
    return uint32_t(std::clamp(q, 0.0, mask));
}

// Works in three passes: split into runs and find the reach of each, choose scales and widths,
// then quantise. The header's scale range must be known before any scale code can be chosen, so
// the passes cannot be merged.
bool EncodeVertices(CompressedStreamForm form, const ElementView& source, const ReferenceAngles* references,
                    std::vector<uint8_t>& out, const EncodeOptions& options)
{
    const Layout layout = LayoutOf(form);
    const int K = layout.mComponents;
    std::vector<float> values;
    if (!ReadValues(form, source, layout, values))
        return false;
    const float tolerance = options.mTolerance > 0.0f ? options.mTolerance : DefaultTolerance(form, values, K);
    const int32_t referenceCount =
        layout.mbUnit && references && references->mpAngles ? references->mCount : 0;
    auto value = [&](int32_t i) { return &values[size_t(i) * size_t(K)]; };
    auto reference = [&](int32_t i) { return &references->mpAngles[2 * size_t(i)]; };
    // The delta from base to target as the reader adds it.
    auto delta = [&](const float* target, const float* base, int k) {
        const float d = target[k] - base[k];
        return layout.mbUnit && k == 0 ? WrapAngle(d) : d;
    };

    Header header;
    std::copy(value(0), value(0) + K, header.mFirst);
    const uint32_t maxRun = std::clamp<uint32_t>(options.mMaxRunLength, 1, 1u << 20);
    const uint32_t scaleBits = std::min<uint32_t>(options.mScaleBits, kMaxWidth);

    // Runs, the flag of each element and the reach each run needs.
    std::vector<Plan> plans;
    float lo = 0.0f, hi = 0.0f;
    // Starts at 1 because element 0 goes whole into the header; a source of one element gives no
    // runs.
    for (int32_t first = 1; first < source.mCount; first += int32_t(maxRun)) {
        Plan plan;
        plan.mFirst = first;
        plan.mLength = std::min<int32_t>(int32_t(maxRun), source.mCount - first);
        float largest = 0.0f;
        for (int32_t i = first; i < first + plan.mLength; ++i) {
            const float* t = value(i);
            const float* previous = value(i - 1);
            uint8_t flag = 0;
            const float* base = previous;
            if (layout.mbRepeatFlag) {
                // Only an exact repeat in the source sets the flag. The reader then keeps its
                // value, so the error stays that of the element before.
                flag = std::equal(t, t + K, previous) ? 1 : 0;
            } else if (layout.mbUnit) {
                flag = 1;
                // One scale serves both angles, so each base is judged by its larger delta. On a
                // tie the element before is kept.
                if (i < referenceCount) {
                    const float* ref = reference(i);
                    const float fromReference = std::max(std::fabs(delta(t, ref, 0)), std::fabs(delta(t, ref, 1)));
                    const float fromPrevious =
                        std::max(std::fabs(delta(t, previous, 0)), std::fabs(delta(t, previous, 1)));
                    if (fromReference < fromPrevious) {
                        flag = 0;
                        base = ref;
                    }
                }
            }
            plan.mFlags.push_back(flag);
            // A repeat stores no deltas, so it must not add to the reach. Its flag is pushed first
            // to keep the flags in step with the elements.
            if (layout.mbRepeatFlag && flag)
                continue;
            for (int k = 0; k < K; ++k) {
                const float d = std::fabs(delta(t, base, k));
                if (!std::isfinite(d))
                    return false;
                largest = std::max(largest, d);
                plan.mbMoves[k] = plan.mbMoves[k] || d != 0.0f;
            }
        }
        // Room for the rounding of the element before.
        plan.mNeeded = largest > 0.0f ? largest + tolerance * 0.5f : 0.0f;
        if (!std::isfinite(plan.mNeeded))
            return false;
        // The first run sets lo outright, since the starting 0 would lie below any need and waste
        // part of the range of codes.
        if (plans.empty() || plan.mNeeded < lo)
            lo = plan.mNeeded;
        hi = std::max(hi, plan.mNeeded);
        plans.push_back(std::move(plan));
    }
    header.mScaleBits = uint8_t(scaleBits);
    header.mMinScale = lo;
    header.mMaxScale = hi;

    std::vector<Run> runs(plans.size());
    uint32_t widest[3] = {}, longest = 0;
    for (size_t r = 0; r < plans.size(); ++r) {
        const Plan& plan = plans[r];
        Run& run = runs[r];
        run.mbQuantizedScale = true;
        run.mScaleCode = ScaleCodeFor(plan.mNeeded, scaleBits, lo, hi);
        float scale = DequantizeScale(run.mScaleCode, scaleBits, lo, hi);
        // A code far above the need would cost width in every element: the exact float then.
        if (plan.mNeeded > 0.0f && scale > 2.0f * plan.mNeeded) {
            run.mbQuantizedScale = false;
            run.mScale = scale = plan.mNeeded;
        }
        for (int k = 0; k < K; ++k) {
            // A component that is still throughout the run takes no bits; the others share the
            // scale and so get the same width.
            run.mWidths[k] = plan.mbMoves[k] ? WidthFor(scale, tolerance) : 0;
            widest[k] = std::max(widest[k], run.mWidths[k]);
        }
        longest = std::max(longest, uint32_t(plan.mLength));
        run.mElements.resize(size_t(plan.mLength));
    }
    for (int k = 0; k < K; ++k)
        header.mWidthBits[k] = uint8_t(BitsFor(widest[k]));
    // The fields are sized for the widest delta and the longest run in use, so short runs or small
    // deltas shrink the header of each run.
    header.mRunLengthBits = uint8_t(BitsFor(longest));

    // Quantise against what the reader will have decoded.
    float decoded[3] = {header.mFirst[0], header.mFirst[1], header.mFirst[2]};
    for (size_t r = 0; r < plans.size(); ++r) {
        const Plan& plan = plans[r];
        Run& run = runs[r];
        // Taken from the code as the reader does it, so both sides compute with the same float.
        const float scale = run.mbQuantizedScale ? DequantizeScale(run.mScaleCode, scaleBits, lo, hi) : run.mScale;
        for (int32_t e = 0; e < plan.mLength; ++e) {
            const int32_t i = plan.mFirst + e;
            Element& element = run.mElements[size_t(e)];
            element.mFlag = plan.mFlags[size_t(e)];
            if (layout.mbRepeatFlag && element.mFlag)
                continue;
            const bool fromReference = layout.mbUnit && element.mFlag == 0;
            // A reference is known exactly to the reader, so it serves as it is; any other base is
            // the decoded value with its rounding.
            const float* base = fromReference ? reference(i) : decoded;
            float next[3];
            for (int k = 0; k < K; ++k) {
                element.mQ[k] = QuantizeDelta(delta(value(i), base, k), run.mWidths[k], scale);
                next[k] = base[k] + DequantizeDelta(element.mQ[k], run.mWidths[k], scale);
            }
            // Also done after an element coded against its reference, because the reader takes
            // that result as the base of the next one.
            std::copy(next, next + K, decoded);
        }
    }
    out = Write(form, header, runs);
    return true;
}

uint32_t IndexAt(const ElementView& source, int32_t i)
{
    const uint8_t* p = source.mpData + size_t(i) * size_t(source.mStride);
    return source.mStride == 2 ? LoadU16LE(p) : LoadU32LE(p);
}

// Steps between indices are stored as sign and magnitude, in runs that are closed only when full;
// the width of a run grows to fit its largest step.
bool EncodeIndices(const ElementView& source, std::vector<uint8_t>& out)
{
    Header header;
    const uint32_t first = IndexAt(source, 0);
    if (first > 0xFFFF)
        return false;
    header.mFirstIndex = uint16_t(first);
    std::vector<Run> runs;
    uint32_t running = first;
    for (int32_t i = 1; i < source.mCount; ++i) {
        const uint32_t index = IndexAt(source, i);
        if (index > 0xFFFF)
            return false;
        // The reader keeps the low 16 bits, so the step is taken modulo 65536.
        const int32_t step = int16_t(uint16_t(index - running));
        // A magnitude of 32768 needs 16 bits, one more than the width field can name.
        if (step == -32768)
            return false;
        if (runs.empty() || runs.back().mElements.size() == kMaxIndexRun)
            runs.emplace_back();
        Element element;
        element.mFlag = step < 0 ? 1 : 0;
        element.mQ[0] = uint32_t(step < 0 ? -step : step);
        Run& run = runs.back();
        run.mWidths[0] = std::max(run.mWidths[0], BitsFor(element.mQ[0]));
        run.mElements.push_back(element);
        // May leave the 16-bit range, which the cast above undoes. From 0 to 65535 the step is -1
        // and the sum 0xFFFFFFFF; a following 5 then gives a step of 6 and brings the sum back to
        // 5.
        running += uint32_t(step);
    }
    for (const Run& run : runs) {
        if (run.mWidths[0] > kMaxIndexWidth)
            return false;
    }
    out = Write(CompressedStreamForm::kIndices, header, runs);
    return true;
}

} // namespace

// Empties out first and leaves it empty on failure, so the caller can fall back on the result
// alone. False also covers sources the form cannot express, such as an index above 65535 or a
// value that is not finite.
bool Encode(CompressedStreamForm form, const ElementView& source, const ReferenceAngles* references,
            std::vector<uint8_t>& out, const EncodeOptions& options)
{
    out.clear();
    if (int(form) <= 0 || int(form) > int(CompressedStreamForm::kIndices) || source.mpData == nullptr ||
        source.mCount < 1)
        return false;
    if (form == CompressedStreamForm::kIndices)
        return (source.mStride == 2 || source.mStride == 4) && EncodeIndices(source, out);
    // Checked before any element is loaded, since ReadValues reads whole elements at each stride.
    if (source.mStride < kElementBytes[int(form)])
        return false;
    const bool encoded = EncodeVertices(form, source, references, out, options);
    if (!encoded)
        out.clear();
    return encoded;
}

} // namespace CompressedStream
