/*
 * Runs queued Lua scripts in one shared interpreter state. QueueScript only stores names; Update
 * drains them in order, and RunScript reads each file, creates the state on first need and
 * executes the chunk, requesting quit with code 1 if any of these steps fails. Globals a script
 * defines stay in that state, so CallFunction can reach them until Shutdown closes it.
 */
#include "app/BootScript.h"

#include "app/GameEngine.h"
#include "foundation/ConsoleLine.h"
#include "resources/FileInterface.h"
#include "resources/FileSysBase.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <string>
#include <vector>

namespace {

lua_State* sState = nullptr;
std::vector<String> sQueue;
constexpr int kMaxScriptBytes = 16 * 1024 * 1024;

int Print(lua_State* L)
{
    std::string line;
    const int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; ++i) {
        // lua_call consumes the function and its argument, so each round pushes a copy of
        // tostring; popping the result leaves the original on top.
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        const char* s = lua_tostring(L, -1);
        if (i > 1)
            line += '\t';
        // A replaced tostring may return something that is not text, for which lua_tostring gives
        // null; it prints as nothing.
        line += s ? s : "";
        lua_pop(L, 1);
    }
    ConsoleLine(0, "ScriptOutput") << line;
    return 0;
}

// Every branch leaves exactly one value on the stack, which PrefsIndex returns as its single
// result.
void PushPrefValue(lua_State* L, const PrefValue& v)
{
    if (auto b = std::get_if<bool>(&v))
        lua_pushboolean(L, *b);
    else if (auto i = std::get_if<int32_t>(&v))
        lua_pushnumber(L, *i);
    else if (auto f = std::get_if<float>(&v))
        lua_pushnumber(L, *f);
    else if (auto s = std::get_if<std::string>(&v))
        lua_pushlstring(L, s->data(), s->size());
    else if (auto v2 = std::get_if<PrefVector2>(&v)) {
        lua_newtable(L);
        lua_pushnumber(L, v2->x), lua_setfield(L, -2, "x");
        lua_pushnumber(L, v2->y), lua_setfield(L, -2, "y");
    } else if (auto r = std::get_if<PrefRect>(&v)) {
        lua_newtable(L);
        lua_pushnumber(L, r->left), lua_setfield(L, -2, "left");
        lua_pushnumber(L, r->right), lua_setfield(L, -2, "right");
        lua_pushnumber(L, r->top), lua_setfield(L, -2, "top");
        lua_pushnumber(L, r->bottom), lua_setfield(L, -2, "bottom");
    } else if (auto set = std::get_if<PrefStringSet>(&v)) {
        lua_newtable(L);
        // Lua arrays count from 1, so a set iterating as "a", "b" becomes {"a", "b"} with keys 1
        // and 2.
        int index = 1;
        for (const std::string& e : *set) {
            lua_pushlstring(L, e.data(), e.size());
            lua_rawseti(L, -2, index++);
        }
    } else {
        lua_pushnil(L);
    }
}

// prefs[key]: the preference with its parents, nil when missing.
int PrefsIndex(lua_State* L)
{
    const char* key = lua_tostring(L, 2);
    PreferenceSet* prefs = GameEngine::GetPrefs();
    const PrefValue* v = (key && prefs) ? prefs->Find(key) : nullptr;
    if (v == nullptr)
        lua_pushnil(L);
    else
        PushPrefValue(L, *v);
    return 1;
}

