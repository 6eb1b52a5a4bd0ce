// The frames of an application that is not active: a message (the mouse moved over the window
// while another window has the focus) still runs one, but it carries no time for any of the
// game's clocks, so nothing timed goes on while the game's sound is paused and muted; back with
// the focus, the first frame counts from the return, not from the last frame run while away.
#include "EngineFramesFixture.h"

#include "animation/PlaybackController.h"
#include "app/StepProbe.h"
#include "app/window/GameWindow.h"
#include "foundation/GameClock.h"

#include <string>
#include <vector>

namespace {

class AwayFramesTest : public EngineFramesFixture {
protected:
    void Send(platform::Message m)
    {
        GameWindow& window = *GameEngine::GetGameWindow();
        m.windowId = window.GetSystemWindow().GetId();
        window.ProcessWindowMessage(m);
    }
    void Focus(bool active)
    {
        platform::Message m;
        m.id = platform::MessageId::ActivateApp;
        m.active = active;
        Send(m);
    }
    void MouseMove(int x)
    {
        platform::Message m;
        m.id = platform::MessageId::MouseMove;
        m.x = x;
        m.y = 10;
        Send(m);
    }
};

TEST_F(AwayFramesTest, FramesRunWhileAwayCarryNoTimeForAnyClock)
{
    Focus(true);
    ASSERT_TRUE(Frame());
    // One clock on game time, one on the machine's.
    Ptr<PlaybackController> game = new PlaybackController();
    game->SetLength(100.0f);
    game->Play();
    Ptr<PlaybackController> real = new PlaybackController();
    real->SetLength(100.0f);
    real->mFlags.Set(PlaybackController::eRealTime);
    real->Play();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Frame(100));
    ASSERT_GT(game->mTime, 0.3f);
    ASSERT_GT(real->mTime, 0.3f);

    Focus(false);
    const float gameAt = game->mTime;
    const float realAt = real->mTime;
    const float totalAt = GameClock::TotalTime();
    const int32_t frameAt = GameClock::FrameNumber();
    std::vector<std::string> steps;
    StepProbe::SetForTest([&](const char* step) { steps.emplace_back(step); });
    // Three seconds away, the mouse moving over the window: each message wakes a frame.
    for (int i = 0; i < 30; ++i) {
        MouseMove(10 + i);
        ASSERT_TRUE(Frame(100));
    }
    StepProbe::SetForTest(nullptr);
    EXPECT_EQ(GameClock::FrameNumber(), frameAt + 30) << "every message ran a frame";
    int rendered = 0;
    for (const std::string& step : steps)
        rendered += step == "RenderFrame" ? 1 : 0;
    EXPECT_EQ(rendered, 30) << "the frames draw and run their steps";
    EXPECT_EQ(game->mTime, gameAt);
    EXPECT_EQ(real->mTime, realAt);
    EXPECT_EQ(GameClock::TotalTime(), totalAt);

    Focus(true);
    ASSERT_TRUE(Frame(100));
    EXPECT_NEAR(game->mTime, gameAt + 0.1f, 0.01f) << "the first frame back counts from the return";
    EXPECT_NEAR(real->mTime, realAt + 0.1f, 0.01f);
    game->Kill();
    real->Kill();
}

} // namespace
