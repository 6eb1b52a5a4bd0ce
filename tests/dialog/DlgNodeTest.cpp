// The node base class: creation, copies, chain-context types, the child-set map and its
// collections, structure import, state clearing, the description, id renewal, and the
// node-class registry with its factories.
#include "DialogTest.h"

#include "meta/MetaContainerTypes.h"

namespace {

using namespace dlgtest;

// Puts the node base class through its operations with TestNode, which has two child sets, mFirst
// and mSecond, reached by name through its child-set map. A typical test fills a node with
// Populate, applies one operation such as a copy, an import, a state clear or a round trip through
// bytes, then compares ids, links and keys. Ids drawn by Generate stand for identity, while small
// fixed ones from ID mark link targets. The registry test uses state shared by the whole process
// and expects to find it empty.
class DlgNodeTest : public DialogTest {};

// A node with children: two in its first set, one in its second, each linking to a node.
void Populate(TestNode& node)
{
    DlgObjID::Generate(node.mDlgObjID);
    for (int i = 0; i < 3; ++i) {
        // Children 0 and 1 go to the first set and child 2 to the second. The cast gives both arms
        // the type DlgChildSet&, so set refers to the node's own member and not to a copy.
        DlgChildSet& set = i < 2 ? static_cast<DlgChildSet&>(node.mFirst) : node.mSecond;
        // Passing true gives the child a new id in place of the null one, which the look-ups by id
        // rely on.
        DlgChild* child = set.CreateChild(DlgObjID::GetNull(), true);
        // The links are 100 and 101 in the first set and 102 in the second; later tests name these
        // numbers directly.
        child->SetLink(ID(100 + i));
        child->mName = Symbol(i == 0 ? "a" : i == 1 ? "b" : "c");
    }
    node.mNext.SetID(ID(200));
    node.mPrev.SetID(ID(300));
}

// A node whose type is still 1 gets one from its flags: 0x61 and 0x5 give 2, 0x54 gives 3, and
// 0x42 and 0x2 leave 1. A type other than 1 is kept, so 0x54 starting from 2 stays 2 although it
// would give 3 starting from 1.
TEST_F(DlgNodeTest, OnCreateFixesTheChainContextTypeFromTheTypeFlags)
{
    struct Case {
        int32_t typeFlags;
        int32_t before;
        int32_t after;
    };
    const Case cases[] = {
        {0x61, 1, 2}, {0x54, 1, 3}, {0x42, 1, 1}, {0x2, 1, 1}, {0x5, 1, 2}, {0x54, 2, 2}, {0x61, 3, 3},
    };
    for (const Case& c : cases) {
        TestNode node(c.typeFlags);
        // Set before OnCreate, because OnCreate decides by the value it finds.
        node.SetChainContextTypeID(c.before);
        node.OnCreate();
        EXPECT_EQ(node.mChainContextTypeID, c.after) << std::hex << c.typeFlags;
        // Both links have to carry the same type as the node, or they would ask for a different
        // kind of neighbour.
        EXPECT_EQ(node.mPrev.mRequiredCCType, c.after) << std::hex << c.typeFlags;
        EXPECT_EQ(node.mNext.mRequiredCCType, c.after) << std::hex << c.typeFlags;
    }
}

TEST_F(DlgNodeTest, ChainContextTypesAndThePreviousLink)
{
    TestNode node;
    // A fresh node takes the offered type and hands it to its links. After that a different type
    // is refused without any change, while the same type is accepted again.
    EXPECT_TRUE(node.AdoptChainContextTypeID(3));
    EXPECT_EQ(node.mChainContextTypeID, 3);
    EXPECT_EQ(node.mNext.mRequiredCCType, 3);
    EXPECT_FALSE(node.AdoptChainContextTypeID(2));
    EXPECT_EQ(node.mChainContextTypeID, 3);
    EXPECT_TRUE(node.AdoptChainContextTypeID(3));

    node.mPrev.SetID(ID(42));
    // The link already holds 42, but the id reads as null until the node is flagged as having a
    // previous one; clearing the flag hides it again.
    EXPECT_TRUE(node.GetPrevLinkID().IsNull());
    node.SetHasPrev(true);
    EXPECT_EQ(node.GetPrevLinkID(), ID(42));
    node.ClearHasPrev();
    EXPECT_TRUE(node.GetPrevLinkID().IsNull());
    node.SetName(String("Intro"));
    // Symbols ignore case, so "Intro" and "intro" are equal.
    EXPECT_EQ(node.mName, Symbol("intro"));
}

TEST_F(DlgNodeTest, TheChildSetMapAndItsLookUps)
{
    TestNode node;
    Populate(node);
    const DlgObjID b = node.mFirst.GetChild(1)->mDlgObjID;
    const DlgObjID c = node.mSecond.GetChild(0)->mDlgObjID;
    Symbol name;
    // Starts at a value that no look-up here returns, so the first hit has to write it.
    int index = 7;
    EXPECT_EQ(node.FindChildSetContaining(b, &name, &index), &node.mFirst);
    EXPECT_EQ(name, Symbol("first"));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(node.FindChildSetContaining(c, &name, &index), &node.mSecond);
    EXPECT_EQ(index, 0);
    // A miss resets both outputs, to an empty name and -1, so a caller cannot go on with the
    // values of an earlier hit.
    EXPECT_EQ(node.FindChildSetContaining(ID(1), &name, &index), nullptr);
    EXPECT_EQ(name, Symbol(""));
    EXPECT_EQ(index, -1);

    // Map order is the order of the names' symbols.
    DlgChildSet* firstInMap = node.mChildSets.begin()->second.Get();
    EXPECT_EQ(node.FindChildSetForType(GetMetaClassDescription<TestChild>()), firstInMap);
    // Asking for DlgChild finds no set, although sets of TestChild are there.
    EXPECT_EQ(node.FindChildSetForType(GetMetaClassDescription<DlgChild>()), nullptr);

    DCArray<DlgObjID> ids;
    // Four ids: the node's own, which comes first, and three children.
    EXPECT_EQ(node.CollectIDs(ids, true), 4);
    std::vector<DlgObjID> expected{node.mDlgObjID};
    // The expected list is built by walking the map, because the order of the sets follows their
    // symbols and not their declaration.
    for (const auto& entry : node.mChildSets) {
        for (const DlgObjID& id : IDs(*entry.second))
            expected.push_back(id);
    }
    EXPECT_EQ(std::vector<DlgObjID>(ids.begin(), ids.end()), expected);
    DCArray<DlgObjID> withoutSelf;
    EXPECT_EQ(node.CollectIDs(withoutSelf, false), 3);
    DCArray<DlgObjID> linked;
    // Three child links and then the next link, which comes last. The previous link, 300, is not
    // collected.
    EXPECT_EQ(node.CollectLinkedIDs(linked), 4);
    EXPECT_EQ(linked[0], ID(100));
    EXPECT_EQ(linked[3], ID(200));

    Set<DlgChildSet*, std::less<DlgChildSet*>> sets;
    EXPECT_EQ(node.CollectChildSets(sets), 2);
    Set<DlgChild*, std::less<DlgChild*>> children;
    // The result tells whether any child was found, so a node without children gives false.
    EXPECT_TRUE(node.CollectChildren(children));
    EXPECT_EQ(children.size(), 3u);

    EXPECT_TRUE(node.RemoveChildSet(Symbol("second")));
    EXPECT_FALSE(node.RemoveChildSet(Symbol("second")));
    // Look-ups by id go through the map, so a child of a set that has been taken out of it is no
    // longer found.
    EXPECT_EQ(node.FindChildSetContaining(c), nullptr);

    TestNode bare;
    DCArray<DlgObjID> none;
    // Null links are skipped: a bare node has a next link but no target in it.
    EXPECT_EQ(bare.CollectLinkedIDs(none), 0);
    Set<DlgChild*, std::less<DlgChild*>> noChildren;
    EXPECT_FALSE(bare.CollectChildren(noChildren));
}

TEST_F(DlgNodeTest, CopyFromCopiesTheBaseFieldsAndTheSetsButNotTheStateKeys)
{
    TestNode source(0x61, 1);
    Populate(source);
    source.mDlgObjectProps.GetProps(1)->SetKeyValue(Symbol("k"), 5);
    source.mVisCond.mbDiesOff = true;
    source.SetName(String("named"));
    source.mFlags = Flags(0x4);
    source.SetChainContextTypeID(2);
    // Registered on the source alone, to show at the end that the target's key 256 still reads as
    // zero.
    source.RegisterStateKey(source.mDlgObjID, 256, String("vis died off"));

    TestNode target(0x61, 1);
    // A child that is there beforehand must be replaced and not added to, or the id lists compared
    // below would differ in length.
    target.mFirst.CreateChild(DlgObjID::GetNull(), true);
    target.CopyFrom(&source);
    EXPECT_EQ(target.mDlgObjID, source.mDlgObjID);
    EXPECT_EQ(target.mNext.GetID(), ID(200));
    // The 2 reached the source's links through SetChainContextTypeID and is copied along with
    // them.
    EXPECT_EQ(target.mPrev.mRequiredCCType, 2);
    EXPECT_EQ(target.mName, Symbol("named"));
    EXPECT_EQ(target.mFlags.mFlags, 0x4);
    EXPECT_EQ(target.mChainContextTypeID, 2);
    EXPECT_TRUE(target.mVisCond.mbDiesOff);
    int k = 0;
    EXPECT_TRUE(target.mDlgObjectProps.GetProps(1)->GetKeyValue(Symbol("k"), k));
    EXPECT_EQ(k, 5);
    EXPECT_EQ(IDs(target.mFirst), IDs(source.mFirst));
    EXPECT_EQ(IDs(target.mSecond), IDs(source.mSecond));
    // The same ids but separate objects: the children are cloned, not shared.
    EXPECT_NE(target.mFirst.GetChild(0), source.mFirst.GetChild(0));
    EXPECT_EQ(target.GetStateKey(256).mCrc64, 0u);
}

TEST_F(DlgNodeTest, ACopiedNodeOwnsEverythingAndItsMapNamesItsOwnSets)
{
    auto* source = new TestNode();
    Populate(*source);
    // The rule and the properties are filled first, because two null pointers would compare equal
    // and the checks for separate objects would fail.
    SetRuleItems(*source->mVisCond.GetRule(), 2);
    source->mDlgObjectProps.GetProps(2)->SetKeyValue(Symbol("p"), 1);
    auto* copy = new TestNode(*source);
    // A map copied entry by entry would still point at the sets inside the source and would dangle
    // once the source is deleted.
    EXPECT_EQ(copy->mChildSets[Symbol("first")].Get(), &copy->mFirst);
    EXPECT_EQ(copy->mChildSets[Symbol("second")].Get(), &copy->mSecond);
    EXPECT_EQ(IDs(copy->mFirst), IDs(source->mFirst));
    EXPECT_NE(copy->mFirst.GetChild(0), source->mFirst.GetChild(0));
    EXPECT_NE(copy->mVisCond.mpRule, source->mVisCond.mpRule);
    EXPECT_NE(copy->mDlgObjectProps.mpProductionProps, source->mDlgObjectProps.mpProductionProps);
    delete source;
    // The copy still reads everything it holds after its source is gone.
    EXPECT_EQ(copy->mFirst.GetChild(1)->mName, Symbol("b"));
    EXPECT_EQ(RuleItems(*copy->mVisCond.mpRule), 2);
    delete copy;
}

// Import takes over how many children each set has but none of their content: ids are new, links
// are null and names are empty.
TEST_F(DlgNodeTest, ImportStructureMakesFreshChildrenOfTheSameShape)
{
    TestNode source;
    Populate(source);
    TestNode target;
    target.ImportStructure(&source);
    ASSERT_EQ(target.mFirst.GetNumChildren(), 2);
    ASSERT_EQ(target.mSecond.GetNumChildren(), 1);
    for (DlgChild* child : {target.mFirst.GetChild(0), target.mFirst.GetChild(1), target.mSecond.GetChild(0)}) {
        EXPECT_FALSE(child->mDlgObjID.IsNull());
        // The new ids must not be found in the source, so the two nodes never answer to the same
        // child id.
        EXPECT_EQ(source.FindChildSetContaining(child->mDlgObjID), nullptr);
        EXPECT_TRUE(child->mLink.GetID().IsNull());
        EXPECT_EQ(child->mName, Symbol());
    }
    // The first set goes from 2 to 4. A loop that read the growing count at each step would never
    // finish.
    target.ImportStructure(&target);  // from itself: doubles, and ends
    EXPECT_EQ(target.mFirst.GetNumChildren(), 4);
    // A null source adds nothing; the count of 4 is checked again below.
    target.ImportStructure(nullptr);

    // Built with other type values than the target, so the import is refused with a warning and
    // the first set stays at 4.
    TestNode other(0x62, 10);
    Populate(other);
    target.ImportStructure(&other);
    EXPECT_EQ(target.mFirst.GetNumChildren(), 4);
    ASSERT_FALSE(Lines().empty());
    EXPECT_EQ(Lines().back(), "Warning, attempted to import structure from one node to an incompatible node type...");
}

TEST_F(DlgNodeTest, InheritOwnersMergesFirstThenSecond)
{
    TestNode first;
    first.mDlgObjectProps.GetProps(1)->SetKeyValue(Symbol("k"), 1);
    first.mDlgObjectProps.GetProps(1)->SetKeyValue(Symbol("only first"), 1);
    first.mVisCond.mDownstreamVisCond.mNodeTypeFlags = Flags(0x1);
    TestNode second;
    second.mDlgObjectProps.GetProps(1)->SetKeyValue(Symbol("k"), 2);
    second.mVisCond.mbDiesOff = true;
    TestNode node;
    // Where both sides have a key the second wins, so "k" goes from 1 to 2, while a key found on
    // the first side alone survives. The visibility conditions merge too: the type flags come from
    // the first and dying off from the second.
    node.InheritFrom(&first, &second);
    int k = 0;
    node.mDlgObjectProps.GetProps(1)->GetKeyValue(Symbol("k"), k);
    EXPECT_EQ(k, 2);
    EXPECT_TRUE(node.mDlgObjectProps.GetProps(1)->ExistKey(Symbol("only first"), false));
    EXPECT_TRUE(node.mVisCond.mbDiesOff);
    EXPECT_EQ(node.mVisCond.mDownstreamVisCond.mNodeTypeFlags.mFlags, 0x1);
    // Either side may be null, and so may both.
    node.InheritFrom(nullptr, nullptr);
}

TEST_F(DlgNodeTest, ClearStateRemovesTheKeysAndTheExecutionCount)
{
    using CountMap = Map<DlgObjID, int, DlgObjIDLess>;
    TestNode node;
    Populate(node);
    node.RegisterStateKey(node.mDlgObjID, 256, String("vis died off"));
    PropertySet state;
    // Fetched by the same number it was registered under, so the test need not know how the key is
    // formed.
    const Symbol key = node.GetStateKey(256);
    state.SetKeyValue(key, true);
    state.SetKeyValue(Symbol("unrelated"), 1);
    node.ClearState(state);
    PropertySet::ProcessAllModified();
    EXPECT_FALSE(state.ExistKey(key, false));
    EXPECT_TRUE(state.ExistKey(Symbol("unrelated"), false));
    // The pointer comes back untyped. The cast relies on ClearState having just stored a map of
    // exactly this type.
    auto* counts = static_cast<CountMap*>(state.GetKeyValuePtr(Symbol("id_execution_count_map"), false));
    ASSERT_NE(counts, nullptr);  // made when absent
    (*counts)[node.mDlgObjID] = 3;
    (*counts)[ID(1)] = 4;
    // With the map present, only this node's entry goes; the count of 4 under id 1 stays, and the
    // pointer taken above is still used.
    node.ClearState(state);
    EXPECT_EQ(counts->count(node.mDlgObjID), 0u);
    EXPECT_EQ(counts->count(ID(1)), 1u);

    DlgChild* child = node.mFirst.GetChild(0);
    (*counts)[child->mDlgObjID] = 1;
    // A child clears its own entry in the same map.
    child->ClearState(state);
    EXPECT_EQ(counts->count(child->mDlgObjID), 0u);

    PropertySet damaged;  // the key holds something else: left alone
    damaged.SetKeyValue(Symbol("id_execution_count_map"), 5);
    // The stored value is an int, and using it as a map would touch memory that is not one.
    node.ClearState(damaged);
    int five = 0;
    EXPECT_TRUE(damaged.GetKeyValue(Symbol("id_execution_count_map"), five));
    EXPECT_EQ(five, 5);
}

TEST_F(DlgNodeTest, TheDescriptionListsEightEntriesInOrder)
{
    MetaClassDescription* type = GetMetaClassDescription<DlgNode>();
    std::vector<std::string> names;
    std::vector<uint32_t> flags;
    for (MetaMemberDescription* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember) {
        names.emplace_back(m->mpName);
        // The resolved bit records the state of the description at run time, so it is masked out
        // to leave the declared flags.
        flags.push_back(m->mFlags & ~uint32_t(MemberFlag_TypeResolved));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Baseclass_DlgObjIDOwner", "Baseclass_DlgVisibilityConditionsOwner",
                                               "Baseclass_DlgObjectPropsOwner", "mPrev", "mNext", "mName", "mFlags",
                                               "mChainContextTypeID"}));
    // The base class entries carry 0x10 and the plain members 0x20; the id owner at the front
    // carries both, hence 0x30.
    EXPECT_EQ(flags, (std::vector<uint32_t>{0x30, 0x10, 0x10, 0x20, 0x20, 0x20, 0x20, 0x20}));
    EXPECT_TRUE(type->mFlags & 0x8);
    // Operation 4 must succeed with no object at all.
    EXPECT_EQ(Meta::PerformOperation(nullptr, type, nullptr, 4, nullptr), eMetaOp_Succeed);
}

