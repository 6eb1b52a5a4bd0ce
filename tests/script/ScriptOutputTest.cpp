// Script errors and output on the console, the call site of engine reports and the traceback.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptTestEnv.h"
#include "foundation/DeferredRemovals.h"
#include "script/ScriptRegistration.h"

namespace {

using ScriptOutput = scripttest::ScriptEnv;
using Lines = std::vector<std::string>;

// Runs Lua chunks and compares the console lines they cause, channel by channel, with the expected
// ones. Functions registered here are called from inside those chunks and leave what they saw in
// globals such as these two, because a script's call site and traceback can be taken only while it
// runs. A test makes the state first, runs its chunk, then reads the captured lines or the
// globals.
std::string gWhere;
std::string gTrace;

int luaTestWhere(lua_State* L)
{
    gWhere = ScriptManager::GetCallSite(L).c_str();
    return 0;
}

int luaTestTrace(lua_State* L)
{
    gTrace = ScriptManager::GetTraceback(L).c_str();
    return 0;
}

// Objects at this scope are constructed in the order they stand, so the group must stay above the
// registrations that take it.
ScriptFunctionGroup sOutputGroup;
ScriptRegistration sTestWhere(sOutputGroup, luaTestWhere, "TestWhere");
ScriptRegistration sTestTrace(sOutputGroup, luaTestTrace, "TestTrace");

std::vector<int> gDepths;

int luaTestDepth(lua_State*)
{
    // Appended rather than overwritten, so one chunk can record the depth both before and after a
    // call.
    gDepths.push_back(DeferredRemovals::GetDepth());
    return 0;
}
ScriptRegistration sTestDepth(sOutputGroup, luaTestDepth, "TestDepth");

TEST_F(ScriptOutput, AlertsWriteEachTextArgumentAsAnErrorAndReturn)
{
    ASSERT_TRUE(ScriptManager::CreateState());
    // Only non-empty strings become lines: 'a', 1, '', {} and 'b' give just a and b, and error(5)
    // gives none.
    const struct {
        const char* chunk;
        Lines errors;
    } cases[] = {
        {"error('door is locked')", {"door is locked"}},
        {"error(5)", {}},
        {"error()", {}},
        {"_ALERT('a', 1, '', {}, 'b')", {"a", "b"}},
        {"local co = coroutine.create(function() error('in a thread') done = 1 end) coroutine.resume(co)", {"in a thread"}},
    };
    for (const auto& c : cases) {
        mCapture.Clear();
        // The added assignment runs only if error returned to its caller instead of unwinding the
        // chunk.
        EXPECT_EQ(Run(std::string(c.chunk) + " after = true"), "") << c.chunk;
        EXPECT_EQ(Global("after"), "true") << c.chunk;
        EXPECT_EQ(LinesOn("ScriptError"), c.errors) << c.chunk;
        EXPECT_TRUE(LinesOn("ScriptOutput").empty());
        ASSERT_EQ(Run("after = nil"), "");
    }
    EXPECT_EQ(Global("done"), "1");
}

TEST_F(ScriptOutput, PrintJoinsItsArgumentsOnOneOutputLine)
{
    ASSERT_TRUE(ScriptManager::CreateState());
    const struct {
        const char* chunk;
        const char* line;
    } cases[] = {
        {"print('text', 1, nil)", "text1nil"},
        {"print()", ""},
        {"print(true, 2.5, 'x')", "true2.5x"},
        {"print('a', {__ScriptObject = 1}, 'b')", "ab"},
        {"print(setmetatable({}, {__tostring = function() return 'custom' end}))", "custom"},
        {"print(setmetatable({}, {__tostring = function() return 1 end}), '|')", "|"},
    };
    for (const auto& c : cases) {
        mCapture.Clear();
        ASSERT_EQ(Run(c.chunk), "") << c.chunk;
        // Even print() makes one line, an empty one, so the expected list is never empty.
        EXPECT_EQ(LinesOn("ScriptOutput"), Lines{c.line}) << c.chunk;
    }
    mCapture.Clear();
    ASSERT_EQ(Run("print({})"), "");
    const Lines table = LinesOn("ScriptOutput");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].rfind("table: ", 0), 0u) << table[0];
}

