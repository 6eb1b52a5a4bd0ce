/*
 * Checks two lookups over display modes: FindClosestMode on lists made here, and
 * IsDisplayModeSupported on the modes the recording driver reports for its adapter.
 */
#include "gfx/Driver.h"
#include "gfx/RecordingDriver.h"

#include <gtest/gtest.h>

using namespace gfx;

namespace {

// All modes get the same 60 and format, so the cases differ in size and order alone.
std::vector<DisplayMode> Modes(std::initializer_list<std::pair<uint32_t, uint32_t>> sizes)
{
    std::vector<DisplayMode> modes;
    for (auto [w, h] : sizes)
        modes.push_back({w, h, 60, Format::kX8R8G8B8});
    return modes;
}

TEST(GfxDisplayModes, ClosestModeWeighsWidthFirstAndPrefersTheLaterOfEquals)
{
    struct Case {
        std::vector<DisplayMode> mModes;
        uint32_t mWidth, mHeight;
        uint32_t mExpectedWidth, mExpectedHeight;
    };
    // Width distance decides first: for 1366x768, 1366x1024 is 0 away and beats 1360x768, which is
    // 6 away. Height decides among equal widths: 768 is 68 from 700, 600 is 100. Both 960 and 1040
    // are 40 from 1000, so the later entry wins. An empty list returns the requested size.
    const Case cases[] = {
        {Modes({{1024, 768}, {1024, 600}}), 1000, 700, 1024, 768},
        {Modes({{1024, 600}, {1024, 768}}), 1000, 700, 1024, 768},
        {Modes({{960, 700}, {1040, 700}}), 1000, 700, 1040, 700},
        {Modes({{1040, 700}, {960, 700}}), 1000, 700, 960, 700},
        // A nearer width wins even over an exact height.
        {Modes({{1280, 720}, {1360, 768}, {1366, 1024}}), 1366, 768, 1366, 1024},
        {Modes({{640, 480}, {800, 600}}), 800, 600, 800, 600},
        {Modes({}), 1234, 567, 1234, 567},
    };
    for (const Case& c : cases) {
        DisplayMode best = FindClosestMode(c.mModes, c.mWidth, c.mHeight);
        EXPECT_EQ(best.mWidth, c.mExpectedWidth) << c.mWidth << "x" << c.mHeight;
        EXPECT_EQ(best.mHeight, c.mExpectedHeight) << c.mWidth << "x" << c.mHeight;
    }
}

TEST(GfxDisplayModes, SupportedModesAreExactSizesOfTheAdapterInThatFormat)
{
    RecordingDriver driver;
    EXPECT_TRUE(IsDisplayModeSupported(driver, 0, Format::kX8R8G8B8, 1280, 720));
    EXPECT_FALSE(IsDisplayModeSupported(driver, 0, Format::kX8R8G8B8, 1280, 721));
    EXPECT_FALSE(IsDisplayModeSupported(driver, 0, Format::kA8R8G8B8, 1280, 720));
    EXPECT_FALSE(IsDisplayModeSupported(driver, 1, Format::kX8R8G8B8, 1280, 720));
}

} // namespace
