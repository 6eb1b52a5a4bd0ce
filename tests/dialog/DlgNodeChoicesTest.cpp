// The choices node: its three sets, the choice's conditions through creation, copies and
// inheritance, the stored form, deep copies and the text dump.
#include "DlgNodesTest.h"

#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgPreferences.h"
#include "meta/MetaOperations.h"

namespace {

using namespace dlgtest;

// Builds choices nodes through their child sets and checks what creation, copying, inheritance and
// storage do to choices and their conditions. Fill makes the sample node, and whole nodes are then
// compared as stored bytes. Ids need care in those comparisons, because a copied condition loses
// its id while the copied choice keeps its own. The last two tests leave nodes aside and follow a
// preference key to the parent of a shared property set, first by a direct call and then through
// callbacks that run when the change queue drains.
class DlgNodeChoicesTest : public DlgNodesTest {};

// Gives null for a child of another class and for a null child, so callers can assert on the
// result.
DlgChoice* AsChoice(DlgChild* child)
{
    return dynamic_cast<DlgChoice*>(child);
}

// Two choices, each with a rule and an input condition, a pre- and a post-choice; ids throughout.
void Fill(DlgNodeChoices& node)
{
    DlgObjID::Generate(node.mDlgObjID);
    for (int i = 0; i < 2; ++i) {
        // With a null id and true, creation generates the id and adds an input condition, so each
        // choice has that condition at index 0 before the rule joins it at index 1.
        DlgChoice* choice = AsChoice(node.mChoices.CreateChild(DlgObjID::GetNull(), true));
        ASSERT_NE(choice, nullptr);
        auto* rule = new DlgConditionRule();
        // The two rules are filled with different values, 1 and 2, so that the choices are not
        // alike.
        SetRuleItems(rule->mRule, i + 1);
        DlgObjID::Generate(rule->mDlgObjID);
        ASSERT_TRUE(choice->AddCondition(rule));
    }
    ASSERT_NE(node.mPreChoice.CreateChild(DlgObjID::GetNull(), true), nullptr);
    ASSERT_NE(node.mPostChoice.CreateChild(DlgObjID::GetNull(), true), nullptr);
}

TEST_F(DlgNodeChoicesTest, NewNodesEnterTheirThreeSets)
{
    std::unique_ptr<DlgNode> made(DlgNodeChoices::Factory()->CreateNode());
    auto* node = static_cast<DlgNodeChoices*>(made.get());
    EXPECT_EQ(node->GetTypeID(), 1);
    EXPECT_EQ(node->GetTypeFlags().mFlags, 0x61);
    EXPECT_EQ(node->mChainContextTypeID, eDlgChainContext_Action);
    ASSERT_EQ(node->mChildSets.size(), 3u);
    // The map entries point at the node's own members, not at separate set objects.
    EXPECT_EQ(node->mChildSets[Symbol("choices")].Get(), &node->mChoices);
    EXPECT_EQ(node->mChildSets[Symbol("pre-choices")].Get(), &node->mPreChoice);
    EXPECT_EQ(node->mChildSets[Symbol("post-choices")].Get(), &node->mPostChoice);
    EXPECT_EQ(node->GetChildSet(), &node->mChoices);
    EXPECT_EQ(node->GetFirstPreChoice(), nullptr);
    EXPECT_EQ(node->GetFirstPostChoice(), nullptr);

    DCArray<Ptr<DlgChildSet>> sets;
    // The array is filled in the order pre-choice, choices, post-choice, whatever order the map
    // has.
    EXPECT_EQ(node->GetChildSets(sets), 3);
    ASSERT_EQ(sets.GetSize(), 3);
    EXPECT_EQ(sets[0].Get(), &node->mPreChoice);
    EXPECT_EQ(sets[1].Get(), &node->mChoices);
    EXPECT_EQ(sets[2].Get(), &node->mPostChoice);
    DCArray<Ptr<DlgChildSet>> two;
    two.AppendElement(&node->mChoices);
    two.AppendElement(&node->mChoices);
    // The sets are appended to what the array holds, even if one is already in it: 2 + 3 = 5, and
    // the return value counts the whole array.
    EXPECT_EQ(node->GetChildSets(two), 5);
}

TEST_F(DlgNodeChoicesTest, ChildrenCarryTheirClassValues)
{
    DlgNodeChoices node;
    struct Case {
        DlgChildSet* set;
        int typeID;
        const char* name;
        const char* label;
    };
    const Case cases[] = {
        {&node.mChoices, 100, "Choice", "Choice:"},
        {&node.mPreChoice, 101, "Pre-Choice", "Pre Choice:"},
        {&node.mPostChoice, 102, "Post-Choice", "Post Choice:"},
    };
    for (const Case& c : cases) {
        DlgChild* child = c.set->CreateChild(DlgObjID::GetNull(), false);
        ASSERT_NE(child, nullptr) << c.name;
        EXPECT_EQ(child->GetTypeID(), c.typeID);
        EXPECT_EQ(child->GetClassInfo()->mName, Symbol(c.name));
        EXPECT_EQ(child->GetClassInfo()->mChildTypeID, c.typeID);
        EXPECT_EQ(child->GetClassInfo()->mOwnerTypeID, 1);
        EXPECT_EQ(std::string(child->GetDumpLabel().c_str()), c.label);
        EXPECT_EQ(child->GetMetaDescription(), c.set->GetChildMetaDescription()) << c.name;
        // dynamic_cast to void* gives the start of the most derived object. A DlgChild pointer may
        // point at a part inside that object, so the child pointer itself would be the wrong value
        // to compare with.
        EXPECT_EQ(child->GetCompleteObject(), dynamic_cast<void*>(child)) << c.name;
    }
    EXPECT_NE(node.GetFirstPreChoice(), nullptr);
    EXPECT_NE(node.GetFirstPostChoice(), nullptr);
}

TEST_F(DlgNodeChoicesTest, CreatedChoicesWaitForTheirPick)
{
    DlgNodeChoices node;
    struct Case {
        const char* name;
        bool withID;
        bool onCreate;
        int conditions;
    };
    // The second argument of CreateChild decides about the condition, the first about the id: a
    // given id is kept, and a null one is replaced when the second argument is true.
    const Case cases[] = {
        {"made new", false, true, 1},
        {"made with an id", true, true, 1},
        {"made bare", false, false, 0},
    };
    for (const Case& c : cases) {
        DlgObjID id;
        if (c.withID)
            DlgObjID::Generate(id);
        DlgChoice* choice = AsChoice(node.mChoices.CreateChild(id, c.onCreate));
        ASSERT_NE(choice, nullptr) << c.name;
        EXPECT_EQ(choice->GetNumConditions(), c.conditions) << c.name;
        if (c.withID)
            EXPECT_EQ(choice->mDlgObjID, id) << c.name;
        else
            EXPECT_EQ(choice->mDlgObjID.IsNull(), !c.onCreate) << c.name;
        if (c.conditions == 1) {
            auto* input = dynamic_cast<DlgConditionInput*>(choice->GetCondition(0));
            ASSERT_NE(input, nullptr) << c.name;
            EXPECT_FALSE(input->mDlgObjID.IsNull()) << c.name;
            EXPECT_NE(input->mDlgObjID, choice->mDlgObjID) << c.name;
        }
    }
}

TEST_F(DlgNodeChoicesTest, ChoiceCopiesCloneTheConditionsAndInheritanceNeedsASecond)
{
    DlgNodeChoices node;
    Fill(node);
    DlgChoice* source = AsChoice(node.mChoices.GetChild(0));
    ASSERT_EQ(source->GetNumConditions(), 2);

    DlgNodeChoices other;
    DlgChoice* copy = AsChoice(other.mChoices.CreateChild(DlgObjID::GetNull(), false));
    copy->CopyFrom(source);
    EXPECT_EQ(copy->mDlgObjID, source->mDlgObjID);
    ASSERT_EQ(copy->GetNumConditions(), 2);
    // Order is kept: creation put the input condition first and Fill added the rule after it.
    EXPECT_NE(dynamic_cast<DlgConditionInput*>(copy->GetCondition(0)), nullptr);
    EXPECT_NE(dynamic_cast<DlgConditionRule*>(copy->GetCondition(1)), nullptr);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(copy->GetCondition(i), source->GetCondition(i));
        // The choice's id is copied but those of its conditions are not, so code that needs ids on
        // the clones must set them.
        EXPECT_TRUE(copy->GetCondition(i)->mDlgObjID.IsNull());
    }
    // A source of another class leaves the conditions as they were.
    copy->CopyFrom(node.mPreChoice.GetChild(0));
    EXPECT_EQ(copy->GetNumConditions(), 2);