TEST_F(DlgNodeTest, ANodeRoundTripsThroughItsDescription)
{
    TestNode node(0x54, 12);
    Populate(node);
    // The flags 0x54 turn the type into 3 here. The node read back is made with default values, so
    // the 3 found in it comes from the bytes.
    node.OnCreate();
    node.SetName(String("line"));
    // The flag is stored with the node: without it GetPrevLinkID would give null on the copy read
    // back, even with 300 in the link.
    node.SetHasPrev(true);
    node.mDlgObjectProps.GetProps(1)->SetKeyValue(Symbol("k"), 8);
    // Properties of a child are stored as well, so one value is placed a level below the node.
    node.mFirst.GetChild(0)->mDlgObjectProps.GetProps(4)->SetKeyValue(Symbol("c"), 9);
    SetRuleItems(*node.mVisCond.GetRule(), 1);
    const Bytes bytes = Write(node);
    ASSERT_FALSE(bytes.empty());
    TestNode back;
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_EQ(back.mDlgObjID, node.mDlgObjID);
    EXPECT_EQ(back.mPrev.GetID(), ID(300));
    EXPECT_EQ(back.mNext.mRequiredCCType, 3);
    EXPECT_EQ(back.mChainContextTypeID, 3);
    EXPECT_EQ(back.mName, Symbol("line"));
    EXPECT_EQ(back.GetPrevLinkID(), ID(300));
    EXPECT_EQ(IDs(back.mFirst), IDs(node.mFirst));
    EXPECT_EQ(back.mSecond.GetChild(0)->mLink.GetID(), ID(102));
    int c = 0;
    EXPECT_TRUE(back.mFirst.GetChild(0)->mDlgObjectProps.GetProps(4)->GetKeyValue(Symbol("c"), c));
    EXPECT_EQ(c, 9);
    EXPECT_TRUE(back.mVisCond.HasRule(true));
}

