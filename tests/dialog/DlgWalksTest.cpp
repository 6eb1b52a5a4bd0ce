// Chains and walks over a graph: navigation, visit orders, context types and collections as tables
// over small graphs, and damaged graphs whose links lead back, which end their walks with a line.
#include "DialogTest.h"
#include "DlgGraphFixtures.h"

#include "dialog/graph/DlgChildSet.h"
#include "foundation/Function1.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace dlgtest;

// Tests how a dialog graph is walked: forward through chains and nested chains, backward to owners
// and chain heads, and by collecting nodes or ids on the way. Most tests start from one small
// graph and compare a walk's order, written as a string of hex ids, with a table. Others edit the
// graph between walks or during one, since a walk must see the links as they are now. Damaged
// graphs check that links leading back end a walk with a printed line instead of an endless loop,
// and a very long chain checks that length does not matter.
std::string Hex(const std::vector<DlgObjID>& ids)
{
    std::string out;
    for (const DlgObjID& id : ids) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "%s%llx", out.empty() ? "" : " ",
                      static_cast<unsigned long long>(id.mID.mCrc64));
        out += buffer;
    }
    return out;
}

class DlgWalksTest : public DialogTest {
protected:
    // GoogleTest makes a new fixture object for each test, so a test may damage this graph without
    // disturbing the next one.
    DlgWalksTest() { BuildChains(mDlg); }

    // The lines of the walks, without the note the save folder's set-up prints.
    std::vector<std::string> WalkLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : Lines()) {
            if (line.rfind("Game Data directory", 0) != 0)
                lines.push_back(line);
        }
        return lines;
    }

    std::string Visit(uint64_t start)
    {
        std::vector<DlgObjID> ids;
        // The result of the walk is dropped here, so a walk that met a link back can still be
        // compared by the order it visited.
        mDlg.VisitReachable(FixtureID(start), [&](DlgNode& node) { ids.push_back(node.mDlgObjID); });
        return Hex(ids);
    }

    Dlg mDlg;
};

