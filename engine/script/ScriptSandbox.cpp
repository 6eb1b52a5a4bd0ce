#include "script/ScriptSandbox.h"

#include "script/ScriptFileAccess.h"
#include "script/ScriptManager.h"

#include <cstring>
#include <string>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace {

const char* const kRemovedOs[] = {"execute", "remove", "rename", "exit", "tmpname"};
const char* const kRemovedIo[] = {"popen"};

void RemoveFields(lua_State* L, const char* table, const char* const* names, int count)
{
    lua_getglobal(L, table);
    if (lua_istable(L, -1)) {
        for (int i = 0; i < count; ++i) {
            lua_pushnil(L);
            lua_setfield(L, -2, names[i]);
        }
    }
    lua_pop(L, 1);
}

// Replaces the path in argument 1 by the host path to open; false when scripts may not open it.
// The mapped text is pushed only after the C++ string is gone: a raise must not skip a destructor.
bool MapPathArgument(lua_State* L)
{
    char hostPath[4096];
    size_t length = 0;
    {
        std::string mapped;
        if (!ScriptFileAccess::MapPath(lua_tostring(L, 1), mapped) || mapped.size() >= sizeof hostPath)
            return false;
        length = mapped.size();
        std::memcpy(hostPath, mapped.data(), length);
    }
    lua_pushlstring(L, hostPath, length);
    lua_replace(L, 1);
    return true;
}

// The io library's own functions behind the guards. They are called directly as C functions
// from the guard's frame, never through the runtime: no script value (upvalue, hook, registry)
// ever holds them, so no script can reach one and pass it a path unchecked. The guards carry the
// io library's private environment, which those functions read their default files from.
enum { kOpen, kLines, kInput, kOutput, kNumGuarded };
lua_CFunction gIoFunctions[kNumGuarded] = {};

// io.open: the standard function, or nil and a message for a path outside the folders.
int GuardedOpen(lua_State* L)
{
    luaL_checkstring(L, 1);
    if (!MapPathArgument(L)) {
        lua_pushnil(L);
        lua_pushfstring(L, "%s: scripts may only open files in the game's folders", lua_tostring(L, 1));
        return 2;
    }
    return gIoFunctions[kOpen](L);
}

// io.lines, io.input, io.output: a file name in argument 1 is checked, a file handle or none is not.
template <int Which>
int GuardedByName(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TSTRING && !MapPathArgument(L))
        return luaL_error(L, "%s: scripts may only open files in the game's folders", lua_tostring(L, 1));
    return gIoFunctions[Which](L);
}

void Guard(lua_State* L, const char* name, int which, lua_CFunction guard)
{
    lua_getglobal(L, "io");
    lua_getfield(L, -1, name);
    lua_CFunction original = lua_tocfunction(L, -1);
    if (original != nullptr && (gIoFunctions[which] == nullptr || gIoFunctions[which] == original)) {
        gIoFunctions[which] = original;
        lua_pushcfunction(L, guard);
        lua_getfenv(L, -2);
        lua_setfenv(L, -2);
        lua_setfield(L, -3, name);
    } else {
        // Not the library this build was made with: scripts go without the function.
        lua_pushnil(L);
        lua_setfield(L, -3, name);
    }
    lua_pop(L, 2);
}

// loadfile and dofile read through the engine's loader, so scripts come only from the file system.
int EngineLoadFile(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    if (ScriptManager::LoadFile(L, name) == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int EngineDoFile(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    if (ScriptManager::LoadFile(L, name) != 0)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

// require's search for a module: "<name>.lua" through the engine's loader.
int EngineModuleLoader(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_pushfstring(L, "%s.lua", name);
    const char* fileName = lua_tostring(L, -1);
    if (ScriptManager::LoadFile(L, fileName) == 0)
        return 1;
    lua_pushfstring(L, "\n\tno script '%s'", fileName);
    return 1;
}

void RestrictModules(lua_State* L)
{
    lua_getglobal(L, "package");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushnil(L);
    lua_setfield(L, -2, "loadlib");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "path");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "cpath");
    // Keep the preloaded modules; every other search goes through the engine's loader.
    lua_getfield(L, -1, "loaders");
    if (lua_istable(L, -1)) {
        lua_rawgeti(L, -1, 1);
        lua_newtable(L);
        lua_insert(L, -2);
        lua_rawseti(L, -2, 1);
        lua_pushcfunction(L, EngineModuleLoader);
        lua_rawseti(L, -2, 2);
        lua_setfield(L, -3, "loaders");
    }
    lua_pop(L, 2);
}

} // namespace

void ScriptSandbox::Apply(lua_State* L)
{
    RemoveFields(L, "os", kRemovedOs, int(sizeof kRemovedOs / sizeof kRemovedOs[0]));
    RemoveFields(L, "io", kRemovedIo, int(sizeof kRemovedIo / sizeof kRemovedIo[0]));
    lua_pushnil(L);
    lua_setglobal(L, "loadlib");
    RestrictModules(L);

    Guard(L, "open", kOpen, GuardedOpen);
    Guard(L, "lines", kLines, GuardedByName<kLines>);
    Guard(L, "input", kInput, GuardedByName<kInput>);
    Guard(L, "output", kOutput, GuardedByName<kOutput>);

    lua_pushcfunction(L, EngineLoadFile);
    lua_setglobal(L, "loadfile");
    lua_pushcfunction(L, EngineDoFile);
    lua_setglobal(L, "dofile");
}
