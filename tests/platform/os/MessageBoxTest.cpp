/*
 * Sends a message box down the path taken when no window can be shown, and checks when
 * os::HasDisplay counts a display as present. Both tests steer the code through environment
 * variables set on a ScopedEnv.
 */
#include "ScopedEnv.h"

#include "os/MessageBox.h"

#include <gtest/gtest.h>

#include <string>

TEST(MessageBox, WithoutADisplayTheTextGoesToStandardErrorAndTheHook)
{
    ScopedEnv env;
    env.Set("SDL_VIDEODRIVER", "offscreen");
    std::string caption, text;
    os::SetMessageBoxHook([&](std::string_view c, std::string_view t) {
        caption = c;
        text = t;
    });
    testing::internal::CaptureStderr();
    bool shown = os::ShowMessageBox("Error", "Could not load game data!\n", os::MessageBoxKind::Error);
    std::string err = testing::internal::GetCapturedStderr();
    // The hook holds references to the local strings, so it is taken out before they go out of
    // scope.
    os::SetMessageBoxHook(nullptr);
    EXPECT_FALSE(shown);
    // Caption, colon, space, then the text; the newline is the text's own and none is added.
    EXPECT_EQ(err, "Error: Could not load game data!\n");
    EXPECT_EQ(caption, "Error");
    EXPECT_EQ(text, "Could not load game data!\n");
}

TEST(MessageBox, ADisplayIsOnlyAssumedWhenOneIsNamedAndTheDriverShowsWindows)
{
    // Empty names count as no display, and an offscreen or dummy driver overrules a named one.
    struct Case {
        const char* display;
        const char* wayland;
        const char* driver;
        bool expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, false},  {":0", nullptr, nullptr, true},
        {nullptr, "wayland-0", nullptr, true}, {":0", nullptr, "offscreen", false},
        {":0", nullptr, "dummy", false},     {"", "", nullptr, false},
        {":0", nullptr, "x11", true},
    };
    for (const auto& c : cases) {
        ScopedEnv env;
        env.Set("DISPLAY", c.display).Set("WAYLAND_DISPLAY", c.wayland).Set("SDL_VIDEODRIVER", c.driver);
        EXPECT_EQ(os::HasDisplay(), c.expected) << (c.display ? c.display : "-") << (c.driver ? c.driver : "-");
    }
}