TEST_F(DlgWalksTest, VisitsGoDepthFirstThroughEachChildBeforeTheRestOfTheChain)
{
    // The main chain is 110, 120, 130. Node 120 has two children, leading to 140 141 and 150 151,
    // and both chains come before 130. The walk starts at the given node and never goes back: from
    // 120 it leaves out 110, and from 141 it stays in the nested chain and does not climb to 130.
    // An unknown id visits nothing and prints nothing.
    const struct {
        uint64_t start;
        const char* order;
    } cases[] = {
        {0x110, "110 120 140 141 150 151 130"},
        {0x120, "120 140 141 150 151 130"},
        {0x141, "141"},
        {0x160, "160 161"},
        {0x999, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Visit(c.start), c.order) << std::hex << c.start;
    EXPECT_TRUE(WalkLines().empty());
}

// The callback is a plain function that cannot capture anything, so the ids go into this
// file-level list; a test has to clear it before use.
std::vector<DlgObjID> sCalled;
void RecordID(const DlgObjID& id)
{
    sCalled.push_back(id);
}

TEST_F(DlgWalksTest, CallbackListsHearEveryVisitedID)
{
    sCalled.clear();
    LinkedList<FunctionBase, 0> callbacks;
    callbacks.PushBack(new Function1<DlgObjID>(&RecordID));
    EXPECT_TRUE(mDlg.VisitReachable(FixtureID(0x120), callbacks));
    FunctionBase::ClearList(callbacks);
    EXPECT_EQ(Hex(sCalled), "120 140 141 150 151 130");
}

TEST_F(DlgWalksTest, ContextTypesFollowTheLastActionOrDataNode)
{
    // The last deciding node of the chain itself sets the type: a chore gives 2, a text gives 3,
    // and 1 stands for unspecified, which is also the answer for an unknown id. Nested chains do
    // not count: 0x110 gives 3 because of text 130 at its end, although chore 141 lies below 120.
    const struct {
        uint64_t id;
        int type;
        int typeOf;
    } cases[] = {
        {0x140, 2, 2},  // text then chore: the chore decides
        {0x150, 3, 3},  // exit then text
        {0x110, 3, 3},  // the whole folder chain ends on the text
        {0x160, 1, 1},  // notes only ... then a text: data
        {0x999, 1, 1},
    };
    // The free chain's notes node is followed by a text.
    for (const auto& c : cases) {
        // The free chain is checked on its own below, first with its text and then with the link
        // to it cut.
        if (c.id == 0x160)
            continue;
        EXPECT_EQ(mDlg.GetChainContextType(FixtureID(c.id)), c.type) << std::hex << c.id;
        EXPECT_EQ(mDlg.GetChainContextTypeOf(FixtureID(c.id)), c.typeOf) << std::hex << c.id;
    }
    EXPECT_EQ(mDlg.GetChainContextType(FixtureID(0x160)), 3);
    // A child answers for its owner node, a folder child for its chain.
    EXPECT_EQ(mDlg.GetChainContextTypeOf(FixtureID(0x121)), 3);
    EXPECT_EQ(mDlg.GetChainContextTypeOf(FixtureID(0x102)), 3);
    // Notes alone: unspecified.
    mDlg.FindNode(FixtureID(0x160))->mNext.SetID(DlgObjID::GetNull());
    EXPECT_EQ(mDlg.GetChainContextType(FixtureID(0x160)), 1);
}

TEST_F(DlgWalksTest, CollectionsFindReachableNodesInVisitOrder)
{
    // Types 0 and 17 both collect everything reachable. Nodes 160 and 161 are missing from each
    // row because no folder leads to the free chain.
    const struct {
        int filter;
        const char* ids;
    } cases[] = {
        {12, "140 151 130"},
        {2, ""},
        {3, "141"},
        {0, "110 120 140 141 150 151 130"},
        {17, "110 120 140 141 150 151 130"},
    };
    for (const auto& c : cases) {
        Dlg::NodeList out;
        out.AppendElement(mDlg.FindNode(FixtureID(0x160)));  // emptied first
        mDlg.CollectNodesOfType(out, c.filter);
        std::vector<DlgObjID> ids;
        for (const Ptr<DlgNode>& n : out)
            ids.push_back(n->mDlgObjID);
        EXPECT_EQ(Hex(ids), c.ids) << c.filter;
        // The running collection keeps its type and its output list in the graph object. Both must
        // be back at rest afterwards, or a later walk could write to a list that is gone.
        EXPECT_EQ(mDlg.mCollectType, 17);
        EXPECT_EQ(mDlg.mCollectOut, nullptr);
    }
    // The id form looks at every node of the graph, free chains too.
    Set<DlgObjID, DlgObjIDLess> texts;
    mDlg.CollectNodeIDsOfType(texts, 12);
    // The fourth text is 161 on the free chain, which the node form above does not reach.
    EXPECT_EQ(texts.size(), 4u);
    Set<DlgObjID, DlgObjIDLess> all;
    // For the id form, 16 means every type: seven nodes reachable from the folder and two on the
    // free chain.
    mDlg.CollectNodeIDsOfType(all, 16);
    EXPECT_EQ(all.size(), 9u);
    Set<DlgObjID, DlgObjIDLess> children;
    mDlg.CollectNodeChildIDs(FixtureID(0x120), children);
    EXPECT_EQ(children.size(), 2u);
    EXPECT_EQ(children.count(FixtureID(0x122)), 1u);
}

TEST_F(DlgWalksTest, IDsBelowAPointComeInTheRecursiveOrder)
{
    // The recursive form lists a child, then the whole chain below it, then the next child, and
    // the start id comes first. Without recursion, a folder child such as 0x102 still lists its
    // own chain, but the children of 120 and what lies below them are left out; the graph and the
    // folder give only themselves.
    const struct {
        uint64_t id;
        bool recursive;
        const char* ids;
    } cases[] = {
        {0x100, true, "100 101 102 110 120 121 140 141 122 150 151 130"},
        {0x100, false, "100"},
        {0x101, true, "101 102 110 120 121 140 141 122 150 151 130"},
        {0x101, false, "101"},
        {0x102, false, "102 110 120 130"},
        {0x121, true, "121 140 141"},
        {0x120, true, "120 121 140 141 122 150 151 130"},
        {0x160, true, "160 161"},
    };
    for (const auto& c : cases) {
        DCArray<DlgObjID> out;
        mDlg.CollectIDsBelow(FixtureID(c.id), out, c.recursive);
        EXPECT_EQ(Hex(std::vector<DlgObjID>(out.begin(), out.end())), c.ids) << std::hex << c.id << " " << c.recursive;
    }
    EXPECT_TRUE(WalkLines().empty());
}

TEST_F(DlgWalksTest, NavigationAnswersAlongTheLinks)
{
    EXPECT_EQ(mDlg.GetNextID(FixtureID(0x110)), FixtureID(0x120));
    // The link between a child and the first node below it works both ways: the child's next is
    // that node, and the node's previous is the child.
    EXPECT_EQ(mDlg.GetNextID(FixtureID(0x121)), FixtureID(0x140));
    EXPECT_EQ(mDlg.GetNextID(FixtureID(0x130)), DlgObjID::GetNull());
    EXPECT_EQ(mDlg.GetPrevID(FixtureID(0x140)), FixtureID(0x121));
    EXPECT_EQ(mDlg.GetPrevID(FixtureID(0x999)), DlgObjID::GetNull());

    EXPECT_EQ(mDlg.GetOwningChild(FixtureID(0x141)), mDlg.FindChild(FixtureID(0x121)));
    // The search goes back along the chain to its head and takes the child named there, so 130
    // reaches 0x102 by way of 120 and 110. A child answers for itself, and a free chain has no
    // owner.
    EXPECT_EQ(mDlg.GetOwningChild(FixtureID(0x130)), mDlg.FindChild(FixtureID(0x102)));
    EXPECT_EQ(mDlg.GetOwningChild(FixtureID(0x122)), mDlg.FindChild(FixtureID(0x122)));
    EXPECT_EQ(mDlg.GetOwningChild(FixtureID(0x161)), nullptr);
    EXPECT_EQ(mDlg.FindChildLinkingTo(FixtureID(0x150)), mDlg.FindChild(FixtureID(0x122)));
    // Only a direct link counts. 151 is the second node below the child, so no child links to it.
    EXPECT_EQ(mDlg.FindChildLinkingTo(FixtureID(0x151)), nullptr);

    EXPECT_TRUE(mDlg.ChainContains(FixtureID(0x110), FixtureID(0x130)));
    EXPECT_TRUE(mDlg.ChainContains(FixtureID(0x130), FixtureID(0x130)));
    EXPECT_FALSE(mDlg.ChainContains(FixtureID(0x110), FixtureID(0x140))) << "a nested chain is another chain";
    // Comparing ids alone would say yes here; the start has to exist in the graph.
    EXPECT_FALSE(mDlg.ChainContains(FixtureID(0x999), FixtureID(0x999)));
    EXPECT_EQ(mDlg.FindInChain(FixtureID(0x102), FixtureID(0x130), DlgObjID::GetNull()), mDlg.FindNode(FixtureID(0x130)));
    // The last argument is an id to stop at: 120 lies before 130, so the search ends without
    // finding it.
    EXPECT_EQ(mDlg.FindInChain(FixtureID(0x110), FixtureID(0x130), FixtureID(0x120)), nullptr);
    EXPECT_EQ(mDlg.FindInChain(mDlg.FindChild(FixtureID(0x122)), FixtureID(0x151), DlgObjID::GetNull()),
              mDlg.FindNode(FixtureID(0x151)));

    // An empty prev asks whether next is a true start, with nothing before it. 110 is not, as its
    // previous link names the child above it, while 160 is. An empty next asks whether prev ends
    // its chain: yes for 130, no for 120. Two empty ids are not a sequence.
    const struct {
        uint64_t prev, next;
        bool sequential;
    } pairs[] = {
        {0, 0x110, false},      // the head names its child
        {0, 0x160, true},       // a free chain's first node
        {0x110, 0x120, true},
        {0x120, 0x110, false},
        {0x130, 0, true},
        {0x120, 0, false},
        {0, 0, false},
    };
    for (const auto& p : pairs) {
        const DlgObjID prev = p.prev ? FixtureID(p.prev) : DlgObjID::GetNull();
        const DlgObjID next = p.next ? FixtureID(p.next) : DlgObjID::GetNull();
        EXPECT_EQ(mDlg.VerifySequential(prev, next), p.sequential) << std::hex << p.prev << " " << p.next;
    }
    EXPECT_TRUE(WalkLines().empty());
    EXPECT_FALSE(mDlg.VerifySequential(FixtureID(0x999), DlgObjID::GetNull()));
    EXPECT_EQ(WalkLines(), std::vector<std::string>{"Warning in Dlg::VerifySequential: bad node id(s) encountered"});

    // This search does not stop at the head of a nested chain. From 141 it goes through child 121
    // to node 120 and on to 110, the first node of the folder's chain.
    for (uint64_t id : {0x110, 0x130, 0x141, 0x151, 0x121})
        EXPECT_EQ(mDlg.FindChainFirstNode(FixtureID(id)), mDlg.FindNode(FixtureID(0x110))) << std::hex << id;
    EXPECT_EQ(mDlg.FindChainFirstNode(FixtureID(0x999)), nullptr);
    EXPECT_EQ(WalkLines().size(), 1u) << "an unknown id is no error";
    // The way back from 161 ends at 160 without reaching a folder. That counts as an error and
    // adds a second line, unlike the unknown id above, which stays silent.
    EXPECT_EQ(mDlg.FindChainFirstNode(FixtureID(0x161)), nullptr);
    ASSERT_EQ(WalkLines().size(), 2u);
    EXPECT_EQ(WalkLines()[1], "Error, node chain ended abruptly when traversing backwards in Dlg::FindChainFirstNode");
}

// Damaged graphs: the last node's mNext names the first, a nested chain leads back to its owner.
TEST_F(DlgWalksTest, LinksBackEndEveryWalkWithOneLine)
{
    mDlg.Clear();
    BuildCyclic(mDlg);
    // The walk below child 121 now leads back into the node that owns it, besides the loop of the
    // main chain.
    mDlg.FindNode(FixtureID(0x141))->mNext.SetID(FixtureID(0x120));
    mDlg.FindNode(FixtureID(0x110))->mPrev.SetID(FixtureID(0x130));
    // With this flag off and the previous link naming 130, a backward walk goes from 110 round to
    // 130 again and finds no head to end on.
    mDlg.FindNode(FixtureID(0x110))->mFlags.mFlags &= ~DlgNode::kChainHead;

    EXPECT_EQ(Visit(0x110), "110 120 140 141 150 151 130");
    DCArray<DlgObjID> below;
    mDlg.CollectIDsBelow(FixtureID(0x102), below, true);
    EXPECT_EQ(Hex(std::vector<DlgObjID>(below.begin(), below.end())), "102 110 120 121 140 141 122 150 151 130");
    // An id that is nowhere in the graph forces the search all the way round the loop; a match
    // would end it too early to test anything.
    EXPECT_FALSE(mDlg.ChainContains(FixtureID(0x110), FixtureID(0x999)));
    EXPECT_EQ(mDlg.FindInChain(FixtureID(0x110), FixtureID(0x999), DlgObjID::GetNull()), nullptr);
    EXPECT_EQ(mDlg.GetOwningChild(FixtureID(0x130)), nullptr);
    EXPECT_EQ(mDlg.FindChainFirstNode(FixtureID(0x130)), nullptr);
    const std::vector<std::string> lines = WalkLines();
    // Six walks and six lines: the visit meets two links back, from 141 to 120 and from 130 to
    // 110, yet reports once and still goes on to the nodes it has not passed.
    ASSERT_EQ(lines.size(), 6u);
    for (const char* walk : {"VisitReachable", "CollectIDsBelow", "ChainContains", "FindInChain", "GetOwningChild",
                             "FindChainFirstNode"}) {
        const std::string expected = std::string("Dlg::") + walk +
                                     ": the graph \"fixture.dlog\" links back to a node already passed; the walk stops there";
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << walk;
    }
}

// A walk started from a visit of another on the same graph leaves the outer walk's record of the
// nodes it passed alone, so both end on a graph that links back.
TEST_F(DlgWalksTest, AWalkWithinAWalkEndsOnALinkBack)
{
    mDlg.Clear();
    BuildCyclic(mDlg);
    int outer = 0;
    int inner = 0;
    EXPECT_FALSE(mDlg.VisitReachable(FixtureID(0x110), [&](DlgNode& node) {
        ++outer;
        // The inner walk passes nodes that the outer one has still to visit. If they shared one
        // record, the outer walk would take those nodes for visited and end early.
        mDlg.VisitReachable(node.mDlgObjID, [&](DlgNode&) { ++inner; });
    }));
    EXPECT_EQ(outer, 7);
    // From 110, 120 and 130 round the loop (7 each); 140 and 150 with the next node; 141 and 151.
    EXPECT_EQ(inner, 27);
    EXPECT_EQ(Visit(0x120), "120 140 141 150 151 130 110");
}

// Walks remember where links led; a link pointed elsewhere, or a node replaced under the same id,
// is followed to where it leads now.
TEST_F(DlgWalksTest, WalksFollowLinksAndNodesChangedSinceTheLastWalk)
{
    EXPECT_EQ(Visit(0x110), "110 120 140 141 150 151 130");
    // 161 has no next node, so the main chain now ends there and 130 is no longer reached.
    mDlg.FindNode(FixtureID(0x120))->mNext.SetID(FixtureID(0x161));
    EXPECT_EQ(Visit(0x110), "110 120 140 141 150 151 161");
    mDlg.FindNode(FixtureID(0x120))->mNext.SetID(FixtureID(0x130));

    DlgNode* old = mDlg.FindNode(FixtureID(0x151));
    // Node 150 still links to the id 0x151, but the id finds nothing now, so the nested chain ends
    // after 150. The removed node object stays alive: its type is read again further down.
    mDlg.UnindexNode(old);
    EXPECT_EQ(Visit(0x110), "110 120 140 141 150 130");
    // The same id now stands for a chore and not a text, so a walk that had kept the old node
    // pointer would report the wrong type. The chain's context type changes with it, from 3 to 2.
    auto* replacement = new DlgNodeChore();
    replacement->mDlgObjID = FixtureID(0x151);
    ASSERT_TRUE(mDlg.AppendNode(replacement));
    std::vector<int> types;
    mDlg.VisitReachable(FixtureID(0x150), [&](DlgNode& node) { types.push_back(node.GetTypeID()); });
    EXPECT_EQ(types, (std::vector<int>{mDlg.FindNode(FixtureID(0x150))->GetTypeID(), replacement->GetTypeID()}));
    EXPECT_NE(old->GetTypeID(), replacement->GetTypeID());
    EXPECT_EQ(mDlg.GetChainContextType(FixtureID(0x150)), 2);
}

// The same as the fixture's Visit, but for a graph passed in, since the tests below build their
// own.
std::string WalkFrom(Dlg& dlg, uint64_t start)
{
    std::vector<DlgObjID> ids;
    dlg.VisitReachable(FixtureID(start), [&](DlgNode& node) { ids.push_back(node.mDlgObjID); });
    return Hex(ids);
}

// The cast is unchecked: the graph must have node 0x120, and it must be a choices node, as
// BuildChains makes it.
DlgNodeChoices& ChoicesOf(Dlg& dlg)
{
    return *static_cast<DlgNodeChoices*>(dlg.FindNode(FixtureID(0x120)));
}

// Five text nodes 0x170.. each alone below a new choice, so that the node has seven.
void AddFiveChoices(Dlg& dlg)
{
    for (uint64_t i = 0; i < 5; ++i) {
        DlgNode* text = new DlgNodeText();
        text->mDlgObjID = FixtureID(0x170 + i);
        // A failed ASSERT leaves only this helper and not the test that called it, so the caller's
        // own order check has to catch a graph left half built.
        ASSERT_TRUE(dlg.AppendNode(text));
        LinkChain(*ChoicesOf(dlg).mChoices.CreateChild(FixtureID(0x180 + i), false), {text});
    }
}

// A walk keeps the links of a node's children from one walk to the next: every edit of the
// children, their order, their sets or their links is seen by the next walk.
TEST(DlgWalkEditsTest, EditsOfChildrenAreSeenByTheNextWalk)
{
    // The edits are captureless lambdas stored as function pointers, so they get the graph as
    // their argument. Several of them reach the same kind of change by different ways, such as
    // setting the id of a link, assigning a whole link or clearing it, because each way has to be
    // noticed on its own.
    const struct {
        const char* edit;
        void (*apply)(Dlg& dlg);
        const char* order;
    } cases[] = {
        {"child removed", [](Dlg& dlg) { ChoicesOf(dlg).mChoices.RemoveChild(FixtureID(0x121)); },
         "110 120 150 151 130"},
        {"children moved", [](Dlg& dlg) { dlg.MoveChild(ChoicesOf(dlg).mChoices.GetChild(1), Dlg::kMoveUp); },
         "110 120 150 151 140 141 130"},
        {"child added",
         [](Dlg& dlg) { ChoicesOf(dlg).mChoices.CreateChild(FixtureID(0x123), false)->SetLink(FixtureID(0x160)); },
         "110 120 140 141 150 151 160 161 130"},
        {"child added to the set before",
         [](Dlg& dlg) { ChoicesOf(dlg).mPreChoice.CreateChild(FixtureID(0x124), false)->SetLink(FixtureID(0x160)); },
         "110 120 160 161 140 141 150 151 130"},
        {"link pointed elsewhere", [](Dlg& dlg) { ChoicesOf(dlg).mChoices.GetChild(0)->mLink.SetID(FixtureID(0x161)); },
         "110 120 161 150 151 130"},
        {"link replaced",
         [](Dlg& dlg) { ChoicesOf(dlg).mChoices.GetChild(1)->mLink = DlgNodeLink(FixtureID(0x160), 1); },
         "110 120 140 141 160 161 130"},
        {"link cleared", [](Dlg& dlg) { ChoicesOf(dlg).mChoices.GetChild(0)->ClearLink(); }, "110 120 150 151 130"},
        {"set emptied", [](Dlg& dlg) { ChoicesOf(dlg).mChoices.Clear(); }, "110 120 130"},
        {"set copied from another",
         [](Dlg& dlg) {
             // This node is gone when the edit returns, so the children in the target set must be
             // copies of its own. The old children 121 and 122 are replaced, which leaves only 161
             // below the node.
             DlgNodeChoices other;
             other.mChoices.CreateChild(FixtureID(0x125), false)->SetLink(FixtureID(0x161));
             ChoicesOf(dlg).mChoices.CopyFrom(other.mChoices);
         },
         "110 120 161 130"},
        {"sets taken off the node",
         [](Dlg& dlg) {
             for (const char* name :
                  {DlgNodeChoices::kPreChoicesName, DlgNodeChoices::kChoicesName, DlgNodeChoices::kPostChoicesName})
                 ChoicesOf(dlg).RemoveChildSet(Symbol(name));
         },
         "110 120 130"},
        {"seven children", &AddFiveChoices, "110 120 140 141 150 151 170 171 172 173 174 130"},
        {"seven children, then one removed",
         [](Dlg& dlg) {
             AddFiveChoices(dlg);
             // A walk in between lets the graph remember all seven children; the removal that
             // follows must then drop 172, the node below child 0x182, from the next walk.
             EXPECT_EQ(WalkFrom(dlg, 0x110), "110 120 140 141 150 151 170 171 172 173 174 130");
             ChoicesOf(dlg).mChoices.RemoveChild(FixtureID(0x182));
         },
         "110 120 140 141 150 151 170 171 173 174 130"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh graph so that edits do not add up. The walk before the edit is
        // needed too: without it there would be no remembered links that could be out of date.
        Dlg dlg;
        BuildChains(dlg);
        ASSERT_EQ(WalkFrom(dlg, 0x110), "110 120 140 141 150 151 130") << c.edit;
        c.apply(dlg);
        EXPECT_EQ(WalkFrom(dlg, 0x110), c.order) << c.edit;
        // Starting at 120 gives the same order without the first node, so the first four
        // characters, "110 ", are cut off.
        EXPECT_EQ(WalkFrom(dlg, 0x120), std::string(c.order).substr(4)) << c.edit;
    }
}

// What a visit changes below the node it is given is walked by the same walk.
TEST(DlgWalkEditsTest, AVisitThatEditsTheNodesChildrenIsFollowed)
{
    Dlg dlg;
    BuildChains(dlg);
    EXPECT_EQ(WalkFrom(dlg, 0x110), "110 120 140 141 150 151 130");
    std::vector<DlgObjID> ids;
    EXPECT_TRUE(dlg.VisitReachable(FixtureID(0x110), [&](DlgNode& node) {
        ids.push_back(node.mDlgObjID);
        // Child 121 goes and child 126, leading to 160, arrives while 120 is being visited. The
        // walk must read the children after the visit returns: 140 and 141 are then skipped, and
        // 160 and 161 come before 130.
        if (node.mDlgObjID == FixtureID(0x120)) {
            ChoicesOf(dlg).mChoices.RemoveChild(FixtureID(0x121));
            ChoicesOf(dlg).mPostChoice.CreateChild(FixtureID(0x126), false)->SetLink(FixtureID(0x160));
        }
    }));
    EXPECT_EQ(Hex(ids), "110 120 150 151 160 161 130");
    Dlg::NodeList texts;
    dlg.CollectNodesOfType(texts, DlgNodeText::kTypeID);
    ASSERT_EQ(texts.GetSize(), 3);
    // The edit has linked the free chain into the graph, so the texts are now 151, 161 and 130 in
    // that order.
    EXPECT_EQ(texts[1]->mDlgObjID, FixtureID(0x161));
}

// A chain of 100,000 nodes is walked in loops: no walk grows the call stack with the chain.
TEST(DlgLongChainTest, EveryWalkCrossesAHundredThousandNodes)
{
    constexpr int kCount = 100000;
    Dlg dlg;
    BuildLongChain(dlg, kCount);
    // BuildLongChain numbers its nodes without gaps from 0x1000, so the node at place i has the id
    // 0x1000 + i; the order check below relies on this.
    const DlgObjID first = FixtureID(0x1000);
    const DlgObjID last = FixtureID(0x1000 + kCount - 1);

    int visited = 0;
    bool inOrder = true;
    EXPECT_TRUE(dlg.VisitReachable(first, [&](DlgNode& node) {
        inOrder = inOrder && node.mDlgObjID == FixtureID(0x1000 + uint64_t(visited));
        ++visited;
    }));
    EXPECT_EQ(visited, kCount);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(dlg.GetChainContextTypeOf(FixtureID(0x2)), 3);
    Dlg::NodeList texts;
    dlg.CollectNodesOfType(texts, 12);
    EXPECT_EQ(texts.GetSize(), kCount);
    DCArray<DlgObjID> below;
    dlg.CollectIDsBelow(dlg.mDlgObjID, below, true);
    // The three ids beyond the nodes are the graph, its folder and the folder's child.
    EXPECT_EQ(below.GetSize(), kCount + 3);
    // The backward walks start at the last node, so they too have to cross the whole chain.
    EXPECT_EQ(dlg.FindChainFirstNode(last), dlg.FindNode(first));
    EXPECT_EQ(dlg.GetOwningChild(last), dlg.FindChild(FixtureID(0x2)));
    EXPECT_TRUE(dlg.ChainContains(first, last));
    EXPECT_EQ(dlg.FindInChain(FixtureID(0x2), last, DlgObjID::GetNull()), dlg.FindNode(last));
}

} // namespace
