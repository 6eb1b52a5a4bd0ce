// Structural edits, link repair and renumbering, and the dump of a graph: edits and repairs as
// tables over the chains fixture, each result read back as a short text of its folder chains.
#include "DialogTest.h"
#include "DlgChainText.h"
#include "DlgGraphFixtures.h"

#include "dialog/graph/DlgChildSet.h"
#include "dialog/graph/DlgNodeClassInfo.h"
#include "dialog/graph/DlgPreferences.h"

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace dlgtest;

// Runs edits, repairs, purges, renumbering and walks on one small graph and compares the outcome
// as text. The text reads folder/child, then the chain, with the choices of a node in braces:
// folder 101 has child 102, whose chain is 110, 120, 130, and 120 offers choices 121 and 122 with
// chains of their own. Numbers are hexadecimal ids and "*" stands for an id the fixture did not
// give. The fixture also holds a free chain, 160 161, which no folder child leads to and which is
// therefore absent here.
constexpr const char* kChains = "101/102: 110 120{121: 140 141, 122: 150 151} 130";

// Gives each test a freshly built graph with debugging mode switched on. Without that mode
// Validate returns true and looks at nothing, so the soundness checks would pass on a damaged
// graph. The mode is global, not part of the graph, so the destructor switches it off again, even
// after a failed assertion has ended a test early.
class DlgEditsTest : public DialogTest {
protected:
    DlgEditsTest()
    {
        BuildChains(mDlg);
        DlgPreferences::SetDebuggingMode(true);
    }
    ~DlgEditsTest() override { DlgPreferences::SetDebuggingMode(false); }

    // The lines the graph printed, without the note the save folder's set-up prints.
    std::vector<std::string> GraphLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : Lines()) {
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for a prefix and keeps lines that merely contain the words further on.
            if (line.rfind("Game Data directory", 0) != 0)
                lines.push_back(line);
        }
        return lines;
    }

    // Looks at the fixture's own graph only, and reports without mending anything, unlike
    // Validate.
    bool Sound() { return LinksSound(mDlg); }

    // Tests that need several fresh graphs clear and rebuild this one, so the ids are the same
    // each time.
    Dlg mDlg;
};