    DlgChoice* heir = AsChoice(other.mChoices.CreateChild(DlgObjID::GetNull(), true));
    // With a null second argument the heir keeps just the input condition from its creation. With
    // the source passed second it ends at 2, not 1 + 2 = 3, so the source's pair is not simply
    // appended.
    heir->InheritFrom(source, nullptr);
    EXPECT_EQ(heir->GetNumConditions(), 1);
    heir->InheritFrom(nullptr, source);
    EXPECT_EQ(heir->GetNumConditions(), 2);
}

TEST_F(DlgNodeChoicesTest, StoredFormRoundTripsAndCopiesAreDeep)
{
    DlgNodeChoices source;
    Fill(source);
    MetaClassDescription* type = GetMetaClassDescription<DlgNodeChoices>();
    const Bytes bytes = WriteBytes(&source, type);
    ASSERT_FALSE(bytes.empty());

    DlgNodeChoices read;
    ASSERT_TRUE(ReadBytes(bytes, &read, type));
    ASSERT_EQ(read.mChoices.GetNumChildren(), 2);
    // Two and not three: reading does not add creation's input condition on top of the stored
    // ones.
    EXPECT_EQ(AsChoice(read.mChoices.GetChild(1))->GetNumConditions(), 2);
    EXPECT_EQ(read.GetFirstPreChoice()->mDlgObjID, source.GetFirstPreChoice()->mDlgObjID);
    // Writing the read node again must give the same bytes, which covers stored fields not
    // compared one by one.
    EXPECT_EQ(WriteBytes(&read, type), bytes);

    // Copied conditions carry null ids; everything else is the source's.
    DlgNodeChoices blank;
    blank.CopyFrom(&source);
    for (int i = 0; i < blank.mChoices.GetNumChildren(); ++i) {
        DlgChoice* choice = AsChoice(blank.mChoices.GetChild(i));
        for (int k = 0; k < choice->GetNumConditions(); ++k) {
            EXPECT_TRUE(choice->GetCondition(k)->mDlgObjID.IsNull());
            // Puts the source's ids back into the clones, so the byte comparison after the loop
            // can fail only on some other difference.
            choice->GetCondition(k)->mDlgObjID = AsChoice(source.mChoices.GetChild(i))->GetCondition(k)->mDlgObjID;
        }
    }
    EXPECT_EQ(WriteBytes(&blank, type), bytes);
    DlgNodeChoices copied;
    copied.CopyFrom(&source);
    // This second copy keeps its null condition ids, and so gives the bytes a copy-constructed
    // node must match.
    const Bytes copyBytes = WriteBytes(&copied, type);

    auto constructed = std::make_unique<DlgNodeChoices>(source);
    EXPECT_EQ(WriteBytes(constructed.get(), type), copyBytes);
    // The new node's map must point at its own sets. Entries copied from the source would lead
    // into the source's members and dangle once the source is gone.
    EXPECT_EQ(constructed->mChildSets[Symbol("choices")].Get(), &constructed->mChoices);
    EXPECT_EQ(constructed->mChildSets[Symbol("post-choices")].Get(), &constructed->mPostChoice);
    EXPECT_NE(constructed->mChoices.GetChild(0), source.mChoices.GetChild(0));
    EXPECT_NE(AsChoice(constructed->mChoices.GetChild(0))->GetCondition(0),
              AsChoice(source.mChoices.GetChild(0))->GetCondition(0));
    constructed.reset();  // the source keeps children and conditions of its own
    EXPECT_EQ(WriteBytes(&source, type), bytes);
}

