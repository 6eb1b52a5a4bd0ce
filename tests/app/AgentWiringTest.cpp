// What start-up plugs into agents: a scene's own agent drives and hides its scene, a renamed
// agent keeps its record in its scene, each module the renderer owns attaches to an agent whose
// class has its set, a text agent lays out its text, the bones of an agent's
// skeleton are found by name, and a styled agent takes its animations' style guides.
#include "EngineFramesFixture.h"

#include "CachedAnimations.h"

#include "animation/PlaybackController.h"
#include "resources/HandleObjectInfo.h"
#include "chore/Style.h"
#include "render/aftereffects/AfterEffect.h"
#include "render/cursor/Rollover.h"
#include "render/objects/RenderObject_Mesh.h"
#include "render/text/RenderObject_Text.h"
#include "scene/Agent.h"
#include "scene/Node.h"

namespace {

using AgentWiringTest = EngineFramesFixture;

TEST_F(AgentWiringTest, ASceneAgentSetsItsScenesOrderAndHidesItsScene)
{
    WriteScene("room.scene", SceneAgent::ePlain);
    WriteScene("hall.scene", SceneAgent::ePlain);
    Open("room.scene");
    Run("SceneAdd('hall.scene')");
    ASSERT_TRUE(Frame());
    const char* order = "local t = SceneGetActiveSceneNames() return table.concat(t, ' ')";
    ASSERT_EQ(Run(order), "room.scene hall.scene");
    // The priority is a key of the scene agent, which its scene module applies.
    Run("SceneSetRenderPriority('room.scene', 10)");
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Run(order), "hall.scene room.scene");

    EXPECT_EQ(Run("return SceneIsHidden('hall.scene')"), "false");
    Run("AgentHide(SceneGetSceneAgent('hall.scene'), true)");
    EXPECT_EQ(Run("return SceneIsHidden('hall.scene')"), "true");
}

TEST_F(AgentWiringTest, ARenamedAgentKeepsItsRecordInItsScene)
{
    WriteScene("room.scene");
    Open("room.scene");
    ClassSet("chair.prop", {});
    Run("AgentCreate('Chair', 'chair.prop', Vector(0, 0, 0), Vector(0, 0, 0), 'room.scene', false, false)");
    Run("AgentSetName('Chair', 'Stool')");
    EXPECT_EQ(Run("return table.concat(SceneGetAgentNames('room.scene'), ' ')"), "Stool");
}

TEST_F(AgentWiringTest, EachRenderModuleAttachesWhatItDraws)
{
    WriteScene("room.scene");
    Open("room.scene");
    ClassSet("lamp.prop", {AgentModules::eRenderable, AgentModules::eText, AgentModules::eRollover,
                           AgentModules::eAfterEffect});
    ClassSet("post.prop", {});
    Run("AgentCreate('Lamp', 'lamp.prop', Vector(0, 0, 0)) AgentCreate('Post', 'post.prop', Vector(1, 0, 0))");
    for (const char* name : {"Lamp", "Post"}) {
        SCOPED_TRACE(name);
        Ptr<Agent> agent = Agent::FindAgent(name);
        ASSERT_TRUE(agent && agent->mpNode);
        Node& node = *agent->mpNode;
        const bool modules = std::string(name) == "Lamp";
        EXPECT_EQ(node.GetObject<RenderObject_Mesh>(Symbol(), false) != nullptr, modules);
        EXPECT_EQ(node.GetObject<RenderObject_Text>(Symbol(), false) != nullptr, modules);
        EXPECT_EQ(node.GetObject<Rollover>(Symbol(), false) != nullptr, modules);
        EXPECT_EQ(node.GetObject<AfterEffect>(Symbol(), false) != nullptr, modules);
    }
}

TEST_F(AgentWiringTest, ATextAgentLaysOutItsText)
{
    WriteScene("room.scene");
    Open("room.scene");
    ClassSet("sign.prop", {AgentModules::eText});
    Run("sign = AgentCreate('Sign', 'sign.prop', Vector(0, 0, 0)) TextSet(sign, 'Mind the step')");
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Run("return TextGet(sign), TextGetNumPages(sign)"), "Mind the step,1");
}

// A root joint and a hand two units along x from it.
TEST_F(AgentWiringTest, TheBonesOfAnAgentsSkeletonAreFoundByName)
{
    cachedanim::CachedSkeleton("hero.skl", "hand", Vector3(2, 0, 0));
    WriteScene("room.scene");
    Open("room.scene");
    ClassSet("hero.prop", {AgentModules::eSkeleton})
        ->SetKeyValue(Symbol("Skeleton File"), Handle<Skeleton>(String("hero.skl")));
    Run("AgentCreate('Hero', 'hero.prop', Vector(1, 0, 0))");
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Run("local p = AgentGetWorldPos('Hero', 'hand') return p.x, p.y, p.z"), "3,0,0");
}

// An agent whose class derives from the style module's set takes the style guide an animation
// names.
TEST_F(AgentWiringTest, AStyledAgentTakesTheStyleGuideItsAnimationNames)
{
    Animation* animation = cachedanim::CachedAnimation("mood.anm");
    auto* guide = new SingleValue<String>();
    guide->mName = Symbol("Style Guide");
    guide->mFlags = AnimationValueInterfaceBase::eValueStyle;
    animation->AddAnimatedValue(guide);
    ClassSet("actor.prop", {AgentModules::eStyle});
    WriteScene("room.scene");
    Open("room.scene");
    ASSERT_EQ(Run("AgentCreate('Actor', 'actor.prop', Vector(0, 0, 0)) "
                  "mood = PlayAnimation('Actor', 'mood.anm') return mood ~= nil"),
              "true");
    Style* style = Style::Find(*Agent::FindAgent("Actor"));
    ASSERT_NE(style, nullptr) << "the actor has no style";
    ASSERT_TRUE(style->mpStyleGuideController);
    EXPECT_EQ(style->mpStyleGuideController->mName, Symbol("mood.anm"));
}

// "show.chore" has the screen agent's movie play for a fifth of a second. The screen's movie
// player holds on to the chore's controller, and so to what it played, until the screen goes.
TEST_F(AgentWiringTest, AMoviesPlayerHoldsTheChoreThatDroveIt)
{
    Animation* show = cachedanim::CachedAnimation("show.anm");
    auto* playing = new SingleValue<bool>();
    playing->mName = Symbol("Movie playing");
    playing->mFlags = AnimationValueInterfaceBase::eValueProperty;
    show->AddAnimatedValue(playing);
    cachedanim::CachedChore("show.chore", "Screen", "show.anm", 0.2f);
    ClassSet("screen.prop", {AgentModules::eMoviePlayer});
    WriteScene("room.scene");
    Open("room.scene");
    HandleObjectInfo* played = Handle<Animation>(String("show.anm")).GetHandleObjectInfo();
    ASSERT_NE(played, nullptr);

    Run("AgentCreate('Screen', 'screen.prop', Vector(0, 0, 0)) ChorePlay('show.chore')");
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Frame(100));
    EXPECT_EQ(Run("return ControllerFind('show.chore') ~= nil"), "false") << "the chore is not done";
    EXPECT_GT(played->GetLockCount(), 0) << "the done chore's animation went while the movie's player held it";
    Run("AgentDestroy('Screen')");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Frame());
    EXPECT_EQ(Run("return AgentExists('Screen')"), "false");
    EXPECT_EQ(played->GetLockCount(), 0);
}

}  // namespace
