// A script's hold on a resource never outlives the resource: a table whose cache entry has gone
// acts on nothing, and a reload never frees an object that someone still has locked.
#include "EngineScriptFixture.h"
#include "app/StepProbe.h"

#include "foundation/DeferredRemovals.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "scene/Scene.h"
#include "script/ScriptObject.h"

#include <string>

extern "C" {
#include "lua.h"
}

namespace {

class ResourceLifetimeScriptsTest : public EngineScriptFixture {};

TEST_F(ResourceLifetimeScriptsTest, ATableWhoseEntryWasFreedReachesNoOtherEntry)
{
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(Run("return Create('r" + std::to_string(i) + ".prop')"), "true") << i;
    Run("m = Load('r0.prop') UnloadAll()");
    // The freed entry's memory goes to the next entries made.
    Run("others = {} for i = 1, 8 do others[i] = Load('r' .. i .. '.prop') end");
    console.Clear();
    EXPECT_EQ(Run("return tostring((ResourceGetName(m)))"), "nil");
    EXPECT_EQ(Run("return ResourceDelete(m)"), "false");
    EXPECT_EQ(Run("return ResourceExists(m)"), "false");
    EXPECT_EQ(Run("return tostring((Load(m)))"), "nil");
    EXPECT_EQ(console.Count("no longer loaded"), 4u);
    for (int i = 1; i < 9; ++i) {
        const std::string name = "r" + std::to_string(i) + ".prop";
        EXPECT_NE(ReadThroughChain(name.c_str()), "<missing>") << name;
        EXPECT_EQ(Run("return ResourceGetName(others[" + std::to_string(i) + "])"), name);
    }
    // The name still reaches the resource afresh.
    EXPECT_EQ(Run("return ResourceGetName(Load('r0.prop'))"), "r0.prop");
}

TEST_F(ResourceLifetimeScriptsTest, RevertOfALockedResourceIsRefusedAndItsObjectStays)
{
    ASSERT_NE(GameEngine::GetPrefs(), nullptr);
    PropertySet* before = &GameEngine::GetPrefs()->GetPropertySet();
    console.Clear();
    EXPECT_EQ(Run("return Revert(GetPreferences())"), "false");
    EXPECT_EQ(console.Count("while it is in use"), 1u);
    EXPECT_EQ(GameEngine::GetPrefs()->GetHandle().GetHandleObjectInfo()->GetObject(), before);
    EXPECT_EQ(Run("return SavePrefs()"), "true");
}

TEST_F(ResourceLifetimeScriptsTest, RevertSaysWhetherTheReloadSucceeded)
{
    ASSERT_EQ(Run("return Create('kept.prop')"), "true");
    EXPECT_EQ(Run("return Revert(Load('kept.prop'))"), "true");
    EXPECT_EQ(Run("return Revert(Load('kept.prop'), 'no_such.prop')"), "false");
}

} // namespace

namespace {

class SceneCycleShutdownTest : public EngineScriptFixture {};

TEST_F(SceneCycleShutdownTest, ScenesThatReferenceEachOtherGoBeforeTheirNodes)
{
    ASSERT_EQ(Run("return Create('scene_agent.prop')"), "true");
    EXPECT_EQ(Run("return SceneCreate('cycA.scene', 'scene_agent.prop')"), "true");
    EXPECT_EQ(Run("return SceneCreate('cycB.scene', 'scene_agent.prop')"), "true");
    Run("SceneAddReference('cycA.scene', 'cycB.scene') SceneAddReference('cycB.scene', 'cycA.scene')");
    // What the shutdown does before the node pool goes must take every scene with it.
    int scenes = -1;
    StepProbe::SetForTest([&scenes](const char* step) {
        if (std::string(step) != "NodePool::Destroy")
            return;
        scenes = 0;
        for (HandleObjectInfo* e = HandleObjectInfo::GetListHead(); e != nullptr; e = e->GetNext())
            scenes += e->GetClassDescription() == GetMetaClassDescription<Scene>() && e->GetObject() != nullptr;
    });
    GameEngine::Shutdown();
    StepProbe::SetForTest(nullptr);
    EXPECT_EQ(scenes, 0);
    EXPECT_LE(console.Count("cyclic scene reference"), 1u);
}

} // namespace

