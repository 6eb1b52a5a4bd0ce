// The script state: registered functions as globals, the libraries, the references it keeps, the
// start-up globals, the system file, and a shutdown after which a new state can be made.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ScriptTestEnv.h"
#include "resources/ObjCacheMgr.h"
#include "script/ScriptInterrupt.h"
#include "script/ScriptRegistration.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

using scripttest::Prefs;
using ScriptState = scripttest::ScriptEnv;

// Counts the calls of the Lua function registered below as InputMapperDeactivateAll. It is shared
// by the whole program, so a test that reads it sets it to zero first.
int gDeactivateCalls = 0;

// Both arguments are read before the stack is cleared, since lua_settop(L, 0) drops them. The
// returned 1 tells Lua that one value, the sum, is on the stack; an argument that isn't a number
// counts as 0.
int luaTestAdd(lua_State* L)
{
    const lua_Number sum = lua_tonumber(L, 1) + lua_tonumber(L, 2);
    lua_settop(L, 0);
    lua_pushnumber(L, sum);
    return 1;
}

int luaTestDeactivateAll(lua_State* L)
{
    ++gDeactivateCalls;
    lua_settop(L, 0);
    return 0;
}

// The group stands before its registrations because they take a reference to it, and objects of
// one source file are constructed in the order of their declaration.
ScriptFunctionGroup sTestGroup;
ScriptRegistration sTestAdd(sTestGroup, luaTestAdd, "TestAdd");
ScriptRegistration sTestDeactivate(sTestGroup, luaTestDeactivateAll, "InputMapperDeactivateAll");
ScriptFunctionGroup sEmptyGroup;
// Renamed "coroutine" by a test, it replaces that library in every new state and breaks the set-up.
ScriptRegistration sTestStateBreaker(sTestGroup, luaTestAdd, "TestStateBreaker");

// The rounds call CreateState again with no Shutdown between them, so the registrations have to
// outlast the state that first used them.
TEST_F(ScriptState, RegisteredFunctionsAreGlobalsInEveryNewState)
{
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(ScriptManager::CreateState());
        ASSERT_EQ(Run("sum = TestAdd(2, 3)"), "");
        EXPECT_EQ(Global("sum"), "5") << "round " << round;
    }
}

TEST_F(ScriptState, AFunctionRegisteredInALibraryFileNothingReferencesIsAGlobal)
{
    // The probe lives in a static library linked like every engine library; an archive linked
    // the ordinary way would leave its file out of the program.
    ASSERT_TRUE(ScriptManager::CreateState());
    ASSERT_EQ(Run("probe = UnreferencedProbe()"), "");
    EXPECT_EQ(Global("probe"), "linked");
}

TEST_F(ScriptState, OpensTheLibrariesWithoutTheUnsafeFunctions)
{
    ASSERT_TRUE(ScriptManager::CreateState());
    const struct {
        const char* expression;
        const char* type;
    } cases[] = {
        {"coroutine.create", "function"}, {"table.find", "function"}, {"table.contains", "function"},
        {"io.write", "function"},         {"io.open", "function"},    {"os.time", "function"},
        {"os.clock", "function"},         {"string.format", "function"}, {"math.floor", "function"},
        {"debug.traceback", "function"},  {"require", "function"},    {"package", "table"},
        {"_ALERT", "function"},
        {"os.execute", "nil"}, {"os.remove", "nil"}, {"os.rename", "nil"}, {"os.exit", "nil"},
        {"os.tmpname", "nil"}, {"io.popen", "nil"},  {"loadlib", "nil"},   {"package.loadlib", "nil"},
    };
    // Each expression is pasted into a call of type, as in "kind = type(os.execute)". A removed
    // function gives "nil", but its table must still exist: indexing a missing os would be an
    // error and Run would not return an empty string.
    for (const auto& c : cases) {
        ASSERT_EQ(Run(std::string("kind = type(") + c.expression + ")"), "");
        EXPECT_EQ(Global("kind"), c.type) << c.expression;
    }
    // The handlers are the engine's: error reports and returns instead of raising.
    EXPECT_EQ(Run("error('reported') after = 1"), "");
    // Both statements are in one chunk, so after is set only when error has returned to its
    // caller.
    EXPECT_EQ(Global("after"), "1");
}

