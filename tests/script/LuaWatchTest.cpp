// Watched objects: a copy of a watched value raises the process-wide touched flag, and the
// next instruction calls the line hook again for the same line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LuaTestState.h"

namespace {

// A hook is a plain function with no data of its own, so its results land in these globals; each
// test that reads one resets it before setting its hook.
std::vector<int> gLines;
int gCounts = 0;

void RecordHook(lua_State*, lua_Debug* ar) {
    // The runtime fills in currentline for a line event, so no lua_getinfo call is needed.
    if (ar->event == LUA_HOOKLINE) gLines.push_back(ar->currentline);
    if (ar->event == LUA_HOOKCOUNT) ++gCounts;
}

enum class Value { Table, String, Number };

// Leaves exactly one value on top of the stack, where lua_setwatch and lua_setglobal expect it.
// The string must match the literal in the "watched string constant" chunk: equal short strings
// are one object, so loading that constant copies the watched value without going through W.
void PushValue(lua_State* L, Value v) {
    switch (v) {
    case Value::Table: lua_newtable(L); break;
    case Value::String: lua_pushstring(L, "watched text"); break;
    case Value::Number: lua_pushnumber(L, 5); break;
    }
}

struct WatchCase {
    const char* what;
    Value value;
    bool watch;
    const char* chunk;
    // One entry for each line event, in order; a repeated number is the extra call that a copy
    // causes.
    std::vector<int> lines;
};

TEST(LuaWatch, CopiesOfWatchedValuesCallTheLineHookAgain) {
    const WatchCase cases[] = {
        {"unwatched table", Value::Table, false, "local a = W local b = 1 local c = 2", {1}},
        {"watched table", Value::Table, true, "local a = W local b = 1 local c = 2", {1, 1}},
        {"two copies", Value::Table, true, "local a = W local b = W local c = 2", {1, 1, 1}},
        {"copy into a table", Value::Table, true, "local t = {} t[1] = W local c = 2", {1, 1, 1}},
        {"copy on a line of its own", Value::Table, true, "local a = 1\nlocal b = W\nlocal c = 2", {1, 2, 3}},
        {"copy in a later line", Value::Table, true, "local a = 1\nlocal b = W local c = 2\nlocal d = 3",
         {1, 2, 2, 3}},
        {"watched string constant", Value::String, true, "local a = 'watched text' local b = 1", {1, 1}},
        {"numbers cannot be watched", Value::Number, true, "local a = W local b = 1 local c = 2", {1}},
        {"moved by table.insert", Value::Table, true, "local t = {1, 2, 3, W, 5, 6, 7}\ntable.insert(t, 1, 0) local c = 2",
         {1, 1, 2, 2}},
        {"moved by table.remove", Value::Table, true, "local t = {1, 2, 3, W}\ntable.remove(t, 1) local c = 2",
         {1, 1, 2, 2}},
        {"table.insert moving no watched value", Value::Table, true,
         "local t = {1, 2, 3}\ntable.insert(t, 1, 0) local c = 2", {1, 2}},
    };
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new state for each case keeps the watch, the hook and W from reaching the next one.
        LuaTestState lua;
        PushValue(lua.L, c.value);
        if (c.watch) lua_setwatch(lua.L);
        EXPECT_EQ(lua_gettop(lua.L), 1);  // the stack is left as it was
        // Pops the value, so this comes after lua_setwatch, which needs it on top.
        lua_setglobal(lua.L, "W");
        gLines.clear();
        lua_sethook(lua.L, RecordHook, LUA_MASKLINE, 0);
        LuaRunResult r = lua.Run(c.chunk);
        lua_sethook(lua.L, nullptr, 0, 0);
        ASSERT_TRUE(r.ok) << r.text;
        EXPECT_EQ(gLines, c.lines);
    }
}

TEST(LuaWatch, WatchingWithoutHookChangesNothing) {
    LuaTestState lua;
    lua_newtable(lua.L);
    lua_setwatch(lua.L);
    lua_setglobal(lua.L, "W");
    // With no hook set, the copies of W have nothing to call, and the script's results must come
    // out as usual.
    LuaRunResult r = lua.Run("W.x = 3 local t = {W, W} return t[2].x, #t");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, "3,2");
}