// Each row makes one edit on a fresh graph and then asks four things: the chains read as expected,
// the links agree, Validate finds nothing to mend, and no line was printed. The part after the
// table covers deletion from the indexes and adding a node.
TEST_F(DlgEditsTest, EditsKeepTheChainModel)
{
    DlgNodeFactoryOf<DlgNodeText> textFactory;
    // Where an edit takes a place between two ids, the owner of a chain can stand as the one
    // before its head. The run 150 151 put between choice 121 and node 140 gives "121: 150 151 140
    // 141" and leaves "122:" with an empty chain.
    const struct {
        const char* what;
        // IsolateNode returns a node and the other edits a bool, so its rows compare with null to
        // fit one signature.
        std::function<bool(Dlg&)> edit;
        const char* chains;
    } cases[] = {
        {"isolate the choices", [](Dlg& d) { return d.IsolateNode(ID(0x120), ID(0x120), true) != nullptr; },
         "101/102: 110 130"},
        {"isolate the whole chain of a choice",
         [](Dlg& d) { return d.IsolateNode(ID(0x140), ID(0x141), true) != nullptr; },
         "101/102: 110 120{121:, 122: 150 151} 130"},
        {"isolate a folder chain whole, detaching",
         [](Dlg& d) { return d.IsolateNode(ID(0x110), ID(0x130), true) != nullptr; }, "101/102:"},
        {"move a node between two", [](Dlg& d) { return d.MoveNode(ID(0x130), ID(0x110), ID(0x120)); },
         "101/102: 110 130 120{121: 140 141, 122: 150 151}"},
        {"move a node up its chain", [](Dlg& d) { return d.MoveObject(ID(0x130), Dlg::kMoveUpChain); },
         "101/102: 110 130 120{121: 140 141, 122: 150 151}"},
        {"move the head down its chain", [](Dlg& d) { return d.MoveObject(ID(0x110), Dlg::kMoveDownChain); },
         "101/102: 120{121: 140 141, 122: 150 151} 110 130"},
        {"move the second node to the head", [](Dlg& d) { return d.MoveObject(ID(0x141), Dlg::kMoveUpChain); },
         "101/102: 110 120{121: 141 140, 122: 150 151} 130"},
        {"move a choice up", [](Dlg& d) { return d.MoveObject(ID(0x122), Dlg::kMoveUp); },
         "101/102: 110 120{122: 150 151, 121: 140 141} 130"},
        {"move a node's owning choice down", [](Dlg& d) { return d.MoveObject(ID(0x140), Dlg::kMoveDown); },
         "101/102: 110 120{122: 150 151, 121: 140 141} 130"},
        {"a run onto a choice's chain", [](Dlg& d) { return d.MoveNodes(ID(0x150), ID(0x151), ID(0x121), ID(0x140)); },
         "101/102: 110 120{121: 150 151 140 141, 122:} 130"},
        {"attach a free chain to a choice",
         [](Dlg& d) { return d.AttachChainToChild(d.FindChild(ID(0x121)), ID(0x160), ID(0x161)); },
         "101/102: 110 120{121: 160 161 140 141, 122: 150 151} 130"},
        {"a free chain to the folder", [](Dlg& d) { return d.MoveChainToFolder(ID(0x160), ID(0x101)); },
         "101/102: 110 120{121: 140 141, 122: 150 151} 130 | 101/*: 160 161"},
        {"a node to the folder", [](Dlg& d) { return d.MoveNodeToFolder(ID(0x130), ID(0x101)); },
         "101/102: 110 120{121: 140 141, 122: 150 151} | 101/*: 130"},
        {"move a chain to the end of another", [](Dlg& d) { return d.MoveChain(ID(0x150), ID(0x130), DlgObjID()); },
         "101/102: 110 120{121: 140 141, 122:} 130 150 151"},
        {"delete the choices and what hangs below", [](Dlg& d) { return d.DeleteNode(ID(0x120), true); },
         "101/102: 110 130"},
        {"delete a choice's chain", [](Dlg& d) { return d.DeleteChain(ID(0x140), true); },
         "101/102: 110 120{121:, 122: 150 151} 130"},
        {"delete a choice", [](Dlg& d) { return d.DeleteObject(ID(0x121), true); },
         "101/102: 110 120{122: 150 151} 130"},
        {"delete a folder child's chain", [](Dlg& d) { return d.DeleteObject(ID(0x102), true); }, "101/102:"},
    };
    for (const auto& c : cases) {
        Dlg& dlg = mDlg;
        // The constructor or the row before has left a graph in place, and the same ids are about
        // to be used again.
        dlg.Clear();
        BuildChains(dlg);
        // Drops whatever building the graph printed, so the last check of the row sees only lines
        // from the edit and the checks after it.
        mCapture.Clear();
        EXPECT_TRUE(c.edit(dlg)) << c.what;
        EXPECT_EQ(Chains(dlg), c.chains) << c.what;
        EXPECT_TRUE(Sound()) << c.what;
        // Validate would mend a broken link itself, so it runs after the chains and links have
        // been compared. True means there was nothing to mend.
        EXPECT_TRUE(dlg.Validate()) << c.what;
        EXPECT_TRUE(GraphLines().empty()) << c.what;
    }

    // Deleting takes the nodes out of the graph and its indexes.
    mDlg.Clear();
    BuildChains(mDlg);
    ASSERT_TRUE(mDlg.DeleteNode(ID(0x120), true));
    // Nine nodes less the choices node and the four nodes below its choices leaves 110, 130, 160
    // and 161.
    EXPECT_EQ(mDlg.mDlgNodes.GetSize(), 4);
    for (uint64_t gone : {0x120, 0x140, 0x141, 0x150, 0x151})
        EXPECT_EQ(mDlg.FindNode(ID(gone)), nullptr) << std::hex << gone;
    // The choice lived inside the deleted node, so the child index has to forget it as well.
    EXPECT_EQ(mDlg.FindChild(ID(0x121)), nullptr);

    // Adding a text as a new folder chain puts a Start before it.
    DlgNode* added = mDlg.AddNode(&textFactory, true, DlgObjID(), ID(0x170));
    ASSERT_NE(added, nullptr);
    // The first "*" after the bar is the new Start, whose id was generated; 170 is the id passed
    // in.
    EXPECT_EQ(Chains(mDlg), "101/102: 110 130 | 101/*: * 170");
    // The node before 170 is looked up by its id and its type compared with that of a throwaway
    // Start.
    EXPECT_EQ(mDlg.FindNode(mDlg.FindNode(ID(0x170))->mPrev.mDlgObjID)->GetTypeID(), DlgNodeStart().GetTypeID());
    EXPECT_TRUE(Sound());
}

