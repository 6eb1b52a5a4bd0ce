// A save as the running engine makes it: what a save gathers from the engine for the save file.
#include "app/host/ExitActions.h"
#include "app/saves/SaveGameConnection.h"

#include "app/GameEngineState.h"
#include "script/ScriptManager.h"

namespace {

// The reset, power, channel and manual exit actions stay lowered while a save writes and come
// back on every road out.
class ExitActionsLowered {
public:
    ExitActionsLowered() { ExitActions::EnableExitActionsForSave(false); }
    ~ExitActionsLowered() { ExitActions::EnableExitActionsForSave(true); }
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
    GameEngineState::SaveCurrentPrefsFiles();
    return true;
}

} // namespace SaveGameConnection
