// Calls from the engine into scripts: LUAFunction callbacks, calls by name and by reference,
// input events, and whether a callback runs as a thread or as a plain call.

#include <gtest/gtest.h>

#include "ScriptThreadEnv.h"
#include "meta/MetaIntrinsicTypes.h"
#include "script/LUAFunction.h"
#include "script/ScriptRegistration.h"

namespace {

using scripttest::Lines;
using ScriptCallbacks = scripttest::ScriptThreadEnv;

// Runs the named global as the object cache's loading refresh does: threads switched off.
int luaTestPlainCall(lua_State* L)
{
    // Read before the stack is cleared: Lua vouches for the string's memory only while the value
    // is on it.
    const String name(lua_tostring(L, 1));
    lua_settop(L, 0);
    ScriptManager::SetScriptThreadsEnabled(false);
    ScriptManager::CallFunctionByName(name);
    // Threads go back on without a look at the earlier state, so this is for callers that run with
    // threads on.
    ScriptManager::SetScriptThreadsEnabled(true);
    return 0;
}
// An engine function as a callback: how it was run and what it was given.
Lines sEngineCalls;
// Writes one line per call: "thread" when the state it runs on is the current script thread,
// otherwise "plain", followed by the arguments. Strings and numbers appear as text and anything
// else as its type name, since lua_tostring gives null for a table and that must not reach
// std::string.
int luaTestEngineCallback(lua_State* L)
{
    std::string call = ScriptManager::GetCurrentThread() == L ? "thread" : "plain";
    for (int i = 1; i <= lua_gettop(L); ++i)
        call += std::string(" ") + (lua_type(L, i) == LUA_TSTRING || lua_type(L, i) == LUA_TNUMBER ? lua_tostring(L, i) : luaL_typename(L, i));
    sEngineCalls.push_back(call);
    return 0;
}

// Must stand before the two registrations, which take it while they are built; objects in one file
// are built from top to bottom.
ScriptFunctionGroup sGroup;
ScriptRegistration sPlainCall(sGroup, luaTestPlainCall, "TestPlainCall");
ScriptRegistration sEngineCallback(sGroup, luaTestEngineCallback, "TestEngineCallback");

TEST_F(ScriptCallbacks, ACallbackByNameComparesByNameAndCallsTheFunctionWithItsArgument)
{
    LUAFunction* early = LUAFunction::ConstructFromName(String("OnKey"));
    // The function does not exist yet, so there is no reference, but the callback keeps its name.
    EXPECT_EQ(early->GetReference(), -1);
    int value = 7;
    early->Call(&value, GetMetaClassDescription<int>());  // not defined yet: nothing happens

    ASSERT_EQ(Run("function OnKey(v) print('key ', v) end"), "");
    LUAFunction* late = LUAFunction::ConstructFromName(String("OnKey"));
    LUAFunction* otherCase = LUAFunction::ConstructFromName(String("onkey"));
    // Equal although one was made before the function existed and the other after it. The name
    // decides, and its case counts.
    EXPECT_TRUE(early->IsSameBinding(*late));
    EXPECT_FALSE(late->IsSameBinding(*otherCase));
    late->Call(&value, GetMetaClassDescription<int>());
    EXPECT_EQ(Printed(), Lines{"key 7"});

    // A shutdown leaves callbacks attached but empty until they get their name again.
    ScriptManager::Shutdown();
    ASSERT_TRUE(ScriptManager::CreateState());
    ASSERT_EQ(Run("function OnKey(v) print('again ', v) end"), "");
    late->Call(&value, GetMetaClassDescription<int>());
    EXPECT_EQ(Printed(), Lines{});
    EXPECT_EQ(late->GetIdentifier(), 0);
    late->SetFunctionName(String("OnKey"));
    late->Call(&value, GetMetaClassDescription<int>());
    EXPECT_EQ(Printed(), Lines{"again 7"});
    delete early;
    delete late;
    delete otherCase;
    // Each callback is on this list until it is deleted, so an empty list shows that none is left
    // behind.
    EXPECT_TRUE(LUAFunction::GetList().IsEmpty());
}

TEST_F(ScriptCallbacks, ACallbackIsAThreadWhileThreadsAreOnAndAPlainCallOtherwise)
{
    ASSERT_EQ(Run("function Slow() print('begin') Sleep(0.1) print('end') end"), "");
    ScriptManager::CallFunctionByName(String("Slow"));
    // The thread runs up to its first Sleep inside the call itself, before any frame has passed.
    EXPECT_EQ(Printed(), Lines{"begin"});
    EXPECT_EQ(ThreadCount(), 1);
    Frame(0.1f);
    EXPECT_EQ(Printed(), Lines{"end"});

    ScriptManager::SetScriptThreadsEnabled(false);
    const int threads = ThreadCount();
    mCapture.Clear();
    // Goes back together with the capture, so that Printed starts from the first new line.
    mPrintedSeen = 0;
    ScriptManager::CallFunctionByName(String("Slow"));
    // Both lines come at once: Sleep reports that it cannot wait and returns, and the function
    // runs on.
    EXPECT_EQ(Printed(), (Lines{"begin", "end"}));
    EXPECT_EQ(LinesOn("ScriptError").size(), 1u);  // the sleep could not suspend it
    EXPECT_EQ(ThreadCount(), threads);
}

TEST_F(ScriptCallbacks, ASleepInAPlainCallMadeByAThreadLeavesThatThreadAwake)
{
    ASSERT_EQ(Run("function Inner() Sleep(5) print('inner done') end\n"
                  "t = ThreadStart(function() TestPlainCall('Inner') print('outer on') Yield() print('outer next') end)"),
              "");
    // All of this happens in ThreadStart. The outer thread calls Inner as a plain call, the
    // Sleep(5) in it is refused, and the thread goes on until its own Yield.
    EXPECT_EQ(Printed(), (Lines{"inner done", "outer on"}));
    EXPECT_EQ(LinesOn("ScriptError"), Lines{"test:1: Sleep called outside a script thread; nothing done."});
    EXPECT_EQ(Command("ThreadIsSleeping(t)"), std::vector<std::string>{"false"});
    // One ordinary frame is enough to go on. Had the five seconds been put on the outer thread, it
    // would still be asleep.
    Frame();
    EXPECT_EQ(Printed(), Lines{"outer next"});
}

TEST_F(ScriptCallbacks, AnEngineFunctionIsCalledBackAsAThreadLikeAScriptFunction)
{
    sEngineCalls.clear();
    const int ref = ScriptManager::GetFunctionRef(String("TestEngineCallback"));
    ScriptManager::CallFunctionByName(String("TestEngineCallback"));
    ScriptManager::CallFunctionRef(ref, String("a"), String("b"));
    // The event's values arrive as one table, so the recorded line is "thread table" and not a row
    // of numbers.
    ScriptManager::CallFunctionRefWithEvent(ref, 13, 1, 0.5f, 0.25f, nullptr, 2);
    LUAFunction* callback = LUAFunction::ConstructFromName(String("TestEngineCallback"));
    int value = 7;
    callback->Call(&value, GetMetaClassDescription<int>());
    delete callback;
    // The same reference is now called with threads off, which gives the one "plain" line at the
    // end of the expected list.
    ScriptManager::SetScriptThreadsEnabled(false);
    ScriptManager::CallFunctionRef(ref, String("off"));
    ScriptManager::SetScriptThreadsEnabled(true);
    ScriptManager::ReleaseRef(ref);
    EXPECT_EQ(sEngineCalls, (Lines{"thread", "thread a b", "thread table", "thread 7", "plain off"}));
    EXPECT_EQ(LinesOn("ScriptError"), Lines{});
    // A frame passes before the count, so that threads which have finished are gone from the list.
    Frame();
    ASSERT_EQ(ThreadCount(), 0);

    // One that waits suspends its own thread until the wait is over.
    const int sleep = ScriptManager::GetFunctionRef(String("Sleep"));
    // The argument is text, and Lua turns it into the number 0.15. One frame of 0.1 is too short
    // and the second makes 0.2, so the thread wakes there; it leaves the list on the third.
    ScriptManager::CallFunctionRef(sleep, String("0.15"));
    ScriptManager::ReleaseRef(sleep);
    ASSERT_EQ(ThreadCount(), 1);
    // Safe to read as the only thread, because the count above was asserted to be 1.
    ScriptObject* thread = ScriptObject::GetThreadList().GetHead();
    EXPECT_EQ(thread->mState, ScriptObject::eSleeping);
    Frame(0.1f);
    EXPECT_EQ(thread->mState, ScriptObject::eSleeping);
    Frame(0.1f);
    EXPECT_EQ(thread->mState, ScriptObject::eRunning);
    Frame(0.1f);
    EXPECT_EQ(ThreadCount(), 0);
    EXPECT_EQ(LinesOn("ScriptError"), Lines{});
    // The calls must leave the main Lua stack as they found it, waits included.
    EXPECT_EQ(lua_gettop(ScriptManager::GetLuaState()), 0);
}

TEST_F(ScriptCallbacks, FunctionsAreFoundByNameOnlyWhenTheyAreFunctions)
{
    ASSERT_EQ(Run("function F() print('F') end T = {}"), "");
    EXPECT_TRUE(ScriptManager::IsFunctionDefined(String("F")));
    EXPECT_FALSE(ScriptManager::IsFunctionDefined(String("T")));
    EXPECT_FALSE(ScriptManager::IsFunctionDefined(String("f")));
    EXPECT_FALSE(ScriptManager::IsFunctionDefined(String()));

    ScriptManager::CallFunctionByName(String("T"));
    EXPECT_EQ(LinesOn("ScriptError"), Lines{"Function \"T\" does not exist."});

    mCapture.Clear();
    // An unknown name gives reference 0. Calling or releasing 0 does nothing, so a caller need not
    // check first.
    EXPECT_EQ(ScriptManager::GetFunctionRef(String("Nothing")), 0);
    EXPECT_EQ(LinesOn(""), Lines{"Lua Function Nothing can not be found!"});
    ScriptManager::CallFunctionRef(0);
    ScriptManager::ReleaseRef(0);

    const int ref = ScriptManager::GetFunctionRef(String("F"));
    // ASSERT, since a reference of 0 would make the calls below pass over the function in silence.
    ASSERT_GT(ref, 0);
    ScriptManager::CallFunctionRef(ref);
    ScriptManager::CallFunctionByNameDirect(String("F"));
    EXPECT_EQ(Printed(), (Lines{"F", "F"}));
    ScriptManager::ReleaseRef(ref);
    EXPECT_EQ(lua_gettop(ScriptManager::GetLuaState()), 0);
}

TEST_F(ScriptCallbacks, ProtectedCallsByReferenceReturnTheirStatusAndAnswer)
{
    ASSERT_EQ(Run("function Yes(t) return t == 'ask' end function Fails(t) local x = nil; return x.y end"), "");
    // Each row gives the status and the answer expected. Fails indexes a nil, so its status is
    // LUA_ERRRUN and the answer is false.
    const struct {
        const char* function;
        const char* text;
        int status;
        bool answer;
    } cases[] = {{"Yes", "ask", 0, true}, {"Yes", "other", 0, false}, {"Fails", "ask", LUA_ERRRUN, false}};
    for (const auto& c : cases) {
        const int ref = ScriptManager::GetFunctionRef(String(c.function));
        bool answer = false;
        EXPECT_EQ(ScriptManager::CallFunctionRefProtected(ref, String(c.text), answer), c.status) << c.function;
        EXPECT_EQ(answer, c.answer) << c.function << " " << c.text;
        ScriptManager::ReleaseRef(ref);
    }
    // The failed call is told through its status only; nothing goes to the script error log.
    EXPECT_EQ(LinesOn("ScriptError"), Lines{});
}

TEST_F(ScriptCallbacks, InputHandlersGetTheEventTable)
{
    ASSERT_EQ(Run("function OnInput(e) print(e.code, ',', e.type, ',', e.x, ',', e.y, ',', e.controller, ',', e.agent, ',', e.agentName) end\n"
                  "Handler = setmetatable({}, {__index = {OnEvent = function(self, e) print(self == Handler, e.code) end}})"),
              "");
    const int ref = ScriptManager::GetFunctionRef(String("OnInput"));
    // The arguments are code 13, type 1, x 0.5, y 0.25, no agent, controller 2. Without an agent,
    // e.agent is nil and e.agentName is empty, which is why the expected line ends in a comma.
    ScriptManager::CallFunctionRefWithEvent(ref, 13, 1, 0.5f, 0.25f, nullptr, 2);
    EXPECT_EQ(Printed(), Lines{"13,1,0.5,0.25,2,nil,"});

    lua_State* L = ScriptManager::GetLuaState();
    // The pushed table is taken off the stack again by luaL_ref, which leaves only the registry
    // reference.
    ScriptManager::PushGlobalRaw(L, "Handler");
    const int table = luaL_ref(L, LUA_REGISTRYINDEX);
    // OnEvent is not in Handler itself but behind its __index, so the lookup has to follow the
    // metatable. The printed "true" shows that self is Handler.
    ScriptManager::CallMethodWithEvent(table, String("OnEvent"), 27, 0, 0.0f, 0.0f, nullptr, 0);
    EXPECT_EQ(Printed(), Lines{"true27"});
    ScriptManager::ReleaseRef(table);
    ScriptManager::ReleaseRef(ref);
}

} // namespace