// A refused edit returns false and must leave the chains exactly as built. The rows cover moves
// past either end, the default folder, ids that name nothing, and a target gap that does not
// exist: 110 and 130 have 120 between them.
TEST_F(DlgEditsTest, EditsThatCannotActChangeNothing)
{
    const struct {
        const char* what;
        std::function<bool(Dlg&)> edit;
    } cases[] = {
        {"a chain head up its chain", [](Dlg& d) { return d.MoveObject(ID(0x110), Dlg::kMoveUpChain); }},
        {"the last node down its chain", [](Dlg& d) { return d.MoveObject(ID(0x130), Dlg::kMoveDownChain); }},
        {"the first choice up", [](Dlg& d) { return d.MoveObject(ID(0x121), Dlg::kMoveUp); }},
        {"the only folder up", [](Dlg& d) { return d.MoveObject(ID(0x101), Dlg::kMoveUp); }},
        {"the default folder away", [](Dlg& d) { return d.RemoveFolder(ID(0x101)); }},
        {"an unknown id", [](Dlg& d) { return d.DeleteObject(ID(0x999), true); }},
        {"between nodes that do not follow each other",
         [](Dlg& d) { return d.MoveNode(ID(0x161), ID(0x110), ID(0x130)); }},
        {"to a folder that does not exist", [](Dlg& d) { return d.MoveNodeToFolder(ID(0x130), ID(0x999)); }},
    };
    for (const auto& c : cases) {
        mDlg.Clear();
        BuildChains(mDlg);
        EXPECT_FALSE(c.edit(mDlg)) << c.what;
        EXPECT_EQ(Chains(mDlg), kChains) << c.what;
    }
    mCapture.Clear();
    // The ends are given the wrong way round. Following the chain forward from 130 never meets
    // 110, so nothing is cut out, null comes back and one warning is printed.
    EXPECT_EQ(mDlg.IsolateNode(ID(0x130), ID(0x110), true), nullptr);
    EXPECT_EQ(GraphLines(),
              std::vector<std::string>{"Warning, Dlg::IsolateNode was asked to operate on nodes that do not form a chain"});
}

// The free chain is moved into a second folder, which makes it visible in the text. Moving that
// folder up puts it ahead of the default one.
TEST_F(DlgEditsTest, AnotherFolderMovesAndGoesWithItsChains)
{
    DlgFolder* second = mDlg.AddFolder(Symbol("Second"), ID(0x201));
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(mDlg.MoveChainToFolder(ID(0x160), ID(0x201)));
    EXPECT_TRUE(mDlg.MoveObject(ID(0x201), Dlg::kMoveUp));
    EXPECT_EQ(Chains(mDlg), std::string("201/*: 160 161 | ") + kChains);
    EXPECT_TRUE(mDlg.RemoveFolder(ID(0x201)));
    EXPECT_EQ(Chains(mDlg), kChains);
    // Removing the folder deletes the nodes of its chains too; they do not go back to being a free
    // chain.
    EXPECT_EQ(mDlg.FindNode(ID(0x160)), nullptr);
    EXPECT_EQ(mDlg.mDlgFolders.GetSize(), 1);
}

