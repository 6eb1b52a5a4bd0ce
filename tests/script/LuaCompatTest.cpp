// Behaviour that game scripts written for the older language keep.

#include <gtest/gtest.h>

#include "LuaTestState.h"

namespace {

// Runs small Lua chunks through LuaTestState and compares the text of their results, joined by
// commas, with an expected string. Three of the tests walk a table of cases and stop at the first
// chunk that raises an error; the remaining one wants the error itself. The chunks of a test share
// one Lua state, so they keep their variables local: a global left behind would reach the cases
// after it.
struct CompatCase {
    const char* chunk;
    const char* expected;
};

TEST(LuaCompat, OlderLanguageFunctionsAndForms) {
    // The loop over {10, 20, 30} sums 1*10 + 2*20 + 3*30 = 140. math.mod keeps the sign of the
    // dividend, so -7 gives -1 where the % operator gives 2. collectgarbage with a number must
    // return no value at all, which select('#', ...) shows as 0.
    const CompatCase cases[] = {
        {"local function f(...) return arg.n, arg[2] end return f(4, 5, 6)", "3,5"},
        {"local function f(a, ...) return arg.n end return f(1)", "0"},
        {"return table.getn({n = 5}), table.getn({1, 2, 3})", "5,3"},
        {"local t = {} table.setn(t, 3) return table.getn(t)", "3"},
        {"local t = {n = 1} table.insert(t, 'x') return t.n, t[2]", "2,x"},
        {"return unpack({1, 2, 3, n = 2})", "1,2"},
        {"local s = '' for w in string.gfind('one two', '%a+') do s = s .. w end return s", "onetwo"},
        {"return math.mod(7, 3), math.mod(-7, 3)", "1,-1"},
        {"return [[a [[b]] c]]", "a [[b]] c"},
        {"--[[ outer [[ inner ]] still comment ]] return 1", "1"},
        {"return type(table.foreach), type(table.foreachi), type(gcinfo)", "function,function,function"},
        // "for k, v in t": the table stands for next, t; a callable table too, as it did then.
        {"local s = 0 for k, v in {10, 20, 30} do s = s + k * v end return s", "140"},
        {"local n = 0 for k in {a = 1, b = 2, 3} do n = n + 1 end return n", "3"},
        {"local n = 0 for k, v in {} do n = n + 1 end return n", "0"},
        {"local t = setmetatable({7}, {__call = function() return nil end})\n"
         "local s = 0 for k, v in t do s = s + v end return s", "7"},
        {"local s = '' for k, v in {'a', 'b', 'c'} do if k == 2 then break end s = s .. v end return s", "a"},
        {"local n = 0 for i, row in {{1, 2}, {3}} do for j, x in row do n = n + x end end return n", "6"},
        {"local s = 0 for k, v in pairs({4, 5}) do s = s + v end return s", "9"},
        {"local t = {} for i = 1, 1000 do t[i] = {} end t = nil\n"
         "local before = collectgarbage('count') collectgarbage(0)\n"
         "return collectgarbage('count') < before, select('#', collectgarbage(1e6))",
         "true,0"},
        {"local n = 0 for i = 1, 2000 do local r = math.random(3) if r >= 1 and r <= 3 then n = n + 1 end end\n"
         "local x = math.random() return n, x >= 0 and x < 1",
         "2000,true"},
    };
    LuaTestState lua;
    for (const CompatCase& c : cases) {
        SCOPED_TRACE(c.chunk);
        LuaRunResult r = lua.Run(c.chunk);
        // After a failed run r.text holds the error message, so the comparison below has a meaning
        // only once the run succeeded. A mismatch there still lets the remaining cases run.
        ASSERT_TRUE(r.ok) << r.text;
        EXPECT_EQ(r.text, c.expected);
    }
}

// table.getn and table.setn as the older language has them: the field "n" when it holds a number
// not below 0, else the size setn, insert or remove last gave the table, else its border.
TEST(LuaCompat, TableSizesAreKeptAsTheOlderLanguageKeptThem) {
    // A plain assignment leaves the recorded size alone: insert records 1, then t[2] = 'b' makes #
    // give 2 while getn stays at 1. With n = 2 in {'a', 'b', 'c'}, insert at 1 moves up only a and
    // b, so b overwrites c and n becomes 3. An n inherited through __index does not count, hence
    // the 0.
    const CompatCase cases[] = {
        {"local t = {} table.insert(t, 'a') t[2] = 'b' return table.getn(t), #t", "1,2"},
        {"local t = {1, 2, 3} table.setn(t, -1) return table.getn(t)", "3"},
        {"local t = {n = 'x', 1, 2} table.insert(t, 3) return table.getn(t), t.n", "3,x"},
        {"local t = {n = -1, 1} table.setn(t, 5) return table.getn(t), t.n", "5,-1"},
        {"local t = {1, 2, 3, 4} table.remove(t, 1) return table.getn(t), t[4], unpack(t)", "3,nil,2,3,4"},
        {"local t = {'a', 'b', 'c'} table.setn(t, 2) return table.concat(t, ','), select('#', unpack(t))", "a,b,2"},
        {"local t = {n = 2, 'a', 'b', 'c'} table.insert(t, 1, 'z') return t.n, table.concat(t, ',')", "3,z,a,b"},
        {"local t = {} table.setn(t, 3) t.n = 1 return table.getn(t)", "1"},
        {"local t = {} table.setn(t, 3) t.n = nil return table.getn(t)", "3"},
        {"local t = setmetatable({}, {__index = {n = 4}}) return table.getn(t)", "0"},
        {"local t = {} table.setn(t, 7) collectgarbage() return table.getn(t)", "7"},
        {"local a, b = {}, {} table.setn(a, 2) table.insert(b, 1) return table.getn(a), table.getn(b)", "2,1"},
        {"local t = {1, 2, 3, 4, 5} table.remove(t) table.remove(t, 1) return table.getn(t), table.concat(t)",
         "3,234"},
    };
    LuaTestState lua;
    for (const CompatCase& c : cases) {
        SCOPED_TRACE(c.chunk);
        LuaRunResult r = lua.Run(c.chunk);
        ASSERT_TRUE(r.ok) << r.text;
        EXPECT_EQ(r.text, c.expected);
    }
}

TEST(LuaCompat, AGenericForOverAValueThatIsNeitherTableNorFunctionStillFails) {
    LuaTestState lua;
    for (const char* chunk : {"for k in 5 do end", "for k in nil do end", "for k in 'text' do end"}) {
        LuaRunResult r = lua.Run(chunk);
        EXPECT_FALSE(r.ok) << chunk;
        // Only this part of the message is looked for, as the type it goes on to name differs
        // between the three chunks.
        EXPECT_NE(r.text.find("attempt to call"), std::string::npos) << r.text;
    }
}

TEST(LuaCompat, NoProcessesOrNativeCodeFromScripts) {
    const CompatCase cases[] = {
        {"return pcall(io.popen, 'true')", "false"},
        {"return loadlib", "nil"},
        {"return package.loadlib('libc.so.6', 'puts')", "nil"},
    };
    LuaTestState lua;
    for (const CompatCase& c : cases) {
        SCOPED_TRACE(c.chunk);
        LuaRunResult r = lua.Run(c.chunk);
        ASSERT_TRUE(r.ok) << r.text;
        // Compares the first result alone, because the false from pcall is followed by an error
        // message. Where the text has no comma, find gives npos and substr returns all of it, as
        // for a lone nil.
        EXPECT_EQ(r.text.substr(0, r.text.find(',')), c.expected);
    }
}

}  // namespace
