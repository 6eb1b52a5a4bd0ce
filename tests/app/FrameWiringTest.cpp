// What the frame does through the shipped wiring that a game notices only over time: a name no
// handle holds any more is forgotten at the next frame, and a chore's control values keep driving
// its resources while it plays.
#include "EngineFramesFixture.h"

#include "CachedAnimations.h"
#include "../animation/RampValue.h"

#include "animation/PlaybackController.h"
#include "resources/HandleObjectInfo.h"

namespace {

class FrameWiringTest : public EngineFramesFixture {
protected:
    void TearDown() override
    {
        PlaybackController::KillAll();
        PlaybackController::PurgeUnreferenced();
        EngineFramesFixture::TearDown();
    }
    static int EntriesNamed(const char* name)
    {
        int count = 0;
        for (HandleObjectInfo* e = HandleObjectInfo::GetListHead(); e != nullptr; e = e->GetNext())
            count += e->GetName() == String(name) ? 1 : 0;
        return count;
    }
};

TEST_F(FrameWiringTest, ANameNoHandleHoldsIsForgottenAtTheNextFrame)
{
    {
        Handle<PropertySet> held(String("forgotten.prop"));
        ASSERT_EQ(EntriesNamed("forgotten.prop"), 1);
    }
    ASSERT_TRUE(Frame());
    EXPECT_EQ(EntriesNamed("forgotten.prop"), 0);
}

// A stopped clock stops game time, not the frames: a thread that stopped it goes on past each
// Yield and can start it again, while a Sleep waits for game time to pass.
TEST_F(FrameWiringTest, AThreadThatStopsTheClockGoesOnAndCanStartItAgain)
{
    Run("steps = 0 slept = false ThreadStart(function() SetTimeScale(0) "
        "ThreadStart(function() Sleep(0.001) slept = true end) "
        "Yield() steps = 1 Yield() steps = 2 Yield() SetTimeScale(1) end)");
    std::string whilePaused;
    for (int frame = 0; frame < 10 && Run("return slept") != "true"; ++frame) {
        ASSERT_TRUE(Frame());
        if (GameClock::TimeScale() == 0.0f)
            whilePaused += Run("return steps .. tostring(slept)") + " ";
    }
    EXPECT_EQ(whilePaused, "1false 2false ");
    EXPECT_EQ(Run("return steps .. tostring(slept)"), "2true");
    EXPECT_EQ(GameClock::TimeScale(), 1.0f);
}

// The resource fades in along the chore: its contribution is the chore's time over two seconds.
TEST_F(FrameWiringTest, AChoresControlValuesDriveItsResourceWhileItPlays)
{
    WriteScene("room.scene");
    Open("room.scene");
    PropertySet* hero = ClassSet("hero.prop", {});
    hero->SetKeyValue(Symbol("speed"), 1.0f);
    ASSERT_EQ(Run("return AgentCreate('Hero', 'hero.prop', Vector(0, 0, 0)) ~= nil"), "true");
    Animation* animation = cachedanim::CachedAnimation("step.anm");
    auto* speed = new SingleValue<float>();
    speed->mName = Symbol("speed");
    speed->mFlags = AnimationValueInterfaceBase::eValueProperty;
    speed->mValue = 2.0f;
    animation->AddAnimatedValue(speed);
    Chore* chore = cachedanim::CachedChore("fade.chore", "Hero", "step.anm", 4.0f);
    chore->GetResource(0)->mControlAnimation.AddAnimatedValue(new RampValue(2.0f));

    Ptr<PlaybackController> controller = new PlaybackController();
    ASSERT_TRUE(chore->CreateInstance(5, nullptr, controller.Get()));
    controller->Play();
    PlaybackController* resource = controller->mpFirstChild.Get();
    ASSERT_NE(resource, nullptr);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(Frame());
    ASSERT_GT(controller->mTime, 0.5f);
    EXPECT_NEAR(resource->mContribution, controller->mTime / 2.0f, 1e-4f);
}

}  // namespace
