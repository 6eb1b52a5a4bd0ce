// What start-up plugs into walking agents: an agent whose class derives from the walk animator's
// set plays its walk when it moves, its idle stops while it is hidden, scripts reach where it
// came from and which priorities its face and eyes take, and a chore that puts it somewhere is no
// step of its walk.
#include "EngineFramesFixture.h"

#include "animation/Animation.h"
#include "animation/AnimOrChore.h"
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"
#include "navigation/WalkAnimator.h"
#include "scene/Agent.h"

#include <string>

namespace {

class WalkerWiringTest : public EngineFramesFixture {
protected:
    void TearDown() override
    {
        WalkAnimator::ResetPriorityFlags();
        EngineFramesFixture::TearDown();
    }

    // A cached animation; with a speed, the "relativeNode" value a walk has, else with a place,
    // the "absoluteNode" value that puts its agent there.
    static void CachedAnimation(const char* name, const Vector3* speed = nullptr, const Vector3* place = nullptr)
    {
        auto* animation = static_cast<Animation*>(GetMetaClassDescription<Animation>()->New());
        ObjCacheMgr::Get()->AddCachedObject<Animation>(String(name), animation);
        animation->mName = Symbol(name);
        animation->mLength = 1.0f;
        auto* pose = new SingleValue<float>();
        pose->mName = Symbol("Pose");
        pose->mFlags = AnimationValueInterfaceBase::eValueProperty;
        animation->AddAnimatedValue(pose);
        for (auto [node, value] : {std::pair{"relativeNode", speed}, std::pair{"absoluteNode", place}}) {
            if (value == nullptr)
                continue;
            auto* motion = new SingleValue<Vector3>();
            motion->mName = Symbol(node);
            motion->SetKind(AnimationValueInterfaceBase::eKindAgentNode);
            motion->mValue = *value;
            animation->AddAnimatedValue(motion);
        }
    }
    static AnimOrChore Anim(const char* name)
    {
        AnimOrChore value;
        value.SetFromName(String(name));
        return value;
    }
    // "Walker" stands in an open room, walking with "walk.anm", idling with "idle.anm" and
    // looking about with "eyes.anm".
    void PlaceWalker()
    {
        const Vector3 ahead(0.0f, 0.0f, 1.0f);
        CachedAnimation("walk.anm", &ahead);
        CachedAnimation("idle.anm");
        CachedAnimation("eyes.anm");
        PropertySet* walker = ClassSet("walker.prop", {AgentModules::eWalkAnimator});
        walker->SetKeyValue(Symbol("Pose"), 0.0f);
        walker->SetKeyValue(Symbol("Walk Animation - Forward"), Anim("walk.anm"));
        walker->SetKeyValue(Symbol("Walk Animation - Idle"), Anim("idle.anm"));
        walker->SetKeyValue(Symbol("Walk Animation - Eyes"), Anim("eyes.anm"));
        WriteScene("room.scene");
        Open("room.scene");
        ASSERT_EQ(Run("return AgentCreate('Walker', 'walker.prop', Vector(0, 0, 0)) ~= nil"), "true");
        ASSERT_TRUE(Frame());
    }
    // How much of the walk shows now.
    static std::string Walking() { return Run("return ControllerGetContribution(ControllerFind('walk.anm'))"); }
};

TEST_F(WalkerWiringTest, AWalkerWalksWhereItCameFromAndRestsItsIdleWhileHidden)
{
    PlaceWalker();
    ASSERT_EQ(Run("idle = AgentGetWalkAnimatorIdleController('Walker') return ControllerIsPlaying(idle)"), "true");
    ASSERT_EQ(Walking(), "0");

    // Told it came from a step behind, it takes the next frame for a step.
    Run("AgentSetWalkAnimatorPrevPos('Walker', Vector(0, 0, -0.05))");
    ASSERT_TRUE(Frame());
    EXPECT_NE(Walking(), "0");

    Run("AgentHide('Walker', true)");
    EXPECT_EQ(Run("return ControllerIsPlaying(idle)"), "false");
    Run("AgentHide('Walker', false)");
    EXPECT_EQ(Run("return ControllerIsPlaying(idle)"), "true");
}

// The eyes play at the priority of the older games until a script asks for the current ones.
TEST_F(WalkerWiringTest, AScriptGivesTheEyesTheCurrentPriority)
{
    Run("WalkAnimatorUseCurrentPriorities()");
    PlaceWalker();
    WalkAnimator* walker = WalkAnimator::GetForAgent(*Agent::FindAgent("Walker"));
    ASSERT_NE(walker, nullptr);
    ASSERT_TRUE(walker->mpEyeController);
    EXPECT_EQ(walker->mpEyeController->mPriority, WalkAnimator::kEyesPriority);
}

// "place.chore" puts the walker five units ahead at once.
TEST_F(WalkerWiringTest, AChoreThatPutsTheWalkerSomewhereIsNoStep)
{
    const Vector3 there(0.0f, 0.0f, 5.0f);
    CachedAnimation("place.anm", nullptr, &there);
    auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
    ObjCacheMgr::Get()->AddCachedObject<Chore>(String("place.chore"), chore);
    chore->mName = String("place.chore");
    chore->SetLength(1.0f);
    ChoreAgent* agent = chore->AddAgent();
    agent->mAgentName = String("Walker");
    ChoreResource* resource = chore->AddResource();
    resource->mResName = String("place.anm");
    resource->mhObject.SetObjectByName(String("place.anm"), GetMetaClassDescription<Animation>());
    resource->mResLength = 1.0f;
    agent->AddResource(chore->GetNumResources() - 1);
    PlaceWalker();

    Run("ChorePlay('place.chore')");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Frame());
        EXPECT_EQ(Walking(), "0") << "frame " << i;
    }
    EXPECT_EQ(Run("local p = AgentGetWorldPos('Walker') return p.z"), "5");
}

// Two agents that path: one comes to use the other in front of it, their walk radii (half a unit
// each by default) apart.
TEST_F(WalkerWiringTest, AnAgentUsesAnotherFromItsWalkRadiiAway)
{
    ClassSet("pather.prop", {AgentModules::ePathTo});
    WriteScene("room.scene");
    Open("room.scene");
    Run("AgentCreate('Hero', 'pather.prop', Vector(0, 0, 0)) AgentCreate('Door', 'pather.prop', Vector(0, 0, 10))");
    EXPECT_EQ(Run("local p = PathAgentGetUsePosition('Hero', 'Door') return p.x, p.y, p.z"), "0,0,11");
}

}  // namespace
