// The engine's default seams drive the real playback controllers: the frame advances and purges
// them, the window marks every tree's root, shutdown kills and purges them.

#include "animation/PlaybackController.h"
#include "app/EngineSeams.h"

#include <gtest/gtest.h>

namespace {

TEST(ControllerSeams, TheFrameWindowAndShutdownReachTheControllers)
{
    ResetEngineSeams();
    ASSERT_EQ(PlaybackController::GetList().GetCount(), 0);
    Ptr<PlaybackController> root = new PlaybackController();
    Ptr<PlaybackController> child = new PlaybackController();
    root->SetLength(10.0f);
    child->SetParent(root);
    new PlaybackController();  // nobody's

    root->Play();
    FrameSeams::Get().UpdatePlaybackControllers(0.5f, 0.5f);
    EXPECT_EQ(PlaybackController::GetList().GetCount(), 2);
    FrameSeams::Get().UpdatePlaybackControllers(0.5f, 0.5f);
    EXPECT_EQ(root->mTime, 0.5f);

    WindowSeams::Get().MarkTopControllers();
    EXPECT_TRUE(root->HasAny(PlaybackController::eTimeSet));
    EXPECT_FALSE(child->HasAny(PlaybackController::eTimeSet));

    ShutdownSeams::Get().KillAllPlaybackControllers();
    EXPECT_TRUE(root->HasAny(PlaybackController::eDone));
    EXPECT_EQ(child->GetParent().Get(), nullptr);
    root = nullptr;
    child = nullptr;
    ShutdownSeams::Get().PurgeUnreferencedControllers();
    EXPECT_EQ(PlaybackController::GetList().GetCount(), 0);
}

} // namespace
