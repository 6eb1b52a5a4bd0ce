// What the game window's own messages do to the game: a window that loses the focus goes quiet and
// sounds again when the player comes back; Alt+Enter swaps windowed and full screen.
#include "EngineFixture.h"

#include "app/GameWindow.h"
#include "render/device/RenderDevice.h"
#include "sound/SoundSystem.h"

namespace {

TEST_F(EngineFixture, LosingTheFocusMutesTheGameAndGettingItBackSoundsAgain)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameWindow* window = GameEngine::GetGameWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(IsAudioMuted());
    platform::Message focus;
    focus.id = platform::MessageId::ActivateApp;
    focus.active = false;
    window->ProcessWindowMessage(focus);
    EXPECT_TRUE(IsAudioMuted());
    focus.active = true;
    window->ProcessWindowMessage(focus);
    EXPECT_FALSE(IsAudioMuted());
    GameEngine::Shutdown();
}

TEST_F(EngineFixture, AltEnterSwapsWindowedAndFullScreen)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameWindow* window = GameEngine::GetGameWindow();
    ASSERT_NE(window, nullptr);
    // With a device the device changes mode at its next present; without, the window's style.
    const auto windowed = [window] {
        return RenderDevice::GetDevice() != nullptr
                   ? RenderDevice::GetWindowedPreference()
                   : window->GetSystemWindow().GetStyle() == platform::WindowStyle::Windowed;
    };
    const bool before = windowed();
    platform::Message altEnter;
    altEnter.id = platform::MessageId::SysKeyDown;
    altEnter.virtualKey = 13;
    window->ProcessWindowMessage(altEnter);
    EXPECT_EQ(windowed(), !before);
    EXPECT_EQ(GameEngine::GetPrefs()->Get<bool>("Windowed", true), !before) << "the preference keeps it";
    window->ProcessWindowMessage(altEnter);
    EXPECT_EQ(windowed(), before);
    GameEngine::Shutdown();
}

}  // namespace
