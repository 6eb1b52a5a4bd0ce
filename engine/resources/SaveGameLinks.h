#pragma once
// What the save game needs of the subsystems above the resource layer: the shell, the scripts,
// the scenes and agents, the older dialogs, playback and the renderer's texture. Each subsystem
// fills its part at start-up; a null entry is a service that does not exist (yet), and the save
// game does without it: no agents are saved or put back, no script is queued, no picture is kept.
//
// Only opaque pointers cross, so this layer needs none of those headers. Main thread only.

#include "resources/SaveGame.h"

class MetaClassDescription;

struct SaveGameLinks {
    // --- Shell ---
    // Raises (true) or lowers (false) the enable count of the reset, power, channel and manual
    // exit actions; a save lowers them while it writes.
    void (*EnableExitActions)(bool enable) = nullptr;
    void (*StorageAccess)(bool begin) = nullptr;
    bool (*SavePrefsFiles)() = nullptr;

    // --- Scripts ---
    String (*GetCurrentScriptName)() = nullptr;
    void (*QueueScript)(const String& name, bool loaded) = nullptr;
    // Whether the script a save starts the game with can be loaded; a save whose script is gone
    // is refused before the running game is reset.
    bool (*ScriptExists)(const String& name) = nullptr;
    void (*ShutdownScripts)() = nullptr;

    // --- The reset of a running game, called in this order around the scripts' shutdown (removing
    // every scene also clears the dialog UI) ---
    void (*ClearAllDialogs)() = nullptr;
    void (*RemoveAllScenes)() = nullptr;
    void (*KillAllControllers)() = nullptr;
    void (*PurgeUnreferencedControllers)() = nullptr;

    // --- Agents ---
    // Describes every agent, in the engine's agent order.
    void (*ForEachAgent)(void (*visit)(const SaveGame::AgentState& agent, void* context), void* context) = nullptr;
    // The agent of the name, or null while it does not exist.
    void* (*FindAgent)(const String& name) = nullptr;
    // The agent's node of that name (a skeleton bone first), its root node for the zero Symbol;
    // null when there is none.
    void* (*FindAttachNode)(void* agent, Symbol nodeName) = nullptr;
    void (*SetAgentLocalTransform)(void* agent, const Vector3& position, const Quaternion& orientation) = nullptr;
    // Detaches the agent's node from its parent and attaches it under the node; neither step
    // keeps the world transform.
    void (*AttachAgentTo)(void* agent, void* node) = nullptr;

    // --- The save image (the renderer's texture) ---
    // The texture type (its extension names the picture's cache entries); null: no pictures.
    MetaClassDescription* (*GetImageType)() = nullptr;
    bool (*ImageHasData)(void* texture) = nullptr;
    void (*ClearImage)(void* texture) = nullptr;
    void (*CaptureScreen)(void* texture) = nullptr;
};

// The process-wide links.
SaveGameLinks& GetSaveGameLinks();

// Calls a two-way link with `open` now and with the opposite when the scope ends, so that what a
// save or a restore opens (a storage access) or lowers (the exit actions) comes back on every road
// out.
class SaveGameLinkScope {
public:
    using Link = void (*SaveGameLinks::*)(bool);
    SaveGameLinkScope(Link link, bool open) : mLink(link), mbOpen(open) { Call(mbOpen); }
    ~SaveGameLinkScope() { Call(!mbOpen); }
    SaveGameLinkScope(const SaveGameLinkScope&) = delete;
    SaveGameLinkScope& operator=(const SaveGameLinkScope&) = delete;

private:
    void Call(bool value) const
    {
        if (void (*function)(bool) = GetSaveGameLinks().*mLink)
            function(value);
    }

    Link mLink;
    bool mbOpen;
};
