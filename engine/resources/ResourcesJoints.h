#pragma once
// What the save game and the object cache call in the rooms above them: the shell, the scripts,
// the scenes and agents, the older dialogs, playback, the renderer and the movie players. Filled by
// engine/services/EngineWiring.cpp. Only opaque pointers cross, so this room needs none of their
// headers. Main thread only.

#include "foundation/Joint.h"
#include "foundation/JointTables.h"
#include "resources/SaveGame.h"

class HandleObjectInfo;
class MetaClassDescription;
class String;

struct ResourcesJoints {
    // --- Shell (app) ---
    // Raises (true) or lowers (false) the enable count of the reset, power, channel and manual
    // exit actions; a save lowers them while it writes.
    Joint<void(bool enable)> EnableExitActions;
    Joint<void(bool begin)> StorageAccess;
    // Writes the preference files: a save, the script's SavePrefs and the preference set's own
    // quick save; false when they were not written.
    Joint<bool()> SavePrefsFiles;

    // --- Scripts (script) ---
    Joint<String()> GetCurrentScriptName;
    Joint<void(const String& name, bool loaded)> QueueScript;
    // Whether the script a save starts the game with can be loaded; a save whose script is gone
    // is refused before the running game is reset.
    Joint<bool(const String& name)> ScriptExists;
    Joint<void()> ShutdownScripts;

    // --- The reset of a running game, called in this order around the scripts' shutdown (removing
    // every scene also clears the dialog UI): dialog, scene, animation ---
    Joint<void()> ClearAllDialogs;
    Joint<void()> RemoveAllScenes;
    // Kills every controller, then deletes those nothing holds any more.
    Joint<void()> KillAllControllers;

    // --- Agents (scene) ---
    // Describes every agent, in the engine's agent order.
    Joint<void(void (*visit)(const SaveGame::AgentState& agent, void* context), void* context)> ForEachAgent;
    // The agent of the name, or null while it does not exist.
    Joint<void*(const String& name)> FindAgent;
    // The agent's node of that name (a skeleton bone first), its root node for the zero Symbol;
    // null when there is none.
    Joint<void*(void* agent, Symbol nodeName)> FindAttachNode;
    Joint<void(void* agent, const Vector3& position, const Quaternion& orientation)> SetAgentLocalTransform;
    // Detaches the agent's node from its parent and attaches it under the node; neither step
    // keeps the world transform.
    Joint<void(void* agent, void* node)> AttachAgentTo;

    // --- The save image (the renderer's texture) ---
    // The texture type (its extension names the picture's cache entries); null: no pictures.
    Joint<MetaClassDescription*()> GetImageType;
    Joint<bool(void* texture)> ImageHasData;
    Joint<void(void* texture)> ClearImage;
    Joint<void(void* texture)> CaptureScreen;

    // --- The cache ---
    // Whether a render device draws: the loading call runs only then (render).
    Joint<bool()> IsDeviceCreated;
    // Runs the script's loading call as a plain script command, not as a thread (script).
    Joint<void(const String& call)> RunLoadingCall;
    // Told of every entry just before it is freed, so that whatever outside the cache names it (a
    // script's table) stops naming it before the pool hands its memory to another entry (script).
    Joint<void(HandleObjectInfo* entry)> ForgetScriptObject;
    // Called first when the cache finds the heap low, before anything is unloaded: the movie
    // players let go of idle movies (app).
    Joint<void()> ReleaseIdleMovies;

    static const ResourcesJoints& Get() { return sJoints; }
    static constexpr const char* kNames[] = {
        "EnableExitActions",  "StorageAccess",        "SavePrefsFiles",
        "GetCurrentScriptName", "QueueScript",        "ScriptExists",
        "ShutdownScripts",    "ClearAllDialogs",      "RemoveAllScenes",
        "KillAllControllers", "ForEachAgent",
        "FindAgent",          "FindAttachNode",       "SetAgentLocalTransform",
        "AttachAgentTo",      "GetImageType",         "ImageHasData",
        "ClearImage",         "CaptureScreen",        "IsDeviceCreated",
        "RunLoadingCall",     "ForgetScriptObject",   "ReleaseIdleMovies"};

private:
    friend struct JointWiring;
    template <class>
    friend class ScopedJoints;
    static ResourcesJoints sJoints;
    static const JointTable kTable;
};

// Calls a two-way joint with `open` now and with the opposite when the scope ends, so that what a
// save lowers (the exit actions) comes back on every road out. The storage-access bracket has its
// own scope (StorageAccessScope, resources/UserStorage.h).
class SaveGameLinkScope {
public:
    using Link = Joint<void(bool)> ResourcesJoints::*;
    SaveGameLinkScope(Link link, bool open) : mLink(link), mbOpen(open) { (ResourcesJoints::Get().*mLink)(mbOpen); }
    ~SaveGameLinkScope() { (ResourcesJoints::Get().*mLink)(!mbOpen); }
    SaveGameLinkScope(const SaveGameLinkScope&) = delete;
    SaveGameLinkScope& operator=(const SaveGameLinkScope&) = delete;

private:
    Link mLink;
    bool mbOpen;
};
