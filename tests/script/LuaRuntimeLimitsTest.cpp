// What a script can ask of the runtime's libraries in one call: a debug query, a pattern, a table
// operation, a flood of strings. Each either works or fails as a script error; none overflows the
// C stack, runs for ever, or escapes a quit.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include <unistd.h>

#include "LuaTestState.h"
#include "os/QuitSignals.h"
#include "script/ScriptInterrupt.h"

extern "C" {
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
}

namespace {

const char* const kTooComplex = "pattern too complex";
const char* const kLimitsInterrupted = "interrupted: the program is quitting";

struct LimitCase {
    const char* what;
    const char* chunk;
    bool ok;
    const char* text;  // the result, or a part of the error
};

void RunCases(LuaTestState& lua, const LimitCase* begin, const LimitCase* end)
{
    for (const LimitCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->what);
        const LuaRunResult r = lua.Run(c->chunk);
        EXPECT_EQ(r.ok, c->ok) << r.text;
        if (c->ok)
            EXPECT_EQ(r.text, c->text);
        else
            EXPECT_NE(r.text.find(c->text), std::string::npos) << r.text;
    }
}

TEST(LuaRuntimeLimits, DebugGetinfoRefusesTheFunctionOnStackOption)
{
    const LimitCase cases[] = {
        {"level with '>'", "return debug.getinfo(1, '>S')", false, "invalid option"},
        {"function with '>'", "return debug.getinfo(print, '>S')", false, "invalid option"},
        {"level", "return debug.getinfo(1, 'S').what", true, "main"},
        {"function", "return debug.getinfo(print, 'S').what", true, "C"},
    };
    LuaTestState lua;
    RunCases(lua, std::begin(cases), std::end(cases));
}

TEST(LuaRuntimeLimits, PatternsThatWouldOverflowOrNeverEndFail)
{
    const LimitCase cases[] = {
        {"a million optional items", "return string.find(string.rep('a', 1e6), string.rep('a?', 1e6))", false,
         kTooComplex},
        {"many lazy items", "return string.find(string.rep('a', 300), string.rep('a-', 300) .. '$')", false,
         kTooComplex},
        {"catastrophic lazy items", "return string.find(string.rep('a', 1e5), '.-.-.-b')", false, kTooComplex},
        {"catastrophic greedy items", "return string.match(string.rep('a', 1e5), '.*.*.*b')", false, kTooComplex},
        {"quadratic in gsub", "return string.gsub(string.rep('a', 1e5), '.-b', '')", false, kTooComplex},
        {"quadratic in gmatch", "for w in string.gmatch(string.rep('a', 1e5), '.-.-b') do end", false, kTooComplex},
        {"long plain search",
         "local s = string.rep('a', 1e6) return string.find(s, string.rep('a', 5e5) .. 'b', 1, true)", false,
         kTooComplex},
        {"unbalanced %b over a long text",
         "local s = string.rep('(', 2e4) return string.find(s, '%b()')", false, kTooComplex},
        // Work that no item tried shows: comparisons with a back reference, and a long set's tests.
        {"a back reference compared again and again", "return string.find(string.rep('a', 1e5), '(.-)%1b')", false,
         kTooComplex},
        {"a long set tested on every character",
         "return string.find(string.rep('a', 1e5), '[' .. string.rep('b', 1e4) .. 'a]*c')", false, kTooComplex},
        {"a long plain pattern at every start", "return string.find(string.rep('a', 1e5), string.rep('a', 5e4) .. '.b')",
         false, kTooComplex},

        // What scripts ordinarily ask keeps working.
        {"many optional items", "return string.find(string.rep('a', 150), string.rep('a?', 150) .. '$')", true,
         "1,150"},
        {"many plain items", "return #string.match(string.rep('ab', 5000), string.rep('ab', 5000))", true, "10000"},
        {"gsub over a long text", "local s, n = string.gsub(string.rep('a b ', 2.5e5), '%s+', '_') return #s, n",
         true, "1000000,500000"},
        {"trim", "return string.match('  some text  ', '^%s*(.-)%s*$')", true, "some text"},
        {"plain search", "return string.find(string.rep('a', 1e5) .. 'needle', 'needle', 1, true)", true,
         "100001,100006"},
        {"balanced", "return string.find('x(a(b)c)y', '%b()')", true, "2,8"},
        {"captures and back references", "return string.match('key=value;key', '(%w+)=(%w+);%1')", true,
         "key,value"},
    };
    LuaTestState lua;
    RunCases(lua, std::begin(cases), std::end(cases));
}

