#include "app/ScriptFrame.h"

#include "app/GameEngine.h"
#include "foundation/ConsoleLine.h"
#include "script/ScriptManager.h"

extern "C" {
#include <lua.h>
}

#include <cstdio>

namespace {

// The preferences as the script manager reads them: the value's text.
bool ReadPreference(const char* key, String& value)
{
    PreferenceSet* prefs = GameEngine::GetPrefs();
    const PrefValue* v = (prefs && key) ? prefs->Find(key) : nullptr;
    if (v == nullptr)
        return false;
    char buffer[64];
    if (auto s = std::get_if<std::string>(v)) {
        value = String(s->c_str());
    } else if (auto b = std::get_if<bool>(v)) {
        value = *b ? "true" : "false";
    } else if (auto i = std::get_if<int32_t>(v)) {
        std::snprintf(buffer, sizeof buffer, "%d", *i);
        value = buffer;
    } else if (auto f = std::get_if<float>(v)) {
        std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(*f));
        value = buffer;
    } else {
        value = String();
    }
    return true;
}

}  // namespace

namespace ScriptFrame {

void QueueScript(const String& fileName) { ScriptManager::QueueScript(fileName, false); }

void Update(float /*frameTime*/)
{
    const String name = ScriptManager::GetQueuedScript();
    if (name.Empty())
        return;
    ScriptManager::QueueScript(String(), false);
    if (!ScriptManager::CreateState() || !ScriptManager::DoLoad(name))
        GameEngine::RequestQuit(1);
}

bool IsFunctionDefined(const String& name)
{
    lua_State* L = ScriptManager::GetLuaState();
    if (L == nullptr)
        return false;
    lua_getglobal(L, name.CStr());
    const bool defined = lua_isfunction(L, -1);
    lua_pop(L, 1);
    return defined;
}

void CallFunction(const String& name)
{
    lua_State* L = ScriptManager::GetLuaState();
    if (!IsFunctionDefined(name)) {
        ConsoleLine(0, "ScriptError") << "Function \"" << name << "\" does not exist.";
        return;
    }
    lua_getglobal(L, name.CStr());
    if (lua_pcall(L, 0, 0, 0) != 0)
        ScriptManager::ReportError(name.CStr(), L, -1);
    lua_settop(L, 0);
}

void Initialize()
{
    LinkEngineScriptFunctions();
    ScriptManager::SetPreferenceReader(ReadPreference);
    ScriptManager::Initialize();
}

void Shutdown()
{
    ScriptManager::QueueScript(String(), false);
    ScriptManager::Shutdown();
    ScriptManager::SetPreferenceReader(nullptr);
}

}  // namespace ScriptFrame
