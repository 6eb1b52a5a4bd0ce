#pragma once
// What the save game needs of the subsystems above the resource layer: the shell, the scripts,
// the scenes and agents, the older dialogs, playback and the renderer's texture. Each subsystem
// fills its part at start-up; a null entry is a service that does not exist (yet), and the save
// game does without it: no agents are saved or put back, no script is queued, no picture is kept.
//
// Only opaque pointers cross, so this layer needs none of those headers. Main thread only.

#include "foundation/Seam.h"
#include "resources/SaveGame.h"

class MetaClassDescription;

struct SaveGameLinks {
    // --- Shell ---
    // Raises (true) or lowers (false) the enable count of the reset, power, channel and manual
    // exit actions; a save lowers them while it writes.
    Seam<void(bool enable)> EnableExitActions;
    Seam<void(bool begin)> StorageAccess;
    Seam<bool()> SavePrefsFiles;

    // --- Scripts ---
    Seam<String()> GetCurrentScriptName;
    Seam<void(const String& name, bool loaded)> QueueScript;
    // Whether the script a save starts the game with can be loaded; a save whose script is gone
    // is refused before the running game is reset.
    Seam<bool(const String& name)> ScriptExists;
    Seam<void()> ShutdownScripts;

    // --- The reset of a running game, called in this order around the scripts' shutdown (removing
    // every scene also clears the dialog UI) ---
    Seam<void()> ClearAllDialogs;
    Seam<void()> RemoveAllScenes;
    Seam<void()> KillAllControllers;
    Seam<void()> PurgeUnreferencedControllers;

    // --- Agents ---
    // Describes every agent, in the engine's agent order.
    Seam<void(void (*visit)(const SaveGame::AgentState& agent, void* context), void* context)> ForEachAgent;
    // The agent of the name, or null while it does not exist.
    Seam<void*(const String& name)> FindAgent;
    // The agent's node of that name (a skeleton bone first), its root node for the zero Symbol;
    // null when there is none.
    Seam<void*(void* agent, Symbol nodeName)> FindAttachNode;
    Seam<void(void* agent, const Vector3& position, const Quaternion& orientation)> SetAgentLocalTransform;
    // Detaches the agent's node from its parent and attaches it under the node; neither step
    // keeps the world transform.
    Seam<void(void* agent, void* node)> AttachAgentTo;

    // --- The save image (the renderer's texture) ---
    // The texture type (its extension names the picture's cache entries); null: no pictures.
    Seam<MetaClassDescription*()> GetImageType;
    Seam<bool(void* texture)> ImageHasData;
    Seam<void(void* texture)> ClearImage;
    Seam<void(void* texture)> CaptureScreen;
};

// The process-wide links.
SaveGameLinks& GetSaveGameLinks();

// Calls a two-way link with `open` now and with the opposite when the scope ends, so that what a
// save or a restore opens (a storage access) or lowers (the exit actions) comes back on every road
// out.
class SaveGameLinkScope {
public:
    using Link = Seam<void(bool)> SaveGameLinks::*;
    SaveGameLinkScope(Link link, bool open) : mLink(link), mbOpen(open) { Call(mbOpen); }
    ~SaveGameLinkScope() { Call(!mbOpen); }
    SaveGameLinkScope(const SaveGameLinkScope&) = delete;
    SaveGameLinkScope& operator=(const SaveGameLinkScope&) = delete;

private:
    void Call(bool value) const
    {
        if (const Seam<void(bool)>& function = GetSaveGameLinks().*mLink)
            function(value);
    }

    Link mLink;
    bool mbOpen;
};
