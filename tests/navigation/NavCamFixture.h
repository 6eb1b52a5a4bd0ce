#pragma once
// Navigation cameras in the active scene "Room": camera agents of a class set with the camera and
// navigation-camera module files that the engine's own writers produce, plain agents to look at,
// a 320 x 200 game window and a fixed easing frame time. A frame here is the drain of key changes
// and the cameras' update; nothing moves the camera's node, so each update starts from the pose
// the agent was made with.

#include "../scene/CameraFixture.h"

#include "animation/Animation.h"
#include "animation/KeyframedValue.h"
#include "app/window/RenderControl.h"
#include "foundation/GameClock.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "navigation/NavCam.h"

#include <vector>

namespace scenetest {

// The easing frame time: the game clock's average over two frames of that time (past 0.2 s a
// frame counts as 0.2 s, as in the game).
inline void SetNavFrameTime(float seconds)
{
    GameClock::Reset();
    GameClock::Advance(seconds);
    GameClock::Advance(seconds);
}

class NavCamFixture : public CameraFixture {
protected:
    NavCamFixture()
    {
        NavCam::ResetListForTests();
        mSceneJoints.mModules->NavCam.mpAttach = [](Agent& agent, const Handle<PropertySet>& module) {
            NavCam::SetupAgent(Ptr<Agent>(&agent), module);
        };
        mSceneJoints.mModules->NavCam.mpWriteDefaults = &NavCam::WriteModuleProps;
        SetNavFrameTime(0.1f);
        ResetRenderControl();
        EXPECT_TRUE(NavCam::WriteModuleProps());
        mNavClass = MakeSet("navcam_class.prop", {AgentModules::GetModuleProps(AgentModules::eCamera),
                                                  AgentModules::GetModuleProps(AgentModules::eNavCam)});
        mPlainClass = MakeSet("plain_class.prop");
        UseClientArea(320, 200);
        mpRoom = ActiveRoom();
    }
    ~NavCamFixture() override
    {
        GameClock::Reset();
        ResetRenderControl();
    }

    // A navigation camera agent at the pose, pushed as the scene's active camera, its keys delivered.
    NavCam* MakeNavCam(const char* name = "Cam", const Vector3& position = Vector3(),
                       const Quaternion& rotation = Quaternion())
    {
        Ptr<Agent> agent = mpRoom->CreateAgent(String(name), mNavClass, position, rotation, false);
        if (!agent || !agent->mpNode)
            return nullptr;
        mpRoom->PushCamera(agent->mpNode->GetObject<Camera>(Symbol(), false));
        PropertySet::ProcessAllModified();
        return agent->mpNode->GetObject<NavCam>(Symbol(), false);
    }
    Ptr<Agent> MakeTarget(const char* name, const Vector3& position)
    {
        return mpRoom->CreateAgent(String(name), mPlainClass, position, kIdentity, false);
    }
    // Aims the camera at the target's own node with no offset.
    static void AimAt(NavCam& camera, const char* target)
    {
        PropertySet& props = *camera.mpAgent->GetRuntimeProps();
        props.SetKeyValue(Symbol("NavCam - Target Agent"), String(target));
        props.SetKeyValue(Symbol("NavCam - Target Agent Node"), String());
        props.SetKeyValue(Symbol("NavCam - Target Offset"), Vector3(0.0f, 0.0f, 0.0f));
        PropertySet::ProcessAllModified();
    }
    template <class T>
    static void SetKey(NavCam& camera, const char* key, const T& value)
    {
        camera.mpAgent->GetRuntimeProps()->SetKeyValue(Symbol(key), value);
        PropertySet::ProcessAllModified();
    }
    static void SetMode(NavCam& camera, int mode)
    {
        NavCam::EnumMode value;
        value.mVal = mode;
        SetKey(camera, "NavCam - Mode", value);
    }
    static void Frame()
    {
        PropertySet::ProcessAllModified();
        NavCam::UpdateAll();
    }

    // An animation in the cache under the name: a camera moving in a straight line from `from` to
    // `to` over `length` seconds, turned by `rotation` throughout; without rotation track when asked.
    Animation* MakeCameraAnimation(const char* name, float length, const Vector3& from, const Vector3& to,
                                   const Quaternion& rotation = Quaternion(), bool withRotation = true)
    {
        auto* animation = static_cast<Animation*>(GetMetaClassDescription<Animation>()->New());
        animation->mName = Symbol(name);
        animation->mLength = length;
        auto* position = new KeyframedValue<Vector3>();
        position->mName = Symbol("absoluteNode");
        position->SetKind(AnimationValueInterfaceBase::eKindAgentNode);
        AddKey(*position, 0.0f, from, length);
        AddKey(*position, length, to, 0.0f);
        animation->AddAnimatedValue(position);
        if (withRotation) {
            auto* turn = new KeyframedValue<Quaternion>();
            turn->mName = Symbol("absoluteNode");
            turn->SetKind(AnimationValueInterfaceBase::eKindAgentNode);
            AddKey(*turn, 0.0f, rotation, length);
            AddKey(*turn, length, rotation, 0.0f);
            animation->AddAnimatedValue(turn);
        }
        mCache->AddCachedObject<Animation>(String(name), animation);
        return animation;
    }
    template <class T>
    static void AddKey(KeyframedValue<T>& track, float time, const T& value, float gapToNext)
    {
        KeyframedValueSample<T> sample;
        sample.mTime = time;
        sample.mValue = value;
        sample.mTangentMode = eTangentKnot;
        sample.mRecipTimeToNextSample = gapToNext > 0.0001f ? 1.0f / gapToNext : (gapToNext == 0.0f ? 1.0f : 0.0f);
        track.mSamples.AppendElement(sample);
    }

    Handle<PropertySet> mNavClass;
    Handle<PropertySet> mPlainClass;
    Scene* mpRoom = nullptr;
};

} // namespace scenetest
