// Equality across types through the left table's "__eq", and table.find / table.contains.

#include <gtest/gtest.h>

#include "LuaTestState.h"

namespace {

// Checks how tables compare with values of other types, first from Lua chunks and then through the
// C interface, and how table.find and table.contains build on that comparison. The setup chunks
// define globals that the case chunks use, so they must run first in the same Lua state. The
// comparison cases count metamethod calls, which tells an answer given by __eq from one reached
// without it.
struct EqualityCase {
    const char* chunk;
    const char* expected;
};

// `calls` counts the metamethod's calls; `eqTrue` answers true, `eqNil` answers nil.
const char* const kSetup =
    "calls = 0\n"
    "eqTrue = setmetatable({}, {__eq = function(a, b) calls = calls + 1 return 1 end})\n"
    "eqNil = setmetatable({}, {__eq = function(a, b) calls = calls + 1 return nil end})\n"
    "plain = {}\n";

TEST(LuaEquality, TableOnTheLeftDecidesThroughItsEq) {
    // The metamethod's result is turned into a boolean: the 1 from eqTrue reads as true, the nil
    // from eqNil as false, and ~= negates that. A count of 0 shows that the answer came without a
    // call, as when the table stands on the right.
    const EqualityCase cases[] = {
        {"return eqTrue == 'x', calls", "true,1"},
        {"return eqTrue ~= 'x', calls", "false,1"},
        {"return 'x' == eqTrue, calls", "false,0"},
        {"return 5 ~= eqTrue, calls", "true,0"},
        {"return eqNil == 5, calls", "false,1"},
        {"return plain == 'x', plain ~= 1, calls", "false,true,0"},
        {"return eqTrue == nil, calls", "true,1"},
        // Same types keep the stock rule: different metamethods never compare equal.
        {"return eqTrue == eqNil, calls", "false,0"},
        {"return eqTrue == setmetatable({}, getmetatable(eqTrue)), calls", "true,1"},
    };
    for (const EqualityCase& c : cases) {
        SCOPED_TRACE(c.chunk);
        // A new state for each case puts calls back to 0; in a shared one the counts would add up
        // across cases.
        LuaTestState lua;
        ASSERT_TRUE(lua.Run(kSetup).ok);
        LuaRunResult r = lua.Run(c.chunk);
        ASSERT_TRUE(r.ok) << r.text;
        EXPECT_EQ(r.text, c.expected);
    }
}

TEST(LuaEquality, InterfaceEqualityFollowsTheSameRule) {
    LuaTestState lua;
    ASSERT_TRUE(lua.Run(kSetup).ok);
    lua_getglobal(lua.L, "eqTrue");
    lua_pushstring(lua.L, "x");
    // The table lies at -2 and the string at -1, so swapping the indices puts the string on the
    // left and __eq is not asked.
    EXPECT_EQ(lua_equal(lua.L, -2, -1), 1);
    EXPECT_EQ(lua_equal(lua.L, -1, -2), 0);
    EXPECT_EQ(lua_rawequal(lua.L, -2, -1), 0);
    lua_settop(lua.L, 0);
}

// Symbol-like values: distinct tables equal when their names are.
const char* const kSymbols =
    "local mt = {__eq = function(a, b) return a.name == b.name end}\n"
    "function Sym(n) return setmetatable({name = n}, mt) end\n";

TEST(LuaTableFind, FindsKeysByLanguageEquality) {
    // Each Sym call makes a new table, so finding Sym('b') at key 2 proves that __eq was used and
    // not identity. A search value left out matches nothing in {1, 2}.
    const EqualityCase cases[] = {
        {"return table.find({5, 6, 7}, 6)", "2"},
        {"return table.find({a = 'x'}, 'x')", "a"},
        {"return table.find({5, 6}, 8), table.contains({5, 6}, 8)", "nil,false"},
        {"return table.find({}, 1), table.contains({}, 1)", "nil,false"},
        {"return table.contains({1, 2}, 2), table.contains({false}, false)", "true,true"},
        {"return table.find({Sym('a'), Sym('b')}, Sym('b'))", "2"},
        {"return table.contains({k = Sym('b')}, Sym('b')), table.contains({Sym('a')}, Sym('c'))",
         "true,false"},
        {"return table.find({1, 2}), table.contains({1, 2})", "nil,false"},
    };
    LuaTestState lua;
    ASSERT_TRUE(lua.Run(kSymbols).ok);
    for (const EqualityCase& c : cases) {
        SCOPED_TRACE(c.chunk);
        LuaRunResult r = lua.Run(c.chunk);
        ASSERT_TRUE(r.ok) << r.text;
        EXPECT_EQ(r.text, c.expected);
    }
}

TEST(LuaTableFind, NonTableIsAnArgumentError) {
    LuaTestState lua;
    // The call without arguments must fail in the same way as one with a wrong type.
    for (const char* chunk : {"table.find(3, 1)", "table.contains('s', 1)", "table.find()"}) {
        SCOPED_TRACE(chunk);
        LuaRunResult r = lua.Run(chunk);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.text.find("bad argument #1"), std::string::npos) << r.text;
        EXPECT_NE(r.text.find("table expected"), std::string::npos) << r.text;
    }
}

}  // namespace
