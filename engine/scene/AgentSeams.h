#pragma once
// What agents ask of subsystems that are built later: skeletons, triggers, walk animators, scenes,
// save games, and each module's attach operation and default writer. Every entry starts empty and
// an empty entry stands for "nothing there yet" (no bone, no trigger, no module attached, no file
// written); the subsystem fills its entries when it is built. Tests fill them to watch the calls.

#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "resources/HandleBase.h"

#include "foundation/Seam.h"

class Agent;
class Node;
class PropertySet;

struct AgentSeams {
    // The bone node of that name of the agent's skeleton instance (SkeletonInstance::FindBoneEntry).
    Seam<Ptr<Node>(Agent& agent, Symbol name)> FindBoneNode;
    // The agent is going; called before its modules go. (Its selectable leaves every trigger by itself.)
    Seam<void(Agent& agent)> OnAgentDestroyed;
    // The agent's walk animator, when its node owns one, hides or shows (WalkAnimator::SetHidden).
    Seam<void(Agent& agent, bool hidden)> SetWalkAnimatorHidden;
    // When the agent is its scene's own agent, the scene hides or shows with it.
    Seam<void(Agent& agent, bool hidden)> SetSceneHiddenBySceneAgent;
    // The scene renames the agent information of the old name.
    Seam<void(Agent& agent, const String& oldName, const String& newName)> RenameAgentInfo;
    // The saved states of agents of a game being restored, applied once their agents exist
    // (SaveGame::ApplyAgentInfo).
    Seam<void()> ApplyAgentInfo;

    static AgentSeams& Get();
};

// One module's attach operation: called only when the agent's runtime set has the module's set
// among its parents and the module's own condition holds; it makes the module and adds it to
// the agent's node under the empty name.
using ModuleAttach = Seam<void(Agent& agent, const Handle<PropertySet>& moduleProps)>;
// One module's default writer; false when its file could not be written.
using ModuleDefaultsWriter = Seam<bool()>;

struct AgentModuleSeams {
    ModuleAttach SceneInstData;
    ModuleAttach LightInstance;
    ModuleAttach Camera;
    ModuleAttach Selectable;
    ModuleAttach SkeletonInstance;
    ModuleAttach RenderObject_Mesh;
    ModuleAttach PathTo;
    ModuleAttach NavCam;
    ModuleAttach RenderObject_Text;  // itself skips a node that already owns one
    ModuleAttach Rollover;
    ModuleAttach Trigger;
    ModuleAttach FootSteps;
    ModuleAttach WalkAnimator;
    ModuleAttach Style;
    ModuleAttach LipSync;
    ModuleAttach MoviePlayer;
    ModuleAttach AfterEffect;

    ModuleDefaultsWriter WriteSceneDefaults;
    ModuleDefaultsWriter WriteLightDefaults;
    ModuleDefaultsWriter WriteCameraDefaults;
    ModuleDefaultsWriter WriteSelectableDefaults;
    ModuleDefaultsWriter WriteRenderableDefaults;
    ModuleDefaultsWriter WriteTextDefaults;
    ModuleDefaultsWriter WriteRolloverDefaults;
    ModuleDefaultsWriter WriteTriggerDefaults;
    ModuleDefaultsWriter WriteDialogChoiceDefaults;
    ModuleDefaultsWriter WriteDlgChoicePresentationDefaults;
    ModuleDefaultsWriter WriteWalkAnimatorDefaults;
    ModuleDefaultsWriter WritePathToDefaults;
    ModuleDefaultsWriter WriteNavCamDefaults;
    ModuleDefaultsWriter WriteFootStepsDefaults;
    ModuleDefaultsWriter WriteCursorDefaults;
    ModuleDefaultsWriter WriteStyleDefaults;
    ModuleDefaultsWriter WriteLipSyncDefaults;
    ModuleDefaultsWriter WriteMoviePlayerDefaults;
    ModuleDefaultsWriter WriteAfterEffectDefaults;

    static AgentModuleSeams& Get();
};

// Empties every entry of both (tests).
void ResetAgentSeams();
