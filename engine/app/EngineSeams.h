#pragma once
// Calls from start-up, shutdown and the frame into the engine's subsystems, named after what each
// does. The tables are empty until the install path (ResetEngineSeams, from EngineServices::Install)
// fills them; tests replace entries to watch the order.

#include "foundation/Color.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"

#include <cstdint>
#include "foundation/Seam.h"

class Agent;
class GameWindow;
class PlaybackController;
class PropertySet;
struct Vector3;
class WeakPointerID;
struct lua_State;

struct StartupSeams {
    Seam<void()> CreateNodePool;
    Seam<void()> InitializeTypes;
    Seam<void()> InitDirectInput;
    Seam<void()> CreateDefaultPlatformInputMapper;
    Seam<void(const String& packPath)> InitGlobalArchives;  // joins the chain's front
    Seam<void()> LoadAgentModuleDefaults;
    // The dialog system's preference callbacks, on the engine preferences before their first call.
    Seam<void(PropertySet& prefs)> AttachDialogPrefCallbacks;
    Seam<void()> InitRuntimeDialogLogic;
    Seam<void()> RegisterStartupCommands;
    Seam<void()> LoadRuntimeGameLogicProps;
    Seam<void()> LoadDialogElementDefaults;
    // Before the game window exists; false when the machine cannot draw (fatal).
    Seam<bool()> StartRenderDriver;
    // False when no device could be made (fatal).
    Seam<bool(GameWindow& window)> CreateRenderDevice;
    Seam<bool()> InitializeAudio;                  // false: fatal
    Seam<void()> ScriptManagerInitialize;
    Seam<void()> DlgManagerInitialize;
    Seam<void(const String& name)> SetGameLangDB;

    static StartupSeams& Get();
};

struct ShutdownSeams {
    Seam<void()> RemoveAllScenes;
    Seam<void()> ReleaseGameLangDB;
    Seam<void()> DeactivateAllInputMappers;
    Seam<void()> KillAllPlaybackControllers;
    Seam<void()> ReleaseTextureHandles;
    Seam<void()> DeleteStartupCommands;
    Seam<void()> ClearAllDialogs;
    Seam<void()> ScriptManagerShutdown;
    Seam<void()> ReleaseActingPaletteRuntime;
    Seam<void()> ShutdownDialogs;                // DialogUI::Reset, DialogManager, DlgManager
    Seam<void()> ReleaseRuntimeGameLogicProps;
    Seam<void()> PurgeUnreferencedControllers;
    Seam<void()> ReleaseAgentModuleDefaults;
    Seam<void()> ClearSaveGameState;
    Seam<void()> PurgeObjectCache;               // non-purgeable marks cleared, then all purged
    Seam<void()> ReleaseRenderDevice;            // final stop
    Seam<void()> ShutdownAudio;
    Seam<void()> DestroyNodePool;
    Seam<void()> DeleteNotesAndMail;
    Seam<void()> ReleaseGlobalArchives;

    static ShutdownSeams& Get();
};

// The per-frame calls of the engine loop, in frame order.
struct FrameSeams {
    Seam<void()> ShowSplashScreens;              // third frame
    Seam<void()> DispatchPendingSystemMessages;
    Seam<void()> ManageMemory;
    Seam<void()> FreeReleasedEntries;
    Seam<void(float frameTime, float rawFrameTime)> UpdatePlaybackControllers;
    Seam<void()> UpdateAudio;
    Seam<void()> UpdateInputMappers;
    Seam<void()> UpdateScenes;
    Seam<void()> ProcessPendingRestore;
    Seam<void()> UpdateDialogManager;
    Seam<void()> UpdateChoreInstances;
    Seam<void(int mask)> UpdateAnimationManagers;
    Seam<void()> UpdateNavCams;
    Seam<void(float frameTime)> UpdateMovers;
    Seam<void()> UpdateTriggers;
    Seam<void()> UpdateMoviePlayers;
    Seam<void(float frameTime)> UpdateWalkAnimators;
    Seam<void()> PrepareVisibleScenes;

    static FrameSeams& Get();
};

// The script manager as the engine drives it.
struct ScriptSeams {
    Seam<void(const String& fileName)> QueueScript;
    Seam<void(float frameTime)> Update;
    Seam<bool(const String& name)> IsFunctionDefined;
    Seam<void(const String& name)> CallFunction;
    // The agent a script argument names (LuaGetAgent): by name, or its script object. Finds
    // none until agents reach scripts.
    Seam<Ptr<Agent>(lua_State* L, int index)> LuaGetAgent;

    static ScriptSeams& Get();
};

// The render device's part of drawing a frame.
struct RenderSeams {
    Seam<void()> ClearFrame;
    Seam<bool()> UsesNewRenderingSystem;
    Seam<void()> RenderSceneList;                // every visible scene, without after effects
    Seam<void()> RenderSceneListWithAfterEffects;
    Seam<bool()> BeginScene;
    Seam<void()> EndScene;
    Seam<void()> ClearDepth;
    Seam<void(const Color& colour)> ClearTarget;
    Seam<void()> ClearLetterbox;
    Seam<int()> GetMultisampleLevel;
    Seam<void()> Present;

    static RenderSeams& Get();
};

// What the game window asks of scenes, sound and the render device.
struct WindowSeams {
    // The agent whose selectable lies under a client point (only game-selectable ones when asked).
    Seam<Agent*(int32_t x, int32_t y, bool gameOnly)> PickAgentAtScreenPos;
    // Whether the agent's selectable lies under a client point, whatever its flags.
    Seam<bool(Agent* agent, int32_t x, int32_t y)> IsAgentAtScreenPos;
    // The agent as the target of weak references (agents derive from WeakPointerID); without it
    // input events and the roll-over carry no agent. Filled together with the picking above.
    Seam<WeakPointerID*(Agent* agent)> GetAgentWeakPointer;
    Seam<void(bool paused)> PauseAllSounds;    // the application (de)activated
    Seam<void(bool muted)> SetAudioMuted;
    Seam<void()> MarkTopControllers;           // flag 0x400000 on every top controller
    Seam<void(bool windowed)> ToggleWindowed;  // Alt+Enter: the device changes mode
    Seam<void(int32_t width, int32_t height)> SetWindowSize;  // the player resized the window

    static WindowSeams& Get();
};

// What the engine's script functions ask of walk animators and skeleton instances. Until those
// exist no agent has either, so the defaults find none.
struct WalkAnimatorSeams {
    Seam<void()> UseCurrentPriorities;
    // False when the agent has no walk animator.
    Seam<bool(Agent& agent, const Vector3& position)> SetPrevPos;
    Seam<PlaybackController*(Agent& agent)> GetIdleController;
    // Gives the agent the mesh and rebuilds its skeleton instance on the skeleton; false (nothing
    // done) when the agent has no skeleton instance.
    Seam<bool(Agent& agent, const char* mesh, const char* skeleton)> SwitchModel;

    static WalkAnimatorSeams& Get();
};

// Empties these tables and fills them with what the game runs with.
void ResetEngineSeams();
