// The game window's frame for windowed and full-screen play, and the display-mode queries over
// an adapter with listed modes.
#include "RenderDeviceFixture.h"

#include "foundation/DCArray.h"
#include "foundation/Vector2.h"

#include "window/Window.h"

#include <limits>

namespace {

namespace RD = RenderDevice;
using gfx::DisplayMode;
using gfx::Format;

namespace Style = platform::FrameStyle;
namespace ExStyle = platform::FrameExStyle;

// Checks the frame words the device writes to its game window and its answers about display modes.
// The style tests put a real window into a starting state, call the device and compare the writes
// heard by the window procedure, so a needless write fails as surely as a wrong one. The mode
// tests install a recording driver whose adapter lists chosen sizes, then ask for the list, for
// support of a size or for the closest size.
class RenderDeviceDisplay : public RenderDeviceFixture {
protected:
    // An adapter listing these true-colour modes in this order (and one of another format).
    void UseModes(const std::vector<std::pair<uint32_t, uint32_t>>& sizes)
    {
        // Starts from the typical adapter so that only its mode list differs.
        gfx::RecordingAdapter adapter = gfx::RecordingAdapter::Typical();
        adapter.mModes.clear();
        for (const auto& [width, height] : sizes)
            adapter.mModes.push_back(DisplayMode{width, height, 60, Format::kX8R8G8B8});
        // A size found in no true-colour entry, so a query that ignores the format would give
        // itself away by returning or accepting 1600x1200.
        adapter.mModes.push_back(DisplayMode{1600, 1200, 60, Format::kA8R8G8B8});
        // Each call installs a new driver in place of the last, which lets one test go through
        // several mode lists.
        UseDriver({adapter});
    }
    // Turns the sizes into standard pairs, so a whole list can be compared in one check, order
    // included.
    static std::vector<std::pair<float, float>> Sizes(const DCArray<Vector2>& sizes)
    {
        std::vector<std::pair<float, float>> out;
        for (const Vector2& size : sizes)
            out.emplace_back(size.x, size.y);
        return out;
    }
};

// An empty list of writes means the word must not be written at all. Where bits are both added and
// removed, one write with the finished value is expected: a pop-up with a frame loses its pop-up
// bit in a single write, and topmost is swapped for the app window and edge bits in another.
TEST_F(RenderDeviceDisplay, WindowedStyleAddsTheFrameAndWritesOnlyWhatChanged)
{
    struct Case {
        const char* mpWhat;
        uint32_t mStyle, mExStyle;
        std::vector<uint32_t> mStyleWrites, mExStyleWrites;
    };
    // The two half-caption rows differ: the dialog frame alone lacks the border, which is added
    // and completes the caption, while the border alone already satisfies both checks and nothing
    // is written.
    const Case cases[] = {
        {"already windowed", Style::kCaption | Style::kMinimizeBox, ExStyle::kAppWindow | ExStyle::kWindowEdge, {}, {}},
        {"from full screen", Style::kPopup, ExStyle::kTopmost,
         {Style::kCaption | Style::kMinimizeBox}, {ExStyle::kAppWindow | ExStyle::kWindowEdge}},
        // A caption with one of its bits set is left alone; the border is still added.
        {"dialog frame only", Style::kDialogFrame | Style::kMinimizeBox, ExStyle::kAppWindow | ExStyle::kWindowEdge,
         {Style::kCaption | Style::kMinimizeBox}, {}},
        {"border only", Style::kBorder | Style::kMinimizeBox, ExStyle::kAppWindow | ExStyle::kWindowEdge, {}, {}},
        {"pop-up with a frame", Style::kCaption | Style::kMinimizeBox | Style::kPopup,
         ExStyle::kAppWindow | ExStyle::kWindowEdge | ExStyle::kTopmost,
         {Style::kCaption | Style::kMinimizeBox}, {ExStyle::kAppWindow | ExStyle::kWindowEdge}},
        {"no edge", Style::kCaption | Style::kMinimizeBox, ExStyle::kAppWindow, {},
         {ExStyle::kAppWindow | ExStyle::kWindowEdge}},
    };
    for (const Case& c : cases) {
        // One window serves all the cases. Setting its starting words is itself heard by the
        // procedure, so the lists have to be empty before the call under test.
        UseWindowStyles(c.mStyle, c.mExStyle);
        mStyleWrites.clear();
        mExStyleWrites.clear();
        RD::SetWindowedStyle();
        EXPECT_EQ(mStyleWrites, c.mStyleWrites) << c.mpWhat;
        EXPECT_EQ(mExStyleWrites, c.mExStyleWrites) << c.mpWhat;
    }
}

// The reverse of the windowed test: caption, border, minimize box, app window and edge bits all
// go, and pop-up and topmost are added if absent. The bare row starts from 0, so it shows the
// adding without any removal.
TEST_F(RenderDeviceDisplay, FullscreenStyleRemovesTheFrameAndWritesOnlyWhatChanged)
{
    struct Case {
        const char* mpWhat;
        uint32_t mStyle, mExStyle;
        std::vector<uint32_t> mStyleWrites, mExStyleWrites;
    };
    const Case cases[] = {
        {"already full screen", Style::kPopup, ExStyle::kTopmost, {}, {}},
        {"from windowed", Style::kCaption | Style::kMinimizeBox, ExStyle::kAppWindow | ExStyle::kWindowEdge,
         {Style::kPopup}, {ExStyle::kTopmost}},
        {"pop-up with a border", Style::kPopup | Style::kBorder, ExStyle::kTopmost | ExStyle::kAppWindow,
         {Style::kPopup}, {ExStyle::kTopmost}},
        {"bare", 0, 0, {Style::kPopup}, {ExStyle::kTopmost}},
    };
    for (const Case& c : cases) {
        UseWindowStyles(c.mStyle, c.mExStyle);
        mStyleWrites.clear();
        mExStyleWrites.clear();
        RD::SetFullscreenStyle();
        EXPECT_EQ(mStyleWrites, c.mStyleWrites) << c.mpWhat;
        EXPECT_EQ(mExStyleWrites, c.mExStyleWrites) << c.mpWhat;
    }
}

// A window the device was not given is not its game window.
TEST_F(RenderDeviceDisplay, WithoutAGameWindowNothingIsWritten)
{
    // Full-screen words are chosen because SetWindowedStyle would rewrite both of them if it still
    // had the window; empty lists then show that it was not touched.
    UseWindowStyles(Style::kPopup, ExStyle::kTopmost);
    RD::SetSystemWindowForTest(nullptr);
    RD::SetWindowedStyle();
    RD::SetFullscreenStyle();
    EXPECT_TRUE(mStyleWrites.empty());
    EXPECT_TRUE(mExStyleWrites.empty());
}

TEST_F(RenderDeviceDisplay, ResolutionsAreTheDistinctTrueColourSizesInTheAdaptersOrder)
{
    UseModes({{1024, 768}, {800, 600}, {1024, 768}, {640, 480}, {800, 600}});
    DCArray<Vector2> sizes;
    sizes.AppendElement(Vector2(640, 480)); // already there: not appended again
    RD::GetDisplayResolutions(sizes);
    // The size already in the array keeps its place at the front. The rest follow in listed order
    // with their repeats dropped, and 1600x1200 is absent because of its format.
    EXPECT_EQ(Sizes(sizes), (std::vector<std::pair<float, float>>{{640, 480}, {1024, 768}, {800, 600}}));

    EXPECT_TRUE(RD::IsDisplayModeSupported(800, 600));
    EXPECT_FALSE(RD::IsDisplayModeSupported(800, 601));
    EXPECT_FALSE(RD::IsDisplayModeSupported(1600, 1200)) << "listed in another format only";
    // Negative sizes match no mode, even where the same numbers without the sign are listed.
    EXPECT_FALSE(RD::IsDisplayModeSupported(-800, -600));
}

TEST_F(RenderDeviceDisplay, WithoutADriverThereAreNoModes)
{
    // No driver is installed: SetUp clears it and this test does not call UseDriver.
    DCArray<Vector2> sizes;
    RD::GetDisplayResolutions(sizes);
    EXPECT_TRUE(sizes.IsEmpty());
    EXPECT_FALSE(RD::IsDisplayModeSupported(1024, 768));
    // With nothing to choose from, the size asked for comes back with its fraction cut off, not
    // rounded: 1000.9 gives 1000 and not 1001.
    float width = 1000.9f, height = 700.2f;
    RD::FindClosestResolution(width, height);
    EXPECT_EQ(width, 1000.0f);
    EXPECT_EQ(height, 700.0f);
}

// The distance in width decides, the distance in height only breaks ties, and a full tie goes to
// the later entry. For 1000x700, 1280x700 is 280 off in width and 1010x2000 only 10, so the second
// wins although its height is 1300 off.
TEST_F(RenderDeviceDisplay, ClosestResolutionWeighsTheWidthFirstAndTheLaterOfEqualOnes)
{
    struct Case {
        std::vector<std::pair<uint32_t, uint32_t>> mModes;
        float mWidth, mHeight;
        float mExpectedWidth, mExpectedHeight;
    };
    // In the first two rows both widths are 24 off, leaving the height to decide; in the next two,
    // 960 and 1040 are both 40 off, so swapping the list swaps the answer. The row with no sizes
    // still has the 1600x1200 entry of the other format, which must not be picked.
    const Case cases[] = {
        // 68 is nearer than 100, wherever the sizes come in the list.
        {{{1024, 768}, {1024, 600}}, 1000, 700, 1024, 768},
        {{{1024, 600}, {1024, 768}}, 1000, 700, 1024, 768},
        // Equally near in both: the later one listed.
        {{{960, 700}, {1040, 700}}, 1000, 700, 1040, 700},
        {{{1040, 700}, {960, 700}}, 1000, 700, 960, 700},
        // A nearer width wins however far its height is.
        {{{1280, 700}, {1010, 2000}}, 1000, 700, 1010, 2000},
        // The size asked for is truncated first.
        {{{800, 600}, {1024, 768}}, 800.9f, 600.9f, 800, 600},
        {{{640, 480}, {800, 600}}, -5, -5, 640, 480},
        {{}, 1000.7f, 700.2f, 1000, 700},
    };
    for (const Case& c : cases) {
        UseModes(c.mModes);
        // The arguments are both the request and the answer, so copies are passed and the case
        // keeps its own numbers for the messages.
        float width = c.mWidth, height = c.mHeight;
        RD::FindClosestResolution(width, height);
        EXPECT_EQ(width, c.mExpectedWidth) << c.mWidth << "x" << c.mHeight << " over " << c.mModes.size();
        EXPECT_EQ(height, c.mExpectedHeight) << c.mWidth << "x" << c.mHeight << " over " << c.mModes.size();
    }
}

TEST_F(RenderDeviceDisplay, EvictingManagedResourcesReachesTheDevice)
{
    // Without a device there is nothing to evict, and that counts as success.
    EXPECT_EQ(RD::EvictManagedResources(), gfx::Result::kOk);
    CreateStarted();
    EXPECT_EQ(RD::EvictManagedResources(), gfx::Result::kOk);
    // CreateStarted empties the call list once the device is made, so the one call counted comes
    // from the eviction after it.
    EXPECT_EQ(CountCalls("EvictManagedResources"), 1u);
}

} // namespace