TEST(LuaRuntimeLimits, TableInsertRefusesAPositionFarBelowTheTable)
{
    const LimitCase cases[] = {
        {"far below", "table.insert({}, -2^31, 1)", false, "position out of bounds"},
        {"far below a filled table", "local t = {1, 2, 3} table.insert(t, -2^24, 0)", false,
         "position out of bounds"},
        // Positions near the table keep the old moving rule.
        {"at 0", "local t = {1, 2} table.insert(t, 0, 'z') return t[0], t[1], t[2], t[3]", true, "z,nil,1,2"},
        {"in the middle", "local t = {1, 2, 3} table.insert(t, 2, 'x') return table.concat(t, ',')", true,
         "1,x,2,3"},
        {"past the end", "local t = {} table.insert(t, 2^30, 'x') return t[2^30]", true, "x"},
        {"remove far below", "local t = {1} return table.remove(t, -2^31), #t", true, "nil,1"},
    };
    LuaTestState lua;
    RunCases(lua, std::begin(cases), std::end(cases));
}

// A quit (SIGTERM) while a pattern works ends it with the interrupt's error, well before its step
// budget would; so does the watch that finds the frame stuck and has the script look for a quit.
TEST(LuaRuntimeLimits, AQuitEndsAPatternThatIsStillWorking)
{
    const char* const kCatastrophic = "return string.find(string.rep('a', 1e5), '.-.-.-b')";
    {
        LuaTestState lua;
        ASSERT_TRUE(os::InstallQuitSignals(ScriptInterrupt::Raise));
        std::thread quit([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            kill(getpid(), SIGTERM);
        });
        const LuaRunResult r = lua.Run(kCatastrophic);
        quit.join();
        os::RemoveQuitSignals();
        ScriptInterrupt::Lower();
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.text.find(kLimitsInterrupted), std::string::npos) << r.text;
    }
    {
        LuaTestState lua;
        ScriptInterrupt::StartWatch([] { ScriptInterrupt::Raise(); }, 20);
        const LuaRunResult r = lua.Run(kCatastrophic);
        ScriptInterrupt::StopWatch();
        ScriptInterrupt::Lower();
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.text.find(kLimitsInterrupted), std::string::npos) << r.text;
    }
}

// A C comparator keeps table.sort away from the interpreter: only the sort's own look at the
// interrupt can stop it.
int gCompares = 0;
int gComparesAfterRaise = -1;
int CompareAndQuit(lua_State* L)
{
    if (++gCompares == 1000)
        ScriptInterrupt::Raise();
    if (ScriptInterrupt::IsRaised())
        ++gComparesAfterRaise;
    lua_pushboolean(L, lua_tonumber(L, 1) < lua_tonumber(L, 2));
    return 1;
}

TEST(LuaRuntimeLimits, AQuitEndsATableSortThatRunsNoLua)
{
    LuaTestState lua;
    lua_register(lua.L, "Less", CompareAndQuit);
    ASSERT_TRUE(lua.Run("big = {} local function fill(from) for i = from, from + 9999 do big[i] = (i * 7919) % 65521 end end\n"
                        "for b = 0, 9 do fill(b * 10000 + 1) end")
                    .ok);
    gCompares = 0;
    gComparesAfterRaise = 0;
    const LuaRunResult r = lua.Run("table.sort(big, Less)");
    ScriptInterrupt::Lower();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.text.find(kLimitsInterrupted), std::string::npos) << r.text;
    // A whole sort of 100000 entries compares well over a million times.
    EXPECT_LT(gComparesAfterRaise, 100);
}

// table.insert and table.remove run no Lua while they move a table's values: only their own look at
// the interrupt can stop a move through a large table. The quit is raised just before the call, as
// a signal arriving then would; the move stops within its first piece of values, which the values
// it has not reached show (after a whole move they would differ). Each kind of table: values in the
// array part, and positions below 1, which live in the hash part.
int RaiseThenCall(lua_State* L)
{
    ScriptInterrupt::Raise();
    lua_call(L, lua_gettop(L) - 1, 0);
    return 0;
}

TEST(LuaRuntimeLimits, AQuitEndsATableInsertOrRemoveWhileItMovesValues)
{
    const char* const kLarge = "big = {} local function fill(from) for i = from, from + 9999 do big[i] = i end end\n"
                               "for b = 0, 9 do fill(b * 10000 + 1) end";
    struct MoveCase {
        const char* what;
        const char* fill;
        const char* move;
        const char* unreached;  // true while the move has not reached the far values
    };
    const MoveCase cases[] = {
        {"insert at the front", kLarge, "RaiseThenCall(table.insert, big, 1, 0)",
         "return big[100001] == 100000 and big[2] == 2 and big[1] == 1"},
        {"remove the first", kLarge, "RaiseThenCall(table.remove, big, 1)",
         "return big[1] == 2 and big[99999] == 99999 and big[100000] == 100000"},
        {"insert far below 1", "big = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10} big[-50000] = 'low'",
         "RaiseThenCall(table.insert, big, -50000, 0)",
         "return big[11] == 10 and big[-49999] == nil and big[-50000] == 'low'"},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        LuaTestState lua;
        lua_register(lua.L, "RaiseThenCall", RaiseThenCall);
        ASSERT_TRUE(lua.Run(c.fill).ok);
        const LuaRunResult r = lua.Run(c.move);
        ScriptInterrupt::Lower();
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.text.find(kLimitsInterrupted), std::string::npos) << r.text;
        const LuaRunResult unreached = lua.Run(c.unreached);
        ASSERT_TRUE(unreached.ok) << unreached.text;
        EXPECT_EQ(unreached.text, "true");
    }
}

