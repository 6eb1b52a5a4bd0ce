// Script text run as a command: console commands, callbacks written as text, start-up commands.

#include "script/ScriptManager.h"

#include "foundation/ConsoleLine.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace {

bool Compile(lua_State* L, const String& text)
{
    // The text is its own chunk name, as for loadstring.
    if (luaL_loadbuffer(L, text.c_str(), text.Length(), text.c_str()) == 0)
        return true;
    lua_pop(L, 1);
    return false;
}

// The first step of the command as a script thread: the function on top becomes a coroutine,
// which runs at once; afterwards the stack above top holds what the step returned or yielded (a
// run-time error's message in place of results).
void RunFirstStep(lua_State* L, int top)
{
    const int function = lua_gettop(L);
    lua_rawgeti(L, LUA_GLOBALSINDEX, ScriptManager::GetCreateCoroutineRef());
    lua_pushvalue(L, function);
    if (lua_pcall(L, 1, 1, 0) != 0) {
        ScriptManager::ReportError("Cannot start a script thread", L, -1);
        lua_settop(L, top);
        return;
    }
    lua_rawgeti(L, LUA_GLOBALSINDEX, ScriptManager::GetResumeRef());
    lua_insert(L, -2);
    lua_remove(L, function);
    // A command that yields without results would go on as a thread of the frame scheduler; here
    // its coroutine is left to the collector after the first step.
    if (lua_pcall(L, 1, LUA_MULTRET, 0) != 0) {
        lua_settop(L, top);
        return;
    }
    lua_remove(L, top + 1);  // resume's true or false
}

} // namespace

DCArray<String> ScriptManager::ExecuteCommand(const String& command)
{
    DCArray<String> results;
    lua_State* L = sCurrentThread != nullptr ? sCurrentThread : sState;
    if (L == nullptr)
        return results;
    const int top = lua_gettop(L);

    if (!Compile(L, String::ConcatCStr("return ", command)) && !Compile(L, command)) {
        ConsoleLine(0, nullptr) << "Command \"" << command << "\" failed to compile.";
        results.AppendElement(String("FAILED"));
        lua_settop(L, top);
        return results;
    }

    RunFirstStep(L, top);
    const int count = lua_gettop(L);
    for (int i = top + 1; i <= count; ++i) {
        String text;
        PushGlobalRaw(L, "tostring");
        lua_pushvalue(L, i);
        if (lua_pcall(L, 1, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING) {
            size_t length = 0;
            const char* chars = lua_tolstring(L, -1, &length);
            text.AssignChars(chars, uint32_t(length));
        }
        lua_pop(L, 1);
        results.AppendElement(text);
    }
    lua_settop(L, top);
    return results;
}
