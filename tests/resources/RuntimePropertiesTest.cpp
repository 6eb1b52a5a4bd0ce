/*
 * Checks how SaveGame::GetRuntimeProperties finds, makes or refuses a property set by name. The
 * tests follow a name through the cache: a first request makes an empty set, later ones return it,
 * and an entry that was unloaded is filled again. Names that are empty, already taken by another
 * type or carrying another type's extension give an empty handle.
 */
#include "CacheTestFixture.h"

#include "meta/MetaIntrinsicTypes.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"

namespace restest {
namespace {

using RuntimePropertiesTest = CacheTest;

TEST_F(RuntimePropertiesTest, ASetIsMadeOnceAndKeptNonPurgable)
{
    Handle<PropertySet> made = SaveGame::GetRuntimeProperties(String("\"Door:Room\" Runtime Properties"));
    PropertySet* set = made.GetObject();
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->mPropertyFlags.Test(PropertySet::eRuntimeSet));
    EXPECT_EQ(set->GetOwnKeyCount(), 0);
    HandleObjectInfo* entry = made.GetHandleObjectInfo();
    EXPECT_TRUE(entry->HasFlag(HandleObjectInfo::eNonPurgable));
    EXPECT_TRUE(entry->HasFlag(HandleObjectInfo::eHeldByCache));

    // The same name, in any case, gives the same set with its values.
    set->SetKeyValue(Symbol("Open"), true);
    // Cleared by hand so that the last check proves a repeated request sets the flag again, not
    // that it was left over from the first.
    entry->SetNonPurgable(false);
    EXPECT_EQ(SaveGame::GetRuntimeProperties(String("\"DOOR:ROOM\" Runtime Properties")).GetObject(), set);
    EXPECT_TRUE(entry->HasFlag(HandleObjectInfo::eNonPurgable));
}

TEST_F(RuntimePropertiesTest, AnEntryTheCacheUnloadedTakesAFreshSet)
{
    Handle<PropertySet> first = SaveGame::GetRuntimeProperties(String("state.prop"));
    HandleObjectInfo* entry = first.GetHandleObjectInfo();
    first->SetKeyValue(Symbol("Count"), 3);
    // The request above made the entry non-purgable; that is undone before the unload.
    entry->SetNonPurgable(false);
    ASSERT_TRUE(entry->Unload());
    ASSERT_TRUE(entry->HasFlag(HandleObjectInfo::eUnloadedByCache));

    Handle<PropertySet> again = SaveGame::GetRuntimeProperties(String("state.prop"));
    // The entry is reused, but its contents are not: the Count of 3 stored before the unload is
    // gone.
    EXPECT_EQ(again.GetHandleObjectInfo(), entry);
    ASSERT_NE(again.GetObject(), nullptr);
    EXPECT_EQ(again->GetOwnKeyCount(), 0);
    EXPECT_TRUE(entry->HasFlag(HandleObjectInfo::eLoaded));
    EXPECT_FALSE(entry->HasFlag(HandleObjectInfo::eUnloadedByCache | HandleObjectInfo::eNeedsLoad));
}

TEST_F(RuntimePropertiesTest, NamesThatCannotHoldASetGiveNothing)
{
    Handle<TestResource> other = Loaded("thing.test");
    EXPECT_TRUE(SaveGame::GetRuntimeProperties(String("thing.test")).IsEmpty());
    EXPECT_TRUE(mCapture.Contains("\"thing.test\" is not a property set"));
    // The refusal leaves the object that already owns the name in place.
    EXPECT_NE(other.GetObject(), nullptr);
    EXPECT_TRUE(SaveGame::GetRuntimeProperties(String()).IsEmpty());

    // Named as another type's file, a set would be what every lookup of that name finds.
    mCapture.Clear();
    // The extension is matched without regard to case: TestResource registers "tres".
    EXPECT_TRUE(SaveGame::GetRuntimeProperties(String("unmade.TRES")).IsEmpty());
    EXPECT_EQ(mCapture.Count("\"unmade.TRES\" is named as a TestResource; no run-time properties"), 1u);
    // A refused name must not leave an entry behind in the cache.
    EXPECT_FALSE(mCache->IsCached(String("unmade.tres")));
    EXPECT_FALSE(SaveGame::GetRuntimeProperties(String("unmade.prop")).IsEmpty());
    // Here ".tres" sits inside the quotes and the name goes on after it, so it does not count as
    // the extension.
    EXPECT_FALSE(SaveGame::GetRuntimeProperties(String("\"A.b:c.tres\" Runtime Properties")).IsEmpty());
}

} // namespace
} // namespace restest
