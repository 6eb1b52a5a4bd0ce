// The instruction watchdog: more than 100000 instructions in one run of a Lua function,
// counted per interpreter invocation and reset by every Lua call and return, is an error.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "LuaTestState.h"

extern "C" {
#include "lobject.h"
}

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

// The watchdog by the shapes of code it counts: straight runs, backward jumps, branches, calls,
// returns, coroutines and hooks. The interpreter charges a straight run of instructions at its
// start and steps one instruction at a time only near the limit or while hooks are set; either
// way exactly 100000 instructions run and the 100001st never does.
namespace watchdog_shapes {

// The watchdog's rule, kept by hooks beside the interpreter: a count for each invocation of the
// interpreter, advanced by every instruction; a Lua function called from Lua, or returning to
// one, starts the count of the same invocation again; one called from C (a protected call, a
// resume) begins an invocation of its own, which ends with its return or with the C function
// that was running below it (an error); a resume after a yield starts the count again. The
// hooks set on a thread pass to the coroutines it makes.
struct Model {
    struct Frame {
        bool cFunction;
        long count;
    };
    std::map<lua_State*, std::vector<Frame>> frames;
    long peak = 0;
};
Model* gModel = nullptr;

bool CallerIsLua(lua_State* L)
{
    lua_Debug caller;
    if (!lua_getstack(L, 1, &caller))
        return false;
    lua_getinfo(L, "S", &caller);
    return caller.what[0] != 'C';
}

void ModelHook(lua_State* L, lua_Debug* ar)
{
    std::vector<Model::Frame>& frames = gModel->frames[L];
    if (ar->event == LUA_HOOKCOUNT) {
        if (frames.empty() || frames.back().cFunction)
            frames.push_back({false, 0});
        gModel->peak = std::max(gModel->peak, ++frames.back().count);
        return;
    }
    lua_getinfo(L, "nS", ar);
    const bool cFunction = ar->what[0] == 'C';
    if (ar->event == LUA_HOOKCALL) {
        if (cFunction)
            frames.push_back({true, 0});
        else if (CallerIsLua(L) && !frames.empty() && !frames.back().cFunction)
            frames.back().count = 0;
        else
            frames.push_back({false, 0});
    } else if (ar->event == LUA_HOOKRET) {
        if (cFunction) {
            // Drops what ran above it, invocations an error ended included.
            while (!frames.empty() && !frames.back().cFunction)
                frames.pop_back();
            if (!frames.empty())
                frames.pop_back();
            const bool resumed = ar->name != nullptr && std::string(ar->name) == "yield";
            if (resumed && !frames.empty())
                frames.back().count = 0;
        } else if (CallerIsLua(L) && !frames.empty()) {
            frames.back().count = 0;
        } else if (!frames.empty()) {
            frames.pop_back();
        }
    }
}

// The error handler: the message and the first local of the function that raised it.
int NoteFirstLocal(lua_State* L)
{
    std::string text = lua_isstring(L, 1) ? lua_tostring(L, 1) : "?";
    lua_Debug ar;
    if (lua_getstack(L, 1, &ar)) {
        if (const char* name = lua_getlocal(L, &ar, 1)) {
            text += std::string(" ") + name + "=" + (lua_isnumber(L, -1) ? std::to_string(lua_tointeger(L, -1)) : "?");
            lua_pop(L, 1);
        }
    }
    lua_pushstring(L, text.c_str());
    return 1;
}

struct ShapeRun {
    std::string message;
    long peak = 0;
};

// Runs the global function `body` that the chunk defines, in a fresh state: without hooks, as
// games run, or with the model's, which make every interpreter loop step.
ShapeRun RunBody(const std::string& chunk, bool modelled)
{
    // No hook, interrupt or function with a run past the limit is left from an earlier run.
    EXPECT_EQ(luaO_trap.any, 0u);
    LuaTestState lua;
    lua_State* L = lua.L;
    LuaRunResult defined = lua.Run(chunk);
    EXPECT_TRUE(defined.ok) << defined.text;
    Model model;
    if (modelled) {
        gModel = &model;
        lua_sethook(L, ModelHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
    }
    lua_pushcfunction(L, NoteFirstLocal);
    lua_getglobal(L, "body");
    ShapeRun run;
    run.message = lua_pcall(L, 0, 0, 1) != 0 ? lua_tostring(L, -1) : "returned";
    lua_sethook(L, nullptr, 0, 0);
    gModel = nullptr;
    run.peak = model.peak;
    return run;
}

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

struct Shape {
    const char* what;
    std::string chunk;
};

TEST(LuaWatchdog, EveryShapeRunsTheLimitAndStopsBeforeTheNextInstruction)
{
    const Shape shapes[] = {
        {"a straight run longer than the limit",
         "function body()\nlocal n = 0\n" + Repeat("n = n + 1\n", 100010) + "end\n"},
        {"a loop whose run is longer than the room given at once",
         "function body()\nlocal n = 0\nwhile true do\n" + Repeat("n = n + 1\n", 1500) + "end\nend\n"},
        {"a short loop", "function body()\nlocal n = 0\nwhile true do\nn = n + 1\nend\nend\n"},
        {"a numeric for", "function body()\nlocal n = 0\nfor i = 1, 1e6 do\nn = n + 1\nend\nend\n"},
        {"repeat with a test", "function body()\nlocal n = 0\nrepeat\nn = n + 1\nuntil n < 0\nend\n"},
        {"branches taken and not, a skipped load",
         "function body()\nlocal n = 0\nwhile true do\nn = n + 1\n"
         "if n % 2 == 0 then\nn = n + 0\nelseif n % 3 <= 1 then\nn = n - 0\nend\n"
         "local b = n > 3\nlocal c = b and n or 0\nif not c then\nn = 0\nend\nend\nend\n"},
        {"closures with upvalues made in the loop",
         "function body()\nlocal n, up = 0, 1\nwhile true do\nn = n + 1\n"
         "local f = function() return up + n end\nend\nend\n"},
        {"a table constructor whose list needs a word of its own",
         "function body()\nlocal n = 0\nwhile true do\nn = n + 1\nlocal t = {\n" + Repeat(Repeat("1, ", 50) + "\n", 520) +
             "}\nend\nend\n"},
        {"a call and its return start the count again",
         "local function f() return 1 end\n"
         "function body()\nlocal n = 0\nwhile true do\nn = n + 1\nif n == 20000 then\nf()\nend\nend\nend\n"},
        {"the called function counts its own",
         "local function g() local n = 0 while true do\nn = n + 1\nend end\n"
         "function body()\nlocal n = 0\nfor i = 1, 30000 do\nn = n + 1\nend\ng()\nend\n"},
        {"a tail call starts the count again",
         "local function g() local n = 0 while true do\nn = n + 1\nend end\n"
         "function body()\nlocal n = 0\nfor i = 1, 30000 do\nn = n + 1\nend\nreturn g()\nend\n"},
        {"a return starts the count again",
         "local function f(m) local n = 0 for i = 1, m do\nn = n + 1\nend return n end\n"
         "function body()\nlocal n = f(40000)\nwhile true do\nn = n + 1\nend\nend\n"},
        {"calls of C functions do not", "function body()\nlocal n = 0\nwhile true do\nn = n + 1\ntype(n)\nend\nend\n"},
        {"a protected call counts on its own, and its caller goes on counting",
         "function body()\nlocal n = 0\nfor i = 1, 30000 do\nn = n + 1\nend\n"
         "pcall(function() local n = 0 while true do\nn = n + 1\nend end)\nwhile true do\nn = n + 1\nend\nend\n"},
        {"a coroutine counts from each resume",
         "function body()\nlocal co = coroutine.wrap(function()\nlocal n = 0\nfor i = 1, 40000 do\nn = n + 1\nend\n"
         "coroutine.yield()\nwhile true do\nn = n + 1\nend\nend)\nco()\nco()\nend\n"},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const ShapeRun stepped = RunBody(shape.chunk, true);
        EXPECT_EQ(stepped.peak, 100000);
        EXPECT_NE(stepped.message.find(kLoopMessage), std::string::npos) << stepped.message;
        // Without hooks the loop charges whole runs: the same instruction is the one refused.
        const ShapeRun fast = RunBody(shape.chunk, false);
        EXPECT_EQ(fast.message, stepped.message);

    }
}

// A C function that does nothing, in place of one that sets a hook.
int DoNothing(lua_State*) { return 0; }

TEST(LuaWatchdog, AHookSetWhileALoopRunsKeepsItsCount)
{
    // From the call on, the loop steps through every instruction; the count goes on where it was.
    const std::string loop = "function body()\nlocal n = 0\nwhile true do\nn = n + 1\nif n == 20000 then\n"
                             "hook(function() end, '', 1000000)\nend\nend\nend\n";
    std::string messages[2];
    for (int hooks = 0; hooks < 2; ++hooks) {
        LuaTestState lua;
        if (hooks == 0)
            lua_register(lua.L, "hook", DoNothing);
        else
            lua.Run("hook = debug.sethook");
        ASSERT_TRUE(lua.Run(loop).ok);
        lua_pushcfunction(lua.L, NoteFirstLocal);
        lua_getglobal(lua.L, "body");
        ASSERT_NE(lua_pcall(lua.L, 0, 0, 1), 0);
        messages[hooks] = lua_tostring(lua.L, -1);
        EXPECT_EQ(luaO_trap.is.hooked, hooks);
        lua_sethook(lua.L, nullptr, 0, 0);
    }
    EXPECT_NE(messages[0].find(kLoopMessage), std::string::npos) << messages[0];
    EXPECT_EQ(messages[1], messages[0]);
    EXPECT_EQ(luaO_trap.is.hooked, 0);
}

// Runs `for k in next, big do end` over a table of n entries, after `pad` instructions; with
// stepping, while a count hook is set on another thread.
LuaRunResult RunGenericFor(int n, int pad, bool stepping)
{
    LuaTestState lua;
    lua_createtable(lua.L, n, 0);
    for (int i = 1; i <= n; ++i) {
        lua_pushboolean(lua.L, 1);
        lua_rawseti(lua.L, -2, i);
    }
    lua_setglobal(lua.L, "big");
    lua_State* other = lua_newthread(lua.L);
    lua_setglobal(lua.L, "other");  // kept, so that no collection ends it and its hook with it
    if (stepping)
        lua_sethook(other, CountInstruction, LUA_MASKCOUNT, 1000000000);
    LuaRunResult r = lua.Run("local t = big" + Repeat(" local p = 0", pad) + "\nfor k in next, t do end");
    lua_sethook(other, nullptr, 0, 0);
    return r;
}

// Instructions that run without a pass.
int InstructionsWithoutPasses(int pad)
{
    LuaTestState lua;
    lua_newtable(lua.L);
    lua_setglobal(lua.L, "big");
    gInstructions = 0;
    lua_sethook(lua.L, CountInstruction, LUA_MASKCOUNT, 1);
    EXPECT_TRUE(lua.Run("local t = big" + Repeat(" local p = 0", pad) + "\nfor k in next, t do end").ok);
    lua_sethook(lua.L, nullptr, 0, 0);
    return gInstructions;
}

TEST(LuaWatchdog, AGenericForCountsItsJumpBackAsAStepOfItsOwn)
{
    // Each pass runs one instruction and counts two: the loop's test and its jump back.
    const int pad = InstructionsWithoutPasses(0) % 2;
    const int withoutPasses = InstructionsWithoutPasses(pad);
    ASSERT_EQ(withoutPasses % 2, 0);
    const int passes = (100000 - withoutPasses) / 2;
    for (bool stepping : {false, true}) {
        SCOPED_TRACE(stepping ? "stepping" : "charging whole runs");
        EXPECT_TRUE(RunGenericFor(passes, pad, stepping).ok);
        LuaRunResult r = RunGenericFor(passes + 1, pad, stepping);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.text, std::string("test:2: ") + kLoopMessage);
    }
}

}  // namespace watchdog_shapes

