// The instruction watchdog: more than 100000 instructions in one run of a Lua function,
// counted per interpreter invocation and reset by every Lua call and return, is an error.

#include <gtest/gtest.h>

#include <string>

#include "LuaTestState.h"

namespace {

const char* const kLoopMessage = "LUA infinite loop detected!";

// Builds table `big` with n entries without tripping the watchdog itself.
const char* const kMakeBig =
    "local function fill(t, from) for i = from, from + 999 do t[i] = i end end\n"
    "big = {} for b = 1, 60 do fill(big, (b - 1) * 1000 + 1) end\n";

struct WatchdogCase {
    const char* what;
    std::string chunk;
    bool ok;
};

TEST(LuaWatchdog, LongRunsWithoutLuaCallsFail) {
    const WatchdogCase cases[] = {
        {"short loop", "local y for i = 1, 40000 do y = i end return y", true},
        {"long loop", "local y for i = 1, 60000 do y = i end return y", false},
        {"long loop calling Lua", "local function f() end for i = 1, 300000 do f() end", true},
        {"long loop calling C", "for i = 1, 60000 do type(i) end", false},
        {"while loop", "local n = 0 while true do n = n + 1 end", false},
        {"pairs over many entries", std::string(kMakeBig) + "for k, v in pairs(big) do end", false},
        {"Lua iterator over many entries",
         std::string(kMakeBig) +
             "local function it(t, i) i = i + 1 if t[i] then return i end end\n"
             "for i in it, big, 0 do end",
         false},
        {"metamethod calls do not reset",
         "local m = setmetatable({}, {__index = function(t, k) return k end})\n"
         "for i = 1, 60000 do local v = m.x end",
         false},
        {"metamethod calls do not advance",
         "local m = setmetatable({}, {__index = function(t, k)\n"
         "  for i = 1, 1000 do end return k end})\n"
         "for i = 1, 30000 do local v = m.x end",
         true},
        {"thread yielding often",
         "local co = coroutine.wrap(function()\n"
         "  while true do for i = 1, 20000 do end coroutine.yield() end end)\n"
         "for i = 1, 20 do co() end",
         true},
    };
    LuaTestState lua;
    for (const WatchdogCase& c : cases) {
        SCOPED_TRACE(c.what);
        LuaRunResult r = lua.Run(c.chunk);
        EXPECT_EQ(r.ok, c.ok) << r.text;
        if (!c.ok) {
            EXPECT_NE(r.text.find(kLoopMessage), std::string::npos) << r.text;
        }
    }
}

TEST(LuaWatchdog, ErrorCarriesChunkAndLineAndStateStaysUsable) {
    LuaTestState lua;
    LuaRunResult r = lua.Run("local x = 0\nwhile true do x = x + 1 end");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, std::string("test:2: ") + kLoopMessage);
    r = lua.Run("return 1 + 1");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "2");
}

TEST(LuaWatchdog, ThreadThatRunsTooLongIsDead) {
    LuaTestState lua;
    LuaRunResult r = lua.Run(
        "local co = coroutine.create(function() while true do end end)\n"
        "local ok, msg = coroutine.resume(co)\n"
        "return ok, coroutine.status(co), string.find(msg, 'infinite loop', 1, true) ~= nil");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, "false,dead,true");
}

int gInstructions = 0;
void CountInstruction(lua_State*, lua_Debug*) { ++gInstructions; }

// Instructions that `for i = 1, n do end` runs as a main chunk, counted by a count hook.
int InstructionsOfEmptyLoop(int n) {
    LuaTestState lua;
    gInstructions = 0;
    lua_sethook(lua.L, CountInstruction, LUA_MASKCOUNT, 1);
    LuaRunResult r = lua.Run("for i = 1, " + std::to_string(n) + " do end");
    EXPECT_TRUE(r.ok) << r.text;
    return gInstructions;
}

TEST(LuaWatchdog, ExactlyOneHundredThousandInstructionsMayRun) {
    const int fixed = InstructionsOfEmptyLoop(0);
    const int perPass = InstructionsOfEmptyLoop(1) - fixed;
    ASSERT_EQ(perPass, 1);  // the loop's own instruction, jumping to itself
    ASSERT_EQ(InstructionsOfEmptyLoop(10), fixed + 10);
    const int limit = 100000 - fixed;
    LuaTestState lua;
    EXPECT_TRUE(lua.Run("for i = 1, " + std::to_string(limit) + " do end").ok);
    LuaRunResult r = lua.Run("for i = 1, " + std::to_string(limit + 1) + " do end");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, std::string("test:1: ") + kLoopMessage);
}

}  // namespace