TEST_F(DlgNodeTest, RenewingIDsChangesTheNodeAndItsChildrenButNotItsLinks)
{
    TestNode node;
    Populate(node);
    // The old ids are saved first, because the operation changes the node in place.
    const DlgObjID self = node.mDlgObjID;
    const std::vector<DlgObjID> first = IDs(node.mFirst);
    const std::vector<DlgObjID> second = IDs(node.mSecond);
    EXPECT_EQ(Meta::PerformOperation(&node, GetMetaClassDescription<TestNode>(), nullptr, eMetaOp_Op31, nullptr),
              eMetaOp_Succeed);
    EXPECT_NE(node.mDlgObjID, self);
    EXPECT_FALSE(node.mDlgObjID.IsNull());
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(node.mFirst.GetChild(i)->mDlgObjID, first[size_t(i)]);
    EXPECT_NE(node.mSecond.GetChild(0)->mDlgObjID, second[0]);
    // Links still name their old targets, so a renewed node keeps its neighbours and its children
    // keep pointing where they did.
    EXPECT_EQ(node.mNext.GetID(), ID(200));
    EXPECT_EQ(node.mPrev.GetID(), ID(300));
    EXPECT_EQ(node.mFirst.GetChild(0)->mLink.GetID(), ID(100));
}

