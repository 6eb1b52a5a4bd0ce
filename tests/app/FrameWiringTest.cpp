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