// Damaged graphs, each mended by the first check; the second finds them sound (a null entry stays).
TEST_F(DlgEditsTest, ValidateMendsEachKindOfBrokenLinkOnce)
{
    const std::string summary = "Warning, Dlg \"fixture.dlog\" has internal errors that it attempted to fix";
    // Each row damages a sound graph in one way. Links that lead nowhere or are not returned are
    // dropped, which leaves the folder chains as they were. The exception is a child that links
    // into the middle of a chain: the child's link wins, so 121 keeps 141 and node 140 falls out
    // of the chain.
    const struct {
        const char* what;
        std::function<void(Dlg&)> damage;
        const char* chains;
        // What the second Validate returns. It is false only for the null entry, which the first
        // check reports but leaves in the list.
        bool secondSound;
        bool nullWarning;
    } cases[] = {
        {"a null entry", [](Dlg& d) { d.mDlgNodes.AppendElement(Ptr<DlgNode>()); }, kChains, false, true},
        {"a next naming no node", [](Dlg& d) { d.FindNode(ID(0x130))->mNext.SetID(ID(0x999)); }, kChains, true,
         false},
        {"a next whose node does not point back",
         [](Dlg& d) {
             // Both sides are set outright, so the pair is one-sided whatever the fixture did: 160
             // leads to 161, but 161 names nothing before it.
             d.FindNode(ID(0x160))->mNext.SetID(ID(0x161));
             d.FindNode(ID(0x161))->mPrev.SetID(DlgObjID());
         },
         kChains, true, false},
        {"a chain head whose child links elsewhere",
         [](Dlg& d) { d.FindChild(ID(0x121))->mLink.SetID(ID(0x141)); },
         "101/102: 110 120{121: 141, 122: 150 151} 130", true, false},
        {"a prev naming no node", [](Dlg& d) { d.FindNode(ID(0x161))->mPrev.SetID(ID(0x999)); }, kChains, true,
         false},
        // A node that is another node's sound next keeps that link when a third names it wrongly.
        {"a next into another chain's head", [](Dlg& d) { d.FindNode(ID(0x130))->mNext.SetID(ID(0x140)); }, kChains,
         true, false},
        {"a prev naming a node that leads elsewhere",
         [](Dlg& d) {
             // Node 110 already leads to 120, so the new node claims a place after 110 that 110
             // does not confirm. No chain reaches it, and the text stays the same.
             auto* stray = new DlgNodeText();
             stray->mDlgObjID = ID(0x170);
             stray->mPrev.SetID(ID(0x110));
             d.AppendNode(stray);
         },
         kChains, true, false},
    };
    for (const auto& c : cases) {
        mDlg.Clear();
        BuildChains(mDlg);
        c.damage(mDlg);
        mCapture.Clear();
        // False means that errors were found, even though they have been mended by the time the
        // call returns.
        EXPECT_FALSE(mDlg.Validate()) << c.what;
        std::vector<std::string> expected;
        // The warning about the null entry comes before the summary, and the lines are compared in
        // order.
        if (c.nullWarning)
            expected.push_back("Warning, Dlg \"fixture.dlog\" has an error that probably requires you run and fetch "
                               "the dialog maintainer");
        expected.push_back(summary);
        EXPECT_EQ(GraphLines(), expected) << c.what;
        EXPECT_EQ(Chains(mDlg), c.chains) << c.what;
        EXPECT_EQ(mDlg.Validate(), c.secondSound) << c.what;
        if (c.secondSound) {
            EXPECT_TRUE(Sound()) << c.what;
        }
    }

    // Specific outcomes: the one-sided pair is cut on both sides; a wrong chain head keeps its flag.
    mDlg.Clear();
    BuildChains(mDlg);
    mDlg.FindNode(ID(0x160))->mNext.SetID(ID(0x161));
    mDlg.FindNode(ID(0x161))->mPrev.SetID(DlgObjID());
    // The flag is set by hand so that the check below shows Validate clearing it, not merely
    // finding it absent.
    mDlg.FindNode(ID(0x161))->mFlags.mFlags |= DlgNode::kChainHead;
    mDlg.Validate();
    EXPECT_TRUE(mDlg.FindNode(ID(0x160))->mNext.mDlgObjID.IsNull());
    EXPECT_EQ(mDlg.FindNode(ID(0x161))->mFlags.mFlags & DlgNode::kChainHead, 0);
    mDlg.Clear();
    BuildChains(mDlg);
    // The child now skips 140, whose backward link still names the child. Validate clears that
    // link but leaves the chain head flag on 140.
    mDlg.FindChild(ID(0x121))->mLink.SetID(ID(0x141));
    mDlg.Validate();
    EXPECT_TRUE(mDlg.FindNode(ID(0x140))->mPrev.mDlgObjID.IsNull());
    EXPECT_NE(mDlg.FindNode(ID(0x140))->mFlags.mFlags & DlgNode::kChainHead, 0);

    // Outside debugging mode nothing is looked at.
    DlgPreferences::SetDebuggingMode(false);
    // With the mode off the broken link must still be there afterwards, and the call reports true
    // all the same.
    mDlg.FindNode(ID(0x130))->mNext.SetID(ID(0x999));
    EXPECT_TRUE(mDlg.Validate());
    EXPECT_EQ(mDlg.FindNode(ID(0x130))->mNext.mDlgObjID, ID(0x999));
}

