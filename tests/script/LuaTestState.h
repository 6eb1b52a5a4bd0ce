#pragma once
// A fresh script runtime state for one test, and a way to run a chunk and read its results.

#include <string>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

struct LuaRunResult {
    bool ok = false;
    std::string text;  // the results joined by "," through tostring, or the error message
};

class LuaTestState {
public:
    LuaTestState() : L(luaL_newstate()) { luaL_openlibs(L); }
    ~LuaTestState() { lua_close(L); }
    LuaTestState(const LuaTestState&) = delete;
    LuaTestState& operator=(const LuaTestState&) = delete;

    // Compiles and runs the chunk under the name "=test" (errors read "test:<line>: ...").
    LuaRunResult Run(const std::string& chunk) {
        lua_settop(L, 0);
        if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") != 0 ||
            lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
            LuaRunResult r{false, lua_isstring(L, -1) ? lua_tostring(L, -1) : "?"};
            lua_settop(L, 0);
            return r;
        }
        LuaRunResult r{true, {}};
        int n = lua_gettop(L);
        for (int i = 1; i <= n; ++i) {
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            if (i > 1) r.text += ",";
            r.text += lua_tostring(L, -1);
            lua_pop(L, 1);
        }
        lua_settop(L, 0);
        return r;
    }

    lua_State* L;
};