TEST_F(ScriptState, KeepsReferencesToItsNamesHelpersAndMetatables)
{
    ASSERT_TRUE(ScriptManager::CreateState());
    lua_State* L = ScriptManager::GetLuaState();
    // The order is that of the manager's name indices, and the loop's bound is the manager's own
    // count. A name added to the cache needs its entry here at the same index.
    const char* const names[] = {"__ScriptObject", "x", "y", "z", "w", "r", "g", "b", "a", "code", "type",
                                 "controller", "agent", "agentName", "yaw", "pitch", "min", "max"};
    for (int i = 0; i < ScriptManager::kNumCachedNames; ++i) {
        ScriptManager::PushName(L, ScriptManager::CachedName(i));
        EXPECT_STREQ(lua_tostring(L, -1), names[i]);
        lua_pop(L, 1);
    }
    EXPECT_EQ(ScriptManager::GetRefX(), ScriptManager::GetNameRef(ScriptManager::kNameX));

    const struct {
        int ref;
        const char* expression;
    } values[] = {
        {ScriptManager::GetResumeRef(), "return coroutine.resume"},
        {ScriptManager::GetCreateCoroutineRef(), "return kzCreateCoroutine"},
        {ScriptManager::GetResumeCoroutineRef(), "return kzResumeCoroutine"},
        {ScriptManager::GetMetatableRef(ScriptManager::kPropertySetMetaTable), "PropertySetMetaTable"},
        {ScriptManager::GetMetatableRef(ScriptManager::kSymbolMetaTable), "SymbolMetaTable"},
        {ScriptManager::GetMetatableRef(ScriptManager::kGarbageCollectedScriptObjectMetaTable),
         "GarbageCollectedScriptObjectMetaTable"},
    };
    // The expression column holds two kinds of text: one that starts with "return " is run as a
    // chunk, any other is a key into the registry. Either way the expected value lands on top of
    // the referenced one.
    for (const auto& v : values) {
        ASSERT_NE(v.ref, ScriptManager::kNoRef) << v.expression;
        lua_rawgeti(L, LUA_REGISTRYINDEX, v.ref);
        // A metatable by its registry name (scripts no longer reach the registry).
        if (std::strncmp(v.expression, "return ", 7) == 0)
            ASSERT_EQ(luaL_dostring(L, v.expression), 0);
        else
            lua_getfield(L, LUA_REGISTRYINDEX, v.expression);
        // Two nils are raw-equal, so without this check a dead reference and a misspelt name would
        // pass together.
        EXPECT_FALSE(lua_isnil(L, -1)) << v.expression;
        // Raw equality asks for the very same object, so a copy of the function or metatable
        // fails.
        EXPECT_TRUE(lua_rawequal(L, -1, -2)) << v.expression;
        lua_settop(L, 0);
    }
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptState, TheBuiltInHelpersRunCoroutinesAndKeepTheGlobalsFlag)
{
    ASSERT_TRUE(ScriptManager::CreateState());
    EXPECT_EQ(Global("_kzbCollectGlobals"), "true");
    // A resume puts true before the values it hands back: the first gives true, 1, 2 from the
    // yield, the second true, 3 from the return. The third finds the coroutine finished and gives
    // false. The flag is switched off last, after the chunk has made its globals.
    ASSERT_EQ(Run("local co = kzCreateCoroutine(function() coroutine.yield(1, 2) return 3 end)\n"
                  "a1, a2, a3 = kzResumeCoroutine(co)\n"
                  "b1, b2 = kzResumeCoroutine(co)\n"
                  "c1 = kzResumeCoroutine(co)\n"
                  "kzSetErrorOnGlobalCreation()"),
              "");
    EXPECT_EQ(Global("a1") + Global("a2") + Global("a3"), "true12");
    EXPECT_EQ(Global("b1") + Global("b2"), "true3");
    EXPECT_EQ(Global("c1"), "false");
    EXPECT_EQ(Global("_kzbCollectGlobals"), "false");
}

TEST_F(ScriptState, LoadedIsTrueOnlyForTheStateAfterAFlaggedQueue)
{
    const struct {
        bool queue;
        bool flag;
        const char* loaded;
    } steps[] = {
        {false, false, "false"}, {true, true, "true"}, {false, false, "false"}, {true, false, "false"}, {true, true, "true"},
    };
    // The rows depend on their order, as what one creation leaves behind would show in the next.
    // The third row queues nothing after a flagged queue and expects false, so the flag serves one
    // state; the fourth shows that a queue without the flag does not set it.
    for (const auto& s : steps) {
        if (s.queue)
            ScriptManager::QueueScript(String("next.lua"), s.flag);
        ScriptManager::SetSceneOpenedFromTool(s.flag);
        ASSERT_TRUE(ScriptManager::CreateState());
        EXPECT_EQ(Global("loaded"), s.loaded);
        EXPECT_EQ(Global("sceneOpenedFromTool"), s.loaded);
        // Global gives text, in which the string "true" looks like the boolean, so the types are
        // checked apart.
        ASSERT_EQ(Run("kinds = type(loaded) .. type(sceneOpenedFromTool)"), "");
        EXPECT_EQ(Global("kinds"), "booleanboolean");
    }
}

