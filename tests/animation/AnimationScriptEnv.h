/*
 * Builds a small script world for each test in the constructor and takes it apart in the
 * destructor. The function pointers in mScriptJoints are filled before the script state is
 * created; the property set, scene, agent and animation follow in an order where each finds what
 * it needs. Tests run script text against that world, then judge it through the controller list
 * and the captured console lines.
 */
#pragma once
// A real script state with an open scene, an agent "Hero" whose class set has the float key
// "wave", and a cached animation "wave.anm" (2.5 s) whose one value drives that key: what the
// animation and controller script functions need. Controllers left behind are killed.

#include "../scene/SceneFixture.h"

#include "animation/AnimatedValueMeta.h"
#include "animation/Animation.h"
#include "animation/KeyframedValue.h"
#include "animation/PlaybackController.h"
#include "animation/PlaybackControllerMeta.h"
#include "scene/Agent.h"

#include <string>

namespace animscript {

class AnimationScriptEnv : public scenetest::SceneFixture {
protected:
    AnimationScriptEnv()
    {
        TempBufferGetCurrent();
        mScriptJoints->GetAgentDescription = &GetMetaClassDescription<Agent>;
        mScriptJoints->PushAgentProperties = &Agent::PushScriptProperties;
        mScriptJoints->GetAgentName = &Agent::GetScriptName;
        mScriptJoints->ModifyControllerRefCount = [](PlaybackController* c, int delta) { PtrModifyRefCount(c, delta); };
        mScriptJoints->AddControllerEndCallback = &PlaybackController::AddEndCallback;
        mScriptJoints->RemoveControllerEndCallback = &PlaybackController::RemoveEndCallback;
        // An ASSERT cannot be used in a constructor, so a failure here is recorded and setup goes
        // on; that is why the destructor checks for a null state.
        EXPECT_TRUE(ScriptManager::CreateState());
        mProp = MakeSet("hero.prop");
        mProp.GetObject()->SetKeyValue(Symbol("wave"), 0.0f);
        mRoom = MakeScene("Room");
        mRoom->AddAgent(String("Hero"), mProp);
        mRoom->Activate();
        mWave = MakeAnimation("wave.anm", 2.5f);
    }
    ~AnimationScriptEnv() override
    {
        PlaybackController::KillAll();
        if (ScriptManager::GetLuaState() != nullptr)
            ScriptManager::Shutdown();
        // Controllers are killed on both sides of the shutdown, so those still listed once the
        // script state is gone end too.
        PlaybackController::KillAll();
    }

    // Two keys, 0 at time 0 and 10 at the given length, bound the value; the second reuses the
    // first key's tangent mode. The cache gets the same pointer that is returned, so a test can
    // inspect the very object that scripts reach by name.
    Animation* MakeAnimation(const char* name, float length)
    {
        auto* animation = static_cast<Animation*>(GetMetaClassDescription<Animation>()->New());
        animation->mName = Symbol(name);
        animation->mLength = length;
        auto* value = new KeyframedValue<float>();
        value->mName = Symbol("wave");
        value->mFlags = AnimationValueInterfaceBase::eValueProperty;
        KeyframedValueSample<float> key;
        key.mTime = 0.0f;
        key.mValue = 0.0f;
        key.mTangentMode = eTangentKnot;
        value->mSamples.AppendElement(key);
        key.mTime = length;
        key.mValue = 10.0f;
        value->mSamples.AppendElement(key);
        animation->AddAnimatedValue(value);
        mCache->AddCachedObject<Animation>(String(name), animation);
        return animation;
    }

    void SetGlobal(const char* name, PlaybackController* controller)
    {
        lua_State* L = ScriptManager::GetLuaState();
        ScriptManager::PushTypedValue(L, controller, GetMetaClassDescription<PlaybackController>());
        lua_setglobal(L, name);
    }
    // The newest live controller, or null.
    static PlaybackController* Newest() { return PlaybackController::GetList().GetTail(); }
    // Counts lines whose channel is exactly "ScriptError". Clearing the capture restarts the
    // count.
    size_t ScriptErrors() const
    {
        size_t count = 0;
        for (const ConsoleCapture::Line& line : mCapture.Lines())
            count += line.channel == "ScriptError" ? 1 : 0;
        return count;
    }

    Handle<PropertySet> mProp;
    Scene* mRoom = nullptr;
    Animation* mWave = nullptr;
};

} // namespace animscript