// Builds both kinds of leftover: nodes that no folder chain reaches and a folder child that leads
// to no node. The first purge returns false because it removed something, the second true.
TEST_F(DlgEditsTest, PurgesRemoveWhatNothingReaches)
{
    auto* third = new DlgNodeText();
    third->mDlgObjID = ID(0x162);
    // The new node is joined in both directions, so the free chain is sound and goes only because
    // nothing leads to it.
    third->mPrev.SetID(ID(0x161));
    mDlg.FindNode(ID(0x161))->mNext.SetID(ID(0x162));
    ASSERT_TRUE(mDlg.AppendNode(third));
    DlgFolder* folder = mDlg.GetDefFolder();
    folder->CreateChild(ID(0x103), false);
    // The child was made directly on the folder, so it is indexed here. The later search for 103
    // then shows that the purge took it out of the index.
    mDlg.IndexFolderChildren(folder);
    mCapture.Clear();

    EXPECT_FALSE(mDlg.PurgeUnreferencedNodes());
    // The three nodes 160, 161 and 162 give the same line, so it is the number of lines that shows
    // each was reported. The line for the folder child comes last.
    const std::string unreferenced = "Dlg \"fixture.dlog\" has unreferenced node \"\" with id .  Deleting...";
    EXPECT_EQ(GraphLines(), (std::vector<std::string>{unreferenced, unreferenced, unreferenced,
                                                      "Dlg \"fixture.dlog\" has an reference to non-existent node "
                                                      "with id .  Deleting..."}));
    // Nine nodes and the added one make ten, and the purge takes three.
    EXPECT_EQ(mDlg.mDlgNodes.GetSize(), 7);
    EXPECT_EQ(Chains(mDlg), kChains);
    EXPECT_EQ(mDlg.FindChild(ID(0x103)), nullptr);
    EXPECT_TRUE(mDlg.PurgeUnreferencedNodes());
}

