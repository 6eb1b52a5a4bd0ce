#include "app/EngineSeams.h"

#include "app/ScriptFrame.h"
#include "app/GameWindow.h"
#include "os/Clock.h"
#include "resources/HandleObjectInfo.h"
#include "resources/KZArchive.h"
#include "resources/ObjCacheMgr.h"

namespace {

template <class... A>
std::function<void(A...)> Nothing()
{
    return [](A...) {};
}

// Until the render device presents with the display's rhythm, frames are paced as a 60 Hz
// display would pace them, so that an idle game neither spins a core nor runs frames without time.
void PaceLikeADisplay()
{
    static uint32_t last = 0;
    constexpr uint32_t kFrameMs = 16;
    const uint32_t now = os::GetTickMs();
    const uint32_t spent = now - last;
    if (last != 0 && spent < kFrameMs)
        os::SleepMs(kFrameMs - spent);
    last = os::GetTickMs();
}

void ResetStartup(StartupSeams& s)
{
    s.CreateNodePool = Nothing();
    s.InitializeTypes = Nothing();
    s.InitDirectInput = Nothing();
    s.CreateDefaultPlatformInputMapper = Nothing();
    s.InitGlobalArchives = [](const String& packPath) { InitGlobalArchives(packPath); };
    s.LoadAgentModuleDefaults = Nothing();
    s.InitRuntimeDialogLogic = Nothing();
    s.RegisterStartupCommands = Nothing();
    s.LoadRuntimeGameLogicProps = Nothing();
    s.LoadDialogElementDefaults = Nothing();
    // Without a device the window is only put where, and as large as, the player left it, as the
    // device does when it goes windowed.
    s.CreateRenderDevice = [](GameWindow& window) {
        window.RestoreWindowPosition();
        window.RestoreWindowSize();
        return true;
    };
    s.InitializeAudio = [] { return true; };
    s.ScriptManagerInitialize = ScriptFrame::Initialize;
    s.DlgManagerInitialize = Nothing();
    s.SetGameLangDB = Nothing<const String&>();
}

void ResetShutdown(ShutdownSeams& s)
{
    for (std::function<void()>* f :
         {&s.RemoveAllScenes, &s.ReleaseGameLangDB, &s.DeactivateAllInputMappers, &s.KillAllPlaybackControllers,
          &s.ReleaseTextureHandles, &s.DeleteStartupCommands, &s.ClearAllDialogs, &s.ReleaseActingPaletteRuntime,
          &s.ShutdownDialogs, &s.ReleaseRuntimeGameLogicProps, &s.PurgeUnreferencedControllers,
          &s.ReleaseAgentModuleDefaults, &s.ClearSaveGameState, &s.ReleaseEffectDeviceObjects, &s.ReleaseRenderDevice,
          &s.ShutdownAudio, &s.DestroyNodePool, &s.DeleteNotesAndMail, &s.FreeAllDescriptions})
        *f = Nothing();
    s.ReleaseGlobalArchives = [] { ReleaseGlobalArchives(); };
    s.PurgeObjectCache = [] {
        if (ObjCacheMgr* cache = ObjCacheMgr::Get()) {
            cache->ClearNonPurgableFlags();
            cache->PurgeAll();
        }
    };
    s.ScriptManagerShutdown = ScriptFrame::Shutdown;
}

void ResetFrame(FrameSeams& s)
{
    s.SetWindowed = Nothing<bool>();
    for (std::function<void()>* f :
         {&s.ShowSplashScreens, &s.DispatchPendingSystemMessages, &s.ManageMemory, &s.FreeReleasedEntries,
          &s.UpdateAudio, &s.ProcessAllModified, &s.UpdateInputMappers, &s.UpdateScenes, &s.SetupPendingAgents,
          &s.ProcessPendingRestore, &s.UpdateDialogManager, &s.UpdateChoreInstances, &s.UpdateNavCams,
          &s.UpdateTriggers, &s.UpdateMoviePlayers, &s.ResetDrawStats, &s.PrepareVisibleScenes})
        *f = Nothing();
    s.ManageMemory = [] {
        if (ObjCacheMgr* cache = ObjCacheMgr::Get())
            cache->ManageMemory();
    };
    s.FreeReleasedEntries = [] { HandleObjectInfo::FreeUnreferencedEntries(); };
    s.UpdatePlaybackControllers = Nothing<float, float>();
    s.UpdateAnimationManagers = Nothing<int>();
    s.UpdateMovers = Nothing<float>();
    s.UpdateWalkAnimators = Nothing<float>();
}

void ResetScript(ScriptSeams& s)
{
    s.QueueScript = ScriptFrame::QueueScript;
    s.Update = ScriptFrame::Update;
    s.IsFunctionDefined = ScriptFrame::IsFunctionDefined;
    s.CallFunction = ScriptFrame::CallFunction;
}

void ResetRender(RenderSeams& s)
{
    s.ClearFrame = Nothing();
    s.UpdateLoadText = Nothing();
    s.GetShaderQuality = [] { return 0; };
    s.GetShaderTier = [] { return 0; };
    s.UsesNewRenderingSystem = [] { return false; };
    s.RenderSceneList = Nothing();
    s.RenderSceneListWithAfterEffects = Nothing();
    s.BeginScene = [] { return false; };
    s.EndScene = Nothing();
    s.Present = PaceLikeADisplay;
}

void ResetWindow(WindowSeams& s)
{
    s.PickAgentAtScreenPos = [](int32_t, int32_t, bool) -> Agent* { return nullptr; };
    s.ResetAllCameraProjections = Nothing();
    s.PauseAllSounds = Nothing<bool>();
    s.SetAudioMuted = Nothing<bool>();
    s.MarkTopControllers = Nothing();
    // Without a device, the window itself changes between its windowed and full-screen styles.
    s.ToggleWindowed = [](bool windowed) {
        if (GameWindow* window = GameWindow::GetCurrent())
            window->GetSystemWindow().SetStyle(windowed ? platform::WindowStyle::Windowed
                                                        : platform::WindowStyle::FullScreen);
    };
}

template <class T, void (*Reset)(T&)>
T& Instance()
{
    static T seams = [] {
        T s;
        Reset(s);
        return s;
    }();
    return seams;
}

}  // namespace

StartupSeams& StartupSeams::Get() { return Instance<StartupSeams, ResetStartup>(); }
ShutdownSeams& ShutdownSeams::Get() { return Instance<ShutdownSeams, ResetShutdown>(); }
FrameSeams& FrameSeams::Get() { return Instance<FrameSeams, ResetFrame>(); }
ScriptSeams& ScriptSeams::Get() { return Instance<ScriptSeams, ResetScript>(); }
RenderSeams& RenderSeams::Get() { return Instance<RenderSeams, ResetRender>(); }
WindowSeams& WindowSeams::Get() { return Instance<WindowSeams, ResetWindow>(); }

void ResetEngineSeams()
{
    ResetStartup(StartupSeams::Get());
    ResetShutdown(ShutdownSeams::Get());
    ResetFrame(FrameSeams::Get());
    ResetScript(ScriptSeams::Get());
    ResetRender(RenderSeams::Get());
    ResetWindow(WindowSeams::Get());
}
