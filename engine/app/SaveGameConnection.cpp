#include "app/SaveGameConnection.h"

#include "app/EngineSeams.h"
#include "app/GameEngine.h"
#include "resources/SaveGameLinks.h"
#include "script/ScriptManager.h"

namespace SaveGameConnection {

void Install()
{
    SaveGameLinks& links = GetSaveGameLinks();
    links.EnableExitActions = [](bool enable) {
        GameEngine::GetHardwareExitReset()->Enable(enable);
        GameEngine::GetHardwareExitPower()->Enable(enable);
        GameEngine::GetHardwareExitChannel()->Enable(enable);
        GameEngine::GetHardwareExitManual()->Enable(enable);
    };
    links.StorageAccess = &GameEngine::PlatformStorageAccess;
    links.SavePrefsFiles = [] { return GameEngine::Get() != nullptr && GameEngine::Get()->SavePrefsFiles(); };
    links.GetCurrentScriptName = [] { return ScriptManager::GetCurrentScriptName(); };
    links.QueueScript = &ScriptManager::QueueScript;
    links.ShutdownScripts = &ScriptManager::Shutdown;
    // A restore resets the game with the steps shutdown takes; each does nothing until its
    // subsystem fills its seam.
    links.ClearAllDialogs = [] { ShutdownSeams::Get().ClearAllDialogs(); };
    links.RemoveAllScenes = [] { ShutdownSeams::Get().RemoveAllScenes(); };
    links.KillAllControllers = [] { ShutdownSeams::Get().KillAllPlaybackControllers(); };
    links.PurgeUnreferencedControllers = [] { ShutdownSeams::Get().PurgeUnreferencedControllers(); };
}

}  // namespace SaveGameConnection
