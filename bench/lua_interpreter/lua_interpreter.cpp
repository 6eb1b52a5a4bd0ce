// A stand-alone interpreter over the engine's script runtime, run the way the stock interpreter is:
// `bench_lua_interpreter [--script-heap] file [arguments...]` opens a fresh state (the runtime's
// own allocator and collector settings, as the stock interpreter's; with --script-heap the
// allocator the engine gives its own state, over its script heap and under its memory limit),
// opens the standard libraries, sets `arg` and runs the file. The script-runtime benchmark runs it beside the stock
// interpreter, so that the two differ only in the runtime.
#include "script/ScriptHeap.h"
#include "script/ScriptManager.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

int main(int argc, char** argv)
{
    int first = 1;
    const bool scriptHeap = argc > 1 && std::strcmp(argv[1], "--script-heap") == 0;
    if (scriptHeap)
        ++first;
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [--script-heap] file [arguments...]\n", argv[0]);
        return 2;
    }
    if (scriptHeap && !GetScriptHeap().Create()) {
        std::fprintf(stderr, "no script heap\n");
        return 1;
    }
    // A user datum marks the state as the engine's own, whose growth the memory limit holds.
    static int engineState = 0;
    lua_State* L = scriptHeap ? lua_newstate(ScriptManager::LuaAlloc, &engineState) : luaL_newstate();
    if (L == nullptr) {
        std::fprintf(stderr, "no state\n");
        return 1;
    }
    luaL_openlibs(L);
    // arg[0] is the file, arg[1...] what follows it, as the stock interpreter sets them.
    lua_createtable(L, argc - first, 1);
    for (int i = first; i < argc; ++i) {
        lua_pushstring(L, argv[i]);
        lua_rawseti(L, -2, i - first);
    }
    lua_setglobal(L, "arg");
    const int status = luaL_dofile(L, argv[first]);
    if (status != 0)
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    lua_close(L);
    return status == 0 ? 0 : 1;
}