namespace watchdog_boundary {

using watchdog_shapes::Repeat;

// `body`: `passes` passes of a numeric for, then `straight` additions, then `seen = n`, a side
// effect of its own instruction, then its return. "seen = n" is on line 6 + straight.
std::string Body(int passes, int straight)
{
    return "function body()\nlocal n = 0\nfor i = 1, " + std::to_string(passes) + " do\nn = n + 1\nend\n" +
           Repeat("n = n + 1\n", straight) + "seen = n\nend\n";
}

enum class Hook { kNone, kOnThisThread, kOnAnotherThread };

// Defines the body and calls it from C; the error, or "returned".
std::string CallBody(LuaTestState& lua, const std::string& chunk, Hook hook)
{
    EXPECT_TRUE(lua.Run(chunk).ok);
    lua_State* other = lua_newthread(lua.L);
    lua_setglobal(lua.L, "other");  // kept, so that no collection ends it and its hook with it
    lua_State* hooked = hook == Hook::kOnThisThread ? lua.L : hook == Hook::kOnAnotherThread ? other : nullptr;
    if (hooked != nullptr)
        lua_sethook(hooked, CountInstruction, LUA_MASKCOUNT, 1000000000);  // set, never called
    lua_getglobal(lua.L, "body");
    const std::string outcome = lua_pcall(lua.L, 0, 0, 0) != 0 ? lua_tostring(lua.L, -1) : "returned";
    if (hooked != nullptr)
        lua_sethook(hooked, nullptr, 0, 0);
    lua_settop(lua.L, 0);
    return outcome;
}

// Instructions the body runs, counted by a hook on each.
int InstructionsOf(const std::string& chunk)
{
    LuaTestState lua;
    EXPECT_TRUE(lua.Run(chunk).ok);
    gInstructions = 0;
    lua_sethook(lua.L, CountInstruction, LUA_MASKCOUNT, 1);
    lua_getglobal(lua.L, "body");
    EXPECT_EQ(lua_pcall(lua.L, 0, 0, 0), 0);
    lua_sethook(lua.L, nullptr, 0, 0);
    return gInstructions;
}

TEST(LuaWatchdog, TheInstructionPastTheLimitNeverRuns)
{
    // Where the limit falls: in a straight run after a loop, shorter and longer than the room
    // given at once (a run that would cross the limit in its middle), and in a straight run longer
    // than the limit itself.
    const struct {
        const char* what;
        int passes;
    } places[] = {
        {"a short run after a loop", 49700},
        {"a run longer than the room after a loop", 48000},
        {"a run longer than the limit", 0},
    };
    const struct {
        const char* what;
        Hook hook;
    } hooks[] = {
        {"no hook", Hook::kNone},
        {"a hook on the thread", Hook::kOnThisThread},
        {"a hook on another thread", Hook::kOnAnotherThread},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.what);
        // The straight run that makes the body's return its 100000th instruction.
        const int straight = 100000 - InstructionsOf(Body(place.passes, 0));
        ASSERT_EQ(InstructionsOf(Body(place.passes, straight)), 100000);
        for (const auto& hook : hooks) {
            SCOPED_TRACE(hook.what);
            // The return is the 100000th: the body returns.
            LuaTestState lua;
            EXPECT_EQ(CallBody(lua, Body(place.passes, straight), hook.hook), "returned");
            EXPECT_EQ(lua.Run("return seen").text, std::to_string(place.passes + straight));
            // The store is the 100000th: it is seen; the return after it is refused.
            LuaTestState storeLast;
            EXPECT_EQ(CallBody(storeLast, Body(place.passes, straight + 1), hook.hook),
                      "test:" + std::to_string(7 + straight + 1) + ": " + kLoopMessage);
            EXPECT_EQ(storeLast.Run("return seen").text, std::to_string(place.passes + straight + 1));
            // The store is the 100001st: it never runs.
            LuaTestState storePast;
            EXPECT_EQ(CallBody(storePast, Body(place.passes, straight + 2), hook.hook),
                      "test:" + std::to_string(6 + straight + 2) + ": " + kLoopMessage);
            EXPECT_EQ(storePast.Run("return seen").text, "nil");
        }
    }
}

}  // namespace watchdog_boundary
