// The background idle slot's defaults in the preferences, and the default file that holds them.
#include "../meta/MetaStreamTestUtil.h"

#include "animation/IdleSlotDefaults.h"
#include "app/preferences/IdlePreferences.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/PropertySet.h"

#include <gtest/gtest.h>

namespace {

// Checks the idle slot defaults from both ends: looked up in property sets built in memory, and
// written to disk as the default file, then read back through a stream into a fresh set. Both
// paths end in the same lookup by slot kind. The constructor registers the meta types before each
// test body, which the typed keys and the serialization rely on.
class IdlePreferencesTest : public ::testing::Test {
protected:
    IdlePreferencesTest() { Meta::InitializeTypes(); }
};

TEST_F(IdlePreferencesTest, OnlyTheBackgroundSlotHasDefaultsAndParentsAreSearched)
{
    PropertySet parent;
    IdleSlotDefaults stored;
    stored.mBasePriority = 7;
    parent.SetKeyValue(Symbol(IdlePreferences::kBackgroundSlotKey), stored);
    PropertySet prefs;
    // The child set holds no key of its own, so a base priority of 7 found through it can only
    // have come from the parent.
    prefs.AddParent(parent.GetHandleToSelf(), false);

    struct Case {
        int kind;
        PropertySet* prefs;
        bool found;
    };
    // Kinds 0 and 2 must fail on the very set where kind 1 succeeds, and a null set must give
    // null.
    const Case cases[] = {
        {1, &prefs, true}, {0, &prefs, false}, {2, &prefs, false}, {1, nullptr, false},
    };
    for (const Case& c : cases) {
        const IdleSlotDefaults* found = IdlePreferences::GetIdleSlotDefaults(c.kind, c.prefs);
        EXPECT_EQ(found != nullptr, c.found) << c.kind;
        if (found != nullptr) {
            EXPECT_EQ(found->mBasePriority, 7);
        }
    }
    // A key of another type is not misread.
    PropertySet wrong;
    wrong.SetKeyValue(Symbol(IdlePreferences::kBackgroundSlotKey), int32_t(3));
    EXPECT_EQ(IdlePreferences::GetIdleSlotDefaults(1, &wrong), nullptr);
    EXPECT_EQ(IdlePreferences::GetIdleSlotDefaults(1, &parent)->mBasePriority, 7);
    // Undoes the parent link while both local sets are still alive.
    prefs.DetachFromParents();
}

TEST_F(IdlePreferencesTest, TheDefaultFileHoldsTheOneKey)
{
    // The writer takes no path, so the scratch folder has to be in place before it runs.
    streamtest::ScratchFolder folder;
    ASSERT_TRUE(IdlePreferences::WriteDefaultIdlePrefs());
    const streamtest::Bytes bytes =
        streamtest::ReadHostFile(folder.Host("Properties/Preferences/prefs_idle.prop"));
    ASSERT_FALSE(bytes.empty());
    MetaStream in;
    ASSERT_TRUE(streamtest::OpenBytes(in, bytes));
    PropertySet set;
    ASSERT_EQ(PropertySet::MetaOperation_Serialize(&set, GetMetaClassDescription<PropertySet>(), nullptr, &in),
              eMetaOp_Succeed);
    // A second key added to the defaults would fail here.
    EXPECT_EQ(set.GetOwnKeyCount(), 1);
    const IdleSlotDefaults* read = IdlePreferences::GetIdleSlotDefaults(1, &set);
    ASSERT_NE(read, nullptr);
    for (const IdleTransitionSettings* t : {&read->mTransitionInDefault, &read->mTransitionDefault,
                                            &read->mTransitionOutDefault}) {
        EXPECT_FLOAT_EQ(t->mTransitionTime, 0.25f);
        EXPECT_EQ(t->mTransitionKind, 4);
    }
    EXPECT_EQ(read->mBasePriority, -998);
}

TEST_F(IdlePreferencesTest, WithoutAGameDataFolderNothingIsWritten)
{
    streamtest::ScratchFolder folder;
    folder.FileSys().SetSpecialDirectory(2, nullptr);
    EXPECT_FALSE(IdlePreferences::WriteDefaultIdlePrefs());
}

} // namespace
