// The registries of node and child classes as the dialog system fills them: the records' values,
// growth, the finders, the criteria's collection, and what a shutdown keeps.
#include "DialogTest.h"

#include "dialog/graph/DlgBranchNodes.h"
#include "dialog/graph/DlgFolder.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgNodeWait.h"
#include "dialog/graph/DlgPreferences.h"

#include <string>
#include <vector>

namespace {

using namespace dlgtest;


// Runs the dialog manager's start-up and shutdown and compares the node and child class registries
// with fixed tables. The fixture turns the system on through a cached preference set and releases
// both registries first, so a test begins with empty lists and first-fill capacities. The tests
// read records by index, id and name, run a criteria over them, and start the system a second time
// after a shutdown. Manager and registries outlive a single test, so the destructor shuts down and
// clears the context registry again.
class DlgClassRegistryTest : public DialogTest {
protected:
    DlgClassRegistryTest()
    {
        mPrefs = CachedSet("prefs.prop");
        DlgManager::SetPrefsForTest(mPrefs.GetObject());
        mPrefs->SetKeyValue(Symbol(DlgPreferences::kEnableSystemKey), true);
        DlgChainContextRegistry::Clear();
        // The capacities checked below are those of a first fill, whatever earlier tests grew.
        ReleaseNodeClassRegistryForTests();
        ReleaseChildClassRegistryForTests();
    }
    ~DlgClassRegistryTest() override
    {
        // Runs even when a test body was cut short by a failed ASSERT, so the classes that test
        // registered do not stay behind for the next one.
        DlgManager::Get()->Shutdown();
        DlgChainContextRegistry::Clear();
        ReleaseGameLogicProps();
    }

    // "id flags" of each registered node class, in registry order.
    static std::vector<std::string> NodeRecords()
    {
        std::vector<std::string> out;
        for (int i = 0; i < GetNodeClassCount(); ++i) {
            Ptr<DlgNodeClassInfo> info = GetNodeClassInfoAt(i);
            // Flags print as a decimal sum of bits: 98 is 64 + 32 + 2.
            out.push_back(std::to_string(info->mTypeID) + " " + std::to_string(info->mTypeFlags.mFlags));
        }
        return out;
    }

    // The manager is handed just the object behind this handle, so the handle is a member and
    // spans every Initialize of the test.
    Handle<PropertySet> mPrefs;
};

TEST_F(DlgClassRegistryTest, StartUpFillsEveryRecordInTableOrder)
{
    DlgManager::Get()->Initialize();
    // The order is that of registration, not of ids: 14 stands between 8 and 9.
    EXPECT_EQ(NodeRecords(), (std::vector<std::string>{"1 97", "2 98", "3 1", "4 81", "5 1", "6 1", "7 2", "8 1",
                                                       "14 8", "9 1", "10 98", "11 66", "12 84", "13 1"}));
    // Capacity runs ahead of the count: 14 node classes sit in room for 20, and 5 child classes in
    // room for 10.
    EXPECT_EQ(GetNodeClassCapacity(), 20);
    EXPECT_EQ(GetChildClassCapacity(), 10);

    // Pairs a name and an id with the class's own prototype and record, whose addresses the
    // registry has to return.
    struct NodeCase {
        const char* name;
        int id;
        DlgNode* prototype;
        DlgNodeClassInfo* info;
    };
    const NodeCase nodes[] = {
        {"Chore", 3, DlgNodeChore::Prototype(), &DlgNodeChore::ClassInfo()},
        {"Notes", 14, DlgNodeNotes::Prototype(), &DlgNodeNotes::ClassInfo()},
        {"Script", 9, DlgNodeScript::Prototype(), &DlgNodeScript::ClassInfo()},
        {"Wait", 13, DlgNodeWait::Prototype(), &DlgNodeWait::ClassInfo()},
        {"Sequence", 10, DlgNodeSequence::Prototype(), &DlgNodeSequence::ClassInfo()},
    };
    for (const NodeCase& c : nodes) {
        SCOPED_TRACE(c.name);
        Ptr<DlgNodeClassInfo> byName = FindNodeClassInfo(Symbol(c.name));
        // Addresses are compared, so the registry must point at the class's own record and not at
        // a copy with equal values.
        ASSERT_EQ(byName.Get(), c.info);
        EXPECT_EQ(GetNodeClassInfo(c.id).Get(), c.info);
        EXPECT_EQ(GetNodeClassInfo(c.id).Get(), c.info);  // from the cache now
        EXPECT_EQ(byName->mpPrototype.Get(), c.prototype);
        EXPECT_EQ(c.prototype->GetClassInfo(), c.info);
        // The factory's node belongs to the caller, hence the delete at the end of the loop.
        DlgNode* made = byName->mpFactory->CreateNode();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetTypeID(), c.id);
        delete made;
    }
    // A folder is not registered as a node class, and 15 is one past the highest id, 14; both
    // lookups give null.
    EXPECT_EQ(FindNodeClassInfo(Symbol("Folder")), nullptr);
    EXPECT_EQ(GetNodeClassInfo(15), nullptr);

