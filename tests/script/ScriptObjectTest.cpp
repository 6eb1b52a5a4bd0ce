// Script objects: one record and one table per engine object, release to the collector and
// finalisation, destruction while scripts hold the table, the lists, and the record pool.

#include <gtest/gtest.h>

#include "ScriptThreadEnv.h"
#include "meta/MetaClassDescription.h"
#include "script/ScriptFileAccess.h"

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

// A record whose table the engine holds only weakly stays its object's: while scripts hold the
// table it survives collections and stays their value for the object; once they let go a
// collection ends it and the next push makes another. Destroyed meanwhile, it leaves a table
// scripts hold naming nothing.
TEST_F(ScriptObjects, ATableHeldWeaklyLastsAsLongAsScriptsHoldIt)
{
    using Values = std::vector<std::string>;
    TestType& type = gType;
    int object = 0;
    gLocks = 0;
    PushAsGlobal(&object, &type.mDescription, "held");
    Ptr<ScriptObject> record = ScriptObject::Find(&object);
    ASSERT_TRUE(record);
    record->HoldTableWeakly();
    ASSERT_EQ(Run("held.mark = 1 collectgarbage()"), "");
    EXPECT_TRUE(record->MayBeHeldByScripts());
    PushAsGlobal(&object, &type.mDescription, "again");
    EXPECT_EQ(Command("rawequal(held, again)"), Values{"true"});

    record->HoldTableWeakly();
    ASSERT_EQ(Run("held = nil again = nil collectgarbage()"), "");
    EXPECT_FALSE(record->MayBeHeldByScripts());
    EXPECT_EQ(ScriptObject::Find(&object).Get(), record.Get());
    PushAsGlobal(&object, &type.mDescription, "fresh");
    EXPECT_EQ(Command("fresh.mark"), Values{"nil"});
    EXPECT_EQ(Run("ThreadIsSleeping(fresh)"), "");
    EXPECT_EQ(LinesOn("ScriptError"), Lines{});

    record->HoldTableWeakly();
    ScriptObject::Delete(record.Get());
    EXPECT_EQ(Command("fresh.__ScriptObject"), Values{"nil"});
    EXPECT_EQ(gLocks, 0);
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

// An object that goes is forgotten by every record that names it: its record, the released ones
// scripts still hold, one a newer record took over from; the records of other objects keep
// theirs, and records that leave in any order leave nothing behind.
TEST_F(ScriptObjects, AForgottenObjectIsNamedByNoRecordAndOthersKeepTheirs)
{
    TestType& type = gType;
    lua_State* L = ScriptManager::GetLuaState();
    int object = 0, other = 0, third = 0;
    PushAsGlobal(&object, &type.mDescription, "released");
    Ptr<ScriptObject> released = ScriptObject::Find(&object);
    released->Release(L, false);
    PushAsGlobal(&object, &type.mDescription, "current");
    Ptr<ScriptObject> superseded = ScriptObject::Find(&object);
    ScriptObject* newest = ScriptObject::New();
    newest->SetObject(&object, &type.mDescription);
    EXPECT_EQ(ScriptObject::Find(&object).Get(), newest);
    PushAsGlobal(&other, &type.mDescription, "otherOld");
    ScriptObject::Find(&other)->Release(L, false);
    PushAsGlobal(&other, &type.mDescription, "otherNew");
    Ptr<ScriptObject> otherRecord = ScriptObject::Find(&other);
    EXPECT_EQ(ScriptObject::GetOtherNamedCount(), 2);

    ScriptObject::ForgetObject(&object);
    for (const ScriptObject* record : {released.Get(), superseded.Get(), newest})
        EXPECT_EQ(record->mpObject, nullptr);
    EXPECT_FALSE(ScriptObject::Find(&object));
    EXPECT_EQ(ScriptObject::Find(&other).Get(), otherRecord.Get());
    EXPECT_EQ(otherRecord->mpObject, &other);
    EXPECT_EQ(ScriptObject::GetOtherNamedCount(), 1);

    // Forgotten records go their usual ways without reaching the object.
    ASSERT_EQ(Run("released = nil collectgarbage()"), "");
    ScriptObject::Delete(newest);
    ScriptObject::Delete(superseded.Get());

    // A chain that loses its middle and its head before the object goes.
    std::vector<ScriptObject*> chain;
    for (int i = 0; i < 3; ++i) {
        chain.push_back(ScriptObject::New());
        chain.back()->SetObject(&third, &type.mDescription);
        chain.back()->Release(L, false);
    }
    ScriptObject::Delete(chain[1]);
    ScriptObject::Delete(chain[2]);
    ScriptObject::ForgetObject(&third);
    EXPECT_EQ(chain[0]->mpObject, nullptr);
    ScriptObject::Delete(chain[0]);

    ScriptObject::ForgetObject(&other);
    EXPECT_EQ(otherRecord->mpObject, nullptr);
    EXPECT_EQ(ScriptObject::GetOtherNamedCount(), 0);
    EXPECT_EQ(ScriptObject::GetMapSize(), 0);
    EXPECT_EQ(LinesOn("ScriptError"), Lines{});
}

TEST_F(ScriptObjects, ADestroyedRecordLeavesScriptsATableThatIsNoObject)
{
    TestType& type = gType;
    int object = 0;
    PushAsGlobal(&object, &type.mDescription, "held");
    ScriptObject::Delete(ScriptObject::Find(&object).Get());
    EXPECT_EQ(Command("held.__ScriptObject"), std::vector<std::string>{"nil"});
    EXPECT_EQ(Run("ThreadIsSleeping(held)"), "");
    EXPECT_EQ(LinesOn("ScriptError"), Lines{"test:1: ThreadIsSleeping: Parameter at index 1 is not a valid Zarn object! (no script object)"});
}

TEST_F(ScriptObjects, OnlyTheUserdataOfALiveRecordNamesARecord)
{
    // A thread whose flags the forged values must not reach.
    ASSERT_EQ(Run("t = ThreadStart(function() while true do Yield() end end)"), "");
    ScriptObject* thread = ScriptObject::GetThreadList().GetHead();
    ASSERT_NE(thread, nullptr);

    // A record the engine destroyed while a script kept its userdata; the pool entry goes to the
    // next record made, which must not answer for it.
    int object = 0;
    PushAsGlobal(&object, &gType.mDescription, "held");
    ASSERT_EQ(Run("kept = held.__ScriptObject"), "");
    ScriptObject* destroyed = ScriptObject::Find(&object).Get();
    ScriptObject::Delete(destroyed);
    ScriptObject* reused = ScriptObject::New();
    ASSERT_EQ(reused, destroyed);

    // A retired thread's record, finalised by the collector, whose userdata a weak-keyed table
    // still hands out right after the collection.
    ASSERT_EQ(Run("weak = setmetatable({}, {__mode = 'k'})\n"
                  "do local s = ThreadStart(function() end) weak[s.__ScriptObject] = true end"),
              "");
    Frame();
    ASSERT_EQ(Run("collectgarbage() for u in pairs(weak) do finalised = u end"), "");

    const char* const forged[] = {"newproxy()", "newproxy(true)", "io.stdout", "kept", "finalised", "{}", "5"};
    for (const char* value : forged) {
        mCapture.Clear();
        const std::string field = std::string("{__ScriptObject = ") + value + "}";
        ASSERT_EQ(Run("ThreadAllowSleep(" + field + ", false) ThreadWake(" + field + ") ThreadKill(" + field + ")\n"
                      "r = ThreadIsRunning(" + field + ") print(" + field + ")"),
                  "")
            << value;
        EXPECT_EQ(Global("r"), "false") << value;
        const Lines errors = LinesOn("ScriptError");
        ASSERT_FALSE(errors.empty()) << value;
        EXPECT_NE(errors[0].find("is not a valid Zarn object"), std::string::npos) << value << ": " << errors[0];
    }
    if (Global("finalised") == "nil")
        ADD_FAILURE() << "the weak table lost the finalised userdata before it could be tried";
    EXPECT_FALSE(thread->mFlags & ScriptObject::eNoSleep);
    EXPECT_FALSE(reused->mFlags & ScriptObject::eNoSleep);
    EXPECT_EQ(thread->mState, ScriptObject::eRunning);
    ScriptObject::Delete(reused);
}

TEST_F(ScriptObjects, TheFinaliserDestroysOnlyRecordsHandedToTheCollector)
{
    // Rewriting metatables takes the tool setting; the finaliser must hold even then.
    ScriptFileAccess::SetUnrestricted(true);
    ASSERT_TRUE(ScriptManager::CreateState());
    int object = 0;
    PushAsGlobal(&object, &gType.mDescription, "agent");
    ASSERT_EQ(Run("local mt = debug.getregistry().GarbageCollectedScriptObjectMetaTable\n"
                  "for i = 1, 3 do debug.setmetatable(newproxy(), mt) end\n"
                  "local f = io.open('" + mHost + "/file.txt', 'w') debug.setmetatable(f, mt) f = nil\n"
                  "debug.setmetatable(agent.__ScriptObject, mt) rawset(agent, '__ScriptObject', nil)\n"
                  "collectgarbage() collectgarbage()\n"
                  "mt.__gc(newproxy()) mt.__gc(5)"),
              "");
    // The engine still holds its record: the finaliser left it alone.
    ASSERT_TRUE(ScriptObject::Find(&object));
    EXPECT_EQ(ScriptObject::Find(&object)->mpObject, &object);
    EXPECT_GE(LinesOn("ScriptError").size(), 5u);
    for (const std::string& line : LinesOn("ScriptError"))
        EXPECT_EQ(line, "A finaliser was given a value that is no released script object; ignored.");

    // A released record's own userdata is still finalised once, however often the finaliser is
    // called with it.
    mCapture.Clear();
    ScriptManager::PushSymbol(ScriptManager::GetLuaState(), Symbol("s"));
    lua_setglobal(ScriptManager::GetLuaState(), "symbol");
    const int released = ScriptObject::GetReleasedList().GetCount();
    ASSERT_EQ(Run("local u = symbol.__ScriptObject getmetatable(u).__gc(u) getmetatable(u).__gc(u)\n"
                  "symbol = nil collectgarbage()"),
              "");
    EXPECT_EQ(ScriptObject::GetReleasedList().GetCount(), released - 1);
    EXPECT_EQ(LinesOn("ScriptError"), Lines{});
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
    // Earlier tests may have grown the pool (run alone it holds its first chunk only).
    const int chunks = pool.GetNumChunks();
    ASSERT_GE(chunks, 1);
    std::vector<ScriptObject*> records;
    while (ScriptObject::GetFreePoolEntries() > 0)
        records.push_back(ScriptObject::New());
    records.push_back(ScriptObject::New());
    EXPECT_EQ(pool.GetNumChunks(), chunks + 1);
    EXPECT_EQ(pool.GetFirstSize(), 8192);
    EXPECT_EQ(ScriptObject::GetFreePoolEntries(), 1023);
    // Records of the first chunk and of the new one are live; a pointer into a record is not.
    EXPECT_TRUE(ScriptObject::IsLive(records.front()));
    EXPECT_TRUE(ScriptObject::IsLive(records.back()));
    EXPECT_FALSE(ScriptObject::IsLive(reinterpret_cast<const ScriptObject*>(reinterpret_cast<const char*>(records.back()) + 8)));

    // Every record of the new chunk goes back, and one record stays in use: the chunks left are
    // exactly those that hold a record.
    for (size_t i = 1; i < records.size(); ++i)
        ScriptObject::Delete(records[i]);
    EXPECT_FALSE(ScriptObject::IsLive(records[1])) << "a freed record";
    pool.FreeEmptyChunks();
    EXPECT_TRUE(ScriptObject::IsLive(records[0]));
    EXPECT_LE(pool.GetNumChunks(), chunks);
    for (const auto* chunk = ScriptObject::Pool::GetHeadChunk(); chunk != nullptr; chunk = chunk->mpNext)
        EXPECT_LT(chunk->mFreeCount, chunk->mEntryCount) << chunk->mSerial;
    ScriptObject::Delete(records[0]);
}

TEST_F(ScriptObjects, TheFrameCollectsWhenFewRecordsAreFree)
{
    lua_State* L = ScriptManager::GetLuaState();
    lua_gc(L, LUA_GCSTOP, 0);
    int dropped = 0;
    while (ScriptObject::GetFreePoolEntries() >= 100) {
        ScriptManager::PushSymbol(L, Symbol("dropped"));
        lua_pop(L, 1);
        ++dropped;
    }
    ASSERT_GT(dropped, 0);
    Frame();
    lua_gc(L, LUA_GCRESTART, 0);
    EXPECT_GE(ScriptObject::GetFreePoolEntries(), dropped);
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