// A __tostring that fails inside an engine function (which then never leaves its removal walk)
// leaves print's caller at the depth it had.
TEST_F(ScriptOutput, PrintOfAValueWhoseTextFailsInsideAnEngineFunctionLeavesNoRemovalWalkOpen)
{
    ASSERT_TRUE(ScriptManager::CreateState());
    gDepths.clear();
    ASSERT_EQ(Run("TestDepth() print(setmetatable({}, {__tostring = function() VectorSet(7, 1, 2, 3) end})) TestDepth()"),
              "");
    // Two entries show that the failing __tostring did not stop the chunk: the second TestDepth
    // ran after print.
    ASSERT_EQ(gDepths.size(), 2u);
    EXPECT_EQ(gDepths[1], gDepths[0]);
}

TEST_F(ScriptOutput, PrintShowsZeroBytesAndLongTextWhole)
{
    ASSERT_TRUE(ScriptManager::CreateState());
    // Lua reads each \0 as a zero byte, and print shows it as a backslash and a 0 instead of
    // ending the text there.
    ASSERT_EQ(Run("print('a\\0b', '\\0')"), "");
    EXPECT_EQ(LinesOn("ScriptOutput"), Lines{"a\\0b\\0"});

    // Longer than one console line: every character arrives, over several lines.
    mCapture.Clear();
    ASSERT_EQ(Run("print(string.rep('0123456789', 1000) .. 'end')"), "");
    std::string joined;
    const Lines pieces = LinesOn("ScriptOutput");
    for (const std::string& piece : pieces)
        joined += piece;
    EXPECT_GT(pieces.size(), 1u);
    // 1000 times ten digits plus the three letters of end; a piece lost or doubled at a line break
    // would change the sum.
    EXPECT_EQ(joined.size(), 10003u);
    EXPECT_EQ(joined.substr(joined.size() - 13), "0123456789end");
}

TEST_F(ScriptOutput, TheCallSiteIsTheScriptLineOutsideTheBuiltInHelpers)
{
    WriteScript("where.lenc", "local x = 1\n\nTestWhere()\n");
    ASSERT_TRUE(ScriptManager::CreateState());
    ASSERT_TRUE(ScriptManager::DoLoad(String("where.lua")));
    EXPECT_EQ(gWhere, "where.lua:3");

    // Called by a helper of the built-in chunk: its frame is skipped for the script's own.
    ASSERT_EQ(Run("dofile = TestWhere\n\nkzDoSystemFile('x')"), "");
    EXPECT_EQ(gWhere, "test:3");

    // With no script running there is no line to name: one function gives a fixed text, the other
    // an empty one.
    EXPECT_EQ(ScriptManager::GetCallSite(ScriptManager::GetLuaState()), "Zarn Call Thread\n");
    EXPECT_EQ(ScriptManager::GetCurrentCallSite(), "");
}

TEST_F(ScriptOutput, TheTracebackListsEveryLevelFromTheEngineFunctionOutwards)
{
    WriteScript("trace.lenc",
                "function inner() TestTrace() end\n"
                "function outer() inner() end\n"
                "outer()\n");
    ASSERT_TRUE(ScriptManager::CreateState());
    ASSERT_TRUE(ScriptManager::DoLoad(String("trace.lua")));
    // The C function has no line and shows -1; the main chunk has no name and shows a question
    // mark. The calls are not tail calls, which would drop their caller's level.
    EXPECT_EQ(gTrace,
              "\t0  TestTrace() [C]:-1\n"
              "\t1  inner() trace.lua:1\n"
              "\t2  outer() trace.lua:2\n"
              "\t3  ?() trace.lua:3\n");
    EXPECT_EQ(ScriptManager::GetTraceback(ScriptManager::GetLuaState()), "");
}

} // namespace
