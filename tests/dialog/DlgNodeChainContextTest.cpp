// Chain contexts as tables of questions over one small graph of folder chains: sound and unsound
// action and data chains, a chain of unspecified type, and damaged chains whose links break off
// or lead back.
#include "DialogTest.h"
#include "DlgGraphFixtures.h"

#include "dialog/graph/DlgNodeCriteria.h"
#include "dialog/graph_runtime/DlgNodeChainContext.h"

#include <string>
#include <vector>

namespace {

using namespace dlgtest;

constexpr int kUnspecified = eDlgChainContext_Unspecified;
constexpr int kAction = eDlgChainContext_Action;
constexpr int kData = eDlgChainContext_Data;

enum Kind { kStart, kChore, kJump, kNotes, kText, kExit };

struct Spec {
    Kind kind;
    uint64_t id;
    int type;  // the node's own chain-context type
};

DlgNode* MakeNode(const Spec& spec)
{
    DlgNode* node = nullptr;
    switch (spec.kind) {
    case kStart: node = new DlgNodeStart(); break;
    case kChore: node = new DlgNodeChore(); break;
    case kJump: node = new DlgNodeJump(); break;
    case kNotes: node = new DlgNodeNotes(); break;
    case kText: node = new DlgNodeText(); break;
    case kExit: node = new DlgNodeExit(); break;
    }
    node->mDlgObjID = FixtureID(spec.id);
    node->SetChainContextTypeID(spec.type);
    return node;
}

class DlgNodeChainContextTest : public DialogTest {
protected:
    DlgNodeChainContextTest()
    {
        DlgNodeChainContext::RegisterChainContexts();
        mpDlg = dlgtest::NewOf<Dlg>();
        NameGraph(*mpDlg, 0x1);
        mhDlg = Handle<Dlg>(mCache->AddCachedObject(String("chains.dlog"), mpDlg));
        DlgFolder* folder = mpDlg->AddFolder(Symbol("Default"), FixtureID(0x2));
        // A sound action chain: flow and notes nodes typed action, an action class.
        AddChain(*folder, 0x3, {{kStart, 0x10, kAction}, {kChore, 0x11, kAction}, {kJump, 0x12, kAction},
                                {kNotes, 0x13, kAction}, {kExit, 0x14, kAction}});
        // An action chain holding a text node.
        AddChain(*folder, 0x4, {{kStart, 0x20, kAction}, {kChore, 0x21, kAction}, {kText, 0x22, kData}});
        // An action chain holding a jump typed data.
        AddChain(*folder, 0x5, {{kStart, 0x30, kAction}, {kJump, 0x31, kData}, {kChore, 0x32, kAction}});
        // A sound data chain.
        AddChain(*folder, 0x6, {{kStart, 0x40, kData}, {kText, 0x41, kData}, {kJump, 0x42, kData}});
        // No typed class: the chain stays unspecified; the text's own type too.
        AddChain(*folder, 0x7, {{kStart, 0x50, kUnspecified}, {kNotes, 0x51, kUnspecified}});
        Add({kText, 0x52, kUnspecified});
        // An action chain whose last node names its first as next.
        AddChain(*folder, 0x8, {{kStart, 0x60, kAction}, {kChore, 0x61, kAction}});
        mpDlg->FindNode(FixtureID(0x61))->mNext.SetID(FixtureID(0x60));
        // No head: the mPrev walk breaks off at an id the graph lacks...
        Add({kChore, 0x70, kAction})->mPrev.SetID(FixtureID(0x7F));
        // ...or comes back to where it passed.
        Add({kChore, 0x80, kAction})->mPrev.SetID(FixtureID(0x81));
        Add({kChore, 0x81, kAction})->mPrev.SetID(FixtureID(0x82));
        Add({kChore, 0x82, kAction})->mPrev.SetID(FixtureID(0x81));
        mpDlg->IndexFolderChildren(folder);
        mCapture.Clear();
    }
    ~DlgNodeChainContextTest() override { DlgNodeChainContext::msChainContexts.clear(); }

    DlgNode* Add(const Spec& spec)
    {
        DlgNode* node = MakeNode(spec);
        EXPECT_TRUE(mpDlg->AppendNode(node));
        return node;
    }
    void AddChain(DlgFolder& folder, uint64_t headID, const std::vector<Spec>& specs)
    {
        std::vector<DlgNode*> nodes;
        for (const Spec& spec : specs)
            nodes.push_back(MakeNode(spec));
        LinkChain(*folder.CreateChild(FixtureID(headID), false), nodes);
        EXPECT_TRUE(AppendAll(*mpDlg, nodes));
    }