int GetPreferences(lua_State* L)
{
    if (GameEngine::GetPrefs() == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    // The first table is the result and stays empty, the second is its metatable. Lua consults
    // __index only for absent keys, so the emptiness sends each read to PrefsIndex, which looks up
    // the current value.
    lua_newtable(L);
    lua_newtable(L);
    lua_pushcfunction(L, PrefsIndex);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    return 1;
}

int EngineQuit(lua_State*)
{
    GameEngine::RequestQuit(0);
    return 0;
}

bool MakeState()
{
    if (sState)
        return true;
    sState = luaL_newstate();
    if (sState == nullptr) {
        ConsoleLine(0, "ScriptError") << "Cannot start the script runtime";
        return false;
    }
    const lua_CFunction libraries[] = {luaopen_base, luaopen_table, luaopen_string, luaopen_math};
    for (lua_CFunction open : libraries) {
        lua_pushcfunction(sState, open);
        lua_call(sState, 0, 0);
    }
    // Registered after the libraries, because luaopen_base sets its own print and would otherwise
    // replace this one.
    lua_register(sState, "print", Print);
    lua_register(sState, "GetPreferences", GetPreferences);
    lua_register(sState, "EngineQuit", EngineQuit);
    return true;
}

bool ReadScript(const String& name, std::string& out)
{
    FileSysBase* fs = FileSysBase::Get();
    FileInterface* file = fs ? fs->LocateFile(name, FileInterface::kModeRead, 0) : nullptr;
    if (file == nullptr)
        return false;
    const int size = file->GetSize();
    // Checked before the resize, so a negative size or one above 16 MiB (16777216 bytes) allocates
    // nothing.
    bool ok = size >= 0 && size <= kMaxScriptBytes;
    if (ok) {
        out.resize(size_t(size));
        // An empty file counts as read without calling Read; a short read is a failure.
        ok = size == 0 || file->Read(out.data(), size) == size;
    }
    fs->CloseFile(file);
    return ok;
}

void RunScript(const String& name)
{
    std::string source;
    if (!ReadScript(name, source)) {
        ConsoleLine(0, "ScriptError") << "Could not load script \"" << name << "\"";
        GameEngine::RequestQuit(1);
        return;
    }
    if (!MakeState()) {
        GameEngine::RequestQuit(1);
        return;
    }
    // The leading '@' tells Lua the chunk name is a file name, so errors are reported as name and
    // line.
    std::string chunk(1, '@');
    chunk.append(name.CStr(), name.Length());
    // When loading fails the call is skipped; either failure leaves one message on the stack,
    // popped below.
    if (luaL_loadbuffer(sState, source.data(), source.size(), chunk.c_str()) != 0 || lua_pcall(sState, 0, 0, 0) != 0) {
        const char* message = lua_tostring(sState, -1);
        ConsoleLine(0, "ScriptError") << (message ? message : "unknown script error");
        lua_pop(sState, 1);
        GameEngine::RequestQuit(1);
    }
}

}  // namespace

namespace BootScript {

void QueueScript(const String& fileName) { sQueue.push_back(fileName); }

void Update(float /*frameTime*/)
{
    while (!sQueue.empty()) {
        // Must be a copy, since the erase destroys the queue's front element. A failed script does
        // not end the loop, so later ones still run.
        const String name = sQueue.front();
        sQueue.erase(sQueue.begin());
        RunScript(name);
    }
}

bool IsFunctionDefined(const String& name)
{
    if (sState == nullptr)
        return false;
    lua_getglobal(sState, name.CStr());
    const bool defined = lua_isfunction(sState, -1);
    lua_pop(sState, 1);
    return defined;
}

void CallFunction(const String& name)
{
    // Also covers a state not yet created, for which IsFunctionDefined answers false.
    if (!IsFunctionDefined(name)) {
        ConsoleLine(0, "ScriptError") << "Function \"" << name << "\" does not exist.";
        return;
    }
    lua_getglobal(sState, name.CStr());
    if (lua_pcall(sState, 0, 0, 0) != 0) {
        const char* message = lua_tostring(sState, -1);
        // Unlike in RunScript, an error here is reported without requesting quit.
        ConsoleLine(0, "ScriptError") << (message ? message : "unknown script error");
        lua_pop(sState, 1);
    }
}

void Shutdown()
{
    sQueue.clear();
    if (sState) {
        lua_close(sState);
        // Cleared so that MakeState can build a fresh state later.
        sState = nullptr;
    }
}

}  // namespace BootScript