TEST_F(ScriptState, RunsTheSystemFileOnlyWhenItsEncipheredTwinExists)
{
    const struct {
        const char* what;
        const char* pref;  // null: no preference
        const char* file;
        const char* ran;
    } cases[] = {
        {"twin exists", "system.lua", "system.lenc", "true"},
        {"only the plain file", "system.lua", "system.lua", "nil"},
        {"empty preference", "", "system.lenc", "nil"},
        {"no preference", nullptr, "system.lenc", "nil"},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty directory and no preferences. Otherwise the system.lenc
        // of the first case would still be there in the second and its script would run.
        std::filesystem::remove_all(mHost);
        std::filesystem::create_directory(mHost);
        Prefs().clear();
        if (c.pref != nullptr)
            Prefs()["LUA System File"] = c.pref;
        // The script copies the flag while it runs, so collecting shows the value in force at that
        // moment and not the one left afterwards.
        const std::string text = "systemRan = true collecting = _kzbCollectGlobals";
        WriteFile(c.file, std::string(c.file).ends_with(".lenc") ? scripttest::Encipher(text) : text);
        ASSERT_TRUE(ScriptManager::CreateState());
        EXPECT_EQ(Global("systemRan"), c.ran) << c.what;
        // The system file may create globals freely.
        EXPECT_EQ(Global("collecting"), std::string(c.ran) == "true" ? "true" : "nil") << c.what;
    }
}

