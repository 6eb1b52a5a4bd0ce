// What start-up plugs into the movers and skeletons: they know when the game's time has begun, so
// that a stop-motion scene's agents are placed by their animations and its skeletons posed once
// it has, and a skeleton takes its new pose once a frame.
#include "EngineFramesFixture.h"

#include "animation/Animation.h"
#include "animation/KeyframedValue.h"
#include "animation/SingleValue.h"
#include "scene/Skeleton.h"

#include <string>

namespace {

class StopMotionWiringTest : public EngineFramesFixture {
protected:
    static Animation* CachedAnimation(const char* name)
    {
        auto* animation = static_cast<Animation*>(GetMetaClassDescription<Animation>()->New());
        ObjCacheMgr::Get()->AddCachedObject<Animation>(String(name), animation);
        animation->mName = Symbol(name);
        animation->mLength = 1.0f;
        return animation;
    }
    // A value of the agent's own node: "relativeNode" for a walk's speed, "absoluteNode" for a place.
    static void AddNodeValue(Animation& animation, const char* node, const Vector3& value)
    {
        auto* motion = new SingleValue<Vector3>();
        motion->mName = Symbol(node);
        motion->SetKind(AnimationValueInterfaceBase::eKindAgentNode);
        motion->mValue = value;
        animation.AddAnimatedValue(motion);
    }
    static std::string Where(const char* agent, const char* bone = "")
    {
        return Run(std::string("local p = AgentGetWorldPos('") + agent + "', '" + bone + "') return p.x, p.z");
    }
};

// "studio.scene" enables stop motion; its Crate slides five units ahead, and Hero's hand reaches
// from two units out to four over a second.
TEST_F(StopMotionWiringTest, AStopMotionScenesAgentsMoveAndPoseOnceTheGamesTimeRuns)
{
    {
        WriteModules();
        Scene studio;
        studio.SetName(String("studio.scene"));
        Scene::AgentInfo* agent = studio.AddAgentInfo(String("studio.scene"), AgentModules::GetModuleProps(AgentModules::eScene),
                                                      Vector3(), Quaternion(), false);
        agent->mAgentSceneProps.SetKeyValue(Symbol("Scene Enable Stop Motion"), true);
        WriteGameFile("studio.scene", studio);
    }
    AddNodeValue(*CachedAnimation("slide.anm"), "absoluteNode", Vector3(0.0f, 0.0f, 5.0f));
    auto* hand = new KeyframedValue<Vector3>();
    hand->mName = Symbol("hand");
    hand->SetKind(AnimationValueInterfaceBase::eKindSkeletonNode);
    for (float time : {0.0f, 1.0f}) {
        KeyframedValueSample<Vector3> sample;
        sample.mTime = time;
        sample.mValue = Vector3(2.0f + 2.0f * time, 0.0f, 0.0f);
        sample.mTangentMode = eTangentKnot;
        hand->mSamples.AppendElement(sample);
    }
    CachedAnimation("reach.anm")->AddAnimatedValue(hand);
    auto* skeleton = static_cast<Skeleton*>(GetMetaClassDescription<Skeleton>()->New());
    for (const char* joint : {"root", "hand"}) {
        Skeleton::Entry entry;
        entry.mJointName = Symbol(joint);
        entry.mParentIndex = skeleton->mEntries.GetSize() - 1;
        entry.mLocalPos = Vector3(entry.mParentIndex < 0 ? 0.0f : 2.0f, 0.0f, 0.0f);
        skeleton->mEntries.AppendElement(entry);
    }
    ObjCacheMgr::Get()->AddCachedObject<Skeleton>(String("hero.skl"), skeleton);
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
