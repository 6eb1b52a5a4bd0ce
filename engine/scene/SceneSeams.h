#pragma once
// What scenes ask of subsystems built later or standing above them: referenced scenes,
// subtitles, playback controllers, the older dialogs, triggers, physics and the renderer's frame
// skipping. Every entry starts empty
// and an empty entry stands for "nothing there yet". The subsystem fills its entries when it is
// built; tests fill them to watch the calls.

#include "foundation/String.h"
#include "scene/Scene.h"

#include <cstdint>
#include "foundation/Seam.h"

class Agent;

struct SceneSeams {
    // Referenced scenes: locked (through them, theirs too) and their agents made on activation;
    // their parents unlinked on removal, which gives back the locks activation took itself.
    Seam<void(Scene& scene)> LockReferencedScenes;
    Seam<void(Scene& scene)> CreateReferencedAgents;
    Seam<void(Scene& scene)> UnlinkAllSourceProps;
    // The information's source chain, when its source scene is loaded.
    Seam<void(Scene& scene, Scene::AgentInfo& info)> LinkSourceProps;
    // After a scene open (Subtitle::ResetAll).
    Seam<void()> ResetSubtitles;
    // On removal: controllers nobody references go (PlaybackController::PurgeUnreferenced).
    Seam<void()> PurgeUnreferencedControllers;
    // The scene's time scale changed: every controller bound to the scene gets flag 0x400000.
    Seam<void(Scene& scene)> MarkSceneControllers;
    // The next frames are left undrawn (at least that many).
    Seam<void(int32_t frames)> RequestFrameSkip;
    // Removing every scene first resets these: the older dialogs' interface and running dialogs,
    // the agents inside triggers, the physics states of moving agents. The engine leaves the last
    // two empty: each destroyed agent already leaves its triggers and its flight.
    Seam<void()> ResetDialogs;
    Seam<void()> ClearAllTriggers;
    Seam<void()> RemoveAllPhysicsStates;

    static SceneSeams& Get();
};

// Empties every entry (tests).
void ResetSceneSeams();
