// The object-property maps and "dialog_system_settings.dss": which groups apply to which nodes and
// children, how maps store, renumber and convert their groups, and the parents that node and
// child property sets get from the settings in the cache (or do not get, without them).
#include "DialogTest.h"
#include "DlgGraphFixtures.h"

#include "dialog/graph/DlgFolder.h"

namespace dlgtest {
namespace {

using Group = DlgObjectPropsMap::GroupDefinition;

// A child whose class record names child type 100 (the class of choices).
class ChoiceLikeChild : public TestChild {
public:
    DlgChildClassInfo* GetClassInfo() override
    {
        static DlgChildClassInfo sInfo;
        sInfo.mChildTypeID = 100;
        return &sInfo;
    }
};

class DlgObjectPropsMapTest : public DialogTest {
protected:
    // Writes bytes as a file of the scratch folder, where the cache finds them by name.
    void WriteFile(const char* name, const Bytes& bytes)
    {
        // A failed ASSERT leaves just this helper, so the calling test goes on without the file.
        FILE* file = std::fopen(mFolder.Host(name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    // The ids come in index order, so comparing them with a list checks the order of the groups as
    // well as their numbers.
    std::vector<int32_t> GroupIDs(DlgObjectPropsMap& map)
    {
        std::vector<int32_t> ids;
        for (int i = 0; i < map.GetGroupCount(); ++i)
            ids.push_back(map.GetGroup(i)->miUniqueID);
        return ids;
    }
};

// Categories 1000, 1001 and 1002 are wide: everything here, nodes, children. The smaller numbers
// match a single class by its type id: 4 the exchange node, 12 the text node, 100 the choice-like
// child, while 7 matches none of the four objects.
TEST_F(DlgObjectPropsMapTest, CategoriesSelectNodesAndChildrenByClass)
{
    DlgNodeExchange::RegisterClass();
    DlgNodeText::RegisterClass();
    DlgNodeExchange exchange;
    DlgNodeText text;
    ChoiceLikeChild choice;
    DlgFolderChild chain;
    struct Case {
        int32_t category;
        bool exchange, text, choice, chain;
    };
    const Case cases[] = {
        {1000, true, true, true, true},    {1001, true, true, false, false}, {1002, false, false, true, true},
        {4, true, false, false, false},    {12, false, true, false, false},  {100, false, false, true, false},
        // The folder child's class record is never filled: no category names it.
        {105, false, false, false, false}, {7, false, false, false, false},
    };
    for (const Case& c : cases) {
        Group group;
        group.mGroupCat = c.category;
        EXPECT_EQ(group.AppliesToNode(exchange), c.exchange) << c.category;
        EXPECT_EQ(group.AppliesToNode(text), c.text) << c.category;
        EXPECT_EQ(group.AppliesToChild(choice), c.choice) << c.category;
        EXPECT_EQ(group.AppliesToChild(chain), c.chain) << c.category;
    }
}

TEST_F(DlgObjectPropsMapTest, GroupsAreAddedFoundRemovedAndCopied)
{
    DlgObjectPropsMap map;
    // Ids begin at 1 and rise with each AddGroup, so category 1000 + i belongs to id i + 1;
    // FindGroup(2) below therefore gives the group of 1001.
    for (int i = 0; i < 3; ++i)
        map.AddGroup()->mGroupCat = 1000 + i;
    EXPECT_EQ(GroupIDs(map), (std::vector<int32_t>{1, 2, 3}));
    const Group fresh;
    EXPECT_EQ(fresh.miUniqueID, -1);
    EXPECT_EQ(fresh.mVer, 2);
    EXPECT_EQ(fresh.mGroupCat, 1000);
    EXPECT_EQ(map.FindGroup(2)->mGroupCat, 1001);
    EXPECT_EQ(map.FindGroup(9), nullptr);

    // Removing an unknown id changes nothing, and removing a known one leaves the other ids alone:
    // 2 and 3 do not move down to close the gap.
    map.RemoveGroup(9);
    map.RemoveGroup(1);
    EXPECT_EQ(GroupIDs(map), (std::vector<int32_t>{2, 3}));

    DlgObjectPropsMap copy;
    copy.CopyFrom(map);
    EXPECT_EQ(GroupIDs(copy), (std::vector<int32_t>{2, 3}));
    // Different pointers mean that the copy holds groups of its own, which is why clearing the
    // source below leaves the copy's two in place.
    EXPECT_NE(copy.GetGroup(0), map.GetGroup(0));
    DlgObjectPropsMap constructed(map);
    EXPECT_EQ(GroupIDs(constructed), (std::vector<int32_t>{2, 3}));
    // The counter is copied too. If it started again at 1, a group added to the copy could get an
    // id that is already in use.
    EXPECT_EQ(constructed.miNextUniqueID, 4);
    EXPECT_NE(constructed.GetGroup(1), map.GetGroup(1));

    map.Clear();
    EXPECT_EQ(map.GetGroupCount(), 0);
    EXPECT_EQ(map.AddGroup()->miUniqueID, 1);
    EXPECT_EQ(copy.GetGroupCount(), 2);
}

TEST_F(DlgObjectPropsMapTest, StoredGroupsWithoutIdsAreNumberedFromTheMap)
{
    DlgObjectPropsMap map;
    for (int32_t id : {-1, 7, -1})
        map.AddGroup()->miUniqueID = id;
    const Bytes bytes = Write(map);
    ASSERT_FALSE(bytes.empty());
    DlgObjectPropsMap read;
    read.AddGroup();  // reading replaces what the map held
    ASSERT_TRUE(Read(bytes, read));
    // The first -1 becomes 1, the stored 7 stays and the second -1 becomes 2, which leaves 3 as
    // the next id. Neither the writer's counter nor the group the reader held before plays a part:
    // numbering restarts at 1.
    EXPECT_EQ(GroupIDs(read), (std::vector<int32_t>{1, 7, 2}));
    EXPECT_EQ(read.miNextUniqueID, 3);
}

TEST_F(DlgObjectPropsMapTest, SettingsFileConvertsVersionOneGroupsAndRoundTrips)
{
    DlgSystemSettings settings;
    BuildSettings(settings);
    const Bytes first = Write(settings);
    ASSERT_FALSE(first.empty());

    DlgSystemSettings read;
    ASSERT_TRUE(Read(first, read));
    ASSERT_EQ(read.mPropsMapUser.GetGroupCount(), 1);
    ASSERT_EQ(read.mPropsMapProduction.GetGroupCount(), 1);
    const Group& old = *read.mPropsMapUser.GetGroup(0);
    // Reading brings the group to version 2 with a category of the current numbering, while the
    // name of its property set must survive.
    EXPECT_EQ(old.mVer, 2);
    EXPECT_EQ(old.mGroupCat, 1001);
    EXPECT_EQ(std::string(old.mhProps.GetObjectName().c_str()), "node_defaults.prop");
    const Group& current = *read.mPropsMapProduction.GetGroup(0);
    EXPECT_EQ(current.mVer, 2);
    EXPECT_EQ(current.mGroupCat, 1002);

    // Converted once, the file then stores itself byte for byte.
    const Bytes second = Write(read);
    DlgSystemSettings again;
    ASSERT_TRUE(Read(second, again));
    EXPECT_EQ(Write(again), second);
    // The first bytes still hold the group in its old version, so the byte-for-byte rule holds
    // from the second writing on.
    EXPECT_NE(second, first);

    EXPECT_EQ(read.GetPropsMap(1), &read.mPropsMapUser);
    EXPECT_EQ(read.GetPropsMap(2), &read.mPropsMapProduction);
    // Kind 4 is valid for an object's property sets, yet the settings have no map for it, so
    // callers must expect null.
    EXPECT_EQ(read.GetPropsMap(4), nullptr);
}

TEST_F(DlgObjectPropsMapTest, DamagedMapsFailAndLeaveNoGroups)
{
    DlgSystemSettings settings;
    BuildSettings(settings);
    const Bytes whole = Write(settings);
    for (size_t cut : {size_t(20), whole.size() / 2, whole.size() - 3}) {
        DlgSystemSettings read;
        EXPECT_FALSE(Read(Bytes(whole.begin(), whole.begin() + cut), read)) << cut;
    }
    // A group count far beyond the stream.
    DlgObjectPropsMap map;
    Bytes huge = Write(map);
    ASSERT_GE(huge.size(), 4u);
    // In little-endian order the last byte is the top one of the empty map's 32-bit count: 0x40
    // there turns 0 into 0x40000000, over a thousand million groups.
    huge[huge.size() - 1] = 0x40;
    DlgObjectPropsMap read;
    // With a group already here, the count of 0 below shows that a failed read empties the map as
    // well.
    read.AddGroup();
    EXPECT_FALSE(Read(huge, read));
    EXPECT_EQ(read.GetGroupCount(), 0);
}

TEST_F(DlgObjectPropsMapTest, ASetNamedByTwoApplyingGroupsIsGivenOnce)
{
    DlgObjectPropsMap map;
    const Handle<PropertySet> shared = CachedSet("shared.prop");
    // Two of the three groups apply in either call: 1000 and 1001 to the node, 1000 and 1002 to
    // the child. Both name the same handle, and the set keeps it once.
    for (int32_t category : {1000, 1001, 1002}) {
        Group* group = map.AddGroup();
        group->mGroupCat = category;
        group->mhProps = shared;
    }
    DlgNodeStart node;
    Set<Handle<PropertySet>> props;
    EXPECT_TRUE(map.GetNodeGroupProps(node, props));
    EXPECT_EQ(props.size(), 1u);
    DlgFolderChild child;
    props.clear();
    EXPECT_TRUE(map.GetChildGroupProps(child, props));
    EXPECT_EQ(props.size(), 1u);
    DlgObjectPropsMap empty;
    // The child's set is still in props here, so the result tells whether this map gave something,
    // not whether props has entries.
    EXPECT_FALSE(empty.GetNodeGroupProps(node, props));
}

TEST_F(DlgObjectPropsMapTest, NewSettingsNameTheChoicePresentationSetWhenItLoads)
{
    // The set must be in the cache before the settings are constructed, since the constructor
    // decides then whether to add the group.
    CachedSet(DlgSystemSettings::kChoicePresentationFile);
    DlgSystemSettings settings;
    ASSERT_EQ(settings.mPropsMapUser.GetGroupCount(), 1);
    EXPECT_EQ(settings.mPropsMapUser.GetGroup(0)->mGroupCat, 1002);
    EXPECT_EQ(std::string(settings.mPropsMapUser.GetGroup(0)->mhProps.GetObjectName().c_str()),
              DlgSystemSettings::kChoicePresentationFile);
    EXPECT_EQ(settings.mPropsMapProduction.GetGroupCount(), 0);
}

TEST_F(DlgObjectPropsMapTest, NodesAndChildrenTakeTheirParentsFromTheSettingsFile)
{
    Handle<PropertySet> nodeSet = CachedSet("node_defaults.prop");
    Handle<PropertySet> childSet = CachedSet("child_defaults.prop");
    {
        // The settings object is gone when this block ends; what the node and the child get later
        // comes from the file.
        DlgSystemSettings settings;
        BuildSettings(settings);
        WriteFile(DlgSystemSettings::kFileName, Write(settings));
    }
    DlgNodeStart::RegisterClass();
    std::unique_ptr<DlgNode> node(DlgNodeStart::Factory()->CreateNode());
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->mDlgObjectProps.HasProps(DlgObjectProps::eUserProps)) << ::testing::PrintToString(Lines());
    EXPECT_TRUE(node->mDlgObjectProps.GetProps(DlgObjectProps::eUserProps)->HasParent(nodeSet, false));
    // The user map's one group is for nodes and the production map's for children. So the node
    // gets a user set and no production set, and the child the reverse.
    EXPECT_FALSE(node->mDlgObjectProps.HasProps(DlgObjectProps::eProductionProps));

    DlgFolder folder;
    DlgChild* child = folder.CreateChild(DlgObjID::GetNull(), true);
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(child->mDlgObjectProps.HasProps(DlgObjectProps::eUserProps));
    ASSERT_TRUE(child->mDlgObjectProps.HasProps(DlgObjectProps::eProductionProps));
    EXPECT_TRUE(child->mDlgObjectProps.GetProps(DlgObjectProps::eProductionProps)->HasParent(childSet, false));

    // Reset empties the loaded settings: objects made now get no parents.
    ResetDlgSystemSettings();
    std::unique_ptr<DlgNode> later(DlgNodeStart::Factory()->CreateNode());
    EXPECT_FALSE(later->mDlgObjectProps.HasProps(DlgObjectProps::eUserProps));
}

TEST_F(DlgObjectPropsMapTest, MissingOrDamagedSettingsGiveNoParents)
{
    DlgNodeStart::RegisterClass();
    mCapture.Clear();
    {
        DlgSystemSettings without;
        EXPECT_EQ(without.mPropsMapUser.GetGroupCount(), 0);
        std::unique_ptr<DlgNode> node(DlgNodeStart::Factory()->CreateNode());
        EXPECT_FALSE(node->mDlgObjectProps.HasProps(DlgObjectProps::eUserProps));
        EXPECT_TRUE(Lines().empty()) << Lines().front();
    }
    // These seven bytes are no settings stream. The failed read must not stop node creation: the
    // node is still made, without parents of either kind.
    WriteFile(DlgSystemSettings::kFileName, Bytes{'n', 'o', 't', ' ', 'd', 's', 's'});
    std::unique_ptr<DlgNode> node(DlgNodeStart::Factory()->CreateNode());
    EXPECT_FALSE(node->mDlgObjectProps.HasProps(DlgObjectProps::eUserProps));
    EXPECT_FALSE(node->mDlgObjectProps.HasProps(DlgObjectProps::eProductionProps));
}

} // namespace
} // namespace dlgtest
