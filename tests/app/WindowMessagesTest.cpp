// What the game window's own messages do to the game: a window that loses the focus goes quiet,
// its sounds paused, and sounds again when the player comes back; Alt+Enter swaps windowed and
// full screen.
#include "EngineFixture.h"

#include "platform/audio/CaptureSamples.h"
#include "platform/audio/HeardMix.h"
#include "platform/audio/ToneFiles.h"

#include "animation/PlaybackController.h"
#include "app/window/GameWindow.h"
#include "render/device/RenderDevice.h"
#include "sound/Sound.h"
#include "sound/SoundData.h"
#include "sound/SoundMeta.h"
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

// Away and back, with frames in between (a message wakes an inactive game): the sound fades out
// and in without a step, and goes on from where it was left, so nothing of it is lost.
TEST_F(EngineFixture, AFocusPauseFadesAndLosesNothingOfTheSound)
{
    env.Set("ZARN_AUDIO_CAPTURE", (home / "capture.wav").c_str());
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    // 97 Hz at 0.9: its own largest step is about 408.
    const std::vector<int16_t> low = tone::Sine(97.0, 0.9, 0.5, 44100, 1);
    const tone::Bytes wav = tone::Wav(low, 1, 44100);
    game.Write("Pack/default/low.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    Ptr<PlaybackController> controller = new PlaybackController();
    controller->SetLength(0.5f);
    controller->Play();
    ASSERT_NE(Sound::PlayUnder(Handle<SoundData>(String("low.wav")), controller.Get(), true, nullptr), nullptr);
    GameWindow* window = GameEngine::GetGameWindow();
    for (int frame = 0; frame < 5; ++frame)
        UpdateAudio(0.02f);
    Focus(*window, false);
    for (int frame = 0; frame < 10; ++frame)
        UpdateAudio(0.02f);
    Focus(*window, true);
    for (int frame = 0; frame < 40; ++frame)
        UpdateAudio(0.02f);
    controller->Kill();
    GameEngine::Shutdown();

    const std::vector<int16_t> samples = ReadCaptureSamples(home / "capture.wav");
    const int own = LargestStep(AsHeard(low, 1));
    EXPECT_LE(LargestStep(samples), own + 150);
    // Heard for its whole length plus the time away (less the pause's fade, when it played on):
    // from its first sample to its end's fade.
    size_t first = 0;
    size_t last = 0;
    for (size_t i = 0; i < samples.size() / 2; ++i) {
        if (samples[2 * i] != 0) {
            first = first ? first : i;
            last = i;
        }
    }
    const size_t away = 10 * 882;
    const size_t fade = size_t(audio::AudioMixer::kRampFrames);
    EXPECT_GE(last - first, low.size() + away - fade - 2) << "the sound played on while the game was away";
    EXPECT_LE(last - first, low.size() + away + fade);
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
