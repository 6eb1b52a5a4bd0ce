#include "shell/GameEngineCommand.h"

#include "shell/GameEngine.h"
#include "foundation/ConsoleLine.h"
#include "os/EnginePath.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace {

// A command's first word, or null (with a line saying what is missing) when there is none.
const String* FirstArgument(const DCArray<String>& arguments, const char* command, const char* what)
{
    if (!arguments.IsEmpty())
        return &arguments[0];
    ConsoleLine(0, nullptr) << "Command \"" << command << "\" needs " << what << '.';
    return nullptr;
}

// Command texts come from shortcuts and launchers: the names they carry stay inside the game's
// folders like every other name the engine opens.
bool IsContainedName(const String& name, const char* command)
{
    if (os::CheckContainedName(name.View()) == os::OsError::Ok)
        return true;
    ConsoleLine(0, nullptr) << "Command \"" << command << "\" refused the name \"" << name
                            << "\": names may not leave the game's folders.";
    return false;
}

int (*sRunnerForTest)(const char* commandText) = nullptr;

int StartRun()
{
    return sRunnerForTest != nullptr ? sRunnerForTest(nullptr) : GameEngine::RunWithCommand(nullptr);
}

}  // namespace

void GameEngineCommand::SetRunnerForTest(int (*runner)(const char* commandText)) { sRunnerForTest = runner; }

bool Cmd_GameEngineRun::Execute(const DCArray<String>&)
{
    StartRun();
    return true;
}

bool Cmd_LoadScript::Execute(const DCArray<String>& arguments)
{
    const String* name = FirstArgument(arguments, "LoadScript", "a script file name");
    if (name == nullptr)
        return false;
    // An empty name would leave no script at all in place of the boot script.
    if (name->Empty()) {
        ConsoleLine(0, nullptr) << "Command \"LoadScript\" needs a script file name, not an empty one.";
        return false;
    }
    if (!IsContainedName(*name, "LoadScript"))
        return false;
    ScriptManager::QueueScript(*name, false);
    StartRun();
    return true;
}

bool Cmd_SetLanguageDatabase::Execute(const DCArray<String>& arguments)
{
    const String* name = FirstArgument(arguments, "SetLanguageDatabase", "a language database name");
    if (name == nullptr)
        return false;
    // The empty name is a value the script function is given like any other.
    if (!name->Empty() && !IsContainedName(*name, "SetLanguageDatabase"))
        return false;
    lua_State* L = ScriptManager::GetLuaState();
    if (L == nullptr || !lua_checkstack(L, 3)) {
        ConsoleLine(0, nullptr) << "Command \"SetLanguageDatabase\": no script is running to take the database \""
                                << *name << "\".";
        return true;
    }
    // The call is fixed script text and the name one value handed to it, so no character of the
    // name can run as script. Like any script command it runs as a script thread's first step.
    static const char kCall[] = "LanguageSetDatabase(...)";
    const int top = lua_gettop(L);
    if (luaL_loadbuffer(L, kCall, sizeof kCall - 1, kCall) != 0) {
        ScriptManager::ReportError("Command \"SetLanguageDatabase\" failed", L, -1);
        lua_settop(L, top);
        return true;
    }
    lua_pushlstring(L, name->c_str(), name->Length());
    ScriptObject* thread = ScriptManager::StartThread(L, top + 1);
    if (thread != nullptr && !ScriptManager::AreScriptThreadsEnabled())
        thread->SetState(ScriptObject::eKilled);
    lua_settop(L, top);
    return true;
}

bool Cmd_GameEngineShutdown::Execute(const DCArray<String>&)
{
    GameEngine::Shutdown();
    return true;
}

bool Cmd_GameEngineExit::Execute(const DCArray<String>&)
{
    GameEngine::Shutdown();
    return true;
}