// Renumbers the whole graph first and then single nodes. The map from old to new ids lets each old
// relation be looked up again under the new ids.
TEST_F(DlgEditsTest, FreshIdsKeepEveryLinkOnTheSameObjects)
{
    Dlg::IDMap renewed;
    mCapture.Clear();
    mDlg.RegenerateAllIDs(&renewed);
    // The graph, one folder, three children and nine nodes.
    EXPECT_EQ(renewed.size(), 14u);
    // A set drops duplicates, so equal sizes prove that no two objects were given the same new id.
    std::set<uint64_t> fresh;
    for (const auto& [old, now] : renewed) {
        EXPECT_FALSE(old == now);
        fresh.insert(now.mID.mCrc64);
    }
    EXPECT_EQ(fresh.size(), renewed.size());
    EXPECT_EQ(mDlg.mDefFolderID, renewed[ID(0x101)]);
    EXPECT_EQ(mDlg.mDlgObjID, renewed[ID(0x100)]);
    // Each old pair is joined the same way under the new ids.
    const std::pair<uint64_t, uint64_t> pairs[] = {{0x110, 0x120}, {0x120, 0x130}, {0x140, 0x141}, {0x150, 0x151},
                                                   {0x160, 0x161}};
    // Each pair is checked from both ends, because a forward link can be right while the backward
    // one still holds the old id.
    for (const auto& [from, to] : pairs) {
        DlgNode* node = mDlg.FindNode(renewed[ID(from)]);
        ASSERT_NE(node, nullptr) << std::hex << from;
        EXPECT_EQ(node->mNext.mDlgObjID, renewed[ID(to)]) << std::hex << from;
        EXPECT_EQ(mDlg.FindNode(renewed[ID(to)])->mPrev.mDlgObjID, renewed[ID(from)]) << std::hex << from;
    }
    EXPECT_EQ(mDlg.FindChild(renewed[ID(0x121)])->mLink.mDlgObjID, renewed[ID(0x140)]);
    // The head of a chain names its owning child as the one before it, so this link has to follow
    // a child's new id, not a node's.
    EXPECT_EQ(mDlg.FindNode(renewed[ID(0x110)])->mPrev.mDlgObjID, renewed[ID(0x102)]);
    EXPECT_EQ(mDlg.FindNode(ID(0x110)), nullptr);
    EXPECT_EQ(mDlg.FindChild(ID(0x121)), nullptr);
    EXPECT_TRUE(Sound());
    int childLines = 0;
    int nodeLines = 0;
    for (const std::string& line : GraphLines()) {
        // A comparison adds 1 when the line matches. The graph and its folder also get new ids but
        // are not counted in either sum.
        childLines += line == "Updating child id from  to ";
        nodeLines += line == "Updating node id from  to ";
    }
    EXPECT_EQ(childLines, 3);
    EXPECT_EQ(nodeLines, 9);

    // One node: its neighbours and its owning folder child follow; found under the new id only.
    mDlg.Clear();
    BuildChains(mDlg);
    // The object stays the same and only its id changes, so this pointer gives the new id after
    // the call.
    DlgNode* head = mDlg.FindNode(ID(0x110));
    mDlg.RegenerateNodeID(head, true);
    EXPECT_EQ(mDlg.FindChild(ID(0x102))->mLink.mDlgObjID, head->mDlgObjID);
    EXPECT_EQ(mDlg.FindNode(ID(0x120))->mPrev.mDlgObjID, head->mDlgObjID);
    EXPECT_EQ(mDlg.FindNode(head->mDlgObjID), head);
    EXPECT_EQ(mDlg.FindNode(ID(0x110)), nullptr);
    DlgNode* choices = mDlg.FindNode(ID(0x120));
    mDlg.RegenerateNodeID(choices, true);
    // Renewing the choices node renews its choices too. The head of the first choice's chain must
    // then name that choice's new id, as the next text shows with "*" for both choices.
    EXPECT_EQ(mDlg.FindNode(ID(0x140))->mPrev.mDlgObjID, choices->GetChildSet()->GetChild(0)->mDlgObjID);
    EXPECT_TRUE(Sound());
    EXPECT_EQ(Chains(mDlg), "101/102: * *{*: 140 141, *: 150 151} 130");

    // The language database keeps its ids, so these change nothing.
    EXPECT_FALSE(mDlg.RegenerateLanguageResIDs());
    // Had any fixture id still present been renewed, its number would turn into "*" in the text
    // below.
    EXPECT_FALSE(mDlg.RegenerateAllIDsAndLanguage());
    EXPECT_EQ(Chains(mDlg), "101/102: * *{*: 140 141, *: 150 151} 130");
}

