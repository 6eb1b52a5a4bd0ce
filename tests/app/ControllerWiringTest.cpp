// The engine drives the real playback controllers: the frame advances and purges them, the
// window's deactivation marks every tree's root, shutdown kills and purges them.

#include "EngineFixture.h"
#include "animation/PlaybackController.h"

#include <gtest/gtest.h>

namespace {

class ControllerWiring : public EngineFixture {};

TEST_F(ControllerWiring, TheFrameWindowAndShutdownReachTheControllers)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    // A controller nobody holds (one an earlier test of the process left as it ended) goes with
    // the first frame's purge; none may be held.
    PlaybackController::PurgeUnreferenced();
    ASSERT_EQ(PlaybackController::GetList().GetCount(), 0);
    Ptr<PlaybackController> root = new PlaybackController();
    Ptr<PlaybackController> child = new PlaybackController();
    root->SetLength(10.0f);
    child->SetParent(root);
    new PlaybackController();  // nobody's

    root->Play();
    PlaybackController::UpdateAll(0.5f, 0.5f);
    EXPECT_EQ(PlaybackController::GetList().GetCount(), 2);
    PlaybackController::UpdateAll(0.5f, 0.5f);
    EXPECT_EQ(root->mTime, 0.5f);

    GameWindow& window = *GameEngine::GetGameWindow();
    platform::Message m;
    m.windowId = window.GetSystemWindow().GetId();
    m.id = platform::MessageId::ActivateApp;
    m.active = false;
    window.GetSystemWindow().Send(m);
    EXPECT_TRUE(root->HasAny(PlaybackController::eTimeSet));
    EXPECT_FALSE(child->HasAny(PlaybackController::eTimeSet));

    PlaybackController::KillAll();
    EXPECT_TRUE(root->HasAny(PlaybackController::eDone));
    EXPECT_EQ(child->GetParent().Get(), nullptr);
    root = nullptr;
    child = nullptr;
    PlaybackController::PurgeUnreferenced();
    EXPECT_EQ(PlaybackController::GetList().GetCount(), 0);
}

} // namespace
