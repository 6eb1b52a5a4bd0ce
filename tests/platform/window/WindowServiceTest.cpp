/*
 * Calls the window's own operations on a live window and checks them by reading back its state,
 * SDL's window flags or the messages they cause. Frame style and capture changes reach the
 * procedure during the call and are read from received, while a size change is looked for in what
 * Drain returns. The last two tests need only SDL video, so they use the smaller fixture and no
 * ready-made window.
 */
#include "platform/window/VideoFixture.h"

#include "window/Display.h"

using namespace platform;
using Id = MessageId;

TEST_F(WindowTest, TheWindowOpensWhereAndAsLargeAsAsked)
{
    EXPECT_EQ(window.GetClientRect(), (Rect{0, 0, 320, 200}));
    Rect outer = window.GetWindowRect();
    EXPECT_EQ(outer.left, 40);
    EXPECT_EQ(outer.top, 60);
    // The position asked for is that of the outer rectangle, while the size is that of the client
    // area. A border may add to the outer size, so only a lower bound holds.
    EXPECT_GE(outer.Width(), 320);
    EXPECT_GE(outer.Height(), 200);
    EXPECT_FALSE(window.IsVisible());
    EXPECT_EQ(window.GetTitle(), "test");
}

TEST_F(WindowTest, PositionSizeAndTitleChange)
{
    window.SetWindowPos(150, 90);
    EXPECT_EQ(window.GetWindowRect().left, 150);
    EXPECT_EQ(window.GetWindowRect().top, 90);
    window.SetClientSize(640, 360);
    EXPECT_EQ(window.GetClientRect(), (Rect{0, 0, 640, 360}));
    auto ms = Drain();
    bool sized = false;
    // The move and the resize may bring other messages as well, so the right one is searched for
    // and not expected at a fixed place.
    for (auto& m : ms)
        if (m.id == Id::Size && m.width == 640 && m.height == 360)
            sized = true;
    EXPECT_TRUE(sized) << "a size change is reported";
    window.SetTitle("Game Window");
    EXPECT_EQ(window.GetTitle(), "Game Window");
}

TEST_F(WindowTest, ClientAndScreenCoordinatesConvertBothWays)
{
    window.SetWindowPos(100, 50);
    Rect outer = window.GetWindowRect();
    Point origin = window.ClientToScreen({0, 0});
    // The client area starts at or inside the outer corner, by a border whose width depends on the
    // driver. Offsets from that origin are exact, and converting back must return the same point.
    EXPECT_GE(origin.x, outer.left);
    EXPECT_GE(origin.y, outer.top);
    Point p = window.ClientToScreen({10, 20});
    EXPECT_EQ(p.x, origin.x + 10);
    EXPECT_EQ(p.y, origin.y + 20);
    EXPECT_EQ(window.ScreenToClient(p), (Point{10, 20}));
}

TEST_F(WindowTest, IconsOfReasonableSizeAreAccepted)
{
    // Four bytes per pixel: 32 by 32 needs 4096.
    std::vector<uint8_t> pixels(32 * 32 * 4, 0x80);
    EXPECT_TRUE(window.SetIcon(pixels.data(), 32, 32));
    EXPECT_FALSE(window.SetIcon(pixels.data(), 0, 32));
    EXPECT_FALSE(window.SetIcon(pixels.data(), 32, -1));
    EXPECT_FALSE(window.SetIcon(nullptr, 32, 32));
    // The buffer is far too small for this width, which would need 400000 bytes, so the size has
    // to be refused before any pixel is read.
    EXPECT_FALSE(window.SetIcon(pixels.data(), 100000, 1));
}