TEST_F(ScriptState, AnErrorInTheSystemFileIsReportedAndTheStateLives)
{
    Prefs()["LUA System File"] = "system.lua";
    WriteScript("system.lenc", "before = 1\nlocal t = nil\nt.field = 2\nafter = 1");
    ASSERT_TRUE(ScriptManager::CreateState());
    ASSERT_TRUE(ScriptManager::IsInitialized());
    EXPECT_EQ(Global("before"), "1");
    EXPECT_EQ(Global("after"), "nil");
    const auto errors = LinesOn("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("system.lua:3:"), std::string::npos) << errors[0];
    EXPECT_EQ(Run("sum = TestAdd(1, 1)"), "");
    EXPECT_EQ(Global("sum"), "2");
}

// Three cases in turn: no preference makes no state, an empty one makes a state but runs nothing,
// and a named script runs even though a state already exists.
TEST_F(ScriptState, InitializeFollowsTheProjectScriptPreference)
{
    WriteScript("main.lenc", "mainRan = true");
    ScriptManager::Initialize();
    EXPECT_FALSE(ScriptManager::IsInitialized());

    Prefs()["Project Script"] = "";
    ScriptManager::Initialize();
    ASSERT_TRUE(ScriptManager::IsInitialized());
    EXPECT_EQ(Global("mainRan"), "nil");

    Prefs()["Project Script"] = "main.lua";
    ScriptManager::Initialize();
    EXPECT_EQ(Global("mainRan"), "true");
    EXPECT_EQ(ScriptManager::GetCurrentScriptName(), "main.lua");
}

TEST_F(ScriptState, AFailedCreationIsReportedOnceAndTriedAgainForTheNextQueuedScript)
{
    // The destructor puts the name back even when an ASSERT leaves the test early; otherwise every
    // later test in this program would fail to make a state.
    struct Restore {
        ~Restore() { sTestStateBreaker.mName = "TestStateBreaker"; }
    } restore;
    sTestStateBreaker.mName = "coroutine";
    ScriptManager::Update();
    EXPECT_FALSE(ScriptManager::IsInitialized());
    // One failed creation may write several lines, so their number is kept as the unit for the
    // counts below.
    const size_t reported = LinesOn("ScriptError").size();
    ASSERT_GT(reported, 0u);
    for (int frame = 0; frame < 3; ++frame)
        ScriptManager::Update();
    EXPECT_EQ(LinesOn("ScriptError").size(), reported);

    ScriptManager::QueueScript(String("main.lua"), false);
    for (int frame = 0; frame < 3; ++frame)
        ScriptManager::Update();
    EXPECT_FALSE(ScriptManager::IsInitialized());
    // Three frames after the queued script add one more set of reports, so the request earns a
    // single attempt: with 1 line per failure the total is 2, not 4.
    EXPECT_EQ(LinesOn("ScriptError").size(), 2 * reported);

    sTestStateBreaker.mName = "TestStateBreaker";
    WriteScript("main.lenc", "mainRan = true");
    ScriptManager::QueueScript(String("main.lua"), false);
    ScriptManager::Update();
    ASSERT_TRUE(ScriptManager::IsInitialized());
    EXPECT_EQ(Global("mainRan"), "true");
}

TEST_F(ScriptState, InitializeTriesAgainAfterAFailedCreation)
{
    {
        // The inner block ends the failure: on leaving it the name is restored, so the later
        // creation can succeed.
        struct Restore {
            ~Restore() { sTestStateBreaker.mName = "TestStateBreaker"; }
        } restore;
        sTestStateBreaker.mName = "coroutine";
        ScriptManager::Update();
        ASSERT_FALSE(ScriptManager::IsInitialized());
    }
    // No project script: the state is left for the first frame to make.
    ScriptManager::Initialize();
    // Initialize makes no state here, yet it lets the next Update try again. Without it, as the
    // test above shows, further frames leave a failed creation alone.
    EXPECT_FALSE(ScriptManager::IsInitialized());
    ScriptManager::Update();
    EXPECT_TRUE(ScriptManager::IsInitialized());
}

TEST_F(ScriptState, ShutdownTakesDownTheManagersOwnAndClosesTheStateOnlyWhenThereIsOne)
{
    ObjCacheMgr::SetLoadingCall(String("ShowLoading()"));
    ASSERT_TRUE(ScriptManager::CreateState());
    ASSERT_EQ(Run("function OnSetupAgent() end"), "");
    ScriptManager::DoLoad(String("missing.lua"));
    ScriptManager::DoLoad(String("missing.lua"));
    // Two loads leave two entries, though the file is missing and the function is the same both
    // times.
    EXPECT_EQ(ScriptManager::GetAgentSetupCallbacks().GetSize(), 2);
    gDeactivateCalls = 0;
    ScriptManager::Shutdown();
    EXPECT_FALSE(ScriptManager::IsInitialized());
    // The game's input shutdown is the engine's to call, before the state goes.
    EXPECT_EQ(gDeactivateCalls, 0);
    EXPECT_EQ(ScriptManager::GetAgentSetupCallbacks().GetSize(), 0);
    EXPECT_TRUE(ObjCacheMgr::GetLoadingCall().Empty());

    // With no state left, a second shutdown must do nothing and still return.
    ScriptManager::Shutdown();
    EXPECT_FALSE(ScriptManager::IsInitialized());
    EXPECT_EQ(gDeactivateCalls, 0);
}

// Closing the state runs the finalisers left; one that never returns (its loop calls a function,
// which the instruction watchdog allows) is stopped once their time is up, the others still run,
// and the shutdown ends. Run in a child that an alarm ends, so a hang fails instead of waiting.
TEST_F(ScriptState, AFinaliserThatNeverReturnsCannotHoldTheShutdown)
{
    ASSERT_TRUE(ScriptManager::CreateState());
    // Each newproxy(true) has a metatable of its own, so there are three endless finalisers and
    // one that prints. The global kept holds the last one until the state closes.
    ASSERT_EQ(Run("local function f() end\n"
                  "for i = 1, 3 do\n"
                  "  local p = newproxy(true) getmetatable(p).__gc = function() while true do f() end end\n"
                  "end\n"
                  "kept = newproxy(true) getmetatable(kept).__gc = function() print('finalised') end"),
              "");
    const pid_t child = fork();
    if (child == 0) {
        // The alarm's signal ends the child by default, which the parent sees as an exit by
        // signal.
        alarm(30);
        ScriptManager::Shutdown();
        // The child's output is captured in its own copy of memory, so it has to be judged here;
        // only the exit code reaches the parent. 2 means a message was missing or repeated, 3 that
        // the interrupt was still raised after the shutdown.
        const bool told = mCapture.Count("finalisers ran past") == 1 && mCapture.Count("finalised") == 1;
        // _exit skips the exit handlers and static destructors, which belong to the parent's test
        // run.
        _exit(!told ? 2 : ScriptInterrupt::IsRaised() ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ScriptState, CopyTableFieldsCopiesEveryFieldIntoTheTableBelow)
{
    ASSERT_TRUE(ScriptManager::CreateState());
    lua_State* L = ScriptManager::GetLuaState();
    // The target is pushed first, so the source lies on top of it. It is also a global, which lets
    // the script below read it once the stack is cleared.
    ASSERT_EQ(luaL_dostring(L, "target = {a = 1, keep = 'k'} return target, {a = 2, b = 'two', [3] = true}"), 0);
    EXPECT_EQ(ScriptManager::CopyTableFields(L), 2);
    lua_settop(L, 0);
    // The summary joins an overwritten field, two new ones, one of them under a number key, and
    // one the source lacks: 2, two, true, k.
    ASSERT_EQ(Run("summary = target.a .. target.b .. tostring(target[3]) .. target.keep"), "");
    EXPECT_EQ(Global("summary"), "2twotruek");
}

} // namespace