using ChoicesNode = PlainNode<1, 0x61>;
using TextNode = PlainNode<12, 0x54>;
using NotesNode = PlainNode<14, 0x8>;

TEST_F(DlgNodeTest, TheRegistryFindsClassesByIDThroughItsCacheAndByName)
{
    // The registry hands back the addresses of these records, so they must outlive their
    // registration; static storage gives them that.
    static DlgNodeClassInfo sChoices, sText, sNotes;
    static DlgNodeFactoryOf<ChoicesNode> sChoicesFactory;
    static DlgNodeFactoryOf<TextNode> sTextFactory;
    static DlgNodeFactoryOf<NotesNode> sNotesFactory;
    static ChoicesNode sChoicesPrototype;
    RegisterNodeClass<ChoicesNode>(sChoices, "Choices", 1, &sChoicesFactory, &sChoicesPrototype);
    RegisterNodeClass<TextNode>(sText, "Text", 12, &sTextFactory, nullptr);
    RegisterNodeClass<NotesNode>(sNotes, "Notes", 14, &sNotesFactory, nullptr);
    EXPECT_EQ(GetNodeClassCount(), 3);
    // The flags and the name are filled in by the registration, from the class and the text
    // passed.
    EXPECT_EQ(sChoices.mTypeFlags.mFlags, 0x61);
    EXPECT_EQ(sText.mTypeFlags.mFlags, 0x54);
    EXPECT_EQ(sChoices.mName, Symbol("Choices"));
    EXPECT_EQ(sChoices.mpPrototype.Get(), &sChoicesPrototype);

    EXPECT_EQ(GetNodeClassInfo(14).Get(), &sNotes);
    EXPECT_EQ(GetNodeClassInfo(14).Get(), &sNotes);  // from the cache
    EXPECT_EQ(GetNodeClassInfo(15).Get(), nullptr);
    // Names are compared as symbols, so "text" finds the class registered as "Text".
    EXPECT_EQ(FindNodeClassInfo(Symbol("text")).Get(), &sText);
    EXPECT_EQ(FindNodeClassInfo(Symbol("Wait")).Get(), nullptr);

    // The factory's caller owns the node and deletes it. The node has been through OnCreate, which
    // turns 1 into 2 for flags 0x61.
    DlgNode* made = GetNodeClassInfo(1)->mpFactory->CreateNode();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetTypeID(), 1);
    EXPECT_EQ(made->mChainContextTypeID, 2);  // OnCreate ran
    delete made;
    DlgNode* text = sTextFactory.CreateNode();
    EXPECT_EQ(text->mChainContextTypeID, 3);
    delete text;

    ClearNodeClassRegistry();
    EXPECT_EQ(GetNodeClassCount(), 0);
    // Type 14 was answered from the cache before, so clearing must empty the cache too, or this
    // would return a record that is no longer registered.
    EXPECT_EQ(GetNodeClassInfo(14).Get(), nullptr);
    EXPECT_EQ(FindNodeClassInfo(Symbol("Text")).Get(), nullptr);

    // Growth: twenty-five records in, all found.
    static DlgNodeClassInfo sMany[25];
    for (int i = 0; i < 25; ++i) {
        // Type ids run from 100 to 124, so the last record, at index 24, is found under 124. Only
        // the id is set, as the look-up needs no more.
        sMany[i].mTypeID = 100 + i;
        RegisterNodeClass(&sMany[i]);
    }
    EXPECT_EQ(GetNodeClassCount(), 25);
    EXPECT_EQ(GetNodeClassInfo(124).Get(), &sMany[24]);
}

} // namespace