    static DlgNodeChainContext& Context(int type)
    {
        Ptr<DlgNodeChainContext> context = DlgNodeChainContext::GetChainContext(type);
        EXPECT_NE(context, nullptr) << type;
        return *context;
    }
    int CountLines(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : Lines())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    Dlg* mpDlg = nullptr;
    Handle<Dlg> mhDlg;
};

const std::string kBadChain = "Error in DlgNodeChainContext::GetFirstInChain - bad chain";

TEST_F(DlgNodeChainContextTest, RegistryHoldsOneContextPerTypeAndIsRefilledWhole)
{
    DlgNodeChainContext::msChainContexts.clear();
    EXPECT_EQ(DlgNodeChainContext::GetChainContext(kAction), nullptr);
    DlgNodeChainContext::RegisterChainContexts();
    DlgNodeChainContext* first = DlgNodeChainContext::GetChainContext(kData).Get();
    DlgNodeChainContext::msChainContexts[9] = first;
    DlgNodeChainContext::RegisterChainContexts();
    EXPECT_EQ(DlgNodeChainContext::msChainContexts.size(), 3u);
    for (int type : {kUnspecified, kAction, kData})
        EXPECT_EQ(Context(type).GetTypeID(), type);
    EXPECT_EQ(DlgNodeChainContext::GetChainContext(kData).Get(), first);
    EXPECT_EQ(DlgNodeChainContext::GetChainContext(9), nullptr);
    EXPECT_EQ(DlgNodeChainContext::GetChainContext(0), nullptr);
}

TEST_F(DlgNodeChainContextTest, FirstInChainFollowsPrevToTheHeadOrReportsABadChain)
{
    const struct {
        uint64_t id;
        uint64_t first;  // 0: none
        bool badChain;
    } cases[] = {
        {0x10, 0x10, false}, {0x14, 0x10, false}, {0x22, 0x20, false}, {0x61, 0x60, false},
        {0x70, 0, true},     {0x80, 0, true},     {0x82, 0, true},     {0x99, 0, false},
    };
    for (const auto& c : cases) {
        mCapture.Clear();
        DlgNode* out = mpDlg->FindNode(FixtureID(0x10));
        const bool found = DlgNodeChainContext::GetFirstInChain(mhDlg, FixtureID(c.id), out);
        EXPECT_EQ(found, c.first != 0) << std::hex << c.id;
        EXPECT_EQ(out, c.first != 0 ? mpDlg->FindNode(FixtureID(c.first)) : nullptr) << std::hex << c.id;
        EXPECT_EQ(CountLines(kBadChain), c.badChain ? 1 : 0) << std::hex << c.id;
    }
    DlgNode* out = nullptr;
    EXPECT_FALSE(DlgNodeChainContext::GetFirstInChain(Handle<Dlg>(), FixtureID(0x10), out));
}

TEST_F(DlgNodeChainContextTest, ValidateChainAcceptsOnlyTheChainTypesClassesAndItsOwnFlowNodes)
{
    const struct {
        int context;
        uint64_t id;
        bool valid;
    } cases[] = {
        {kAction, 0x12, true},        // flow and notes typed action, chore, exit
        {kData, 0x12, false},         //
        {kAction, 0x21, false},       // a text node in an action chain
        {kData, 0x21, false},         //
        {kAction, 0x32, false},       // a jump typed data in an action chain
        {kData, 0x41, true},          //
        {kAction, 0x41, false},       //
        {kAction, 0x51, false},       // flow and notes of no type belong nowhere
        {kAction, 0x61, false},       // mNext leads back: unsound, and the walk ends
        {kAction, 0x70, false},       // no head
        {kAction, 0x81, false},       // mPrev leads back
        {kAction, 0x99, false},       // no such node
        {kUnspecified, 0x12, true},   // resolved to action
        {kUnspecified, 0x21, false},  // resolved to the text's data; the chore fails
        {kUnspecified, 0x41, true},   // resolved to data
        {kUnspecified, 0x51, true},   // unspecified: nothing to forward to
        {kUnspecified, 0x70, true},   // no first node: unspecified
        {kUnspecified, 0x99, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Context(c.context).ValidateChain(mhDlg, FixtureID(c.id)), c.valid) << c.context << std::hex << " " << c.id;
    for (int type : {kAction, kData})
        EXPECT_FALSE(Context(type).ValidateChain(Handle<Dlg>(), FixtureID(0x12))) << type;
    EXPECT_TRUE(Context(kUnspecified).ValidateChain(Handle<Dlg>(), FixtureID(0x12)));
}

TEST_F(DlgNodeChainContextTest, CriteriaNameTheClassFlagsOfTheChainsType)
{
    const struct {
        int context;
        bool graph;
        uint64_t id;  // 0: the null id
        int flags;
    } cases[] = {
        {kAction, true, 0x41, 0xb},      {kData, true, 0x12, 0xe},         {kAction, false, 0, 0xb},
        {kUnspecified, true, 0x12, 0xb}, {kUnspecified, true, 0x41, 0xe},  {kUnspecified, true, 0x51, 0xf},
        {kUnspecified, true, 0, 0xf},    {kUnspecified, false, 0x12, 0xf}, {kUnspecified, true, 0x70, 0xf},
    };
    for (const auto& c : cases) {
        const Handle<Dlg> graph = c.graph ? mhDlg : Handle<Dlg>();
        const DlgObjID id = c.id != 0 ? FixtureID(c.id) : DlgObjID::GetNull();
        for (int slot = 0; slot < 3; ++slot) {
            DlgNodeCriteria criteria;
            criteria.AddClassID(4);
            criteria.mTestType.mVal = DlgNodeCriteria::eForbidden;
            criteria.mFlagsThreshold.mVal = DlgNodeCriteria::eAll;
            criteria.mCriteriaThreshold.mVal = DlgNodeCriteria::eAll;
            criteria.mDefaultResult.mVal = DlgNodeCriteria::eDefaultToPass;
            DlgNodeChainContext& context = Context(c.context);
            if (slot == 0)
                context.GetNodeCriteria(criteria, graph, id);
            else if (slot == 1)
                context.GetChainCriteria(graph, id, criteria);
            else
                context.GetChainCriteriaAlt(graph, id, criteria);
            const std::string where = std::to_string(c.context) + " " + std::to_string(c.id) + " slot " +
                                      std::to_string(slot);
            EXPECT_EQ(criteria.mClassFlags.mFlags, c.flags) << where;
            EXPECT_TRUE(criteria.mClassIDs.empty()) << where;
            EXPECT_EQ(criteria.mTestType.mVal, DlgNodeCriteria::eRequired) << where;
            EXPECT_EQ(criteria.mFlagsThreshold.mVal, DlgNodeCriteria::eAny) << where;
            EXPECT_EQ(criteria.mCriteriaThreshold.mVal, DlgNodeCriteria::eAny) << where;
            EXPECT_EQ(criteria.mDefaultResult.mVal, DlgNodeCriteria::eDefaultToNotPass) << where;
        }
    }
}

TEST_F(DlgNodeChainContextTest, NodesAllowedAndCandidatesThatMayJoinAChain)
{
    const struct {
        int context;
        uint64_t chainNode;
        uint64_t candidate;
        bool allowed;
    } cases[] = {
        {kAction, 0x10, 0x11, true},         // chore
        {kAction, 0x10, 0x12, true},         // jump typed action
        {kAction, 0x10, 0x31, false},        // jump typed data
        {kAction, 0x10, 0x22, false},        // text
        {kAction, 0x10, 0x52, true},         // text of no type yet
        {kAction, 0x10, 0x51, true},         // notes of no type yet
        {kAction, 0x10, 0x99, false},        // absent
        {kData, 0x40, 0x22, true},           //
        {kData, 0x40, 0x42, true},           // jump typed data
        {kData, 0x40, 0x11, false},          // chore
        {kUnspecified, 0x11, 0x22, false},   // forwarded to the action chain's context
        {kUnspecified, 0x41, 0x22, true},    // forwarded to the data chain's context
        {kUnspecified, 0x51, 0x22, true},    // an unspecified chain takes any node
        {kUnspecified, 0x51, 0x99, true},    //
        {kUnspecified, 0x99, 0x22, true},    // no chain to resolve
    };
    for (const auto& c : cases) {
        DlgNodeChainContext& context = Context(c.context);
        const DlgObjID chain = FixtureID(c.chainNode);
        const DlgObjID candidate = FixtureID(c.candidate);
        EXPECT_EQ(context.CanJoinChain(mhDlg, chain, candidate), c.allowed) << c.context << std::hex << " " << c.candidate;
        EXPECT_EQ(context.CanJoinChainAlt(mhDlg, chain, candidate), c.allowed) << c.context << std::hex << " " << c.candidate;
        if (c.context != kUnspecified) {
            EXPECT_EQ(context.IsNodeAllowed(mhDlg, candidate), c.allowed) << c.context << std::hex << " " << c.candidate;
        }
    }
    EXPECT_TRUE(Context(kUnspecified).IsNodeAllowed(mhDlg, FixtureID(0x22)));
    EXPECT_FALSE(Context(kUnspecified).IsNodeAllowed(mhDlg, FixtureID(0x99)));
    for (int type : {kUnspecified, kAction, kData})
        EXPECT_FALSE(Context(type).IsNodeAllowed(Handle<Dlg>(), FixtureID(0x11))) << type;
}

} // namespace
