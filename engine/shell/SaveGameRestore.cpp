#include "shell/SaveGameRestore.h"

#include "animation/PlaybackController.h"
#include "app/saves/SaveGameConnection.h"
#include "dialog/scripted/DialogRuntimeServices.h"
#include "foundation/ConsoleLine.h"
#include "resources/ObjCacheMgr.h"
#include "resources/SaveGame.h"
#include "resources/SaveGameFile.h"
#include "scene/Scene.h"
#include "script/ScriptManager.h"
#include "shell/ScriptFrame.h"

#include <string>

namespace {

// The running game goes: its threads where they stand, dialogs, scenes (removing them also clears
// the dialog UI), scripts, run-time set contents, playback, the cache.
void ResetGame()
{
    // First: what goes next ends the walks, chores and lines they wait for, and would wake them to
    // run on into the reset; closing scenes would call their agents' destroy callbacks.
    ScriptFrame::StopScriptsActing();
    DialogRuntimeServices::ClearAllDialogs();
    Scene::RemoveAllAndClearRequests();
    ScriptFrame::ShutdownScripts();
    SaveGame::ClearRuntimeProperties(false);
    PlaybackController::KillAll();
    if (ObjCacheMgr* cache = ObjCacheMgr::Get())
        cache->PurgeAll();
}

}  // namespace

namespace SaveGameRestore {

bool ProcessPendingRestore()
{
    String name = SaveGame::GetPendingRestore();
    if (name.Empty())
        return false;
    SaveGame::SetPendingRestore(String());

    // Exactly "lua": a new game. Any other extension, "LUA" among them, names a save.
    if (name.Extension() == "lua") {
        // A script that cannot be found would leave a reset game with nothing to run.
        if (!ScriptManager::ScriptExists(name)) {
            ConsoleLine(0, "FileSystem") << "Cannot start a new game with \"" << name.CStr()
                                         << "\": the script cannot be found.";
            return false;
        }
        ResetGame();
        ScriptManager::QueueScript(name, false);
        return true;
    }

    name = SaveGame::ExistingSaveFileOf(name);
    SaveGameFile::StoredSave save;
    std::string hostPath;
    SaveGameFile::Fault fault = SaveGameFile::ReadSave(name, save, hostPath);
    // A save whose script is gone is refused before the running game is reset.
    if (fault == SaveGameFile::Fault::None && !ScriptManager::ScriptExists(save.mGame.mLuaDoFile))
        fault = SaveGameFile::Fault::ScriptMissing;
    if (fault != SaveGameFile::Fault::None) {
        ConsoleLine(0, "FileSystem") << "Cannot restore save game \""
                                     << (hostPath.empty() ? name.CStr() : hostPath.c_str())
                                     << "\": "
                                     << (fault == SaveGameFile::Fault::CannotOpen ? save.mOpenFailure + "."
                                                                                : SaveGameFile::FaultReason(fault));
        return false;
    }

    ResetGame();
    SaveGame::GetRestoredGame() = save.mGame;
    SaveGameFile::PutInPlace(save);
    ScriptManager::QueueScript(SaveGame::GetRestoredGame().mLuaDoFile, true);
    return true;
}

}  // namespace SaveGameRestore
