#include "app/SaveGameConnection.h"

#include "app/EngineSeams.h"
#include "app/GameEngine.h"
#include "meta/MetaClassDescription.h"
#include "render/textures/ZarnTexture.h"
#include "resources/SaveGame.h"
#include "resources/SaveGameLinks.h"
#include "script/ScriptManager.h"
#include "script/ScriptSource.h"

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
    // As the loader looks: the enciphered twin first, then the name itself.
    links.ScriptExists = [](const String& name) {
        ScriptSource& source = ScriptManager::GetScriptSource();
        String enciphered = name;
        enciphered.SetExtension("lenc");
        return source.Exists(enciphered) || source.Exists(name);
    };
    links.ShutdownScripts = &ScriptManager::Shutdown;
    // A restore resets the game with the steps shutdown takes; each does nothing until its
    // subsystem fills its seam.
    links.ClearAllDialogs = [] { ShutdownSeams::Get().ClearAllDialogs(); };
    links.RemoveAllScenes = [] { ShutdownSeams::Get().RemoveAllScenes(); };
    links.KillAllControllers = [] { ShutdownSeams::Get().KillAllPlaybackControllers(); };
    links.PurgeUnreferencedControllers = [] { ShutdownSeams::Get().PurgeUnreferencedControllers(); };

    InstallAgentRecords();

    // The save picture is a texture: captured from the screen, stored with the save.
    links.GetImageType = [] { return GetMetaClassDescription<ZarnTexture>(); };
    links.ImageHasData = [](void* texture) { return static_cast<ZarnTexture*>(texture)->GetD3DTexture() != nullptr; };
    links.ClearImage = [](void* texture) { static_cast<ZarnTexture*>(texture)->Release(); };
    links.CaptureScreen = [](void* texture) { static_cast<ZarnTexture*>(texture)->CaptureScreenThumbnail(); };
}

}  // namespace SaveGameConnection
