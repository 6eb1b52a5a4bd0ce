/*
 * These tests drive the cursor functions through SDL and check them against the window's own
 * mapping between client and screen. Positions asked for and read back are screen coordinates,
 * while mouse messages carry client coordinates, so most expectations go through ClientToScreen.
 * Pushed events take effect once Drain has pumped them.
 */
#include "platform/window/VideoFixture.h"

using namespace platform;

// Show returns the new count, so hides add up: after two of them, one Show(true) gives -1 and the
// cursor is still hidden.
TEST_F(VideoTest, TheCursorShowsWhileItsDisplayCountIsNotNegative)
{
    EXPECT_EQ(cursor::GetDisplayCount(), 0);
    EXPECT_EQ(cursor::Show(false), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(cursor::Show(false), -2);
    EXPECT_EQ(cursor::Show(true), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(cursor::Show(true), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(WindowTest, MouseMovesUpdateTheCursorPositionOnTheScreen)
{
    PushMotion(25, 35);
    Drain();
    Point origin = window.ClientToScreen({0, 0});
    EXPECT_EQ(cursor::GetPos(), (Point{origin.x + 25, origin.y + 35}));
}

TEST_F(WindowTest, SettingTheCursorDeliversAMouseMoveAtThatPlace)
{
    PushMotion(1, 1);  // the pointer is over the window
    Drain();
    Point target = window.ClientToScreen({60, 70});
    cursor::SetPos(target.x, target.y);
    // The position is right at once, before the move message has been pumped, and pumping that
    // message must not shift it.
    EXPECT_EQ(cursor::GetPos(), target);
    auto ms = Drain();
    ASSERT_FALSE(ms.empty());
    EXPECT_EQ(ms.back().id, MessageId::MouseMove);
    EXPECT_EQ(ms.back().x, 60);
    EXPECT_EQ(ms.back().y, 70);
    EXPECT_EQ(cursor::GetPos(), target);
}

TEST_F(WindowTest, AConfinedCursorCannotBeSetOutsideItsRectangle)
{
    PushMotion(1, 1);
    Drain();
    Point o = window.ClientToScreen({0, 0});
    // Right and bottom are exclusive: the last place inside is 109, 59 from the window's origin.
    Rect clip{o.x + 10, o.y + 10, o.x + 110, o.y + 60};
    cursor::Clip(&clip);
    Rect got;
    ASSERT_TRUE(cursor::GetClip(got));
    EXPECT_EQ(got, clip);
    // Each row is the x and y asked for, then the x and y expected after clamping.
    const int cases[][4] = {
        {o.x, o.y, o.x + 10, o.y + 10},            // above and left: the corner
        {o.x + 500, o.y + 30, o.x + 109, o.y + 30}, // right edge is exclusive
        {o.x + 50, o.y + 500, o.x + 50, o.y + 59},
        {o.x + 50, o.y + 20, o.x + 50, o.y + 20},   // inside stays
    };
    for (auto& c : cases) {
        cursor::SetPos(c[0], c[1]);
        EXPECT_EQ(cursor::GetPos(), (Point{c[2], c[3]})) << c[0] << "," << c[1];
    }
    // Null lifts the confinement, and a place outside the old rectangle can be reached again.
    cursor::Clip(nullptr);
    EXPECT_FALSE(cursor::GetClip(got));
    cursor::SetPos(o.x + 200, o.y + 150);
    EXPECT_EQ(cursor::GetPos(), (Point{o.x + 200, o.y + 150}));
}

TEST_F(WindowTest, WithoutAPointerTheCursorRestsOnTheWindowUntilPlaced)
{
    if (!VideoSystem::IsHeadless())
        GTEST_SKIP() << "a display's pointer is wherever it is";
    EXPECT_EQ(window.ScreenToClient(cursor::GetPos()), (Point{0, 0}));
    // Before any SetPos the cursor keeps its place relative to the window; after one it keeps its
    // place on the screen.
    window.SetWindowPos(300, 200);
    EXPECT_EQ(window.ScreenToClient(cursor::GetPos()), (Point{0, 0})) << "it goes with the window";
    const Point target = window.ClientToScreen({60, 70});
    cursor::SetPos(target.x, target.y);
    window.SetWindowPos(40, 60);
    EXPECT_EQ(cursor::GetPos(), target) << "once placed it stays";
}