    struct ChildCase {
        int id;
        int owner;
        const char* name;
    };
    // Again in registration order: Case, 104, comes before Element, 103. The owner is the id of
    // the node class the child hangs from, such as 10 for the sequence.
    const ChildCase children[] = {{100, 1, "Choice"}, {101, 1, "Pre-Choice"}, {102, 1, "Post-Choice"},
                                  {104, 2, "Case"},   {103, 10, "Element"}};
    // Fatal, because the loop below reads indices 0 to 4 without checking.
    ASSERT_EQ(GetChildClassCount(), 5);
    for (int i = 0; i < 5; ++i) {
        Ptr<DlgChildClassInfo> info = GetChildClassInfoAt(i);
        EXPECT_EQ(info->mChildTypeID, children[i].id);
        EXPECT_EQ(info->mOwnerTypeID, children[i].owner);
        EXPECT_EQ(info->mName, Symbol(children[i].name));
        EXPECT_EQ(FindChildClassInfo(children[i].id), info);
    }
    EXPECT_EQ(FindChildClassInfo(105), nullptr);

    // The choice's record holds its child part, which is not where the choice starts.
    DlgChild* choicePart = FindChildClassInfo(100)->mpPrototype.Get();
    auto* choice = dynamic_cast<DlgChoice*>(choicePart);
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choicePart, static_cast<DlgChild*>(choice));
    // The casts to void* keep the raw addresses. Compared as typed pointers, the choice would
    // first be converted to its child part and the two would look equal, as the line above shows.
    EXPECT_NE(static_cast<void*>(choicePart), static_cast<void*>(choice));
    DlgChild* casePart = FindChildClassInfo(104)->mpPrototype.Get();
    // A case, unlike a choice, does start with its child part, so here the raw addresses agree.
    EXPECT_EQ(static_cast<void*>(casePart), static_cast<void*>(dynamic_cast<DlgConditionalCase*>(casePart)));
}

TEST_F(DlgClassRegistryTest, CriteriaCollectTheRegisteredClassesTheyPass)
{
    DlgNodeCriteria criteria;
    criteria.mTestType.mVal = DlgNodeCriteria::eRequired;
    criteria.mFlagsThreshold.mVal = DlgNodeCriteria::eAny;
    criteria.mCriteriaThreshold.mVal = DlgNodeCriteria::eAll;
    criteria.mDefaultResult.mVal = DlgNodeCriteria::eDefaultToNotPass;
    criteria.mClassFlags = Flags(DlgNode::kTypePlayable);
    Set<int, std::less<int>> ids;
    // A leftover entry shows that collecting empties the set first, even when no class matches.
    ids.insert(99);
    criteria.CollectMatchingClassIDs(ids);
    EXPECT_TRUE(ids.empty());  // nothing registered yet

    DlgManager::Get()->Initialize();
    criteria.CollectMatchingClassIDs(ids);
    // Choices, conditional, exchange, sequence, start and text carry the playable bit.
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), (std::vector<int>{1, 2, 4, 10, 11, 12}));
}

TEST_F(DlgClassRegistryTest, ShutdownEmptiesTheRegistriesButKeepsTheirRecords)
{
    DlgManager::Get()->Initialize();
    const std::vector<std::string> first = NodeRecords();
    DlgManager::Get()->Shutdown();
    EXPECT_EQ(GetNodeClassCount(), 0);
    EXPECT_EQ(GetChildClassCount(), 0);
    // Shutdown sets the counts to zero but keeps the storage, so the capacities stay at their
    // first-fill values.
    EXPECT_EQ(GetNodeClassCapacity(), 20);
    EXPECT_EQ(GetChildClassCapacity(), 10);
    EXPECT_EQ(GetNodeClassInfo(3), nullptr);
    EXPECT_EQ(FindNodeClassInfo(Symbol("Chore")), nullptr);
    EXPECT_EQ(FindChildClassInfo(100), nullptr);
    // The record belongs to the class and not to the registry, so a node made after the shutdown
    // still finds its id and name there.
    DlgNodeChore chore;
    EXPECT_EQ(chore.GetClassInfo()->mTypeID, 3);
    EXPECT_EQ(chore.GetClassInfo()->mName, Symbol("Chore"));
    // The folder's child is never registered: its record stays empty.
    DlgFolderChild folderChild;
    EXPECT_EQ(folderChild.GetClassInfo()->mChildTypeID, 0);

    DlgManager::Get()->Initialize();
    // The second start gives the same 14 records in the same order, with no duplicates and without
    // growing past 20.
    EXPECT_EQ(NodeRecords(), first);
    EXPECT_EQ(GetChildClassCount(), 5);
    EXPECT_EQ(GetNodeClassCapacity(), 20);
}

} // namespace
