#pragma once
// Calls from start-up, shutdown and the frame into subsystems that are not built yet. Each is
// named after what it does and sits where its subsystem will plug in; the defaults do nothing, or
// the least that lets a game start (see EngineSeams.cpp). Tests replace entries to watch the order.

#include "foundation/Color.h"
#include "foundation/NotWired.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"

#include <cstdint>
#include <functional>

class Agent;
class GameWindow;
class PlaybackController;
class PropertySet;
struct Vector3;
class WeakPointerID;
struct lua_State;

struct StartupSeams {
    std::function<void()> CreateNodePool;
    std::function<void()> InitializeTypes;
    std::function<void()> InitDirectInput;
    std::function<void()> CreateDefaultPlatformInputMapper;
    std::function<void(const String& packPath)> InitGlobalArchives;  // joins the chain's front
    std::function<void()> LoadAgentModuleDefaults;
    // The dialog system's preference callbacks, on the engine preferences before their first call.
    std::function<void(PropertySet& prefs)> AttachDialogPrefCallbacks;
    std::function<void()> InitRuntimeDialogLogic;
    std::function<void()> RegisterStartupCommands;
    std::function<void()> LoadRuntimeGameLogicProps;
    std::function<void()> LoadDialogElementDefaults;
    // Before the game window exists; false when the machine cannot draw (fatal).
    std::function<bool()> StartRenderDriver;
    // False when no device could be made (fatal).
    std::function<bool(GameWindow& window)> CreateRenderDevice;
    std::function<bool()> InitializeAudio;                  // false: fatal
    std::function<void()> ScriptManagerInitialize;
    std::function<void()> DlgManagerInitialize;
    std::function<void(const String& name)> SetGameLangDB;

    static StartupSeams& Get();
};

struct ShutdownSeams {
    std::function<void()> RemoveAllScenes;
    std::function<void()> ReleaseGameLangDB;
    std::function<void()> DeactivateAllInputMappers;
    std::function<void()> KillAllPlaybackControllers;
    std::function<void()> ReleaseTextureHandles;
    std::function<void()> DeleteStartupCommands;
    std::function<void()> ClearAllDialogs;
    std::function<void()> ScriptManagerShutdown;
    std::function<void()> ReleaseActingPaletteRuntime;
    std::function<void()> ShutdownDialogs;                // DialogUI::Reset, DialogManager, DlgManager
    std::function<void()> ReleaseRuntimeGameLogicProps;
    std::function<void()> PurgeUnreferencedControllers;
    std::function<void()> ReleaseAgentModuleDefaults;
    std::function<void()> ClearSaveGameState;
    std::function<void()> PurgeObjectCache;               // non-purgeable marks cleared, then all purged
    std::function<void()> ReleaseEffectDeviceObjects;     // restart: the device stays
    std::function<void()> ReleaseRenderDevice;            // final stop
    std::function<void()> ShutdownAudio;
    std::function<void()> DestroyNodePool;
    std::function<void()> DeleteNotesAndMail;
    std::function<void()> ReleaseGlobalArchives;
    std::function<void()> FreeAllDescriptions;

    static ShutdownSeams& Get();
};

// The per-frame calls of the engine loop, in frame order.
struct FrameSeams {
    std::function<void(bool windowed)> SetWindowed;       // third frame
    std::function<void()> ShowSplashScreens;              // third frame
    std::function<void()> DispatchPendingSystemMessages;
    std::function<void()> ManageMemory;
    std::function<void()> FreeReleasedEntries;
    std::function<void(float frameTime, float rawFrameTime)> UpdatePlaybackControllers;
    std::function<void()> UpdateAudio;
    std::function<void()> ProcessAllModified;             // property sets; besides the preferences' own queue
    std::function<void()> UpdateInputMappers;
    std::function<void()> UpdateScenes;
    std::function<void()> SetupPendingAgents;
    std::function<void()> ProcessPendingRestore;
    std::function<void()> UpdateDialogManager;
    std::function<void()> UpdateChoreInstances;
    std::function<void(int mask)> UpdateAnimationManagers;
    std::function<void()> UpdateNavCams;
    std::function<void(float frameTime)> UpdateMovers;
    std::function<void()> UpdateTriggers;
    std::function<void()> UpdateMoviePlayers;
    std::function<void(float frameTime)> UpdateWalkAnimators;
    std::function<void()> ResetDrawStats;
    std::function<void()> PrepareVisibleScenes;

