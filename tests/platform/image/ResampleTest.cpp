/*
 * Checks scaling of float pictures against results worked out by hand, then checks that scaling in
 * bands agrees with scaling in one go. Small pictures carry their values in red alone: Red builds
 * them, Resample scales them and RedOf takes the results out again. The last test uses the whole
 * scaling as its reference, so it proves agreement between the two paths, while the earlier tests
 * pin down the weights themselves.
 */
#include "image/Resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace image;

namespace {

// One channel per texel is enough to see the weights; the picture's red carries it.
std::vector<float> Red(std::initializer_list<float> values)
{
    // Texels are in row order with alpha 1, so a result's alpha also shows whether the weights add
    // up to 1.
    std::vector<float> texels;
    for (float v : values)
        texels.insert(texels.end(), {v, 0.0f, 0.0f, 1.0f});
    return texels;
}

std::vector<float> RedOf(const std::vector<float>& texels)
{
    std::vector<float> red;
    for (size_t i = 0; i < texels.size(); i += 4)
        red.push_back(texels[i]);
    return red;
}

TEST(ImageResample, BoxHalvesAverageTheirSquares)
{
    const std::vector<float> source = Red({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    std::vector<float> target(4 * 4);
    Resample(source.data(), 4, 4, target.data(), 2, 2, Filter::kBox);
    // Each target texel is the mean of a 2x2 square: the first is (0 + 1 + 4 + 5) / 4 = 2.5.
    EXPECT_EQ(RedOf(target), (std::vector<float>{2.5f, 4.5f, 10.5f, 12.5f}));
    EXPECT_FLOAT_EQ(target[3], 1.0f);
}

TEST(ImageResample, BoxOfAnOddSideWeighsByArea)
{
    const std::vector<float> source = Red({0, 3, 6});
    std::vector<float> target(4);
    Resample(source.data(), 3, 1, target.data(), 1, 1, Filter::kBox);
    // The single target texel covers all three source texels equally: (0 + 3 + 6) / 3 = 3.
    EXPECT_FLOAT_EQ(target[0], 3.0f);
}

TEST(ImageResample, NoneCopiesTheOverlapAndLeavesTransparentBlack)
{
    const std::vector<float> source = Red({1, 2, 3, 4});
    // The fill of 9 makes any texel that Resample leaves unwritten stand out.
    std::vector<float> target(3 * 1 * 4, 9.0f);
    Resample(source.data(), 2, 2, target.data(), 3, 1, Filter::kNone);
    // Only the first source row overlaps the one-row target, giving 1 and 2. The third column has
    // no source, so it must be cleared, alpha included.
    EXPECT_EQ(RedOf(target), (std::vector<float>{1, 2, 0}));
    EXPECT_FLOAT_EQ(target[11], 0.0f);
}

TEST(ImageResample, LinearAndTriangleEnlargeBetweenTexels)
{
    const std::vector<float> source = Red({0, 4});
    for (Filter filter : {Filter::kLinear, Filter::kTriangle}) {
        std::vector<float> target(4 * 4);
        Resample(source.data(), 2, 1, target.data(), 4, 1, filter);
        // Target centres fall at -0.25, 0.25, 0.75 and 1.25 in source texels. The outer two are
        // held at the edge, and the inner two mix 0 and 4 into 1 and 3.
        EXPECT_EQ(RedOf(target), (std::vector<float>{0, 1, 3, 4}));
    }
    std::vector<float> point(4 * 4);
    Resample(source.data(), 2, 1, point.data(), 4, 1, Filter::kPoint);
    // Point takes the nearest texel without mixing, so each source texel appears twice.
    EXPECT_EQ(RedOf(point), (std::vector<float>{0, 0, 4, 4}));
}

TEST(ImageResample, TriangleShrinksWithATentAsWideAsTheScale)
{
    const std::vector<float> source = Red({0, 0, 8, 0, 0, 0});
    std::vector<float> target(2 * 4);
    Resample(source.data(), 6, 1, target.data(), 2, 1, Filter::kTriangle);
    // Centre 1.0, reach 3: weights 2/3, 1, 2/3, 1/3 over texels 0..3 and the clamped -1.
    EXPECT_NEAR(target[0], 8.0f * (2.0f / 3.0f) / (1.0f / 3.0f + 2.0f / 3.0f + 1.0f + 2.0f / 3.0f + 1.0f / 3.0f), 1e-5f);
}

} // namespace

namespace {

// Bands of target rows, of any height, read only the source rows their taps reach and give what
// the whole scaling gives, bit for bit.
TEST(ImageResample, BandsOfRowsGiveTheWholeScaling)
{
    // The sizes enlarge both sides, shrink both, shrink only the height, and enlarge only the
    // height.
    const struct {
        uint32_t sw, sh, tw, th;
    } sizes[] = {{40, 30, 64, 64}, {64, 64, 17, 9}, {9, 50, 9, 7}, {5, 5, 5, 13}};
    for (const auto& size : sizes) {
        std::vector<float> source(size_t(size.sw) * size.sh * 4);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = float((i * 37) % 101) / 100.0f;
        for (const Filter filter : {Filter::kPoint, Filter::kLinear, Filter::kTriangle, Filter::kBox}) {
            std::vector<float> whole(size_t(size.tw) * size.th * 4);
            Resample(source.data(), size.sw, size.sh, whole.data(), size.tw, size.th, filter);
            // One row at a time, a height that leaves a short last band for some targets, and a
            // height that takes every target here in one band.
            for (const uint32_t band : {1u, 3u, 64u}) {
                SCOPED_TRACE(std::to_string(size.sw) + "x" + std::to_string(size.sh) + " to " + std::to_string(size.tw) +
                             "x" + std::to_string(size.th) + ", filter " + std::to_string(int(filter)) + ", bands of " +
                             std::to_string(band));
                BandResampler resampler(size.sw, size.sh, size.tw, size.th, filter);
                // Source values lie between 0 and 1, so a row that no band wrote would still show
                // its -1.
                std::vector<float> banded(whole.size(), -1.0f);
                for (uint32_t first = 0; first < size.th; first += band) {
                    // The last band may be short: 64 rows in bands of 3 end with a band of 1.
                    const uint32_t count = std::min(band, size.th - first);
                    // The source range is half open: from is the first row needed and to is one
                    // past the last.
                    uint32_t from = 0, to = 0;
                    resampler.SourceRows(first, count, from, to);
                    ASSERT_LT(from, to);
                    ASSERT_LE(to, size.sh);
                    // Only the rows named: the others are not there to be read.
                    std::vector<float> rows(source.begin() + std::ptrdiff_t(from) * size.sw * 4,
                                            source.begin() + std::ptrdiff_t(to) * size.sw * 4);
                    // The source pointer begins at row from, not at row 0, and the output pointer
                    // begins at the band's own first row.
                    resampler.Resample(rows.data(), from, to, first, count, banded.data() + size_t(first) * size.tw * 4);
                }
                // Exact equality, with no tolerance: a band must do the same arithmetic in the
                // same order as the whole scaling.
                EXPECT_TRUE(banded == whole);
            }
        }
    }
}

} // namespace
