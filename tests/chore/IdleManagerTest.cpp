// The idle manager: groups by name, made once, removed by name or all at once, and retired by the
// frame's sweep once none of their slots is live; a group a caller holds outlives its removal.
#include "chore/IdleManager.h"

#include "chore/ChoreJoints.h"
#include "joints/ScopedJoints.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Live slots by group; a group reports what the test sets for it.
std::map<const IdleGroup*, int>& LiveSlots()
{
    static std::map<const IdleGroup*, int> sSlots;
    return sSlots;
}

int sDeleted = 0;

class TestGroup : public IdleGroup {
public:
    ~TestGroup() override
    {
        LiveSlots().erase(this);
        ++sDeleted;
    }
    int CountLiveSlots() const override
    {
        const auto found = LiveSlots().find(this);
        return found != LiveSlots().end() ? found->second : 0;
    }
};

IdleGroup* MakeTestGroup()
{
    return new TestGroup();
}

class IdleManagerTest : public ::testing::Test {
protected:
    IdleManagerTest()
    {
        IdleManager::Get().RemoveAllGroups();
        // The dialogs' kind of group lies above these tests: groups here report what the test sets.
        mJoints->MakeIdleGroup = &MakeTestGroup;
        LiveSlots().clear();
        sDeleted = 0;
    }
    ~IdleManagerTest() override
    {
        IdleManager::Get().RemoveAllGroups();
    }

    ScopedJoints<ChoreJoints> mJoints;
    IdleManager& mManager = IdleManager::Get();
};

TEST_F(IdleManagerTest, GroupsAreMadeOnceAndFoundByName)
{
    Ptr<IdleGroup> a = mManager.CreateGroup(Symbol("DlgContext1"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(mManager.GetGroup(Symbol("dlgcontext1")), a) << "names are Symbols";
    EXPECT_EQ(mManager.CreateGroup(Symbol("DlgContext1")), nullptr) << "a taken name makes nothing";
    EXPECT_EQ(mManager.GetGroup(Symbol("DlgContext1")), a) << "and leaves the group untouched";
    EXPECT_EQ(mManager.FindOrCreateGroup(Symbol("DlgContext1"), false), a);
    EXPECT_EQ(mManager.FindOrCreateGroup(Symbol("missing"), false), nullptr);
    EXPECT_EQ(mManager.GetGroupCount(), 1);
    Ptr<IdleGroup> b = mManager.FindOrCreateGroup(Symbol("missing"), true);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(mManager.GetGroupCount(), 2);
    EXPECT_EQ(mManager.GetGroup(Symbol("none")), nullptr);
}

TEST_F(IdleManagerTest, RemovingAGroupKeepsItAliveForItsHolders)
{
    Ptr<IdleGroup> kept = mManager.CreateGroup(Symbol("kept"));
    mManager.CreateGroup(Symbol("dropped"));
    EXPECT_FALSE(mManager.RemoveGroup(Symbol("absent")));
    EXPECT_TRUE(mManager.RemoveGroup(Symbol("kept")));
    EXPECT_TRUE(mManager.RemoveGroup(Symbol("dropped")));
    EXPECT_EQ(sDeleted, 1);
    EXPECT_EQ(mManager.GetGroup(Symbol("kept")), nullptr);
    EXPECT_EQ(kept->CountLiveSlots(), 0) << "still a valid group";
    kept = nullptr;
    EXPECT_EQ(sDeleted, 2);
}

TEST_F(IdleManagerTest, TheFrameRetiresEveryGroupWithoutALiveSlot)
{
    struct Case {
        const char* name;
        int live;
        bool remains;
    };
    const Case cases[] = {
        {"a", 0, false}, {"b", 2, true}, {"c", 0, false}, {"d", 1, true}, {"e", 0, false},
    };
    for (const Case& c : cases)
        LiveSlots()[mManager.CreateGroup(Symbol(c.name)).Get()] = c.live;
    mManager.PeriodicCall();
    for (const Case& c : cases)
        EXPECT_EQ(mManager.GetGroup(Symbol(c.name)) != nullptr, c.remains) << c.name;
    EXPECT_EQ(sDeleted, 3);

    // A group made in a frame and given no slot is gone at the next call, through the frame's
    // periodic list like any other.
    mManager.CreateGroup(Symbol("fresh"));
    Periodic::CallAll();
    EXPECT_EQ(mManager.GetGroup(Symbol("fresh")), nullptr);
    EXPECT_EQ(mManager.GetGroupCount(), 2);

    mManager.RemoveAllGroups();
    EXPECT_EQ(mManager.GetGroupCount(), 0);
    EXPECT_EQ(sDeleted, 6);
}

TEST_F(IdleManagerTest, APlainGroupHasNoSlots)
{
    mJoints->MakeIdleGroup = [] { return new IdleGroup(); };
    Ptr<IdleGroup> plain = mManager.CreateGroup(Symbol("plain"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->CountLiveSlots(), 0);
    mManager.PeriodicCall();
    EXPECT_EQ(mManager.GetGroupCount(), 0);
}

} // namespace
