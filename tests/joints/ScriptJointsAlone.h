#pragma once
// For a test that runs the scripts without the rooms above them: no preference exists, no scene
// or agent exists, and no controller or dialog ever ends a wait, until the test puts its own functions in
// (mScriptJoints->ReadPreference = &ReadPref). The table comes back when it goes.

#include "ScopedJoints.h"
#include "foundation/FunctionBase.h"
#include "script/ScriptJoints.h"

extern "C" {
#include "lua.h"
}

class ScriptJointsAlone : public ScopedJoints<ScriptJoints> {
public:
    ScriptJointsAlone()
    {
        ScriptJoints& joints = **this;
        joints.ReadPreference = [](const char*, String&) { return false; };
        // A program that holds the scenes has them name scenes already (RendererFills.cpp).
        if (!joints.ToScene.IsFilled())
            joints.ToScene = [](lua_State*, int) -> Scene* { return nullptr; };
        joints.GetAgentDescription = []() -> MetaClassDescription* { return nullptr; };
        joints.PushAgentProperties = [](lua_State* L, void*) { lua_pushnil(L); };
        joints.GetAgentName = [](void*) { return ""; };
        joints.ModifyControllerRefCount = [](PlaybackController*, int) {};
        // The list would own the callback; no controller here ever calls it.
        joints.AddControllerEndCallback = [](PlaybackController*, FunctionBase* callback) { delete callback; };
        joints.RemoveControllerEndCallback = [](PlaybackController*, const FunctionBase&) {};
        joints.ControllerAwaitsEnd = [](PlaybackController*, uint32_t& ends) {
            ends = 0;
            return true;
        };
        joints.AddDialogCallback = [](int, FunctionBase*) { return false; };
        joints.RemoveDialogCallback = [](int, const FunctionBase&) {};
        joints.IsDialogRunning = [](int) { return true; };
    }
};