TEST_F(DlgNodeChoicesTest, DumpOpensAndClosesTheNode)
{
    DlgNodeChoices node;
    Fill(node);
    node.mName = Symbol("ask");
    MetaClassDescription* type = GetMetaClassDescription<DlgNodeChoices>();
    PieceWriter open;
    // Fill gave the node children, yet their labels are absent from the expected pieces: Op32 and
    // Op33 write the node's own opening and closing and leave the children out.
    EXPECT_EQ(Meta::PerformOperation(&node, type, nullptr, eMetaOp_Op32, &open), eMetaOp_Succeed);
    EXPECT_EQ(open.mPieces, (std::vector<std::string>{"\n\n", "Choices:", "<<", "id:", ">>", " ", "", "\n\n"}));
    PieceWriter close;
    EXPECT_EQ(Meta::PerformOperation(&node, type, nullptr, eMetaOp_Op33, &close), eMetaOp_Succeed);
    EXPECT_EQ(close.mPieces, (std::vector<std::string>{"\n", "END Choices", "\n\n", "\n\n"}));
    // A choice dumps through its child part.
    PieceWriter choice;
    DlgChoice* first = AsChoice(node.mChoices.GetChild(0));
    EXPECT_EQ(Meta::PerformOperation(first, GetMetaClassDescription<DlgChoice>(), nullptr, eMetaOp_Op32, &choice),
              eMetaOp_Succeed);
    ASSERT_FALSE(choice.mPieces.empty());
    // Compares just the first piece, the label that GetDumpLabel gives for a choice.
    EXPECT_EQ(choice.mPieces[0], "Choice:");
}

} // namespace