    static FrameSeams& Get();
};

// The script manager as the engine drives it.
struct ScriptSeams {
    std::function<void(const String& fileName)> QueueScript;
    std::function<void(float frameTime)> Update;
    std::function<bool(const String& name)> IsFunctionDefined;
    std::function<void(const String& name)> CallFunction;
    // The agent a script argument names (LuaGetAgent): by name, or its script object. Finds
    // none until agents reach scripts.
    std::function<Ptr<Agent>(lua_State* L, int index)> LuaGetAgent;

    static ScriptSeams& Get();
};

// The render device's part of drawing a frame.
struct RenderSeams {
    std::function<void()> ClearFrame;
    std::function<void()> UpdateLoadText;
    std::function<int()> GetShaderQuality;
    std::function<int()> GetShaderTier;
    std::function<bool()> UsesNewRenderingSystem;
    std::function<void()> RenderSceneList;                // every visible scene, without after effects
    std::function<void()> RenderSceneListWithAfterEffects;
    std::function<bool()> BeginScene;
    std::function<void()> EndScene;
    std::function<void()> ClearDepth;
    std::function<void(const Color& colour)> ClearTarget;
    std::function<void()> ClearLetterbox;
    std::function<int()> GetMultisampleLevel;
    std::function<void()> Present;

    static RenderSeams& Get();
};

// What the game window asks of scenes, sound and the render device.
struct WindowSeams {
    // The agent whose selectable lies under a client point (only game-selectable ones when asked).
    std::function<Agent*(int32_t x, int32_t y, bool gameOnly)> PickAgentAtScreenPos;
    // Whether the agent's selectable lies under a client point, whatever its flags.
    std::function<bool(Agent* agent, int32_t x, int32_t y)> IsAgentAtScreenPos;
    // The agent as the target of weak references (agents derive from WeakPointerID); without it
    // input events and the roll-over carry no agent. Filled together with the picking above.
    std::function<WeakPointerID*(Agent* agent)> GetAgentWeakPointer;
    // The play mode's overlay: the roll-over update and the engine's own cursor (the renderer's).
    std::function<void()> UpdateCursor;
    std::function<void()> ResetAllCameraProjections;    // the client size changed
    std::function<void(bool paused)> PauseAllSounds;    // the application (de)activated
    std::function<void(bool muted)> SetAudioMuted;
    std::function<void()> MarkTopControllers;           // flag 0x400000 on every top controller
    std::function<void(bool windowed)> ToggleWindowed;  // Alt+Enter: the device changes mode
    std::function<void(int32_t width, int32_t height)> SetWindowSize;  // the player resized the window

    static WindowSeams& Get();
};

// What the engine's script functions ask of walk animators and skeleton instances. Until those
// exist no agent has either, so the defaults find none.
struct WalkAnimatorSeams {
    std::function<void()> UseCurrentPriorities;
    // False when the agent has no walk animator.
    std::function<bool(Agent& agent, const Vector3& position)> SetPrevPos;
    std::function<PlaybackController*(Agent& agent)> GetIdleController;
    // The forward speed of the agent's "Walk Animation - Forward"; 0 when it cannot be found.
    std::function<float(Agent& agent)> GetForwardAnimVelocity;
    // Gives the agent the mesh and rebuilds its skeleton instance on the skeleton; false (nothing
    // done) when the agent has no skeleton instance.
    std::function<bool(Agent& agent, const char* mesh, const char* skeleton)> SwitchModel;

    static WalkAnimatorSeams& Get();
};

// Puts every seam back to its default.
void ResetEngineSeams();
