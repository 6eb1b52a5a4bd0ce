// The conditional and sequence nodes: defaults, their sets, copies against inheritance, the
// stored form, deep copies and the text dumps.
#include "DlgNodesTest.h"

#include "dialog/graph/DlgBranchNodes.h"
#include "meta/MetaOperations.h"

#include <functional>

namespace {

using namespace dlgtest;

// Each Fill overload gives a node an id and children, and the tests then look at single members or
// at the bytes a node serializes to. Tables of DlgNode pointers take both classes through the same
// steps, so a row holds only what differs between them, such as type id, set or label. Comparing
// bytes covers stored members without naming them, which is why a copy has to keep the ids of its
// children.
class DlgBranchNodesTest : public DlgNodesTest {};

using Element = DlgNodeSequence::Element;

// Three elements (one of them played last, twice), criteria {4} with flags 0x10, shuffled once.
void Fill(DlgNodeSequence& node)
{
    DlgObjID::Generate(node.mDlgObjID);
    // A null id together with true makes the set generate a new id for each child. ASSERT_NE
    // returns from the function it stands in, so Fill has to return void.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(node.mElements.CreateChild(DlgObjID::GetNull(), true), nullptr);
    // The set hands out DlgChild pointers, so the cast relies on this set making Elements. Index 2
    // is the last of the three, and the tests look for the changed position there.
    auto* last = static_cast<Element*>(node.mElements.GetChild(2));
    last->mRepeat = Element::eTwo;
    last->mPlayPosition = Element::eLast;
    // A new sequence starts as eSequential, so a copy that left the mode out would be noticed.
    node.mPlaybackMode = DlgNodeSequence::eShuffle;
    node.mLifetimeMode = DlgNodeSequence::eSingleSequence;
    // New criteria have no class ids and flags of 0, so both values show whether criteria were
    // carried over.
    node.mElemUseCriteria.AddClassID(4);
    node.mElemUseCriteria.mClassFlags = Flags(0x10);
}

void Fill(DlgNodeConditional& node)
{
    DlgObjID::Generate(node.mDlgObjID);
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(node.mCases.CreateChild(DlgObjID::GetNull(), true), nullptr);
}

TEST_F(DlgBranchNodesTest, NewNodesHoldTheirDefaultsAndSets)
{
    // The factories hand over nodes that the unique_ptrs delete; the cast pointers below only
    // borrow them.
    std::unique_ptr<DlgNode> madeConditional(DlgNodeConditional::Factory()->CreateNode());
    std::unique_ptr<DlgNode> madeSequence(DlgNodeSequence::Factory()->CreateNode());
    auto* conditional = static_cast<DlgNodeConditional*>(madeConditional.get());
    auto* sequence = static_cast<DlgNodeSequence*>(madeSequence.get());
    struct Case {
        DlgNode* node;
        int typeID;
        DlgChildSet* set;
        const char* setName;
    };
    const Case cases[] = {
        {conditional, 2, &conditional->mCases, "cases"},
        {sequence, 10, &sequence->mElements, "elements"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.node->GetTypeID(), c.typeID);
        EXPECT_EQ(c.node->GetTypeFlags().mFlags, 0x62);
        EXPECT_EQ(c.node->mChainContextTypeID, eDlgChainContext_Unspecified) << c.setName;
        // The name lookup, GetChildSet and GetChildSets must all lead to the node's own member,
        // since the checks compare addresses and not contents.
        ASSERT_EQ(c.node->mChildSets.size(), 1u);
        EXPECT_EQ(c.node->mChildSets[Symbol(c.setName)].Get(), c.set);
        EXPECT_EQ(c.node->GetChildSet(), c.set);
        DCArray<Ptr<DlgChildSet>> sets;
        EXPECT_EQ(c.node->GetChildSets(sets), 1);
        EXPECT_EQ(sets[0].Get(), c.set);
    }
    // Plain numbers instead of enumerators make a renumbered enum fail here.
    EXPECT_EQ(sequence->mPlaybackMode, 1);
    EXPECT_EQ(sequence->mLifetimeMode, 1);
    const DlgNodeCriteria& criteria = sequence->mElemUseCriteria;
    EXPECT_EQ(criteria.mTestType.mVal, DlgNodeCriteria::eRequired);
    EXPECT_EQ(criteria.mFlagsThreshold.mVal, DlgNodeCriteria::eAny);
    EXPECT_EQ(criteria.mCriteriaThreshold.mVal, DlgNodeCriteria::eAny);
    EXPECT_EQ(criteria.mDefaultResult.mVal, DlgNodeCriteria::eDefaultToNotPass);
    EXPECT_EQ(criteria.mClassFlags.mFlags, 0);
    EXPECT_TRUE(criteria.mClassIDs.empty());

    auto* element = static_cast<Element*>(sequence->mElements.CreateChild(DlgObjID::GetNull(), true));
    EXPECT_EQ(element->mRepeat, 2);
    EXPECT_EQ(element->mPlayPosition, 1);
    EXPECT_EQ(element->GetTypeID(), 103);
    EXPECT_EQ(element->GetClassInfo()->mName, Symbol("Element"));
    // The owner id matches the node's type id in the table above: 10 for the sequence here, and 2
    // for the conditional's Case below.
    EXPECT_EQ(element->GetClassInfo()->mOwnerTypeID, 10);
    EXPECT_EQ(std::string(element->GetDumpLabel().c_str()), "Element:");
    DlgChild* kase = conditional->mCases.CreateChild(DlgObjID::GetNull(), true);
    EXPECT_EQ(kase->GetTypeID(), 104);
    EXPECT_EQ(kase->GetClassInfo()->mName, Symbol("Case"));
    EXPECT_EQ(kase->GetClassInfo()->mOwnerTypeID, 2);
    EXPECT_EQ(std::string(kase->GetDumpLabel().c_str()), "Case:");
}

TEST_F(DlgBranchNodesTest, SequenceCopiesAllButInheritsOnlyTheModes)
{
    DlgNodeSequence source;
    Fill(source);
    DlgNodeSequence copied;
    copied.CopyFrom(&source);
    EXPECT_EQ(copied.mPlaybackMode, DlgNodeSequence::eShuffle);
    EXPECT_EQ(copied.mLifetimeMode, DlgNodeSequence::eSingleSequence);
    EXPECT_TRUE(copied.mElemUseCriteria.HasClassID(4));
    EXPECT_EQ(copied.mElemUseCriteria.mClassFlags.mFlags, 0x10);
    ASSERT_EQ(copied.mElements.GetNumChildren(), 3);
    EXPECT_EQ(static_cast<Element*>(copied.mElements.GetChild(2))->mPlayPosition, Element::eLast);

    DlgNodeSequence heir;
    // Class 13 is put in first so that kept criteria can be told from replaced ones: afterwards 13
    // is still there, 4 has not arrived and the flags are still 0.
    heir.mElemUseCriteria.AddClassID(13);
    heir.InheritFrom(nullptr, &source);
    EXPECT_EQ(heir.mPlaybackMode, DlgNodeSequence::eShuffle);
    EXPECT_EQ(heir.mLifetimeMode, DlgNodeSequence::eSingleSequence);
    EXPECT_TRUE(heir.mElemUseCriteria.HasClassID(13));
    EXPECT_FALSE(heir.mElemUseCriteria.HasClassID(4));
    EXPECT_EQ(heir.mElemUseCriteria.mClassFlags.mFlags, 0);
    // The modes come from the second argument. With the source given only as the first, the
    // playback mode stays at its default.
    DlgNodeSequence untouched;
    untouched.InheritFrom(&source, nullptr);
    EXPECT_EQ(untouched.mPlaybackMode, DlgNodeSequence::eSequential);

    // Elements copy and inherit their repeat and position.
    auto* last = static_cast<Element*>(source.mElements.GetChild(2));
    auto* element = static_cast<Element*>(heir.mElements.CreateChild(DlgObjID::GetNull(), true));
    element->InheritFrom(nullptr, last);
    EXPECT_EQ(element->mRepeat, Element::eTwo);
    EXPECT_EQ(element->mPlayPosition, Element::eLast);
}

TEST_F(DlgBranchNodesTest, StoredFormsRoundTripAndCopiesAreDeep)
{
    DlgNodeSequence sequence;
    Fill(sequence);
    DlgNodeConditional conditional;
    Fill(conditional);
    // Rows hold DlgNode pointers, and a concrete class cannot be built from those, so each row
    // brings its own makers. The copying ones capture the local nodes by reference and must not
    // outlive them.
    struct Case {
        const char* name;
        DlgNode* source;
        std::function<std::unique_ptr<DlgNode>()> make;
        std::function<std::unique_ptr<DlgNode>()> copyConstruct;
    };
    const Case cases[] = {
        {"sequence", &sequence, [] { return std::make_unique<DlgNodeSequence>(); },
         [&] { return std::make_unique<DlgNodeSequence>(sequence); }},
        {"conditional", &conditional, [] { return std::make_unique<DlgNodeConditional>(); },
         [&] { return std::make_unique<DlgNodeConditional>(conditional); }},
    };
    for (const Case& c : cases) {
        MetaClassDescription* type = c.source->GetMetaDescription();
        const Bytes bytes = WriteBytes(c.source, type);
        // Without this check two failed writes would compare as equal empty bytes.
        ASSERT_FALSE(bytes.empty()) << c.name;
        std::unique_ptr<DlgNode> read = c.make();
        ASSERT_TRUE(ReadBytes(bytes, read.get(), type)) << c.name;
        // Writing the node that was read must give the same bytes again, so a member lost on
        // either way shows up as a difference.
        EXPECT_EQ(WriteBytes(read.get(), type), bytes) << c.name;
        std::unique_ptr<DlgNode> copied = c.make();
        copied->CopyFrom(c.source);
        EXPECT_EQ(WriteBytes(copied.get(), type), bytes) << c.name;

        std::unique_ptr<DlgNode> constructed = c.copyConstruct();
        EXPECT_EQ(WriteBytes(constructed.get(), type), bytes) << c.name;
        DlgChildSet* own = constructed->GetChildSet();
        // The copied node's map must point at the copy's own set. An entry taken over from the
        // source would still lead to the source's member.
        EXPECT_EQ(constructed->mChildSets.begin()->second.Get(), own) << c.name;
        EXPECT_NE(own->GetChild(0), c.source->GetChildSet()->GetChild(0)) << c.name;
        // The copy is destroyed before the source is written once more, so a child or property set
        // shared by both would no longer be intact in the source.
        constructed.reset();
        EXPECT_EQ(WriteBytes(c.source, type), bytes) << c.name;
    }
}

TEST_F(DlgBranchNodesTest, DumpsOpenAndCloseTheNodes)
{
    DlgNodeSequence sequence;
    DlgNodeConditional conditional;
    struct Case {
        DlgNode* node;
        const char* label;
        const char* end;
    };
    const Case cases[] = {
        {&conditional, "Conditional: ", "END Conditional"},
        {&sequence, "Sequence: ", "END Sequence"},
    };
    for (const Case& c : cases) {
        MetaClassDescription* type = c.node->GetMetaDescription();
        PieceWriter open;
        EXPECT_EQ(Meta::PerformOperation(c.node, type, nullptr, eMetaOp_Op32, &open), eMetaOp_Succeed);
        // The pieces are compared one by one, with empty ones and line breaks included. These
        // nodes were given no id here, and the id piece is a bare "id:".
        EXPECT_EQ(open.mPieces, (std::vector<std::string>{"\n\n", c.label, "<<", "id:", ">>", " ", "", "\n\n"}));
        PieceWriter close;
        EXPECT_EQ(Meta::PerformOperation(c.node, type, nullptr, eMetaOp_Op33, &close), eMetaOp_Succeed);
        EXPECT_EQ(close.mPieces, (std::vector<std::string>{"\n", c.end, "\n\n", "\n\n"}));
    }
}

} // namespace
