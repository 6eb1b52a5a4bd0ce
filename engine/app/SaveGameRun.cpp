// A save and a restore as the running engine makes them: what a save gathers from the engine for
// the save file, and what a restore does to the running game around it.
#include "app/SaveGameConnection.h"

#include "animation/PlaybackController.h"
#include "app/AppJoints.h"
#include "app/GameEngine.h"
#include "foundation/ConsoleLine.h"
#include "resources/ObjCacheMgr.h"
#include "scene/Scene.h"
#include "script/ScriptManager.h"

#include <string>

namespace {

// The reset, power, channel and manual exit actions stay lowered while a save writes and come
// back on every road out.
class ExitActionsLowered {
public:
    ExitActionsLowered() { GameEngine::EnableExitActionsForSave(false); }
    ~ExitActionsLowered() { GameEngine::EnableExitActionsForSave(true); }
    ExitActionsLowered(const ExitActionsLowered&) = delete;
    ExitActionsLowered& operator=(const ExitActionsLowered&) = delete;
};

void AddAgent(const SaveGame::AgentState& agent, void* context)
{
    auto* records = static_cast<DCArray<SaveGame::AgentInfo>*>(context);
    SaveGame::AgentInfo info;
    if (SaveGame::MakeAgentInfo(agent, info))
        records->AppendElement(info);
}

// The running game goes: dialogs, scenes (removing them also clears the dialog UI), scripts,
// run-time set contents, playback, the cache.
void ResetGame()
{
    AppJoints::Get().ClearAllDialogs();
    Scene::RemoveAllAndClearRequests();
    ScriptManager::Shutdown();
    SaveGame::ClearRuntimeProperties(false);
    PlaybackController::KillAll();
    if (ObjCacheMgr* cache = ObjCacheMgr::Get())
        cache->PurgeAll();
}

} // namespace

namespace SaveGameConnection {

bool Save(const String& name, bool withImage)
{
    ExitActionsLowered exitActions;
    SaveGame game;
    game.mLuaDoFile = ScriptManager::CopyCurrentScriptName();
    ForEachAgent(&AddAgent, &game.mAgentInfo);
    HandleBase pictureHandle;
    const SaveGameFile::Picture picture = withImage ? SavePicture(pictureHandle) : SaveGameFile::Picture{};
    if (!SaveGameFile::WriteSave(name, game, picture))
        return false;
    GameEngine::SaveCurrentPrefsFiles();
    return true;
}

bool ProcessPendingRestore()
{
    String name = SaveGame::GetPendingRestore();
    if (name.Empty())
        return false;
    SaveGame::SetPendingRestore(String());

    // Exactly "lua": a new game. Any other extension, "LUA" among them, names a save.
    if (name.Extension() == "lua") {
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
        ConsoleLine(0, "FileSystem") << "Cannot restore save game \"" << (hostPath.empty() ? name.CStr() : hostPath.c_str())
                                     << "\": " << SaveGameFile::FaultReason(fault);
        return false;
    }

    ResetGame();
    SaveGame::GetRestoredGame() = save.mGame;
    SaveGameFile::PutInPlace(save);
    ScriptManager::QueueScript(SaveGame::GetRestoredGame().mLuaDoFile, true);
    return true;
}

} // namespace SaveGameConnection
