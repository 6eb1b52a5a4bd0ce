#pragma once
// What the script layer calls in the rooms above it: where preferences come from, the scenes that
// script arguments name, and the agents, playback controllers and older dialogs that scripts hold
// and wait for. Only pointers to declared types cross here, so this layer needs none of those
// headers. Filled by engine/services/EngineWiring.cpp.

#include "foundation/Joint.h"
#include "foundation/JointTables.h"

#include <cstdint>

class FunctionBase;
class MetaClassDescription;
class PlaybackController;
class Scene;
class String;
struct lua_State;

struct ScriptJoints {
    // value gets the text of the preference key, parents searched; false when the key does not
    // exist (app).
    Joint<bool(const char* key, String& value)> ReadPreference;

    // --- Scenes and agents (scene) ---
    // The scene the argument at index names (ScriptManager::ToScene), or null, reported as that
    // function says.
    Joint<Scene*(lua_State* L, int index)> ToScene;
    Joint<MetaClassDescription*()> GetAgentDescription;
    // Pushes the agent's property set as a script value (its cache entry's table, nil without one).
    Joint<void(lua_State* L, void* agent)> PushAgentProperties;
    // The agent's name as text (valid until the agent changes).
    Joint<const char*(void* agent)> GetAgentName;

    // --- Playback controllers (animation) ---
    Joint<void(PlaybackController* controller, int delta)> ModifyControllerRefCount;
    // Appends the callback to the controller's end callbacks (the end of its clock, of a fade-out,
    // a kill); the list owns it. It wakes a waiting thread in the update that ends the clock.
    Joint<void(PlaybackController* controller, FunctionBase* callback)> AddControllerEndCallback;
    // Takes the callback bound like probe off the end list, deleting it when owned.
    Joint<void(PlaybackController* controller, const FunctionBase& probe)> RemoveControllerEndCallback;
    // Whether a wait on the controller still waits (it plays as a script asks, and is not paused at
    // its end), and in ends the count of its ends so far: a wait on it ends once it does not, or
    // once the count changed (an end followed by a new play), however it ended.
    Joint<bool(PlaybackController* controller, uint32_t& ends)> ControllerAwaitsEnd;

    // --- Older dialogs (dialog) ---
    // Appends the callback to the dialog instance's list; false (callback not taken) when no
    // instance has the identifier.
    Joint<bool(int dialog, FunctionBase* callback)> AddDialogCallback;
    // Removes the callback bound like probe when the instance still exists.
    Joint<void(int dialog, const FunctionBase& probe)> RemoveDialogCallback;
    // Whether a run of that identifier exists and has not ended: a wait on it ends once not.
    Joint<bool(int dialog)> IsDialogRunning;

    static const ScriptJoints& Get() { return sJoints; }
    static constexpr const char* kNames[] = {"ReadPreference",           "ToScene",
                                             "GetAgentDescription",
                                             "PushAgentProperties",      "GetAgentName",
                                             "ModifyControllerRefCount", "AddControllerEndCallback",
                                             "RemoveControllerEndCallback", "ControllerAwaitsEnd",
                                             "AddDialogCallback",        "RemoveDialogCallback",
                                             "IsDialogRunning"};

private:
    friend struct JointWiring;
    template <class>
    friend class ScopedJoints;
    static ScriptJoints sJoints;
    static const JointTable kTable;
};