// Checks the printed dump, then the order of the walk by id, then a graph that links back to
// itself.
TEST_F(DlgEditsTest, DumpIndentsChildrenBelowTheirOwners)
{
    mCapture.Clear();
    mDlg.Dump();
    EXPECT_EQ(mDlg.mDumpDepth, 0);
    // One tab for each level. A node is printed at the level of the child that owns its chain, so
    // 140 stands level with choice 121, and 130 returns to the level of 110 after both choices.
    // The free chain is not dumped.
    const std::vector<std::string> expected = {
        "Folder: \"\", ID: ",
        "\tDlgFolderChild \"\", ID: ",
        "\t \"\", ID: ",
        "\t \"\", ID: ",
        "\t\tDlgChoice \"\", ID: ",
        "\t\t \"\", ID: ",
        "\t\t \"\", ID: ",
        "\t\tDlgChoice \"\", ID: ",
        "\t\t \"\", ID: ",
        "\t\t \"\", ID: ",
        "\t \"\", ID: ",
    };
    EXPECT_EQ(GraphLines(), expected);

    // The order of the visit, by id.
    std::vector<std::string> order;
    // The depth is read while the walk is under way, so every entry records the level at which
    // that object was met.
    EXPECT_TRUE(mDlg.VisitAll(ID(0x101), [&](const DlgObjID& id) {
        order.push_back(Label(id) + "@" + std::to_string(mDlg.mDumpDepth));
    }));
    EXPECT_EQ(order, (std::vector<std::string>{"101@0", "102@1", "110@1", "120@1", "121@2", "140@2", "141@2", "122@2",
                                               "150@2", "151@2", "130@1"}));

    // A link back ends the visit with its line, each object visited once.
    mDlg.Clear();
    BuildCyclic(mDlg);
    mCapture.Clear();
    order.clear();
    // The walk returns false when it meets the link back, but the objects passed before it have
    // been handed over, each of them once.
    EXPECT_FALSE(mDlg.VisitAll(ID(0x101), [&](const DlgObjID& id) { order.push_back(Label(id)); }));
    EXPECT_EQ(order.size(), 11u);
    EXPECT_EQ(GraphLines(), std::vector<std::string>{"Dlg::VisitAll: the graph \"fixture.dlog\" links back to a node "
                                                     "already passed; the walk stops there"});
}

// The text export: each object's opening text, its children and their chains, its closing text.
TEST_F(DlgEditsTest, ExportWritesEachObjectAroundWhatHangsBelowIt)
{
    // The same pass is run twice, the second time on a damaged graph.
    ExportPass pass;
    EXPECT_TRUE(pass.Run(mDlg, ID(0x101)));
    // The chore and the exit node have no text of their own; only the choices node closes.
    EXPECT_EQ(pass.mWriter.Joined(), "Folder:<<id:>> \n\nChain:<<id:>>\n\nStart:<<id:>> \n\n\n\nChoices:<<id:>> \n\n"
                               "Choice:<<id:>> \n\nText:<<id:>> \n\nChoice:<<id:>> \n\nText:<<id:>> \n\n\n"
                               "END Choices\n\n\n\nText:<<id:>> \n\n");
    // A link back ends the export with its line.
    mDlg.FindNode(ID(0x130))->mNext.SetID(ID(0x110));
    // Node 130 ends the folder chain, so leading it back to 110 closes a loop that would otherwise
    // never finish.
    mCapture.Clear();
    EXPECT_FALSE(pass.Run(mDlg, ID(0x101)));
    EXPECT_EQ(GraphLines().size(), 1u);
}

// A walk or deletion that called itself once for each node would need a hundred thousand nested
// calls here, so this guards against recursion along a chain. It uses its own graph instead of the
// fixture's.
TEST(DlgLongChainEditsTest, DumpAndDeleteCrossAHundredThousandNodes)
{
    constexpr int kCount = 100000;
    Dlg dlg;
    BuildLongChain(dlg, kCount);
    int visited = 0;
    EXPECT_TRUE(dlg.VisitAll(ID(0x1), [&](const DlgObjID&) { ++visited; }));
    // The folder and its one child are visited as well as the nodes.
    EXPECT_EQ(visited, kCount + 2);
    int entered = 0;
    // An operation no class has, so every object gets the default.
    Dlg::ObjectOperation enter;
    enter.mID = 999;
    // The lambda captures nothing and gets its counter through the user pointer, which is set
    // below and must stay valid until the walk is over.
    enter.mpDefault = [](void*, MetaClassDescription*, MetaMemberDescription*, void* user) {
        ++*static_cast<int*>(user);
        return int(eMetaOp_Succeed);
    };
    enter.mpUserData = &entered;
    // The second operation is left empty, so only the first one counts.
    EXPECT_TRUE(dlg.ForEachObject(ID(0x1), enter, Dlg::ObjectOperation()));
    EXPECT_EQ(entered, kCount + 2);
    // Starts at the head of the chain, 0x1000, and leaves no node in the graph.
    EXPECT_TRUE(dlg.DeleteChain(ID(0x1000), true));
    EXPECT_EQ(dlg.mDlgNodes.GetSize(), 0);
}

} // namespace
