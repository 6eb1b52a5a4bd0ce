// Dialog graphs: "dlog" files byte for byte, damaged files refused whole, the look-ups and their
// indexes, folders, the modified state, the graph list's services to the language code, and the
// choice-presentation defaults.
#include "DialogTest.h"
#include "DlgGraphFixtures.h"

#include "dialog/graph/DlgGraphServices.h"
#include "dialog/graph/DlgObjectPropsMap.h"
#include "language/LanguagePrefs.h"
#include "services/EngineWiring.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace dlgtest {
namespace {

// A node whose record cannot be stored.
class UnstorableNode : public TestNode {
public:
    // Defined further down, after the MetaType specialization: an explicit specialization has to
    // be declared before the first use that would otherwise instantiate the general template.
    MetaClassDescription* GetMetaDescription() override;
};

} // namespace
} // namespace dlgtest

// Gives the node a description whose serialize operation reports failure whatever it is handed.
// The specialization has to stand in the namespace of MetaType itself, which is why the test
// namespaces are closed before it and opened again after it.
template <>
struct MetaType<dlgtest::UnstorableNode> {
    static const char* TypeInfoName() { return "class UnstorableNode"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // Static, so the table outlives this call whatever the description keeps of it. The lambda
        // captures nothing and can therefore serve as a plain function pointer.
        static MetaOperationDescription sOperations[] = {
            {eMetaOp_Serialize, [](void*, MetaClassDescription*, MetaMemberDescription*, void*) { return int(eMetaOp_Fail); },
             nullptr},
        };
        Meta::InstallOperations(d, sOperations);
    }
};

namespace dlgtest {
namespace {

MetaClassDescription* UnstorableNode::GetMetaDescription()
{
    return GetMetaClassDescription<UnstorableNode>();
}

// Exercises Dlg in memory, as a byte stream and as files loaded through the cache. Graphs come
// from the Build functions. Write and Read move them to and from bytes, which some tests damage in
// between, while Save and WriteFile put them into the scratch folder, where a Handle finds them by
// name. The graph services are installed before each test body runs, and the messages a graph
// reports are read back through Lines and mCapture.
class DlgTest : public DialogTest {
protected:
    DlgTest()
    {
        DlgGraphServices::Install();
        JointWiring::Fill();
    }
    ~DlgTest() override
    {
        // The remembered names are reached through a static call and outlive the fixture, so
        // without this the graphs of one test could still be known in the next.
        LanguageDB::ForgetGraphNames();
    }