TEST(LuaWatch, DueCountHookRunsAlone) {
    LuaTestState lua;
    lua_newtable(lua.L);
    lua_setwatch(lua.L);
    lua_setglobal(lua.L, "W");
    gLines.clear();
    gCounts = 0;
    lua_sethook(lua.L, RecordHook, LUA_MASKLINE | LUA_MASKCOUNT, 1);
    LuaRunResult r = lua.Run("local a = W\nlocal b = W\nreturn 1");
    lua_sethook(lua.L, nullptr, 0, 0);
    ASSERT_TRUE(r.ok) << r.text;
    // Two fetches of W, the load of 1 and the return. Run's later call of tostring adds nothing,
    // as a C function runs no instructions.
    EXPECT_EQ(gCounts, 4);
    // With a count of 1 the count hook is due at every instruction, and it takes the place of the
    // line hook even for new lines and watched copies.
    EXPECT_TRUE(gLines.empty());
}

TEST(LuaWatch, LineHookSeesNewLinesBetweenCountHooks) {
    LuaTestState lua;
    gLines.clear();
    gCounts = 0;
    lua_sethook(lua.L, RecordHook, LUA_MASKLINE | LUA_MASKCOUNT, 2);
    LuaRunResult r = lua.Run("local a = 1\nlocal b = 2\nlocal c = 3\nlocal d = 4\nreturn a");
    lua_sethook(lua.L, nullptr, 0, 0);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(gCounts, 2);  // at the 2nd and 4th of five instructions
    EXPECT_EQ(gLines, (std::vector<int>{1, 3, 5}));
}

// The interpreter takes its slow path only once a hook or a watch exists; these check that
// each comes into force at the next instruction, whenever it is made.
int WatchTop(lua_State* L) {
    // The argument is a copy of the global W, yet later fetches of W are noticed: the watch
    // belongs to the table, not to this stack slot.
    lua_setwatch(L);
    return 0;
}

TEST(LuaWatch, AValueWatchedWhileTheScriptRunsIsNoticedAtItsNextCopy) {
    LuaTestState lua;
    lua_pushcfunction(lua.L, WatchTop);
    lua_setglobal(lua.L, "watch");
    lua_newtable(lua.L);
    lua_setglobal(lua.L, "W");
    gLines.clear();
    lua_sethook(lua.L, RecordHook, LUA_MASKLINE, 0);
    LuaRunResult r = lua.Run("local a = W\nwatch(W)\nlocal b = W local c = 1\nlocal d = 2");
    lua_sethook(lua.L, nullptr, 0, 0);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(gLines, (std::vector<int>{1, 2, 3, 3, 4}));
}

TEST(LuaWatch, AHookSetWhileTheScriptRunsTakesEffectAtTheNextInstruction) {
    LuaTestState lua;
    lua_pushcfunction(lua.L, [](lua_State* L) {
        lua_sethook(L, RecordHook, LUA_MASKLINE, 0);
        return 0;
    });
    lua_setglobal(lua.L, "hook");
    gLines.clear();
    LuaRunResult r = lua.Run("local a = 1\nhook()\nlocal b = 2\nlocal c = 3");
    lua_sethook(lua.L, nullptr, 0, 0);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(gLines, (std::vector<int>{3, 4}));
}

// A count hook of one coroutine counts that coroutine's instructions only, however long the
// thread without a hook runs meanwhile.
TEST(LuaWatch, ACountHookOfOneThreadLeavesTheOthersUncounted) {
    LuaTestState lua;
    lua_State* co = lua_newthread(lua.L);
    // The global keeps the coroutine reachable; otherwise the collector could free it while the
    // loop runs.
    lua_setglobal(lua.L, "co");
    ASSERT_EQ(luaL_loadstring(co, "local a = 1 local b = 2 local c = 3"), 0);
    gCounts = 0;
    lua_sethook(co, RecordHook, LUA_MASKCOUNT, 1);
    LuaRunResult r = lua.Run("local s = 0 for i = 1, 1000 do s = s + i end return s");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(gCounts, 0);
    // Starts the chunk that luaL_loadstring left on the coroutine's stack; 0 means it ran to its
    // end without yielding.
    ASSERT_EQ(lua_resume(co, 0), 0);
    EXPECT_EQ(gCounts, 4);  // three loads and the return
}

}  // namespace