namespace {

class FailedLoadScriptsTest : public EngineScriptFixture {
protected:
    // What the frame does to the cache: entries nobody else holds and that hold nothing go.
    static void Frame() { ObjCacheMgr::Get()->ManageMemoryAndSweep(); }
};

TEST_F(FailedLoadScriptsTest, ADamagedResourcePolledEveryFrameIsReportedOnceUntilItsFileChanges)
{
    game.Write("Pack/default/bad.prop", "not a property set");
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_EQ(Run("return tostring((Load('bad.prop')))"), "nil") << frame;
        Frame();
    }
    EXPECT_EQ(console.Count("Failed to load: bad.prop"), 1u);
    EXPECT_EQ(console.Count("Failed to load \"bad.prop\""), 1u) << "the script's line, once too";

    game.Write("Pack/default/bad.prop", "still not a property set");
    for (int frame = 0; frame < 3; ++frame) {
        Run("Load('bad.prop')");
        Frame();
    }
    EXPECT_EQ(console.Count("Failed to load: bad.prop"), 2u) << "a changed file is read again";

    Run("UnloadAll() Load('bad.prop')");
    EXPECT_EQ(console.Count("Failed to load: bad.prop"), 3u) << "a flush of the cache forgets the failure";

    // A good file in its place loads.
    ASSERT_EQ(Run("return ResourceDelete('bad.prop')"), "true");
    ASSERT_EQ(Run("return Create('bad.prop')"), "true");
    EXPECT_EQ(Run("return Load('bad.prop') ~= nil"), "true");
}

} // namespace

namespace {

class FinaliserUnloadScriptsTest : public EngineScriptFixture {};

// A finaliser the collector runs while an engine function allocates must not free what that
// function walks: its unloads wait for the frame.
TEST_F(FinaliserUnloadScriptsTest, UnloadsFromFinalisersWaitForTheFramesSafePoint)
{
    ASSERT_EQ(Run("return Create('walk.chore')"), "true");
    ASSERT_EQ(Run("return Create('scene_agent.prop')"), "true");
    ASSERT_EQ(Run("return SceneCreate('walk.scene', 'scene_agent.prop')"), "true");
    const std::string result =
        Run("collectgarbage('setpause', 0) collectgarbage('setstepmul', 1000) local n = 0 "
            "for i = 1, 40 do "
            "  local p = newproxy(true) getmetatable(p).__gc = function() UnloadAll() end p = nil "
            "  if type(ChoreGetAgents('walk.chore')) == 'table' then n = n + 1 end "
            "  if type(SceneGetAgentNames('walk.scene')) == 'table' then n = n + 1 end "
            "end "
            "collectgarbage('setpause', 200) collectgarbage('setstepmul', 200) return n");
    EXPECT_EQ(result, "80");
    // The finalisers' UnloadAll waited: what was made is still loaded until the frame's safe point
    // serves the queued requests.
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    ASSERT_NE(cache, nullptr);
    const char* const made[] = {"walk.chore", "scene_agent.prop", "walk.scene"};
    for (const char* name : made) {
        Ptr<HandleObjectInfo> entry = cache->FindCachedObject(String(name));
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_NE(entry->GetObject(), nullptr) << name;
    }
    DeferredRemovals::Drain();
    for (const char* name : made) {
        Ptr<HandleObjectInfo> entry = cache->FindCachedObject(String(name));
        EXPECT_TRUE(entry == nullptr || entry->GetObject() == nullptr) << name << " is still loaded";
    }
}

} // namespace

namespace {

class SceneTableLifetimeTest : public EngineScriptFixture {};

// The table a script holds for a scene that another scene referenced: once the holder goes and
// the cache takes the held scene, the table stands for nothing, and asking it for its camera
// reads no freed scene.
TEST_F(SceneTableLifetimeTest, ASceneTableStandsForNothingOnceTheCacheTookItsScene)
{
    ASSERT_EQ(Run("return Create('scene_agent.prop')"), "true");
    ASSERT_EQ(Run("return SceneCreate('holder.scene', 'scene_agent.prop')"), "true");
    ASSERT_EQ(Run("return SceneCreate('held.scene', 'scene_agent.prop')"), "true");
    Run("SceneAddReference('holder.scene', 'held.scene') held = SceneGetReferencedScene('holder.scene', 0)");
    lua_State* L = ScriptManager::GetLuaState();
    lua_getglobal(L, "held");
    ScriptObject* record = ScriptManager::ToScriptObject(L, -1);
    lua_pop(L, 1);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->mpObject, nullptr);

    Run("EngineFlushCache()");
    ObjCacheMgr::Get()->PurgeAll();
    const Handle<Scene> held(String("held.scene"));
    ASSERT_FALSE(held.IsLoaded());
    EXPECT_EQ(record->mpObject, nullptr);
    EXPECT_EQ(Run("return SceneGetCamera(held)"), "");
}

} // namespace