// Strings made to collide under a hash with no secret (here the older one, over every character:
// all of them land in one chain of a table of up to 1024 places). The state's hash mixes in a
// secret of its own, so they spread like any others.
TEST(LuaRuntimeLimits, StringsMadeToCollideUnderAFixedHashSpreadOverTheStringTable)
{
    const auto fixedHash = [](const std::string& s) {
        unsigned h = static_cast<unsigned>(s.size());
        for (size_t i = s.size(); i > 0; --i)
            h ^= (h << 5) + (h >> 2) + static_cast<unsigned char>(s[i - 1]);
        return h;
    };
    LuaTestState lua;
    lua_newtable(lua.L);
    int crafted = 0;
    for (unsigned n = 0; crafted < 400; ++n) {
        const std::string s = "name" + std::to_string(n);
        if ((fixedHash(s) & 1023) != 0)
            continue;
        lua_pushlstring(lua.L, s.data(), s.size());
        lua_rawseti(lua.L, -2, ++crafted);
    }
    lua_setglobal(lua.L, "kept");
    const stringtable& table = G(lua.L)->strt;
    int longest = 0;
    for (int i = 0; i < table.size; ++i) {
        int length = 0;
        for (GCObject* o = table.hash[i]; o != nullptr; o = o->gch.next)
            ++length;
        longest = length > longest ? length : longest;
    }
    EXPECT_LT(longest, 20);

    // Each state draws its own secret: one made to collide for one state does not for another.
    LuaTestState other;
    EXPECT_NE(std::memcmp(G(lua.L)->hashsecret, G(other.L)->hashsecret, sizeof G(lua.L)->hashsecret), 0);
}

// Long strings that differ only in characters a sampled hash would skip: all in one chain of the
// string table, each new one compares with every other.
TEST(LuaRuntimeLimits, LongStringsDifferingAnywhereSpreadOverTheStringTable)
{
    LuaTestState lua;
    ASSERT_TRUE(lua.Run("kept = {}\n"
                        "local tail = string.rep('x', 1000)\n"
                        "for i = 0, 1999 do\n"
                        "  kept[#kept + 1] = string.char(65 + i % 26, 65 + math.floor(i / 26) % 26, 65 + math.floor(i / 676)) .. tail\n"
                        "end")
                    .ok);
    const stringtable& table = G(lua.L)->strt;
    int longest = 0;
    for (int i = 0; i < table.size; ++i) {
        int length = 0;
        for (GCObject* o = table.hash[i]; o != nullptr; o = o->gch.next)
            ++length;
        longest = length > longest ? length : longest;
    }
    EXPECT_LT(longest, 20);
}

// The same long strings as table keys: a table hashes a long key over every character with a
// secret when it first stores or seeks it, so keys that differ only where a sample would skip
// spread over its places like any others, and filling the table stays linear.
TEST(LuaRuntimeLimits, LongKeysDifferingAnywhereSpreadOverATable)
{
    LuaTestState lua;
    ASSERT_TRUE(lua.Run("keys = {}\n"
                        "local tail = string.rep('x', 1000)\n"
                        "for i = 0, 1999 do\n"
                        "  keys[string.char(65 + i % 26, 65 + math.floor(i / 26) % 26, 65 + math.floor(i / 676)) .. tail] = i\n"
                        "end")
                    .ok);
    lua_getglobal(lua.L, "keys");
    const Table* table = hvalue(lua.L->top - 1);
    const int places = 1 << table->lsizenode;
    int longest = 0;
    int keys = 0;
    for (int i = 0; i < places; ++i) {
        if (ttisnil(gval(gnode(table, i))))
            continue;
        ++keys;
        int length = 0;
        for (const Node* n = gnode(table, i); n != nullptr; n = gnext(n))
            ++length;
        longest = length > longest ? length : longest;
    }
    lua_pop(lua.L, 1);
    EXPECT_EQ(keys, 2000);
    EXPECT_LT(longest, 20);
}

} // namespace
