// What start-up plugs into the movers and skeletons: they know when the game's time has begun, so
// that a stop-motion scene's agents are placed by their animations and its skeletons posed once
// it has, and a skeleton takes its new pose once a frame.
#include "EngineFramesFixture.h"

#include "CachedAnimations.h"

#include <string>

namespace {

using namespace cachedanim;

class StopMotionWiringTest : public EngineFramesFixture {
protected:
    static std::string Where(const char* agent, const char* bone = "")
    {
        return Run(std::string("local p = AgentGetWorldPos('") + agent + "', '" + bone + "') return p.x, p.z");
    }
};

// "studio.scene" enables stop motion; its Crate slides five units ahead, and Hero's hand reaches
// from two units out to four over a second.
TEST_F(StopMotionWiringTest, AStopMotionScenesAgentsMoveAndPoseOnceTheGamesTimeRuns)
{
    WriteScene("studio.scene", SceneAgent::eStopMotion);
    AddNodeValue(*CachedAnimation("slide.anm"), "absoluteNode", Vector3(0.0f, 0.0f, 5.0f));
    AddBoneKeys(*CachedAnimation("reach.anm"), "hand", {{0.0f, Vector3(2, 0, 0)}, {1.0f, Vector3(4, 0, 0)}});
    CachedSkeleton("hero.skl", "hand", Vector3(2, 0, 0));
    ClassSet("crate.prop", {});
    // A navigation camera following Hero brings Hero's pose up to date each frame.
    ClassSet("eye.prop", {AgentModules::eCamera, AgentModules::eNavCam})
        ->SetKeyValue(Symbol("NavCam - Target Agent"), String("Hero"));
    ClassSet("hero.prop", {AgentModules::eSkeleton})
        ->SetKeyValue(Symbol("Skeleton File"), Handle<Skeleton>(String("hero.skl")));

    Open("studio.scene");
    Run("AgentCreate('Crate', 'crate.prop', Vector(0, 0, 0)) AgentCreate('Hero', 'hero.prop', Vector(1, 0, 0)) "
        "AgentCreate('Eye', 'eye.prop', Vector(0, 0, -10)) CameraActivate('Eye') "
        "PlayAnimation('Crate', 'slide.anm') PlayAnimation('Hero', 'reach.anm')");
    ASSERT_TRUE(Frame(16));
    EXPECT_EQ(Where("Crate"), "0,5") << "the crate waits for a time that has come";
    // The hand follows its animation from the next frame on, a new pose each frame.
    std::string poses = Where("Hero", "hand");
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(Frame(250));
        poses += " " + Where("Hero", "hand");
    }
    EXPECT_EQ(poses, "3,0 3.4,0 3.8,0");  // frames of at most 0.2 s
}

}  // namespace
