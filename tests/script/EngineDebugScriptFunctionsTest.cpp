// The path-text, symbol, engine, debugging and database script functions: what each returns,
// which keep their arguments, the agent set-up list and object watching.

#include <gtest/gtest.h>

#include "PropertyScriptEnv.h"

#include <string>
#include <vector>

namespace {

using scripttest::Lines;

// Runs short Lua chunks against the script functions and checks both the text they give back and
// what they leave in the engine: an emptied cache, a list of set-up references, extra line-hook
// events for a watched table. Eval gives a chunk's results as comma-joined text, while Run gives
// an empty string when the chunk raised no error. Complaints are read back from the ScriptError
// channel. The frame number, the set-up list and the recorded hook lines outlive a single call, so
// the tests reset them or count from their starting size.
class EngineDebugScripts : public scripttest::PropertyScriptEnv {};

TEST_F(EngineDebugScripts, EachFunctionGivesWhatItShould)
{
    GameClock::SetFrameNumberForTest(42);
    lua_State* L = ScriptManager::GetLuaState();
    ScriptManager::PushSymbol(L, Symbol("Front Door"));
    lua_setglobal(L, "frontDoor");
    // Each chunk passes two rounds of escaping, C++ then Lua, so four backslashes here are one in
    // the path. Functions that return nothing are wrapped in select('#', ...), which gives 0 for
    // them and would give 1 for a returned nil.
    const struct {
        const char* mpChunk;
        const char* mpResult;
    } cases[] = {
        {"StringPath('c:\\\\game\\\\x.lua'), StringFilename('c:\\\\game\\\\x.lua')", "c:\\game\\,x.lua"},
        {"StringPath('plain.lua'), StringFilename('plain.lua')", ",plain.lua"},
        {"StringPath('dir\\\\'), StringFilename('dir\\\\')", "dir\\,"},
        // A slash after the last backslash stays in the file name.
        {"StringPath('a\\\\b/c'), StringFilename('a\\\\b/c')", "a\\,b/c"},
        {"StringPath('a/b'), StringFilename('a/b')", "a/,b"},
        {"StringPath({}), StringFilename(nil)", ","},
        {"SymbolStringCompare('Door Key', 'DOOR KEY'), SymbolStringCompare('Door Key', 'Door')", "true,false"},
        {"SymbolStringCompare(frontDoor, 'front door'), SymbolStringCompare(frontDoor, 'back door')", "true,false"},
        {"EngineGetFrameNumber()", "42"},
        {"EngineFlushCache(1, 'a')", "1,a"},
        {"BreakIntoDebugger('x', 2), ValidateMemory(3)", "x,3"},
        {"SQLConnect()", "false"},
        {"SQLConnect('db', 5)", "db,5,false"},
        {"SQLDisconnect('db')", "db"},
        {"select('#', SQLSetLanguage('en')), select('#', SQLSetProjectName('game'))", "0,0"},
        {"select('#', Trace('text', true)), select('#', Trace(5)), select('#', Trace({}))", "0,0,0"},
        {"select('#', EngineAddOnAgentSetupCallback(print))", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.mpChunk), c.mpResult) << c.mpChunk;
    // The rows that pass tables or nil must stay quiet as well as give their result.
    EXPECT_TRUE(LinesOn("ScriptError").empty());
    GameClock::SetFrameNumberForTest(0);
}

TEST_F(EngineDebugScripts, FlushCachePurgesTheCache)
{
    auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    mpCache->AddCachedObject<PropertySet>(String("loose.prop"), set);
    EXPECT_TRUE(mpCache->IsCached(String("loose.prop")));
    ASSERT_EQ(Run("EngineFlushCache()"), "");
    EXPECT_FALSE(mpCache->IsCached(String("loose.prop")));
}

TEST_F(EngineDebugScripts, SetupCallbacksAreKeptInOrderAndNilIsNoReference)
{
    // The list is static and may already hold entries, so the indexes below are relative to this
    // size.
    const int before = ScriptManager::GetAgentSetupCallbacks().GetSize();
    ASSERT_EQ(Run("function f() end EngineAddOnAgentSetupCallback(f) EngineAddOnAgentSetupCallback(nil) "
                  "EngineAddOnAgentSetupCallback() EngineAddOnAgentSetupCallback(f)"),
              "");
    const DCArray<int>& refs = ScriptManager::GetAgentSetupCallbacks();
    ASSERT_EQ(refs.GetSize(), before + 4);
    // A nil or absent callback still takes a place in the list, so the second f lands at before +
    // 3.
    EXPECT_EQ(refs[before + 1], ScriptManager::kNoRef);
    EXPECT_EQ(refs[before + 2], ScriptManager::kNoRef);
    // The same function twice: two references, each to it.
    lua_State* L = ScriptManager::GetLuaState();
    lua_rawgeti(L, LUA_REGISTRYINDEX, refs[before]);
    lua_rawgeti(L, LUA_REGISTRYINDEX, refs[before + 3]);
    lua_getglobal(L, "f");
    // The global f is on top at -1, with the two referenced values below it at -2 and -3.
    EXPECT_TRUE(lua_rawequal(L, -1, -2) && lua_rawequal(L, -1, -3));
    lua_pop(L, 3);
    // The list grows by doubling from 8.
    ASSERT_EQ(Run("for i = 1, 12 do EngineAddOnAgentSetupCallback(f) end"), "");
    EXPECT_EQ(refs.GetSize(), before + 16);
    // This figure needs a list that started empty: 4 + 12 entries exactly fill the first capacity
    // of 8 doubled once.
    EXPECT_EQ(refs.mCapacity, 16);
    ScriptManager::Shutdown();
    EXPECT_EQ(ScriptManager::GetAgentSetupCallbacks().GetSize(), 0);
}

// A Lua hook is a plain function pointer with no user data, so it records into a global.
std::vector<int> gHookLines;

void RecordLine(lua_State*, lua_Debug* ar)
{
    if (ar->event == LUA_HOOKLINE)
        gHookLines.push_back(ar->currentline);
}

// The lines the hook sees while the chunk copies the global "tracked".
std::vector<int> LinesSeenCopying(lua_State* L)
{
    gHookLines.clear();
    lua_sethook(L, RecordLine, LUA_MASKLINE, 0);
    const std::string error = scripttest::RunChunk(L, "local a = tracked local b = 1");
    // The hook comes off before any check, so later chunks are not recorded.
    lua_sethook(L, nullptr, 0, 0);
    EXPECT_EQ(error, "");
    return gHookLines;
}

TEST_F(EngineDebugScripts, TrackingWatchesTheObjectsTableOnceHoweverOftenAsked)
{
    Make("tracked.prop");
    lua_State* L = ScriptManager::GetLuaState();
    EXPECT_EQ(LinesSeenCopying(L), std::vector<int>{1});
    ASSERT_EQ(Run("TrackZarnObject(tracked)"), "");
    EXPECT_EQ(LinesSeenCopying(L), (std::vector<int>{1, 1}));
    ASSERT_EQ(Run("TrackZarnObject(tracked) TrackZarnObject(tracked)"), "");
    EXPECT_EQ(LinesSeenCopying(L), (std::vector<int>{1, 1}));
    EXPECT_TRUE(LinesOn("ScriptError").empty());
    // Not an engine object: the conversion says so and nothing is watched.
    ASSERT_EQ(Run("plain = {} TrackZarnObject(plain)"), "");
    EXPECT_EQ(LinesOn("ScriptError").size(), 1u);
}

} // namespace
