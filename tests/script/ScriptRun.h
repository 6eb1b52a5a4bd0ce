#pragma once
// Running a chunk of Lua on a state and reading a global back as text, for the tests of script
// functions in every suite.

#include "foundation/DeferredRemovals.h"

#include <string>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace scripttest {

// Runs the chunk protected, as the engine's own protected calls do; the error message, or "" when
// it ran. The stack is left as it was, and so is the removal depth: an engine function that
// raises jumps over its own leaving, which would hold every later removal request back.
inline std::string RunChunk(lua_State* L, const std::string& chunk)
{
    DeferredRemovals::Mend mend;
    const int top = lua_gettop(L);
    std::string error;
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0)
        error = lua_tostring(L, -1);
    lua_settop(L, top);
    return error;
}

// The global's text through tostring.
inline std::string GlobalText(lua_State* L, const char* name)
{
    lua_getglobal(L, "tostring");
    lua_getglobal(L, name);
    lua_call(L, 1, 1);
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
}

} // namespace scripttest