namespace {

using namespace dlgtest;

class ChoicePresentationTest : public DialogTest {};

TEST_F(ChoicePresentationTest, TheNamedSetBecomesTheModuleSetsOnlyParent)
{
    Handle<PropertySet> prefs = CachedSet("prefs_test.prop");
    // ApplyChoicePresentationPreference is not passed this set, so it has to be cached under the
    // name the function looks it up by.
    Handle<PropertySet> module = CachedSet("module_dlg_choice_presentation.prop");
    Handle<PropertySet> a = CachedSet("a.prop");
    Handle<PropertySet> b = CachedSet("b.prop");
    const Symbol key(kChoicePresentationPrefKey);

    EXPECT_FALSE(ApplyChoicePresentationPreference(*prefs)) << "no key";
    struct Step {
        const char* name;
        Handle<PropertySet> value;
        bool applied;
        PropertySet* parent;  // the module set's one parent afterwards
    };
    // The steps build on each other: a refused value must leave the parent from the step before,
    // so both failures expect b.
    const Step steps[] = {
        {"A", a, true, a.GetObject()},
        {"then B", b, true, b.GetObject()},
        {"an unknown set keeps B", Handle<PropertySet>(String("nosuch.prop")), false, b.GetObject()},
        {"the module set itself keeps B", module, false, b.GetObject()},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(prefs->SetKeyValue(key, s.value)) << s.name;
        EXPECT_EQ(ApplyChoicePresentationPreference(*prefs), s.applied) << s.name;
        Set<Handle<PropertySet>> parents;
        module->GetParents(parents, false);
        // One parent after the second step shows that b replaced a and did not join it.
        ASSERT_EQ(parents.size(), 1u) << s.name;
        EXPECT_EQ(parents.begin()->GetObject(), s.parent) << s.name;
    }
}

// Attached at start-up, the callbacks follow the preference set's changes when its queue drains:
// the presentation callback reads its key again, the debugging mode keeps the value it is given.
TEST_F(ChoicePresentationTest, AttachedCallbacksFollowThePreferences)
{
    Handle<PropertySet> prefs = CachedSet("prefs_attached.prop");
    Handle<PropertySet> module = CachedSet("module_dlg_choice_presentation.prop");
    Handle<PropertySet> a = CachedSet("a.prop");
    Handle<PropertySet> b = CachedSet("b.prop");
    // Drains the changes queued so far, so the later drains deliver the ones made by this test.
    PropertySet::ProcessAllModified();
    // The mode is static and outlasts a test, so it gets a known start; the switch to true further
    // down then has to come from the callback.
    DlgPreferences::SetDebuggingMode(false);
    ASSERT_TRUE(DlgPreferences::AttachCallbacks(*prefs));

    // Gives null both for no parent and for several, so a match with a or b also proves that it is
    // the only one.
    auto onlyParent = [&]() -> PropertySet* {
        Set<Handle<PropertySet>> parents;
        module->GetParents(parents, false);
        return parents.size() == 1 ? parents.begin()->GetObject() : nullptr;
    };
    const Symbol key(kChoicePresentationPrefKey);
    ASSERT_TRUE(prefs->SetKeyValue(key, a));
    EXPECT_EQ(onlyParent(), nullptr) << "nothing happens before the queue drains";
    PropertySet::ProcessAllModified();
    EXPECT_EQ(onlyParent(), a.GetObject());
    ASSERT_TRUE(prefs->SetKeyValue(key, b));
    PropertySet::ProcessAllModified();
    EXPECT_EQ(onlyParent(), b.GetObject());
    ASSERT_TRUE(prefs->SetKeyValue(key, Handle<PropertySet>(String("nosuch.prop"))));
    PropertySet::ProcessAllModified();
    EXPECT_EQ(onlyParent(), b.GetObject()) << "an unknown set keeps the old parent";

    ASSERT_TRUE(prefs->SetKeyValue(Symbol(DlgPreferences::kDebuggingModeKey), true));
    PropertySet::ProcessAllModified();
    EXPECT_TRUE(DlgPreferences::IsDebuggingMode());
    // Going back to false shows that the callback passes the value on and does not merely switch
    // the mode on.
    ASSERT_TRUE(prefs->SetKeyValue(Symbol(DlgPreferences::kDebuggingModeKey), false));
    PropertySet::ProcessAllModified();
    EXPECT_FALSE(DlgPreferences::IsDebuggingMode());
}

} // namespace