    // Through the cache, from a file of the scratch folder.
    void Save(const char* name, Dlg& dlg)
    {
        // "c:\save\" leads to the scratch folder, the same place that mFolder.Host names on the
        // host. A failed assertion in here ends this helper and not the test that called it.
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\save\\") + name, MetaStream::eMode_Write));
        ASSERT_EQ(Meta::PerformOperation(&dlg, dlg.GetMetaDescription(), nullptr, eMetaOp_Serialize, &out),
                  eMetaOp_Succeed);
        ASSERT_TRUE(out.Close());
    }
    void WriteFile(const char* name, const Bytes& bytes)
    {
        // Puts the bytes on disk as they are, without passing through a graph, so that a damaged
        // stream can be stored too.
        FILE* file = std::fopen(mFolder.Host(name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    static size_t Find(const Bytes& bytes, const Bytes& pattern)
    {
        // The last: type names come first in the stream's version table too.
        const auto at = std::find_end(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
        // std::find_end answers with the end iterator when the pattern does not occur; that
        // becomes npos, which callers check before using the offset.
        return at == bytes.end() ? std::string::npos : size_t(at - bytes.begin());
    }
    // The eight bytes of a name's CRC as the stream stores them, lowest byte first. A CRC of
    // 0x1122334455667788 becomes 88 77 66 55 44 33 22 11, which lets a class tag be searched for
    // and replaced.
    static Bytes SymbolBytes(const char* name)
    {
        const uint64_t crc = Symbol(name).mCrc64;
        Bytes bytes(8);
        for (int i = 0; i < 8; ++i)
            bytes[i] = uint8_t(crc >> (8 * i));
        return bytes;
    }
};

TEST_F(DlgTest, EveryFixtureRoundTripsByteForByte)
{
    for (const GraphFixture& fixture : kGraphFixtures) {
        Dlg dlg;
        fixture.mpBuild(dlg);
        const Bytes bytes = Write(dlg);
        ASSERT_FALSE(bytes.empty()) << fixture.mpName;
        Dlg read;
        ASSERT_TRUE(Read(bytes, read)) << fixture.mpName;
        EXPECT_EQ(read.mDlgNodes.GetSize(), dlg.mDlgNodes.GetSize()) << fixture.mpName;
        EXPECT_EQ(read.mDlgFolders.GetSize(), dlg.mDlgFolders.GetSize()) << fixture.mpName;
        // Compares the classes index by index, so the order of the nodes has to survive as well as
        // their types.
        for (int i = 0; i < dlg.mDlgNodes.GetSize(); ++i)
            EXPECT_EQ(read.mDlgNodes[i]->GetMetaDescription(), dlg.mDlgNodes[i]->GetMetaDescription());
        // Writing the loaded graph again covers fields that the checks above do not name: a value
        // lost or altered in loading shows up as a different byte.
        EXPECT_EQ(Write(read), bytes) << fixture.mpName;
        EXPECT_FALSE(read.IsModified()) << fixture.mpName;
    }
}

TEST_F(DlgTest, AnEmptyGraphIsItsMembersAndTwoZeroCounts)
{
    Dlg dlg;
    BuildEmpty(dlg);
    const Bytes bytes = Write(dlg);
    ASSERT_GE(bytes.size(), 8u);
    // The stream ends with two 32-bit counts, the folders' first and the nodes' last. Both are
    // zero here, and other tests damage these same eight bytes.
    EXPECT_EQ(Bytes(bytes.end() - 8, bytes.end()), Bytes(8, 0));
    Dlg read;
    // Room reserved before loading has to survive: four places plus a stored count of zero stay
    // four.
    read.mDlgNodes.SetCapacity(4);
    ASSERT_TRUE(Read(bytes, read));
    EXPECT_EQ(read.mDlgNodes.GetSize(), 0);
    EXPECT_EQ(read.mDlgNodes.mCapacity, 4);
    EXPECT_EQ(read.mDlgFolders.GetSize(), 0);
    EXPECT_EQ(read.mDlgObjID, ID(0x10));
    EXPECT_EQ(read.mName, String("empty.dlog"));
}

TEST_F(DlgTest, LoadingGrowsCapacityByTheStoredCounts)
{
    Dlg dlg;
    BuildEveryClass(dlg);
    Dlg read;
    read.mDlgNodes.SetCapacity(3);
    ASSERT_TRUE(Read(Write(dlg), read));
    // Loading adds the stored count to the capacity that is already there. The three reserved
    // places stay on top of the count, even though the array was empty and the count alone would
    // have been enough.
    EXPECT_EQ(read.mDlgNodes.mCapacity, 3 + dlg.mDlgNodes.GetSize());
    EXPECT_EQ(read.mDlgFolders.mCapacity, 2);
}

// Each damaged stream has to fail to load, leave no nodes, folders or lines behind, and log a line
// that gives both the reason and the name of the stream.
TEST_F(DlgTest, DamagedGraphsFailWithALineAndAreLeftEmpty)
{
    Dlg dlg;
    BuildExchange(dlg);
    const Bytes whole = Write(dlg);
    const size_t tag = Find(whole, SymbolBytes("DlgNodeExchange"));
    ASSERT_NE(tag, std::string::npos);
    // Overwrites the eight bytes of the exchange node's class tag with another name's CRC. The
    // length stays the same, so the rest of the stream keeps its place and the tag is the only
    // damage.
    auto retag = [&](const char* name) {
        Bytes bytes = whole;
        const Bytes symbol = SymbolBytes(name);
        std::copy(symbol.begin(), symbol.end(), bytes.begin() + long(tag));
        return bytes;
    };
    Dlg emptyGraph;
    BuildEmpty(emptyGraph);
    Bytes countPastEnd = Write(emptyGraph);
    // The node count is the last four bytes, lowest byte first, so this claims three nodes with
    // nothing after the count.
    countPastEnd[countPastEnd.size() - 4] = 3;
    Bytes folderCountPastEnd = Write(emptyGraph);
    // The folder count lies just before the node count, and this is its highest byte: the count
    // becomes 0x7F000000, far more than the stream could hold.
    folderCountPastEnd[folderCountPastEnd.size() - 5] = 0x7F;

    struct Case {
        const char* what;
        Bytes bytes;
        const char* line;
    };
    // Two of the tags belong to classes that do have a description and are refused for not being
    // dialog nodes, the node base itself among them. The last row cuts nine bytes off the end, so
    // the stream stops while a node is being read.
    const Case cases[] = {
        {"unknown class tag", retag("NoSuchNodeClass"), "has no description"},
        {"a child class as a node", retag("DlgFolderChild"), "which is not a dialog node"},
        {"the node base as a node", retag("DlgNode"), "which is not a dialog node"},
        {"node count past the end", countPastEnd, "does not fit"},
        {"folder count past the end", folderCountPastEnd, "does not fit"},
        {"cut inside a node", Bytes(whole.begin(), whole.end() - 9), "not loaded"},
    };
    for (const Case& c : cases) {
        mCapture.Clear();
        Dlg read;
        read.mLangDB.miUniqueID = 3;
        EXPECT_FALSE(Read(c.bytes, read)) << c.what;
        EXPECT_EQ(read.mDlgNodes.GetSize(), 0) << c.what;
        EXPECT_EQ(read.mDlgFolders.GetSize(), 0) << c.what;
        EXPECT_TRUE(read.mLangDB.mLanguageResources.empty()) << c.what;
        // The look-up is tested apart from the array, since an entry left in the index would still
        // lead to a node of the refused graph.
        EXPECT_EQ(read.FindNode(ID(0x30)), nullptr) << c.what;
        bool named = false;
        // Reason and stream name must stand in the same line; other lines may be logged around it.
        for (const std::string& line : Lines())
            named = named || (line.find(c.line) != std::string::npos && line.find("dialog.bin") != std::string::npos);
        EXPECT_TRUE(named) << c.what;
    }
}

// A graph holds at most Dlg::kMaxNodes nodes: one stored with more is refused whole, before any
// node is read, and a graph in memory with more is not written (its file would not load).
TEST_F(DlgTest, AGraphPastTheNodeLimitIsNeitherReadNorWritten)
{
    Dlg emptyGraph;
    BuildEmpty(emptyGraph);
    Bytes past = Write(emptyGraph);
    // 16385, or 0x4001, one more than allowed. Stored lowest byte first, it replaces the last four
    // bytes with 01 40 00 00. The padding that follows adds 8 bytes for each claimed node, 131080
    // in all.
    const uint32_t count = uint32_t(Dlg::kMaxNodes) + 1;
    for (int i = 0; i < 4; ++i)
        past[past.size() - 4 + size_t(i)] = uint8_t(count >> (8 * i));
    // Room enough for the count, so that only the limit refuses it.
    past.resize(past.size() + size_t(count) * 8, 0);
    Dlg read;
    EXPECT_FALSE(Read(past, read));
    EXPECT_EQ(read.mDlgNodes.GetSize(), 0);
    // Kept in a local so that the iterators given to std::find belong to one and the same vector.
    const std::vector<std::string> readLines = Lines();
    EXPECT_NE(std::find(readLines.begin(), readLines.end(),
                        "Dialog graph \"dialog.bin\": holds 16385 nodes, more than the 16384 a graph may hold"),
              readLines.end());

    // Drops the message from the failed read, so that the count at the end sees what writing
    // reported.
    mCapture.Clear();
    Dlg many;
    BuildEmpty(many);
    for (int i = 0; i < int(count); ++i) {
        auto* exit = new DlgNodeExit();
        exit->mDlgObjID = FixtureID(0x1000 + uint64_t(i));
        // Appending does not enforce the limit: even the 16385th node is accepted, and the refusal
        // comes when the graph is written. The ids run from 0x1000 to 0x5000, so no two nodes
        // share one.
        ASSERT_TRUE(many.AppendNode(exit));
    }
    EXPECT_TRUE(Write(many).empty());
    EXPECT_EQ(mCapture.Count("holds 16385 nodes, more than the 16384 a graph may hold; not written"), 1u);
}

TEST_F(DlgTest, ThroughTheCacheAGraphLoadsCleanAndADamagedOneDoesNot)
{
    {
        // The inner scope ends this graph before the handle asks for it, so what is loaded later
        // comes from the file.
        Dlg dlg;
        BuildExchange(dlg);
        Save("good.dlog", dlg);
    }
    Dlg emptyGraph;
    BuildEmpty(emptyGraph);
    Bytes bad = Write(emptyGraph);
    // Claims nine nodes in a file that ends right after the count.
    bad[bad.size() - 4] = 9;
    WriteFile("bad.dlog", bad);

    Handle<Dlg> good(String("good.dlog"));
    ASSERT_NE(good.GetObject(), nullptr);
    EXPECT_FALSE(good->IsModified());
    EXPECT_EQ(good->mDlgNodes.GetSize(), 3);
    Handle<Dlg> damaged(String("bad.dlog"));
    // A graph that fails to load gives no object at all through its handle, not an empty graph
    // that a caller could mistake for a real one.
    EXPECT_EQ(damaged.GetObject(), nullptr);
}

TEST_F(DlgTest, SavingFailsWhenANodeRecordFails)
{
    Dlg dlg;
    BuildStartText(dlg);
    auto* unstorable = new UnstorableNode();
    unstorable->mDlgObjID = ID(0x77);
    // The graph accepts the node without complaint; that it cannot be stored comes out when its
    // record is written.
    ASSERT_TRUE(dlg.AppendNode(unstorable));
    MetaStream out;
    ASSERT_TRUE(out.Open(String("c:\\save\\fails.dlog"), MetaStream::eMode_Write));
    // One failing record fails the whole graph, even though the other nodes can be stored.
    EXPECT_EQ(Meta::PerformOperation(&dlg, dlg.GetMetaDescription(), nullptr, eMetaOp_Serialize, &out),
              eMetaOp_Fail);
    // The stream holds an incomplete graph at this point, so it is discarded and not closed as a
    // finished file would be.
    out.Discard();
}

// Start-text graph plus a node with two child sets: "left" (0x61), "right" (0x62) and 0x63.
void BuildBranching(Dlg& dlg)
{
    BuildStartText(dlg);
    auto* branch = new TestNode();
    branch->mDlgObjID = ID(0x60);
    branch->mName = Symbol("branch");
    branch->mFirst.CreateChild(ID(0x61), false)->mName = Symbol("left");
    branch->mFirst.CreateChild(ID(0x62), false)->mName = Symbol("right");
    // The same name as 0x62, but in the node's second set. A look-up by name has to settle for the
    // one in the first set.
    branch->mSecond.CreateChild(ID(0x63), false)->mName = Symbol("right");
    dlg.AppendNode(branch);
}

TEST_F(DlgTest, LookUpsByIdAnswerForEveryKindOfObject)
{
    Dlg dlg;
    BuildBranching(dlg);
    const DlgObjID null = DlgObjID::GetNull();
    struct Case {
        uint64_t id;
        bool node;
        bool owned;
        DlgObjID ownerNode;
        bool child;
        MetaClassDescription* type;
    };
    // A folder's child and a node's child both count as owned, but they differ in the owner node.
    // 0x22 belongs to the folder and gives a null id, while 0x61 and 0x63 give 0x60. Nodes and
    // folders are not owned by anything in this sense.
    const Case cases[] = {
        {0x20, false, false, null, false, GetMetaClassDescription<Dlg>()},
        {0x21, false, false, null, false, GetMetaClassDescription<DlgFolder>()},
        {0x22, false, true, null, true, GetMetaClassDescription<DlgFolderChild>()},
        {0x30, true, false, null, false, GetMetaClassDescription<DlgNodeStart>()},
        {0x40, true, false, null, false, GetMetaClassDescription<DlgNodeText>()},
        {0x60, true, false, null, false, GetMetaClassDescription<TestNode>()},
        {0x61, false, true, ID(0x60), true, GetMetaClassDescription<TestChild>()},
        {0x63, false, true, ID(0x60), true, GetMetaClassDescription<TestChild>()},
        {0x999, false, false, null, false, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dlg.FindNode(ID(c.id)) != nullptr, c.node) << std::hex << c.id;
        // The pointers start at a value that is neither null nor a real object, so finding null
        // afterwards proves that FindOwner wrote them even when it found no owner.
        DlgNode* node = reinterpret_cast<DlgNode*>(1);
        DlgFolder* folder = reinterpret_cast<DlgFolder*>(1);
        EXPECT_EQ(dlg.FindOwner(ID(c.id), &node, &folder), c.owned) << std::hex << c.id;
        if (!c.owned) {
            EXPECT_TRUE(node == nullptr && folder == nullptr) << std::hex << c.id;
        }
        EXPECT_EQ(dlg.GetOwnerNodeID(ID(c.id)), c.ownerNode) << std::hex << c.id;
        DlgChild* child = dlg.FindChild(ID(c.id));
        EXPECT_EQ(child != nullptr, c.child) << std::hex << c.id;
        if (child != nullptr) {
            EXPECT_EQ(child->mDlgObjID, ID(c.id));
        }
        EXPECT_EQ(dlg.GetObjectDescription(ID(c.id)), c.type) << std::hex << c.id;
    }
    // The graph's own id wins over a node that holds it too.
    dlg.FindNode(ID(0x30))->mDlgObjID = ID(0x20);
    // The index still files the node under its former id. Changing the field does not move the
    // entry, so a rebuild is needed before look-ups by the new id can see the node.
    dlg.RebuildNodeIndex();
    EXPECT_EQ(dlg.GetObjectDescription(ID(0x20)), GetMetaClassDescription<Dlg>());

    EXPECT_EQ(dlg.FindChildByName(Symbol("left"))->mDlgObjID, ID(0x61));
    EXPECT_EQ(dlg.FindChildByName(Symbol("right"))->mDlgObjID, ID(0x62));
    EXPECT_EQ(dlg.FindChildByName(Symbol("none")), nullptr);
    EXPECT_EQ(dlg.FindFolderWithChild(ID(0x30)), dlg.GetFolder(0));  // the chain's link still names the start
    EXPECT_EQ(dlg.FindFolderWithChild(ID(0x40)), nullptr);
    // Here the child's own id is matched, where the call above matched the id its link points to.
    // 0x61 is a child too, but it sits in a node, so no folder answers for it.
    EXPECT_EQ(dlg.FindFolderWithChildID(ID(0x22)), dlg.GetFolder(0));
    EXPECT_EQ(dlg.FindFolderWithChildID(ID(0x61)), nullptr);
    // The graph has a single folder. An index past the end and a negative one both give null.
    EXPECT_EQ(dlg.GetFolder(1), nullptr);
    EXPECT_EQ(dlg.GetFolder(-1), nullptr);
    EXPECT_EQ(dlg.FindNodeByName(Symbol("branch"))->mDlgObjID, ID(0x60));
    EXPECT_EQ(dlg.FindNodeByName(Symbol("nobody")), nullptr);
}

TEST_F(DlgTest, IndexOperationsFollowTheirRules)
{
    Dlg dlg;
    BuildBranching(dlg);
    DlgNode* start = dlg.FindNode(ID(0x30));
    ASSERT_NE(start, nullptr);
    // One operation and the look-ups that must succeed after it. The steps run on the same graph
    // and build on each other, so the flags describe the state reached so far, and a step cannot
    // be moved or dropped without working out the later rows again.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool startByID, startByOldName, startByNewName, folderChildOwned, branchChildOwned;
    };
    // While held, a node rebuild empties the maps without refilling them, and releasing the hold
    // does not refill them either; that takes another rebuild. The branch's child 0x61 is lost
    // meanwhile because its owner is looked up in the node maps, whereas the folder's child 0x22
    // does not need them. The start node is renamed before it is unindexed, yet its entry under
    // "greeting" goes too, so removal goes by the node and not by its current name.
    const Step steps[] = {
        {"held rebuild empties the node maps", [&] { dlg.HoldIndexes(true); dlg.RebuildNodeIndex(); },
         false, false, false, true, false},
        {"held child operations do nothing", [&] { dlg.EraseChildOwner(ID(0x22)); dlg.HoldIndexes(false); },
         false, false, false, true, false},
        {"rebuild refills", [&] { dlg.RebuildNodeIndex(); }, true, true, false, true, true},
        {"a renamed node unindexes by value", [&] { start->mName = Symbol("renamed"); dlg.UnindexNode(start); },
         false, false, false, true, true},
        {"indexing files it under its new name", [&] { dlg.IndexNode(start); }, true, false, true, true, true},
        {"erasing an owner", [&] { EXPECT_EQ(dlg.EraseChildOwner(ID(0x22)), 1); }, true, false, true, false, true},
        {"child rebuild adds over what is there", [&] { dlg.RebuildChildIndex(); }, true, false, true, true, true},
        {"clearing the child index", [&] { dlg.ClearChildIndex(); }, true, false, true, false, false},
        {"folder children are indexed", [&] { dlg.IndexFolderChildren(dlg.GetFolder(0)); },
         true, false, true, true, false},
        {"node children are indexed", [&] { dlg.IndexNodeChildren(dlg.FindNode(ID(0x60))); },
         true, false, true, true, true},
        {"an owner set by hand", [&] { dlg.SetChildOwner(ID(0x22), ID(0x60)); }, true, false, true, true, true},
        // A node owner is resolved through the node maps.
        {"clearing the node maps", [&] { dlg.ClearNodeIndexes(); }, false, false, false, false, false},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(dlg.FindNode(ID(0x30)) == start, step.startByID) << step.what;
        EXPECT_EQ(dlg.FindNodeByName(Symbol("greeting")) == start, step.startByOldName) << step.what;
        EXPECT_EQ(dlg.FindNodeByName(Symbol("renamed")) == start, step.startByNewName) << step.what;
        // Either output may be null when the caller just wants to know whether an owner exists.
        EXPECT_EQ(dlg.FindOwner(ID(0x22), nullptr, nullptr), step.folderChildOwned) << step.what;
        EXPECT_EQ(dlg.FindOwner(ID(0x61), nullptr, nullptr), step.branchChildOwned) << step.what;
    }
    // The owner set by hand: a node now answers for the folder's child.
    dlg.RebuildNodeIndex();
    // The node maps alone were refilled, so the owner set by hand had stayed in the child index
    // all along; it could not be resolved while node 0x60 was missing from the maps.
    EXPECT_EQ(dlg.GetOwnerNodeID(ID(0x22)), ID(0x60));
}

TEST_F(DlgTest, DuplicateNamesWarnOnEveryLookUpAndGiveTheFirst)
{
    Dlg dlg;
    BuildStartText(dlg);
    auto* second = new DlgNodeExit();
    second->mDlgObjID = ID(0x90);
    second->mName = Symbol("greeting");
    ASSERT_TRUE(dlg.AppendNode(second));
    mCapture.Clear();
    // Two rounds show that the warning is not given once and then suppressed: after the second
    // look-up there are two lines. The node added first is the answer both times, and the expected
    // text has nothing between its quotes even though "greeting" was asked for.
    for (int call = 1; call <= 2; ++call) {
        EXPECT_EQ(dlg.FindNodeByName(Symbol("greeting")), dlg.FindNode(ID(0x30)));
        ASSERT_EQ(Lines().size(), size_t(call));
        EXPECT_EQ(Lines().back(), "Warning, found > 1 dialog node with name \"\"");
    }
}

TEST_F(DlgTest, NewGraphsAndFolders)
{
    // The list is shared by all graphs, so the test compares with the count before and does not
    // assume an empty list.
    const int before = Dlg::GetList().GetCount();
    // With true the constructor prepares a usable graph: an id, one folder named "Default" and
    // that folder as the default. The plain graph further down starts with a null default folder.
    Dlg fresh(true);
    EXPECT_EQ(Dlg::GetList().GetCount(), before + 1);
    EXPECT_EQ(Dlg::GetList().GetTail(), &fresh);
    EXPECT_FALSE(fresh.mDlgObjID.IsNull());
    ASSERT_EQ(fresh.mDlgFolders.GetSize(), 1);
    EXPECT_EQ(fresh.GetDefFolder(), fresh.GetFolder(0));
    EXPECT_EQ(fresh.GetFolder(0)->mName, Symbol("Default"));
    EXPECT_FALSE(fresh.IsModified());
    EXPECT_EQ(fresh.mVersion, 1);

    Dlg dlg;
    EXPECT_TRUE(dlg.mDefFolderID.IsNull());
    // A null id asks for a new one to be made. As the first folder of the graph it also becomes
    // the default, and adding B and C later does not change that.
    DlgFolder* a = dlg.AddFolder(Symbol("A"), DlgObjID::GetNull());
    EXPECT_FALSE(a->mDlgObjID.IsNull());
    EXPECT_EQ(dlg.mDefFolderID, a->mDlgObjID);
    dlg.AddFolder(Symbol("B"), ID(0xB));
    dlg.AddFolder(Symbol("C"), ID(0xC));
    EXPECT_EQ(dlg.mDefFolderID, a->mDlgObjID);
    int index = -1;
    EXPECT_EQ(dlg.FindFolder(ID(0xC), &index)->mName, Symbol("C"));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(dlg.FindFolder(ID(0xD), &index), nullptr);

    auto names = [&] {
        std::vector<Symbol> out;
        for (const Ptr<DlgFolder>& f : dlg.mDlgFolders)
            out.push_back(f->mName);
        return out;
    };
    DCArray<DlgObjID> byC;
    byC.AppendElement(ID(0xC));
    dlg.SortFolders(byC);
    // Folders are swapped into place, not shifted. From A, B, C the listed C trades places with A,
    // giving C, B, A; moving the others along would have given C, A, B.
    EXPECT_EQ(names(), (std::vector<Symbol>{Symbol("C"), Symbol("B"), Symbol("A")}));
    DCArray<DlgObjID> mixed;
    for (const DlgObjID& id : {ID(0xC), ID(0x404), a->mDlgObjID})
        mixed.AppendElement(id);
    dlg.SortFolders(mixed);
    // The unknown id 0x404 is passed over and uses up no position. C stays first, then A takes the
    // second place by trading with B. Had 0x404 counted, A would have stayed third.
    EXPECT_EQ(names(), (std::vector<Symbol>{Symbol("C"), Symbol("A"), Symbol("B")}));
}

TEST_F(DlgTest, ModifiedAfterChangesToMembersFoldersAndNodes)
{
    Dlg dlg;
    BuildExchange(dlg);
    Save("state.dlog", dlg);
    Handle<Dlg> handle(String("state.dlog"));
    Dlg* loaded = handle.GetObject();
    ASSERT_NE(loaded, nullptr);
    // Each change touches a different part of the graph, from its own member down to a folder
    // child's link and the language lines, so a part left out of the state CRC fails under its own
    // name.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"member", [&] { loaded->mVersion = 5; }},
        {"folder", [&] { loaded->GetFolder(0)->mName = Symbol("other"); }},
        {"folder child", [&] { loaded->GetFolder(0)->GetChild(0)->mLink.SetID(ID(0x5)); }},
        {"node", [&] { loaded->FindNode(ID(0x40))->mName = Symbol("other"); }},
        {"line", [&] { loaded->mLangDB.mLanguageResources.clear(); }},
    };
    for (const auto& change : changes) {
        EXPECT_FALSE(loaded->IsModified()) << change.first;
        change.second();
        uint32_t crc = 0;
        EXPECT_TRUE(loaded->IsModified(&crc)) << change.first;
        EXPECT_EQ(crc, loaded->ComputeStateCRC());
        // Makes the present state the new baseline. Without it the next round would already start
        // modified and could not show that its own change was noticed.
        loaded->MarkClean();
    }
    EXPECT_TRUE(loaded->IsCurrentProject());
    loaded->mProjectID = 9;
    EXPECT_FALSE(loaded->IsCurrentProject());
    EXPECT_TRUE(Dlg::IsEditable(loaded));
    // Exclusion is a flag of the graph's language database, not of the graph itself, and setting
    // it is enough to make the graph uneditable. A null graph counts as uneditable too.
    loaded->mLangDB.mFlags.mFlags |= LanguageDB::kExcluded;
    EXPECT_FALSE(Dlg::IsEditable(loaded));
    EXPECT_FALSE(Dlg::IsEditable(nullptr));
}

TEST_F(DlgTest, LanguageRecordsOfGraphsResolveThroughTheGraphs)
{
    Dlg dlg;
    BuildEveryClass(dlg);
    dlg.mName = String("every.dlog");
    Set<LanguageResProxy*, std::less<LanguageResProxy*>> proxies;
    dlg.CollectLanguageResources(proxies);
    std::vector<uint32_t> ids;
    for (LanguageResProxy* proxy : proxies)
        ids.push_back(proxy->GetID());
    // The set is ordered by the proxies' addresses, which vary from run to run, so the ids are
    // sorted before comparing. RecordID(1) appears twice because two separate proxies hold the
    // same id.
    std::sort(ids.begin(), ids.end());
    // The text node's record and the exchange's two lines.
    EXPECT_EQ(ids, (std::vector<uint32_t>{RecordID(1), RecordID(1), RecordID(2)}));
    EXPECT_EQ(dlg.mLangDB.GetOwnerDlgName(), String("every.dlog"));
    LanguageDB stray;
    // A database that belongs to no graph has no owner to name and gives an empty string.
    EXPECT_EQ(stray.GetOwnerDlgName(), String());
}

TEST_F(DlgTest, RecordsOfAGraphOnDiskAreFoundByLoadingIt)
{
    {
        // The graph goes out of scope after saving, so it is no longer in the graph list when the
        // record is searched for.
        Dlg dlg;
        BuildStartText(dlg);
        Save("ondisk.dlog", dlg);
    }
    LanguageDB::ForgetGraphNames();
    // Taken before the search, so that one more graph afterwards shows the record came from
    // loading a file and not from a graph already in memory.
    const int graphs = Dlg::GetList().GetCount();
    Ptr<LanguageDB> database;
    LanguageRes* record = LanguageDB::FindRecord(RecordID(2), database);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Dlg::GetList().GetCount(), graphs + 1);
    // The name comes from inside the loaded graph, where the fixture set it to "fixture.dlog", and
    // not from the file name "ondisk.dlog".
    EXPECT_EQ(database->GetOwnerDlgName(), String("fixture.dlog"));
}

TEST_F(DlgTest, ChoicePresentationDefaultsAreWrittenReadOnly)
{
    ASSERT_TRUE(DlgGraphServices::WriteDlgChoicePresentationProps());
    const std::string path = mFolder.Host("Properties/Modules/module_dlg_choice_presentation.prop");
    ASSERT_TRUE(std::filesystem::exists(path));
    const auto perms = std::filesystem::status(path).permissions();
    // Masking with the owner's write bit must leave nothing, which is what makes the file
    // read-only for its owner.
    EXPECT_EQ(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);

    PropertySet set;
    MetaStream in;
    ASSERT_TRUE(in.Open(String("c:\\save\\Properties\\Modules\\module_dlg_choice_presentation.prop"),
                        MetaStream::eMode_Read));
    // Any result other than failure is accepted here; the keys checked below show whether the
    // content arrived.
    ASSERT_NE(Meta::PerformOperation(&set, GetMetaClassDescription<PropertySet>(), nullptr, eMetaOp_Serialize, &in),
              eMetaOp_Fail);
    PropertySet::KeyInfo* text = set.GetKeyInfo(Symbol("Choice Display Text"), false, false);
    PropertySet::KeyInfo* icon = set.GetKeyInfo(Symbol("Choice Icon"), false, false);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(text->GetValueType()->GetTypeName(), String("LanguageResProxy"));
    EXPECT_EQ(icon->GetValueType()->GetTypeName(), String("Handle<ZarnTexture>"));
    // Gives the write permission back, since on some platforms a read-only file cannot be deleted
    // when the scratch folder is cleared.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}


// Answers false for an object that has no properties of this kind. HasProps is asked first because
// the result of GetProps is used without a check of its own.
bool HasParent(DlgObjectPropsOwner& owner, int kind, const Handle<PropertySet>& parent)
{
    return owner.mDlgObjectProps.HasProps(kind) && owner.mDlgObjectProps.GetProps(kind)->HasParent(parent, false);
}

TEST_F(DlgTest, RefreshingGivesCachedGraphsNodesAndChildrenTheParentsThatApplyNow)
{
    auto* cached = dlgtest::NewOf<Dlg>();
    BuildBranching(*cached);
    Handle<Dlg> handle(mCache->AddCachedObject(String("branch.dlog"), cached));
    // The same graph built outside the cache. Refreshing goes over cached graphs, so this one must
    // come through untouched.
    Dlg loose;
    BuildBranching(loose);
    const Handle<PropertySet> oldUser = CachedSet("old_user.prop");
    const Handle<PropertySet> newUser = CachedSet("new_user.prop");
    const Handle<PropertySet> production = CachedSet("production.prop");
    // The start, text and branch nodes and the branch's three children. The folder child 0x22 is
    // left out on purpose and checked at the end.
    const uint64_t refreshed[] = {0x30, 0x40, 0x60, 0x61, 0x62, 0x63};
    // Looks among the nodes first and then among the children. The return type is spelled out
    // because the two branches give pointers to different classes, which a lambda cannot reconcile
    // by itself.
    auto owner = [](Dlg& dlg, uint64_t id) -> DlgObjectPropsOwner* {
        if (DlgNode* node = dlg.FindNode(ID(id)))
            return node;
        return dlg.FindChild(ID(id));
    };

    // The dialog system settings give every node and child the user and production sets of
    // their maps' groups.
    auto* settings = NewOf<DlgSystemSettings>();
    // Stored under the file name the settings are known by, so the refresh uses this object with
    // its two groups.
    mCache->AddCachedObject(String(DlgSystemSettings::kFileName), settings);
    DlgObjectPropsMap::GroupDefinition* user = settings->mPropsMapUser.AddGroup();
    DlgObjectPropsMap::GroupDefinition* made = settings->mPropsMapProduction.AddGroup();
    ASSERT_NE(user, nullptr);
    ASSERT_NE(made, nullptr);
    user->mhProps = oldUser;
    made->mhProps = production;
    RefreshAllDlgObjectProps();
    // Refreshing a second time with another user set shows that the old parent is taken away and
    // the new one is not simply added beside it.
    user->mhProps = newUser;
    RefreshAllDlgObjectProps();
    // The settings are reset before anything is checked, so the parents already handed out have to
    // hold without them.
    ResetDlgSystemSettings();

    for (uint64_t id : refreshed) {
        DlgObjectPropsOwner* object = owner(*cached, id);
        ASSERT_NE(object, nullptr) << id;
        EXPECT_TRUE(HasParent(*object, 1, newUser)) << id;
        EXPECT_FALSE(HasParent(*object, 1, oldUser)) << id;
        EXPECT_TRUE(HasParent(*object, 2, production)) << id;
        DlgObjectPropsOwner* outside = owner(loose, id);
        ASSERT_NE(outside, nullptr) << id;
        EXPECT_FALSE(HasParent(*outside, 1, newUser)) << id;
    }
    // Folder children keep what they had.
    DlgChild* folderChild = cached->FindChild(FixtureID(0x22));
    ASSERT_NE(folderChild, nullptr);
    EXPECT_FALSE(HasParent(*folderChild, 1, newUser));
}

TEST_F(DlgTest, PurgingRemovesTheLinesNoGraphUsesAndReportsEach)
{
    const uint32_t unusedRecord = RecordID(2);
    const uint32_t noPrefixRecord = RecordID(3);
    // Saves a graph with three lines, of which the text node uses RecordID(1). Records 2 and 3 are
    // therefore unused, and the third has no prefix, which gives the report both forms of a line.
    auto save = [&](const char* name, bool editable) {
        Dlg dlg;
        BuildStartText(dlg);
        // operator[] adds the entry when the key is new, and the record then needs its own id set
        // to match that key.
        LanguageRes& record = dlg.mLangDB.mLanguageResources[ULong32(noPrefixRecord)];
        record.SetID(noPrefixRecord);
        record.SetText(String("Au revoir"), LanguageInfo("french"));
        if (!editable)
            dlg.mLangDB.mFlags.mFlags |= LanguageDB::kExcluded;
        Save(name, dlg);
    };
    // The report gives the lines as the open localization reads them.
    Handle<PropertySet> prefs = CachedSet("prefs.prop");
    ASSERT_TRUE(LanguagePrefs::SetOpenLocalizations(Set<String>{String("french")}));
    // The four names cover the rule for skipping. "undo_a.dlog" is passed over because of how it
    // begins, while "foo_undo.dlog" has "undo" further on and is purged like "a.dlog".
    // "locked.dlog" is skipped because it cannot be edited.
    save("a.dlog", true);
    save("undo_a.dlog", true);
    save("foo_undo.dlog", true);
    save("locked.dlog", false);
    {
        // Every line in use: nothing to report.
        Dlg dlg;
        BuildStartText(dlg);
        // Takes away the unused second record, leaving the one line that the text node uses.
        dlg.mLangDB.mLanguageResources.erase(ULong32(unusedRecord));
        Save("tidy.dlog", dlg);
    }

    DCArray<String> report;
    EXPECT_TRUE(PurgeUnusedDlgLines(report));
    std::vector<std::string> lines;
    for (const String& line : report)
        lines.push_back(line.c_str());
    // The two report lines of a purged graph, with graph name, record id and text separated by
    // tabs. A line without a prefix says so in the prefix's place.
    auto expected = [&](const std::string& graph) {
        return std::vector<std::string>{
            graph + "\t" + std::to_string(unusedRecord) + "\tANN: Salut",
            graph + "\t" + std::to_string(noPrefixRecord) + "\t(no prefix): Au revoir",
        };
    };
    std::vector<std::string> want = expected("a.dlog");
    const std::vector<std::string> second = expected("foo_undo.dlog");
    want.insert(want.end(), second.begin(), second.end());
    // Compared as a whole, so the order counts too: both lines of "a.dlog" come before those of
    // "foo_undo.dlog", and the tidy and skipped graphs add none.
    EXPECT_EQ(lines, want);

    // The graphs stay changed in memory; the skipped ones keep every line.
    const struct {
        const char* name;
        size_t records;
    } graphs[] = {{"a.dlog", 1}, {"foo_undo.dlog", 1}, {"undo_a.dlog", 3}, {"locked.dlog", 3}, {"tidy.dlog", 1}};
    for (const auto& graph : graphs) {
        Handle<Dlg> handle(String(graph.name));
        ASSERT_NE(handle.GetObject(), nullptr) << graph.name;
        EXPECT_EQ(handle->mLangDB.mLanguageResources.size(), graph.records) << graph.name;
        // The record the text node refers to must survive in all five graphs, whether they were
        // purged or not.
        EXPECT_EQ(handle->mLangDB.mLanguageResources.count(ULong32(RecordID(1))), 1u) << graph.name;
    }
    // A second pass finds nothing left to remove.
    DCArray<String> again;
    // The pass still reports success with nothing to remove, so the result does not tell whether
    // lines were purged; the report does.
    EXPECT_TRUE(PurgeUnusedDlgLines(again));
    EXPECT_EQ(again.GetSize(), 0);
}

} // namespace
} // namespace dlgtest
