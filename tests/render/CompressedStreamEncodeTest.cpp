// The encoder of the compressed forms, checked by decoding what it writes: every value comes back
// within half the tolerance, indices exactly, and values the forms cannot hold are refused.
#include "CompressedStreamFixtures.h"

#include "foundation/Spherical.h"
#include "foundation/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace CompressedStream;

namespace {

// Deterministic values in [lo, hi).
class Numbers {
public:
    // The multiplication relies on unsigned arithmetic wrapping at 32 bits. The low bits of such a
    // generator repeat after short periods, so the shift drops them, and the 24 bits left fit a
    // float without rounding.
    float Next(float lo, float hi)
    {
        mState = mState * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(mState >> 8) / float(1u << 24);
    }

private:
    // The fixed start gives the same values on each run, and tests that draw numbers make their
    // own object, so they do not depend on test order.
    uint32_t mState = 12345;
};

// count elements of stride bytes, the first components floats from make(i, k).
template <class Make>
std::vector<uint8_t> Elements(int32_t count, int32_t stride, int components, Make make)
{
    // Bytes that no component overwrites keep the filler 0xEE. An encoder that ignored the stride
    // or read past the stored components would pick it up, and wrong values would come back. For
    // blend weights the filler also covers the third weight.
    std::vector<uint8_t> bytes(size_t(count) * size_t(stride), 0xEE);
    for (int32_t i = 0; i < count; ++i)
        for (int k = 0; k < components; ++k)
            StoreFloatLE(&bytes[size_t(i) * size_t(stride) + 4 * size_t(k)], make(i, k));
    return bytes;
}

// Encodes with the stride of the source but decodes into elements packed at their own size. Both
// calls need the same references, because deltas stored against one set are wrong against another.
// EXPECT is used because the ASSERT macros return without a value, which does not compile in a
// function that returns one.
meshtest::Decoded RoundTrip(CompressedStreamForm form, const std::vector<uint8_t>& source, int32_t count,
                            int32_t stride, const ReferenceAngles* references = nullptr,
                            const EncodeOptions& options = {}, size_t* size = nullptr)
{
    std::vector<uint8_t> encoded;
    EXPECT_TRUE(Encode(form, {source.data(), count, stride}, references, encoded, options)) << FormName(form);
    if (size)
        *size = encoded.size();
    const meshtest::Decoded d = meshtest::Decode(form, encoded, count, kElementBytes[int(form)], references);
    EXPECT_TRUE(d.mbOk) << FormName(form);
    return d;
}

TEST(CompressedStreamEncode, ValuesComeBackWithinHalfTheTolerance)
{
    Numbers numbers;
    constexpr int32_t kCount = 1000, kStride = 20;
    struct Case {
        CompressedStreamForm mForm;
        int mComponents;
        float mTolerance;
        float mLo, mHi;
    };
    // RoundTrip gets no options here, so these must match the tolerances the encoder uses by
    // default. For positions, 40 is the span from mLo to mHi, and half a tolerance is about
    // 0.0003.
    const Case cases[] = {
        {CompressedStreamForm::kPositions, 3, 40.0f / 65536.0f, -20.0f, 20.0f},
        {CompressedStreamForm::kTexCoords, 2, 1.0f / 16384.0f, -1.0f, 3.0f},
        {CompressedStreamForm::kBlendWeights, 2, 1.0f / 4096.0f, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        // Runs of equal elements here and there, and one jump across the whole range.
        std::vector<float> values(size_t(kCount) * 3);
        // There are three slots per element whatever the form. Elements 3, 10, 17 and so on copy
        // the one before them, which gives the forms with a repeat flag a use for it.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = (i / 3) % 7 == 3 && i >= 3 ? values[i - 3] : numbers.Next(c.mLo, c.mHi);
        // These are the x values of elements 100 and 101. Element 101 is one of the copies, as 101
        // % 7 is 3, so the jump has to be set after the loop or it would be overwritten.
        values[300] = c.mLo, values[303] = c.mHi;
        const auto source = Elements(kCount, kStride, c.mComponents, [&](int32_t i, int k) { return values[size_t(i) * 3 + size_t(k)]; });
        const meshtest::Decoded d = RoundTrip(c.mForm, source, kCount, kStride);
        float worst = 0.0f;
        for (int32_t i = 0; i < kCount; ++i)
            for (int k = 0; k < c.mComponents; ++k)
                worst = std::max(worst, std::fabs(d.At(i, k) - values[size_t(i) * 3 + size_t(k)]));
        // The extra 1% leaves room for float rounding.
        EXPECT_LE(worst, c.mTolerance * 0.5f * 1.01f) << FormName(c.mForm);
        EXPECT_GT(worst, 0.0f) << FormName(c.mForm) << " is stored exactly: the widths are wider than needed";
        if (c.mForm == CompressedStreamForm::kBlendWeights) {
            for (int32_t i = 0; i < kCount; ++i)
                EXPECT_EQ(d.At(i, 2), 1.0f - d.At(i, 0) - d.At(i, 1));
        }
    }
}

TEST(CompressedStreamEncode, UnitVectorsUseTheirReferencesWhereTheyAreCloser)
{
    Numbers numbers;
    constexpr int32_t kCount = 600;
    std::vector<Vector3> normals(kCount);
    std::vector<float> references(2 * kCount);
    for (int32_t i = 0; i < kCount; ++i) {
        // The polar angle keeps away from 0 and pi, where the azimuth no longer changes the
        // vector. With the offset below, a reference azimuth reaches 3.11 at most, short of pi, so
        // it cannot land on the other side of the wrap.
        const float azimuth = numbers.Next(-3.1f, 3.1f), polar = numbers.Next(0.05f, 3.0f);
        normals[size_t(i)] = SphericalToVector3(azimuth, polar);
        // References a little off, as normals from the geometry are off the stored ones.
        references[2 * size_t(i)] = azimuth + numbers.Next(-0.01f, 0.01f);
        references[2 * size_t(i) + 1] = polar + numbers.Next(-0.01f, 0.01f);
    }
    const auto source = Elements(kCount, 12, 3, [&](int32_t i, int k) { return normals[size_t(i)][k]; });
    const ReferenceAngles refs{references.data(), kCount};
    size_t withReferences = 0, without = 0;
    const meshtest::Decoded near = RoundTrip(CompressedStreamForm::kUnitVectors, source, kCount, 12, &refs, {}, &withReferences);
    const meshtest::Decoded far = RoundTrip(CompressedStreamForm::kUnitVectors, source, kCount, 12, nullptr, {}, &without);
    // Neighbouring normals are unrelated, so azimuth steps between them can be as large as about
    // 6.2, against 0.01 from a reference. Each halving of the range saves about one bit per angle,
    // which is how the size can fall below half.
    EXPECT_LT(withReferences * 2, without);
    for (const meshtest::Decoded* d : {&near, &far}) {
        for (int32_t i = 0; i < kCount; ++i) {
            const Vector3 got(d->At(i, 0), d->At(i, 1), d->At(i, 2));
            // Half a tolerance on each angle moves the vector by less than one tolerance.
            EXPECT_LE((got - normals[size_t(i)]).Length(), 1.0f / 4096.0f) << i;
        }
    }
}

TEST(CompressedStreamEncode, IndicesComeBackExactlyAcrossTheWrap)
{
    Numbers numbers;
    std::vector<uint32_t> scattered(400), grid(400);
    // The upper bound lets the cast reach 65535 but not 65536, which the form cannot hold.
    for (size_t i = 0; i < scattered.size(); ++i)
        scattered[i] = uint32_t(numbers.Next(0.0f, 65535.99f));
    // From 0 to 65535 is a step of -1 through the wrap. The steps to 32767 and back are the
    // largest magnitude that 15 bits hold, once in each direction; one more is refused, as the
    // next test shows.
    scattered[10] = 0, scattered[11] = 65535, scattered[12] = 0, scattered[13] = 32767, scattered[14] = 0;
    // Small steps both ways, as the triangles of a grid give, starting just below the wrap.
    const int32_t corners[] = {0, 1, 20, 1, 21, 20};
    // The first six values are 65530, 65531, 14, 65531, 15 and 14, since 65550 & 0xFFFF is 14. The
    // first two triangles thus cross the wrap in both directions.
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = uint32_t(65530 + int32_t(i / 6) + corners[i % 6]) & 0xFFFFu;
    for (const std::vector<uint32_t>& values : {scattered, grid}) {
        for (int32_t stride : {2, 4}) {
            std::vector<uint8_t> source(values.size() * size_t(stride));
            for (size_t i = 0; i < values.size(); ++i) {
                if (stride == 2)
                    StoreU16LE(&source[i * 2], uint16_t(values[i]));
                else
                    StoreU32LE(&source[i * 4], values[i]);
            }
            std::vector<uint8_t> encoded;
            ASSERT_TRUE(Encode(CompressedStreamForm::kIndices, {source.data(), int32_t(values.size()), stride}, nullptr,
                               encoded));
            const meshtest::Decoded d =
                meshtest::Decode(CompressedStreamForm::kIndices, encoded, int32_t(values.size()), stride);
            ASSERT_TRUE(d.mbOk);
            for (size_t i = 0; i < values.size(); ++i)
                ASSERT_EQ(d.IndexAt(int32_t(i)), values[i]) << i;
        }
    }
}

TEST(CompressedStreamEncode, ValuesTheFormsCannotHoldAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float positions[6] = {1, 2, 3, 4, nan, 6};
    const float texCoords[4] = {0, 0, inf, 1};
    const float normals[6] = {0, 0, 1, nan, 0, 0};
    // Both ends are finite, but their distance of 6e38 is beyond the largest float, about 3.4e38.
    const float huge[4] = {-3e38f, 0, 3e38f, 0};
    const uint32_t tooLarge[2] = {1, 65536};
    // A step of 32768 is equally long both ways round, and its magnitude needs 16 bits, while a
    // 4-bit width field ends at 15.
    const uint16_t halfTurn[2] = {100, 100 + 32768};
    struct Case {
        CompressedStreamForm mForm;
        const void* mpData;
        int32_t mStride;
    };
    const Case cases[] = {
        {CompressedStreamForm::kPositions, positions, 12}, {CompressedStreamForm::kTexCoords, texCoords, 8},
        {CompressedStreamForm::kUnitVectors, normals, 12}, {CompressedStreamForm::kTexCoords, huge, 8},
        {CompressedStreamForm::kIndices, tooLarge, 4},     {CompressedStreamForm::kIndices, halfTurn, 2},
        {CompressedStreamForm::kPositions, positions, 8},  {CompressedStreamForm::kNone, positions, 12},
    };
    for (const Case& c : cases) {
        // The vector starts with one byte, so finding it empty shows that a refused call clears
        // its output.
        std::vector<uint8_t> out = {1};
        EXPECT_FALSE(Encode(c.mForm, {static_cast<const uint8_t*>(c.mpData), 2, c.mStride}, nullptr, out))
            << FormName(c.mForm) << " " << c.mStride;
        EXPECT_TRUE(out.empty());
    }
}

TEST(CompressedStreamEncode, OneElementIsAHeaderWithoutBits)
{
    const float position[3] = {1.5f, -2, 8};
    std::vector<uint8_t> out;
    ASSERT_TRUE(Encode(CompressedStreamForm::kPositions, {reinterpret_cast<const uint8_t*>(position), 1, 12}, nullptr, out));
    // The four bytes after the header are N. It sits at offset 25 and must be 0, as a single
    // element needs no run.
    ASSERT_EQ(out.size(), kHeaderBytes[int(CompressedStreamForm::kPositions)] + 4);
    EXPECT_EQ(LoadU32LE(out.data() + 25), 0u);
    const meshtest::Decoded d = meshtest::Decode(CompressedStreamForm::kPositions, out, 1, 12);
    EXPECT_EQ(d.At(0, 2), 8.0f);
}

} // namespace
