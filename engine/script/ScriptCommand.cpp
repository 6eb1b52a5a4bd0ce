// Script text run as a command: console commands, callbacks written as text, start-up commands.

#include "script/ScriptManager.h"

#include "foundation/ConsoleLine.h"
#include "foundation/DeferredRemovals.h"
#include "script/ScriptObject.h"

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

} // namespace

DCArray<String> ScriptManager::ExecuteCommand(const String& command)
{
    DCArray<String> results;
    DeferredRemovals::Mend mend;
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

    // Its first step runs now and leaves what it returned or yielded (or its error message).
    ScriptObject* thread = StartThread(L, lua_gettop(L));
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
    // A command with results is done; one without goes on as a thread on later frames (one that
    // sleeps, say) unless threads are off.
    if (thread != nullptr && (count > top || !sbScriptThreadsEnabled))
        thread->SetState(ScriptObject::eKilled);
    lua_settop(L, top);
    return results;
}
