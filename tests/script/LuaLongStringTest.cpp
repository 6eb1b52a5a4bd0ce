// Strings of every length are values: two strings with the same characters are equal, find the same
// table entry and stay alive as long as something holds them, however long they are and however
// each was made.

#include <gtest/gtest.h>

#include <string>

#include "LuaTestState.h"

namespace {

struct LongStringCase {
    const char* what;
    const char* chunk;
    const char* expected;
};

// `Make(n, c)` builds a string of n characters ending in c piece by piece, so that no two calls
// share an object however the runtime keeps strings.
const char* const kMakeString =
    "function Make(n, c)\n"
    "  local parts = {}\n"
    "  for i = 1, n - 1 do parts[i] = string.char(97 + i % 26) end\n"
    "  parts[n] = c or 'z'\n"
    "  return table.concat(parts)\n"
    "end\n";

TEST(LuaLongString, EqualCharactersMakeEqualValuesAtEveryLength)
{
    for (int length : {1, 40, 41, 255, 256, 257, 258, 1000, 5000}) {
        SCOPED_TRACE(length);
        const std::string n = std::to_string(length);
        const LongStringCase cases[] = {
            {"equal", "local a, b = Make(N), Make(N) return a == b, a ~= b, rawequal(a, b)", "true,false,true"},
            {"different last", "local a, b = Make(N), Make(N, 'y') return a == b, a ~= b, rawequal(a, b)",
             "false,true,false"},
            {"ordered", "local a, b = Make(N), Make(N, 'y') return a < b, b < a, a <= Make(N)", "false,true,true"},
            {"a key found by a copy", "local t = {[Make(N)] = 1} t[Make(N)] = (t[Make(N)] or 0) + 1 "
             "local n = 0 for k in pairs(t) do n = n + 1 end return t[Make(N)], n, rawget(t, Make(N))", "2,1,2"},
            {"a key taken out by a copy", "local t = {[Make(N)] = 1, other = 2} t[Make(N)] = nil "
             "return t[Make(N)], next(t)", "nil,other,2"},
            {"next from a copy", "local t = {[Make(N)] = 1} return next(t, Make(N))", "nil"},
            {"a key hashed before it was stored", "local k = Make(N) local probe = {} local _ = probe[k] "
             "local t = {} t[k] = 5 return t[Make(N)]", "5"},
            {"table.find", "local t = {'x', Make(N), 'y'} return table.find(t, Make(N))", "2"},
        };
        for (const LongStringCase& c : cases) {
            SCOPED_TRACE(c.what);
            LuaTestState lua;
            ASSERT_TRUE(lua.Run(kMakeString).ok);
            std::string chunk = c.chunk;
            for (size_t at; (at = chunk.find("(N")) != std::string::npos;)
                chunk.replace(at + 1, 1, n);
            const LuaRunResult r = lua.Run(chunk);
            ASSERT_TRUE(r.ok) << r.text;
            EXPECT_EQ(r.text, c.expected);
        }
    }
}

// Through the interface, as the engine compares and looks up what scripts hand it.
TEST(LuaLongString, TheInterfaceComparesAndLooksUpByCharacters)
{
    LuaTestState lua;
    const std::string text(300, 'q');
    lua_newtable(lua.L);
    lua_pushlstring(lua.L, text.data(), text.size());
    lua_pushinteger(lua.L, 7);
    lua_settable(lua.L, -3);
    lua_pushlstring(lua.L, text.data(), text.size());
    lua_gettable(lua.L, -2);
    EXPECT_EQ(lua_tointeger(lua.L, -1), 7);
    lua_pop(lua.L, 1);
    lua_getfield(lua.L, -1, text.c_str());
    EXPECT_EQ(lua_tointeger(lua.L, -1), 7);
    lua_pop(lua.L, 1);
    lua_pushlstring(lua.L, text.data(), text.size());
    lua_pushlstring(lua.L, text.data(), text.size());
    EXPECT_EQ(lua_rawequal(lua.L, -1, -2), 1);
    EXPECT_EQ(lua_equal(lua.L, -1, -2), 1);
    EXPECT_EQ(lua_lessthan(lua.L, -1, -2), 0);
    lua_settop(lua.L, 0);
}

// Names and constants of a chunk longer than any short string: the same constant twice is one
// value, and a long name is never taken for a keyword.
TEST(LuaLongString, LongNamesAndConstantsInAChunk)
{
    const std::string name = "and_" + std::string(300, 'n');
    const std::string constant = std::string(150, 'c') + " " + std::string(150, 'k');
    const LongStringCase cases[] = {
        {"long names", "local t = {} t.NAME = 3 NAME = 4 return t.NAME, NAME, t['NAME']", "3,4,3"},
        {"a long local's name", "local NAME = 5 return NAME", "5"},
        {"one constant twice",
         "local t = {} t['CONSTANT'] = 1 return t['CONSTANT'], 'CONSTANT' == string.rep('c', 150) .. ' ' .. "
         "string.rep('k', 150)",
         "1,true"},
    };
    for (const LongStringCase& c : cases) {
        SCOPED_TRACE(c.what);
        LuaTestState lua;
        std::string chunk = c.chunk;
        for (size_t at; (at = chunk.find("NAME")) != std::string::npos;)
            chunk.replace(at, 4, name);
        for (size_t at; (at = chunk.find("CONSTANT")) != std::string::npos;)
            chunk.replace(at, 8, constant);
        const LuaRunResult r = lua.Run(chunk);
        ASSERT_TRUE(r.ok) << r.text;
        EXPECT_EQ(r.text, c.expected);
    }
}

// Long strings come and go with the collector: a key stays while its table holds it, and strings
// nothing holds are freed.
TEST(LuaLongString, TheCollectorKeepsWhatIsHeldAndFreesTheRest)
{
    LuaTestState lua;
    ASSERT_TRUE(lua.Run(kMakeString).ok);
    ASSERT_TRUE(lua.Run("kept = {} for i = 1, 200 do kept[Make(300 + i)] = i end").ok);
    const LuaRunResult before = lua.Run("collectgarbage('collect') return collectgarbage('count')");
    ASSERT_TRUE(before.ok);
    ASSERT_TRUE(lua.Run("local junk = {} for i = 1, 2000 do junk[i] = Make(1000 + i % 7) end").ok);
    const LuaRunResult after = lua.Run("collectgarbage('collect') return collectgarbage('count')");
    ASSERT_TRUE(after.ok);
    EXPECT_LT(std::stod(after.text), std::stod(before.text) + 64) << "the 2 MB of dropped strings were not freed";
    const LuaRunResult r = lua.Run("local n = 0 for i = 1, 200 do n = n + kept[Make(300 + i)] end return n");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, "20100");
}

}  // namespace
