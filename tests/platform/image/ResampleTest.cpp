#include "image/Resample.h"

#include <gtest/gtest.h>

#include <vector>

using namespace image;

namespace {

// One channel per texel is enough to see the weights; the picture's red carries it.
std::vector<float> Red(std::initializer_list<float> values)
{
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
    EXPECT_EQ(RedOf(target), (std::vector<float>{2.5f, 4.5f, 10.5f, 12.5f}));
    EXPECT_FLOAT_EQ(target[3], 1.0f);
}

TEST(ImageResample, BoxOfAnOddSideWeighsByArea)
{
    const std::vector<float> source = Red({0, 3, 6});
    std::vector<float> target(4);
    Resample(source.data(), 3, 1, target.data(), 1, 1, Filter::kBox);
    EXPECT_FLOAT_EQ(target[0], 3.0f);
}

TEST(ImageResample, NoneCopiesTheOverlapAndLeavesTransparentBlack)
{
    const std::vector<float> source = Red({1, 2, 3, 4});
    std::vector<float> target(3 * 1 * 4, 9.0f);
    Resample(source.data(), 2, 2, target.data(), 3, 1, Filter::kNone);
    EXPECT_EQ(RedOf(target), (std::vector<float>{1, 2, 0}));
    EXPECT_FLOAT_EQ(target[11], 0.0f);
}

TEST(ImageResample, LinearAndTriangleEnlargeBetweenTexels)
{
    const std::vector<float> source = Red({0, 4});
    for (Filter filter : {Filter::kLinear, Filter::kTriangle}) {
        std::vector<float> target(4 * 4);
        Resample(source.data(), 2, 1, target.data(), 4, 1, filter);
        EXPECT_EQ(RedOf(target), (std::vector<float>{0, 1, 3, 4}));
    }
    std::vector<float> point(4 * 4);
    Resample(source.data(), 2, 1, point.data(), 4, 1, Filter::kPoint);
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