TEST_F(WindowTest, StylesSwitchBetweenWindowedBorderlessAndFullScreen)
{
    EXPECT_EQ(window.GetStyle(), WindowStyle::Windowed);
    EXPECT_TRUE(window.SetStyle(WindowStyle::Borderless));
    EXPECT_EQ(window.GetStyle(), WindowStyle::Borderless);
    // Drivers without decorations keep no border flag to look at.
    bool decorated = !VideoSystem::IsHeadless();
    if (decorated) {
        EXPECT_TRUE(SDL_GetWindowFlags(window.GetSdlWindow()) & SDL_WINDOW_BORDERLESS);
    }
    EXPECT_TRUE(window.SetStyle(WindowStyle::Windowed));
    EXPECT_EQ(window.GetStyle(), WindowStyle::Windowed);

    // Differs from the windowed 320 by 200, so the check after the return shows that the old
    // client size was kept and put back.
    window.SetFullScreenSize(1024, 768);
    EXPECT_TRUE(window.SetStyle(WindowStyle::FullScreen));
    EXPECT_EQ(window.GetStyle(), WindowStyle::FullScreen);
    EXPECT_TRUE(SDL_GetWindowFlags(window.GetSdlWindow()) & SDL_WINDOW_FULLSCREEN);
    EXPECT_TRUE(window.SetStyle(WindowStyle::Windowed));
    EXPECT_FALSE(SDL_GetWindowFlags(window.GetSdlWindow()) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(window.GetClientRect(), (Rect{0, 0, 320, 200})) << "back to the windowed size";
    if (decorated) {
        EXPECT_FALSE(SDL_GetWindowFlags(window.GetSdlWindow()) & SDL_WINDOW_BORDERLESS);
    }
}

// The procedure hears each write, even one that rewrites the word it holds: what the window
// system shows of a frame cannot be read back, so the write is what a listener can see.
TEST_F(WindowTest, EveryFrameWordWriteIsSentToTheProcedure)
{
    const uint32_t popup = platform::FrameStyle::kPopup;
    const uint32_t framed = platform::FrameStyle::kCaption | platform::FrameStyle::kMinimizeBox;
    const uint32_t topmost = platform::FrameExStyle::kTopmost;
    window.SetFrameStyle(popup);
    window.SetFrameExStyle(topmost);
    window.SetFrameStyle(popup);
    window.SetFrameStyle(framed);
    struct Write {
        bool exStyle;
        uint32_t style;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> writes;
    // No Drain comes before this loop: whatever is in received was sent during the four calls
    // above. SetUp emptied it, so the writes can be compared as an exact list, including the
    // second popup write.
    for (const platform::Message& m : received) {
        ASSERT_EQ(m.id, Id::StyleChanged) << MessageName(m.id);
        EXPECT_EQ(m.windowId, window.GetId());
        writes.push_back({m.exStyle, m.style});
    }
    EXPECT_EQ(writes, (std::vector<Write>{{false, popup}, {true, topmost}, {false, popup}, {false, framed}}));
    EXPECT_EQ(window.GetFrameStyle(), framed);
    EXPECT_EQ(window.GetFrameExStyle(), topmost);
    EXPECT_TRUE(Drain().empty()) << "sent at once, not queued";

    // A window that is gone writes nothing and says nothing.
    window.Destroy();
    // Destroying may send messages of its own; they are cleared so that only the two writes below
    // could fill the list.
    received.clear();
    window.SetFrameStyle(popup);
    window.SetFrameExStyle(topmost);
    EXPECT_TRUE(received.empty());
}

TEST_F(WindowTest, CaptureIsHeldUntilReleasedAndReleaseIsReported)
{
    EXPECT_FALSE(window.HasCapture());
    window.SetCapture();
    EXPECT_TRUE(window.HasCapture());
    window.ReleaseCapture();
    EXPECT_FALSE(window.HasCapture());
    // One entry in all: taking capture reports nothing, and the release is sent during the call,
    // without the pump.
    EXPECT_EQ(Ids(received), (std::vector<Id>{Id::CaptureChanged}));
    window.ReleaseCapture();
    EXPECT_EQ(received.size(), 1u) << "releasing without capture reports nothing";
}

TEST_F(VideoTest, WindowsOfImpossibleSizeAreRefusedWithAReason)
{
    // Zero and negative sizes, and one width beyond the upper limit. The reason must mention the
    // size, so that a failure from some other cause does not pass for a refusal.
    const int sizes[][2] = {{0, 100}, {100, 0}, {-5, 100}, {20000, 100}};
    for (auto& s : sizes) {
        Window w;
        WindowDesc desc;
        desc.clientWidth = s[0];
        desc.clientHeight = s[1];
        std::string error;
        EXPECT_FALSE(w.Create(desc, nullptr, &error));
        EXPECT_NE(error.find("size"), std::string::npos) << error;
        EXPECT_FALSE(w.Exists());
    }
}

TEST_F(VideoTest, TheDisplayOffersItsDesktopAndModes)
{
    Rect desktop = GetDesktopRect();
    EXPECT_GT(desktop.Width(), 0);
    EXPECT_GT(desktop.Height(), 0);
    auto modes = GetDisplayModes();
    // Without this, an empty list would pass both loops below without checking anything.
    ASSERT_FALSE(modes.empty());
    for (auto& m : modes) {
        EXPECT_GT(m.width, 0);
        EXPECT_GT(m.height, 0);
    }
    for (size_t i = 0; i < modes.size(); ++i)
        for (size_t j = i + 1; j < modes.size(); ++j)
            EXPECT_FALSE(modes[i] == modes[j]) << "each mode once";
}
