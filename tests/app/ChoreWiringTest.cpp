// What start-up plugs into the chores and the animation managers from the rooms above them: a
// resource's group filter lets a value that is no bone through as the engine's preference says,
// an ending chore that asks for it resets the navigation cameras, and an animation's style values
// reach the agent's style.
#include "EngineScriptFixture.h"

#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreResource.h"
#include "chore/Style.h"
#include "navigation/NavCam.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Skeleton.h"

#include <memory>

namespace {

// The engine started, as for a script.
class ChoreWiringTest : public EngineScriptFixture {
protected:
    // Controllers sit in a process-wide list. They are killed and then purged before the base
    // takes the engine down, so that this test's controllers do not turn up in the next one's
    // list.
    void TearDown() override
    {
        PlaybackController::KillAll();
        PlaybackController::PurgeUnreferenced();
        EngineScriptFixture::TearDown();
    }
    // The object is built through its type's meta description and handed to the cache. A Handle
    // made later from the same name finds this object, which is how the tests refer to it again.
    template <class T>
    static T* Cached(const char* name)
    {
        auto* object = static_cast<T*>(GetMetaClassDescription<T>()->New());
        ObjCacheMgr::Get()->AddCachedObject<T>(String(name), object);
        return object;
    }
    // Returned as a Ptr so that the controller has a holder, as one without any goes with the next
    // purge.
    static Ptr<PlaybackController> Playing()
    {
        Ptr<PlaybackController> controller = new PlaybackController();
        controller->SetLength(10.0f);
        controller->Play();
        return controller;
    }
};

// The engine starts with "Chore Agent Group Filter Includes Nonskeleton" on.
TEST_F(ChoreWiringTest, AGroupFilteredResourceDrivesAValueThatIsNoBone)
{
    Cached<Skeleton>("groups.skl");
    Chore* chore = Cached<Chore>("groups.chore");
    Ptr<ChoreAgent> choreAgent(chore->AddAgent());
    ChoreResource resource;
    // The filter names just the group "upper" and the skeleton is cached with nothing added to it,
    // so "speed" matches no bone and gets in through the preference alone.
    resource.mResourceGroupInclude[String("upper")] = 1.0f;
    SingleValue<float> speed;
    speed.mName = Symbol("speed");
    speed.mFlags = AnimationValueInterfaceBase::eValueProperty;
    Ptr<PlaybackController> controller = Playing();
    {
        // The block ends the instance before the resource, the value and the controller it works
        // on.
        ChoreAgentInst inst;
        inst.Init(choreAgent, nullptr);
        inst.mhSkeleton = Handle<Skeleton>(String("groups.skl"));
        inst.mpCurrentResource = &resource;
        EXPECT_TRUE(inst.AddResourceValue(controller.Get(), &speed, 0.0f, 1.0f));
        EXPECT_TRUE(inst.FindAnimatedValue(Symbol("speed"), nullptr, 0));
        // The resource is a local of the test, so the instance lets go of it before being
        // destroyed.
        inst.mpCurrentResource = nullptr;
    }
    choreAgent = nullptr;
}

TEST_F(ChoreWiringTest, AChoreThatAsksResetsTheNavigationCamerasWhenItEnds)
{
    Ptr<NavCam> camera = new NavCam();
    // Cleared by hand, so that true at the end shows the ending chore set it.
    camera->mbResetPending = false;
    Chore* chore = Cached<Chore>("cut.chore");
    chore->mbResetNavCamsOnExit = true;
    Ptr<PlaybackController> controller = new PlaybackController();
    controller->SetLength(1.0f);
    auto inst = std::make_unique<ChoreInst>();
    inst->SetChore(Handle<Chore>(String("cut.chore")));
    inst->SetController(controller.Get());
    controller->Play();
    // Completing the controller ends the chore at once: no frame is advanced before the camera is
    // checked.
    controller->Complete();
    EXPECT_TRUE(camera->mbResetPending);
}

TEST_F(ChoreWiringTest, AStyleGuideValueRoutesItsAnimationThroughTheAgentsStyle)
{
    Ptr<Agent> agent = Agent::Create(String("Styled"), nullptr);
    ASSERT_TRUE(agent && agent->mpNode);
    Cached<PropertySet>("style module.prop");
    const Handle<PropertySet> module(String("style module.prop"));
    Cached<PropertySet>("styled runtime.prop")->AddParent(module, false);
    agent->mhProps = Handle<PropertySet>(String("styled runtime.prop"));
    // The agent's own set already inherits the module set whose handle is passed here. After this
    // call Style::Find has a style to return.
    Style::SetupAgentModule(*agent, module);
    Style* style = Style::Find(*agent);
    ASSERT_NE(style, nullptr);

    Animation animation;
    auto* guide = new SingleValue<String>();
    guide->mName = Symbol("Style Guide");
    guide->mFlags = AnimationValueInterfaceBase::eValueStyle;
    animation.AddAnimatedValue(guide);
    Ptr<PlaybackController> controller = Playing();
    AnimationManager::GetForAgent(agent.Get(), true)->ApplyAnimation(controller, Ptr<Animation>(&animation), 0);
    EXPECT_EQ(style->mpStyleGuideController, controller);
    // The style must not keep pointing at a controller that has ended, so killing it has to clear
    // the pointer.
    controller->Kill();
    EXPECT_EQ(style->mpStyleGuideController, nullptr);
    Agent::Destroy(agent);
}

}  // namespace
