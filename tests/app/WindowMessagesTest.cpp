// What the game window's own messages do to the game: a window that loses the focus goes quiet,
// its sounds paused, and sounds again when the player comes back; Alt+Enter swaps windowed and
// full screen.
#include "EngineFixture.h"

#include "platform/audio/ToneFiles.h"

#include "animation/PlaybackController.h"
#include "app/GameWindow.h"
#include "render/device/RenderDevice.h"
#include "sound/Sound.h"
#include "sound/SoundData.h"
#include "sound/SoundSystem.h"

#include <string_view>

namespace {

// The application losing or getting back the focus, as the window system tells it.
void Focus(GameWindow& window, bool active)
{
    platform::Message focus;
    focus.id = platform::MessageId::ActivateApp;
    focus.active = active;
    window.ProcessWindowMessage(focus);
}

TEST_F(EngineFixture, LosingTheFocusMutesTheGameAndGettingItBackSoundsAgain)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameWindow* window = GameEngine::GetGameWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(IsAudioMuted());
    Focus(*window, false);
    EXPECT_TRUE(IsAudioMuted());
    Focus(*window, true);
    EXPECT_FALSE(IsAudioMuted());
    GameEngine::Shutdown();
}

// Muted is not enough: a sound that only went quiet would have played on meanwhile.
TEST_F(EngineFixture, LosingTheFocusPausesThePlayingSoundsAndGettingItBackResumesThem)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    const tone::Bytes wav = tone::Wav(tone::Sine(440.0, 2.0, 0.1, 8000, 1), 1, 8000);
    game.Write("Pack/default/hum.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    Ptr<PlaybackController> controller = new PlaybackController();
    controller->SetLength(2.0f);
    controller->Play();
    Sound* sound = Sound::PlayUnder(Handle<SoundData>(String("hum.wav")), controller.Get(), true, nullptr);
    ASSERT_NE(sound, nullptr);
    UpdateAudio(0.01f);
    ASSERT_FALSE(sound->mChannel.IsNull());
    const auto paused = [sound] {
        bool on = false;
        sound->mChannel.GetPaused(&on);
        return on;
    };
    ASSERT_FALSE(paused());

    GameWindow* window = GameEngine::GetGameWindow();
    Focus(*window, false);
    EXPECT_TRUE(paused());
    Focus(*window, true);
    EXPECT_FALSE(paused());
    controller->Kill();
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
