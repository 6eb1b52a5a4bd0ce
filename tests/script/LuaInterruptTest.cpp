// The interrupt: raised from outside the interpreter, it stops a script that the instruction
// watchdog lets run for ever, and every script after it, until it is lowered.

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "LuaTestState.h"
#include "os/QuitSignals.h"
#include "script/ScriptInterrupt.h"

namespace {

const char* const kInterrupted = "interrupted: the program is quitting";

// Called by the scripts below: raises the interrupt on its n-th call, as a signal arriving while
// the script runs would.
int gCallsLeft = 0;
int RaiseOnCall(lua_State*)
{
    if (--gCallsLeft == 0)
        ScriptInterrupt::Raise();
    return 0;
}

struct InterruptCase {
    const char* what;
    const char* chunk;
};

class LuaInterrupt : public ::testing::Test {
protected:
    void SetUp() override { lua_register(lua.L, "Tick", RaiseOnCall); }
    void TearDown() override { ScriptInterrupt::Lower(); }
    LuaTestState lua;
};

TEST_F(LuaInterrupt, StopsLoopsTheWatchdogLetsRunAndScriptsThatCatchIt)
{
    const InterruptCase cases[] = {
        {"calling a Lua function", "local function f() Tick() end while true do f() end"},
        {"in a coroutine", "local co = coroutine.wrap(function() local function f() Tick() end while true do f() end end)\n"
                           "co()"},
        {"catching it", "local function f() Tick() end while true do pcall(f) end"},
        {"catching it in a coroutine",
         "local function f() Tick() end\n"
         "while true do coroutine.resume(coroutine.create(function() while true do f() end end)) end"},
    };
    for (const InterruptCase& c : cases) {
        SCOPED_TRACE(c.what);
        gCallsLeft = 5000;
        LuaRunResult r = lua.Run(c.chunk);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.text.find(kInterrupted), std::string::npos) << r.text;
        EXPECT_TRUE(ScriptInterrupt::IsRaised());

        // Raised, it fails every script at once; lowered, scripts run again.
        EXPECT_FALSE(lua.Run("return 1").ok);
        ScriptInterrupt::Lower();
        EXPECT_FALSE(ScriptInterrupt::IsRaised());
        r = lua.Run("local n = 0 for i = 1, 1000 do n = n + i end return n");
        EXPECT_TRUE(r.ok) << r.text;
        EXPECT_EQ(r.text, "500500");
    }
}

TEST_F(LuaInterrupt, AQuitSignalRaisesItThroughTheSignalHook)
{
    ASSERT_TRUE(os::InstallQuitSignals(ScriptInterrupt::Raise));
    lua_register(lua.L, "Quit", [](lua_State*) {
        if (--gCallsLeft == 0)
            std::raise(SIGTERM);
        return 0;
    });
    gCallsLeft = 100;
    LuaRunResult r = lua.Run("local function f() Quit() end\nwhile true do f() end");
    EXPECT_EQ(os::GetQuitSignal(), SIGTERM);
    os::RemoveQuitSignals();
    EXPECT_FALSE(r.ok);
    // In the function that was running when the signal came.
    EXPECT_EQ(r.text, std::string("test:1: ") + kInterrupted);
}

// The watch's check, as the engine's looks for a close waiting: here one always is.
int gChecks = 0;
void CloseIsWaiting()
{
    ++gChecks;
    ScriptInterrupt::Raise();
}

TEST_F(LuaInterrupt, AWatchHasAScriptThatHoldsTheFrameLookForAQuitAndEndIt)
{
    gChecks = 0;
    ScriptInterrupt::StartWatch(CloseIsWaiting, 30);
    // Nothing notes progress while the script runs: after the stuck time its next instruction
    // calls the check.
    LuaRunResult r = lua.Run("local function f() end\nwhile true do f() end");
    ScriptInterrupt::StopWatch();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.text.find(kInterrupted), std::string::npos) << r.text;
    EXPECT_GE(gChecks, 1);
    ScriptInterrupt::Lower();

    // Stopped, the watch asks for nothing more.
    gChecks = 0;
    EXPECT_TRUE(lua.Run("local n = 0 for i = 1, 30000 do n = n + 1 end return n").ok);
    EXPECT_EQ(gChecks, 0);
}

}  // namespace
