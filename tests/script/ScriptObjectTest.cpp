// Script objects: one record and one table per engine object, release to the collector and
// finalisation, destruction while scripts hold the table, the lists, and the record pool.

#include <gtest/gtest.h>

#include "ScriptThreadEnv.h"
#include "meta/MetaClassDescription.h"

namespace {

using scripttest::Lines;
using ScriptObjects = scripttest::ScriptThreadEnv;

int gLocks = 0;

int CountLock(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    ++gLocks;
    return eMetaOp_Succeed;
}
int CountUnlock(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    --gLocks;
    return eMetaOp_Succeed;
}

// A described engine type whose objects a script can hold; collector-owned on request.
struct TestType {
    MetaClassDescription mDescription;
    MetaOperationDescription mLock{eMetaOp_ScriptLock, CountLock, nullptr};
    MetaOperationDescription mUnlock{eMetaOp_ScriptUnlock, CountUnlock, nullptr};

    explicit TestType(uint32_t flags = 0)
    {
        mDescription.mFlags = flags;
        mDescription.InstallSpecializedMetaOperation(&mLock);
        mDescription.InstallSpecializedMetaOperation(&mUnlock);
    }
};

// Outlive every test: records still name their type until the fixture's shutdown.
TestType gType;
TestType gOwnedType(ScriptObject::kCollectorOwnedTypeFlag);

// Sets the global name to the object's script table.
void PushAsGlobal(void* object, MetaClassDescription* type, const char* name)
{
    lua_State* L = ScriptManager::GetLuaState();
    ScriptObject::GetForObject(object, type)->Push(L);
    lua_setglobal(L, name);
}

TEST_F(ScriptObjects, AnObjectPushedTwiceIsOneRecordWithOneTable)
{
    TestType& type = gType;
    int object = 0;
    gLocks = 0;
    PushAsGlobal(&object, &type.mDescription, "a");
    PushAsGlobal(&object, &type.mDescription, "b");
    EXPECT_EQ(Command("rawequal(a, b)"), std::vector<std::string>{"true"});
    EXPECT_EQ(ScriptObject::GetMapSize(), 1);
    EXPECT_EQ(ScriptObject::GetObjectList().GetCount(), 1);
    EXPECT_EQ(gLocks, 1);
    ScriptManager::Shutdown();
    EXPECT_EQ(gLocks, 0);
    EXPECT_EQ(ScriptObject::GetMapSize(), 0);
}

TEST_F(ScriptObjects, AReleasedObjectGetsANewRecordWhileScriptsKeepTheOldTable)
{
    TestType& type = gType;
    int object = 0;
    PushAsGlobal(&object, &type.mDescription, "old");
    Ptr<ScriptObject> first = ScriptObject::Find(&object);
    ASSERT_TRUE(first);
    first->Release(ScriptManager::GetLuaState(), false);
    EXPECT_FALSE(ScriptObject::Find(&object));
    EXPECT_EQ(ScriptObject::GetReleasedList().GetCount(), 1);

    PushAsGlobal(&object, &type.mDescription, "new");
    EXPECT_EQ(Command("rawequal(old, new)"), std::vector<std::string>{"false"});
    EXPECT_NE(ScriptObject::Find(&object).Get(), first.Get());

    // Once scripts drop the old table the collector finalises its record; the new one stays mapped.
    ASSERT_EQ(Run("old = nil collectgarbage()"), "");
    EXPECT_EQ(ScriptObject::GetReleasedList().GetCount(), 0);
    EXPECT_TRUE(ScriptObject::Find(&object));
}

TEST_F(ScriptObjects, ACollectorOwnedTypeIsReleasedByItsPushAndFreedByTheCollector)
{
    TestType& type = gOwnedType;
    int object = 0;
    const int freeBefore = ScriptObject::GetFreePoolEntries();
    gLocks = 0;
    PushAsGlobal(&object, &type.mDescription, "owned");
    EXPECT_FALSE(ScriptObject::Find(&object));
    EXPECT_EQ(ScriptObject::GetReleasedList().GetCount(), 1);
    EXPECT_EQ(gLocks, 1);  // a script still holds it

    ASSERT_EQ(Run("collectgarbage()"), "");
    EXPECT_EQ(ScriptObject::GetReleasedList().GetCount(), 1);
    ASSERT_EQ(Run("owned = nil collectgarbage()"), "");
    EXPECT_EQ(ScriptObject::GetReleasedList().GetCount(), 0);
    EXPECT_EQ(ScriptObject::GetFreePoolEntries(), freeBefore);
    EXPECT_EQ(gLocks, 0);
}

TEST_F(ScriptObjects, ADestroyedRecordLeavesScriptsATableThatIsNoObject)
{
    TestType& type = gType;
    int object = 0;
    PushAsGlobal(&object, &type.mDescription, "held");
    ScriptObject::Delete(ScriptObject::Find(&object).Get());
    EXPECT_EQ(Command("held.__ScriptObject"), std::vector<std::string>{"nil"});
    EXPECT_EQ(Run("ThreadIsSleeping(held)"), "");
    EXPECT_EQ(LinesOn("ScriptError"), Lines{"test:1: Parameter at index 1 is not a valid Zarn object! (no script object)"});
}

TEST_F(ScriptObjects, ARecordReleasedWithoutATableWaitsForShutdown)
{
    ScriptObject* record = ScriptObject::New();
    record->Release(ScriptManager::GetLuaState(), false);
    ASSERT_EQ(Run("collectgarbage()"), "");
    EXPECT_EQ(ScriptObject::GetReleasedList().GetCount(), 1);
    ScriptManager::Shutdown();
    EXPECT_EQ(ScriptObject::GetReleasedList().GetCount(), 0);
}

TEST_F(ScriptObjects, StatesMoveRecordsBetweenTheirLists)
{
    ScriptObject* record = ScriptObject::New();
    const struct {
        int state;
        int objects;
        int threads;
    } steps[] = {{ScriptObject::eObject, 1, 0}, {ScriptObject::eRunning, 0, 1}, {ScriptObject::eSleeping, 0, 1},
                 {ScriptObject::eSymbol, 0, 1}, {ScriptObject::eObject, 1, 0}, {ScriptObject::eSymbol, 1, 0}};
    for (const auto& step : steps) {
        record->SetState(step.state);
        EXPECT_EQ(ScriptObject::GetObjectList().GetCount(), step.objects) << step.state;
        EXPECT_EQ(ScriptObject::GetThreadList().GetCount(), step.threads) << step.state;
    }
    const ScriptObject* tail = ScriptObject::GetObjectList().GetTail();
    ScriptObject* other = ScriptObject::New();
    record->SetState(ScriptObject::eSymbol);  // unchanged: stays where it is in the list
    EXPECT_EQ(ScriptObject::GetObjectList().GetHead(), tail);
    EXPECT_EQ(ScriptObject::GetObjectList().GetTail(), other);
}

TEST_F(ScriptObjects, ThePoolGrowsByChunksAndGivesEmptyOnesBack)
{
    ScriptObject::Pool& pool = GetScriptObjectPool();
    ASSERT_EQ(pool.GetNumChunks(), 1);
    std::vector<ScriptObject*> records;
    while (ScriptObject::GetFreePoolEntries() > 0)
        records.push_back(ScriptObject::New());
    records.push_back(ScriptObject::New());
    EXPECT_EQ(pool.GetNumChunks(), 2);
    EXPECT_EQ(pool.GetFirstSize(), 8192);
    EXPECT_EQ(ScriptObject::GetFreePoolEntries(), 1023);

    // Every record of the second chunk goes back; one of the first stays in use.
    for (size_t i = 1; i < records.size(); ++i)
        ScriptObject::Delete(records[i]);
    pool.FreeEmptyChunks();
    EXPECT_EQ(pool.GetNumChunks(), 1);
    EXPECT_EQ(pool.GetFirstSize(), 8192);
    ScriptObject::Delete(records[0]);
}

TEST_F(ScriptObjects, TheFrameCollectsWhenFewRecordsAreFree)
{
    lua_State* L = ScriptManager::GetLuaState();
    lua_gc(L, LUA_GCSTOP, 0);
    while (ScriptObject::GetFreePoolEntries() >= 100) {
        ScriptManager::PushSymbol(L, Symbol("dropped"));
        lua_pop(L, 1);
    }
    Frame();
    lua_gc(L, LUA_GCRESTART, 0);
    EXPECT_GT(ScriptObject::GetFreePoolEntries(), 8000);
    EXPECT_EQ(ScriptObject::GetReleasedList().GetCount(), 0);
}

TEST_F(ScriptObjects, TrackingWatchesTheTable)
{
    TestType& type = gType;
    int object = 0;
    PushAsGlobal(&object, &type.mDescription, "tracked");
    ScriptObject::Find(&object)->Track();
    EXPECT_TRUE(ScriptObject::Find(&object)->HasValidTable());
    ScriptObject::Find(&object)->ReleaseTable(true);
    EXPECT_EQ(Command("tracked.__ScriptObject"), std::vector<std::string>{"nil"});
}

} // namespace
