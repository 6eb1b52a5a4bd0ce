// A game whose window loses the focus goes quiet, and sounds again when the player comes back.
#include "EngineFixture.h"

#include "app/GameWindow.h"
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

}  // namespace
