// Children and child sets: making, finding, removing and reordering children, copies, the stored
// form with its damaged cases, the operations that walk children, the text dump and the
// child-class registry.
#include "DialogTest.h"

#include "dialog/graph/DlgTextWriter.h"
#include "language/graph/LanguageDB.h"
#include "language/graph/LanguageResProxy.h"
#include "foundation/ByteOrder.h"
#include "meta/MetaSymbolTypes.h"
#include "resources/HandleMeta.h"

#include <set>

namespace {

using namespace dlgtest;

// Several tests start from Populate, which makes child i recognizable by id 10 + i and link 20 +
// i. Stored forms come either from the set's own serializer or from SetBytes, which writes
// whatever count and tags it is told and so can build input that no healthy set would produce.
// Passing SetBase's description runs the operation on the DlgChildSet part instead of the derived
// class. Failed reads are judged by the result, by the children left in the set and by the last
// console line.
class DlgChildSetTest : public DialogTest {};

// Three children A, B, C with names, links, kind-1 and kind-4 properties and visibility.
void Populate(TestChildSet& set)
{
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        DlgChild* child = set.CreateChild(ID(uint64_t(10 + i)), false);
        child->mName = Symbol(names[i]);
        // The 2 ends up in the link's mRequiredCCType, which the copy test reads back.
        child->mLink = DlgNodeLink(ID(uint64_t(20 + i)), 2);
        // Kinds 1 and 4 get different values, 2 and 20 for the last child, so a mix-up of the two
        // property sets is visible.
        child->mDlgObjectProps.GetProps(1)->SetKeyValue(Symbol("user"), i);
        child->mDlgObjectProps.GetProps(4)->SetKeyValue(Symbol("fourth"), i * 10);
        // Only the middle child gets true, so a flag that moved to a neighbour would be caught.
        child->mVisCond.mbDiesOff = i == 1;
    }
}

// Builds the expected list from plain numbers. It differs only in case from IDs, which takes a set
// and lists the ids of its children.
std::vector<DlgObjID> Ids(std::initializer_list<uint64_t> values)
{
    std::vector<DlgObjID> ids;
    for (uint64_t v : values)
        ids.push_back(ID(v));
    return ids;
}

MetaClassDescription* SetBase()
{
    return GetMetaClassDescription<DlgChildSet>();
}

// Hand-assembled child-set bytes: a count, then (tag, object) records.
struct Record {
    // The tag is kept apart from the type that writes the body, so a record can name one class and
    // hold another.
    Symbol tag;
    // Borrowed, so the object has to live until SetBytes has written it.
    void* object;
    MetaClassDescription* type;
};
// The count is written as given and never compared with the records: 1000 with a single record is
// a valid call, and so is -1.
Bytes SetBytes(int32_t count, std::initializer_list<Record> records)
{
    MetaStream out;
    if (!out.Open(String("c:\\save\\set.bin"), MetaStream::eMode_Write))
        return Bytes();
    out.SetPlainBody();
    uint8_t countBytes[4];
    // The count is stored low byte first on every host: 1 becomes 01 00 00 00, and -1 becomes FF
    // FF FF FF.
    StoreU32LE(countBytes, uint32_t(count));
    out.WriteData(countBytes, 4);
    // Records are taken by value because list elements are const, while the operation needs a
    // pointer to a tag it may change.
    for (Record r : records) {
        Meta::PerformOperation(&r.tag, GetMetaClassDescription<Symbol>(), nullptr, eMetaOp_Serialize, &out);
        Meta::PerformOperation(r.object, r.type, nullptr, eMetaOp_Serialize, &out);
    }
    return streamtest::CloseIntoBytes(out);
}

// Keeps each written text as a separate piece, so a test sees where one write ends and the next
// begins, and also sees empty writes. The style has to arrive without keys of its own.
class PieceWriter : public DlgTextWriter {
public:
    void Write(const String& text, PropertySet& style) override
    {
        mPieces.emplace_back(text.c_str());
        EXPECT_EQ(style.GetOwnKeyCount(), 0);
    }
    std::vector<std::string> mPieces;
};

TEST_F(DlgChildSetTest, CreateChildFollowsItsContract)
{
    struct Case {
        bool given;
        bool onCreate;
        bool idIsGiven;
        bool idIsNull;
    };
    const Case cases[] = {
        {false, true, false, false},  // a new id
        {true, true, true, false},    // the given id wins
        {true, false, true, false},
        {false, false, false, true},  // no OnCreate: still the null id
    };
    for (const Case& c : cases) {
        TestChildSet set;
        DlgChild* child = set.CreateChild(c.given ? ID(77) : DlgObjID::GetNull(), c.onCreate);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(set.GetNumChildren(), 1);
        EXPECT_EQ(set.GetChild(0), child);
        // The first row expects both comparisons to be false: the id is neither 77 nor null, which
        // leaves a newly made one.
        EXPECT_EQ(child->mDlgObjID == ID(77), c.idIsGiven);
        EXPECT_EQ(child->mDlgObjID.IsNull(), c.idIsNull);
    }
}

TEST_F(DlgChildSetTest, ReorderBringsTheNamedChildrenToTheFront)
{
    struct Case {
        std::vector<uint64_t> order;
        std::vector<uint64_t> result;
    };
    // The results fit a swap into the next front place, not a shift. From 10, 11, 12, naming 12
    // swaps it with 10 and gives 12, 11, 10; naming 10 next swaps it with 11 and gives 12, 10, 11.
    // An unknown id uses up no place, so 99 before 12 gives the same as 12 alone.
    const Case cases[] = {
        {{12}, {12, 11, 10}},
        {{12, 10}, {12, 10, 11}},
        {{}, {10, 11, 12}},
        {{99, 12}, {12, 11, 10}},
        {{10, 11, 12}, {10, 11, 12}},
        {{11, 12, 10, 13}, {11, 12, 10}},
    };
    for (const Case& c : cases) {
        TestChildSet set;
        Populate(set);
        DCArray<DlgObjID> order;
        for (uint64_t v : c.order)
            order.AppendElement(ID(v));
        set.Reorder(order);
        std::vector<DlgObjID> expected;
        for (uint64_t v : c.result)
            expected.push_back(ID(v));
        EXPECT_EQ(IDs(set), expected) << c.order.size();
    }
}

TEST_F(DlgChildSetTest, FindingAndRemovingChildren)
{
    TestChildSet set;
    Populate(set);
    // Starting at 5 shows that the index is written both ways: 1 for a hit and -1 for a miss.
    int index = 5;
    EXPECT_EQ(set.FindChild(ID(11), &index), set.GetChild(1));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(set.FindChild(ID(99), &index), nullptr);
    EXPECT_EQ(index, -1);
    // This search goes by the link and not by the child's id; link 22 belongs to child 12.
    EXPECT_EQ(set.FindChildLinkingTo(ID(22)), set.GetChild(2));
    EXPECT_EQ(set.FindChildLinkingTo(ID(99)), nullptr);

    EXPECT_TRUE(set.RemoveChild(ID(10)));
    EXPECT_FALSE(set.RemoveChild(ID(10)));
    EXPECT_EQ(IDs(set), Ids({11, 12}));
    // Link 22 removes child 12, so only 11 is left for the checks below.
    EXPECT_TRUE(set.RemoveChildLinkingTo(ID(22)));
    EXPECT_FALSE(set.RemoveChildLinkingTo(ID(22)));
    EXPECT_EQ(IDs(set), Ids({11}));

    DCArray<DlgObjID> collected;
    // The entry put in beforehand must survive, which shows that collecting appends: one old id
    // and one child make 2.
    collected.AppendElement(ID(1));
    set.CollectChildIDs(collected);
    EXPECT_EQ(collected.GetSize(), 2);
    EXPECT_EQ(collected[1], ID(11));
    Set<DlgObjID, DlgObjIDLess> ids;
    EXPECT_EQ(set.AddChildIDsToSet(ids), 1);
    EXPECT_EQ(ids.count(ID(11)), 1u);
    set.Clear();
    EXPECT_EQ(set.GetNumChildren(), 0);
}

TEST_F(DlgChildSetTest, CopyFromReplacesTheChildrenWithCopiesKeepingIDs)
{
    TestChildSet source;
    Populate(source);
    TestChildSet target;
    // The target starts with children of its own, so appending in place of replacing would leave
    // five.
    target.CreateChild(ID(1), false);
    target.CreateChild(ID(2), false);
    target.CopyFrom(source);
    ASSERT_EQ(IDs(target), IDs(source));
    for (int i = 0; i < 3; ++i) {
        DlgChild* copy = target.GetChild(i);
        DlgChild* from = source.GetChild(i);
        EXPECT_NE(copy, from);
        EXPECT_EQ(copy->mName, from->mName);
        EXPECT_EQ(copy->mLink.GetID(), from->mLink.GetID());
        EXPECT_EQ(copy->mLink.mRequiredCCType, 2);
        EXPECT_EQ(copy->mVisCond.mbDiesOff, from->mVisCond.mbDiesOff);
        EXPECT_NE(copy->mDlgObjectProps.mpUserProps, from->mDlgObjectProps.mpUserProps);
        // The starting value lies outside 0 to 2, so a missing key cannot pass for child 0's
        // stored 0.
        int user = -1;
        copy->mDlgObjectProps.GetProps(1)->GetKeyValue(Symbol("user"), user);
        EXPECT_EQ(user, i);
    }
    // Copying a set onto itself must keep its children; clearing the target first would empty the
    // source as well.
    target.CopyFrom(target);
    EXPECT_EQ(target.GetNumChildren(), 3);

    // Made on the heap so that it can be deleted while the source is still alive; the source's
    // first child is read afterwards.
    auto* copied = new TestChildSet(source);
    EXPECT_EQ(IDs(*copied), IDs(source));
    EXPECT_NE(copied->GetChild(0), source.GetChild(0));
    delete copied;
    EXPECT_EQ(source.GetChild(0)->mName, Symbol("A"));
}

TEST_F(DlgChildSetTest, ACopiedChildOwnsItsSetsAndRule)
{
    MetaClassDescription* type = GetMetaClassDescription<TestChild>();
    auto* source = static_cast<TestChild*>(type->New());
    source->mDlgObjectProps.GetProps(1)->SetKeyValue(Symbol("k"), 1);
    SetRuleItems(*source->mVisCond.GetRule(), 4);
    source->RegisterStateKey(source->mDlgObjID, 256, String("vis died off"));
    // CopyConstruct builds the object in memory the caller provides, so the array needs the size
    // and alignment of TestChild.
    alignas(TestChild) unsigned char storage[sizeof(TestChild)];
    ASSERT_TRUE(type->CopyConstruct(storage, source));
    auto* copy = reinterpret_cast<TestChild*>(storage);
    EXPECT_NE(copy->mDlgObjectProps.mpUserProps, source->mDlgObjectProps.mpUserProps);
    EXPECT_NE(copy->mVisCond.mpRule, source->mVisCond.mpRule);
    EXPECT_EQ(copy->GetStateKey(256), source->GetStateKey(256));
    // The source goes first. The properties and rule read below must therefore belong to the copy,
    // not to the deleted object.
    type->Delete(source);
    int k = 0;
    EXPECT_TRUE(copy->mDlgObjectProps.GetProps(1)->GetKeyValue(Symbol("k"), k));
    EXPECT_EQ(RuleItems(*copy->mVisCond.mpRule), 4);
    // Destroy ends the object without releasing memory, since the storage is a local array. The
    // source came from New and was given to Delete.
    type->Destroy(copy);
}

TEST_F(DlgChildSetTest, SetsRoundTripWithClassTags)
{
    TestChildSet empty;
    const Bytes emptyBytes = WriteBytes(static_cast<DlgChildSet*>(&empty), SetBase());
    EXPECT_EQ(emptyBytes, SetBytes(0, {}));  // only the count

    TestChildSet three;
    Populate(three);
    const Bytes bytes = Write(three);
    ASSERT_FALSE(bytes.empty());
    TestChildSet back;
    ASSERT_TRUE(Read(bytes, back));
    ASSERT_EQ(IDs(back), IDs(three));
    for (int i = 0; i < 3; ++i) {
        DlgChild* child = back.GetChild(i);
        // The set builds each child from the class its tag names, so the children must come back
        // as TestChild and not just as some DlgChild.
        EXPECT_NE(dynamic_cast<TestChild*>(child), nullptr);
        EXPECT_EQ(child->mName, three.GetChild(i)->mName);
        EXPECT_EQ(child->mLink.GetID(), ID(uint64_t(20 + i)));
        // The flags hold one bit for each kind of property set present: 1 | 4 = 0x5.
        EXPECT_EQ(child->mDlgObjectProps.mFlags.mFlags, 0x5);
        int fourth = -1;
        child->mDlgObjectProps.GetProps(4)->GetKeyValue(Symbol("fourth"), fourth);
        EXPECT_EQ(fourth, i * 10);
        EXPECT_EQ(child->mVisCond.mbDiesOff, i == 1);
    }
}

TEST_F(DlgChildSetTest, DamagedSetsFailWithAConsoleLineAndAddNothing)
{
    TestChild child;
    child.mDlgObjID = ID(5);
    TestNode node;
    // Tag and body agree here, so a case using this record fails because of its count or the
    // record after it.
    const Record good{GetMetaClassDescription<TestChild>()->GetNameSymbol(), &child,
                      GetMetaClassDescription<TestChild>()};
    struct Case {
        const char* name;
        Bytes bytes;
        const char* line;
    };
    // In the case with two records the first one is readable, so the check on the ids below also
    // shows that a child read before the failure is not kept.
    const Case cases[] = {
        {"unknown class tag", SetBytes(1, {{Symbol("NoSuchChildClass"), &child, GetMetaClassDescription<TestChild>()}}),
         "has no description"},
        {"a node class", SetBytes(1, {{Symbol("TestNode"), &node, GetMetaClassDescription<TestNode>()}}),
         "not a dialog child"},
        {"count past the end", SetBytes(1000, {good}), "does not fit"},
        {"negative count", SetBytes(-1, {good}), "does not fit"},
        {"second record bad", SetBytes(2, {good, {Symbol("NoSuchChildClass"), &child,
                                                  GetMetaClassDescription<TestChild>()}}),
         "has no description"},
        {"cut short", Bytes(), "before its count"},
    };
    for (const Case& c : cases) {
        TestChildSet set;
        set.CreateChild(ID(1), false);
        Bytes bytes = c.bytes;
        // Empty bytes mark the cut-short case. Its input is an empty set's bytes without the last
        // two, which leaves half of the four-byte count.
        if (bytes.empty()) {
            bytes = SetBytes(0, {});
            bytes.erase(bytes.end() - 2, bytes.end());
        }
        EXPECT_FALSE(ReadBytes(bytes, static_cast<DlgChildSet*>(&set), SetBase())) << c.name;
        // The child with id 1 was there before the read, so a failed read must neither add
        // children nor clear the old ones.
        EXPECT_EQ(IDs(set), Ids({1})) << c.name;
        ASSERT_FALSE(Lines().empty()) << c.name;
        EXPECT_NE(Lines().back().find(c.line), std::string::npos) << c.name << ": " << Lines().back();
    }
}

TEST_F(DlgChildSetTest, WalkingOperationsReachEveryChild)
{
    TestChildSet set;
    Populate(set);
    // Renewing ids gives every child a new one and leaves the links.
    EXPECT_EQ(Meta::PerformOperation(&set, GetMetaClassDescription<TestChildSet>(), nullptr, eMetaOp_Op31, nullptr),
              eMetaOp_Succeed);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(set.GetChild(i)->mDlgObjID, ID(uint64_t(10 + i)));
        EXPECT_EQ(set.GetChild(i)->mLink.GetID(), ID(uint64_t(20 + i)));
    }
    // Collecting finds the links inside the children.
    MetaCollectTyped collect = StdSet::NewVoidPtrSet(GetMetaClassDescription<DlgNodeLink>());
    EXPECT_EQ(Meta::PerformOperation(&set, GetMetaClassDescription<TestChildSet>(), nullptr, eMetaOp_CollectTyped,
                                     &collect),
              eMetaOp_Succeed);
    // Three children with one link each give three entries.
    EXPECT_EQ(collect.mpObjects->size(), 3u);
    // The collecting set has to be released by hand through the helper that matches NewVoidPtrSet.
    StdSet::DeleteVoidPtrSet(collect);
    // The checksum sees the children.
    auto checksum = [](TestChildSet& s) {
        // Each call starts from a fresh state, so the two checksums differ only through the
        // changed name.
        MetaObjectState state;
        Meta::PerformOperation(static_cast<DlgChildSet*>(&s), GetMetaClassDescription<DlgChildSet>(), nullptr,
                               eMetaOp_ObjectState, &state);
        return state.mChecksum;
    };
    const uint32_t before = checksum(set);
    set.GetChild(2)->mName = Symbol("changed");
    EXPECT_NE(checksum(set), before);
}

TEST_F(DlgChildSetTest, ChildDescriptionAndItsIDOperation)
{
    MetaClassDescription* type = GetMetaClassDescription<DlgChild>();
    std::vector<std::string> names;
    // Follows the linked list of members, so their order is checked along with their names.
    for (MetaMemberDescription* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember)
        names.emplace_back(m->mpName);
    EXPECT_EQ(names, (std::vector<std::string>{"Baseclass_DlgChainHead", "mName",
                                               "Baseclass_DlgVisibilityConditionsOwner",
                                               "Baseclass_DlgObjectPropsOwner"}));
    TestChild child;
    child.mDlgObjID = ID(31);
    DlgObjID out;
    // Operation 36 writes the object's id into the DlgObjID passed as user data.
    EXPECT_EQ(Meta::PerformOperation(static_cast<DlgChild*>(&child), type, nullptr, 36, &out), eMetaOp_Succeed);
    EXPECT_EQ(out, ID(31));
    EXPECT_EQ(child.GetCompleteObject(), static_cast<void*>(&child));
    // Called through the id-owner base, the description must still be that of the complete class,
    // TestChild.
    EXPECT_EQ(static_cast<DlgObjIDOwner&>(child).GetMetaDescription(), GetMetaClassDescription<TestChild>());
}

TEST_F(DlgChildSetTest, TheDumpShowsTheDisplayTextAndIcon)
{
    // The display text is a line of a database, read in the open localization.
    LanguageDB lines;
    FillLines(lines);
    Handle<PropertySet> prefs = CachedSet("prefs.prop");
    Set<String> open;
    open.insert(String("english"));
    prefs->SetKeyValue(Symbol("Open Localizations"), open);
    TestChild bare;
    PieceWriter plain;
    EXPECT_EQ(Meta::PerformOperation(static_cast<DlgChild*>(&bare), GetMetaClassDescription<DlgChild>(), nullptr,
                                     eMetaOp_Op32, &plain),
              eMetaOp_Succeed);
    // A child without these properties gets neither a Display nor an Icon part, only the label,
    // the id and the line ends.
    EXPECT_EQ(plain.mPieces, (std::vector<std::string>{"Choice:", "<<", "id:", ">>", " ", "", "\n", "\n"}));

    TestChild child;
    PropertySet* user = child.mDlgObjectProps.GetProps(1);
    user->SetKeyValue(Symbol("Choice Display Text"), LanguageResProxy(RecordID(1)));
    user->SetKeyValue(Symbol("Choice Icon"), Handle<PropertySet>(String("icon.prop")));
    PieceWriter writer;
    DlgChild::MetaOperation_Dump(static_cast<DlgChild*>(&child), nullptr, nullptr, &writer);
    EXPECT_EQ(writer.mPieces,
              (std::vector<std::string>{"Choice:", "<<", "id:", ">>", " ", "", "\n", "Display:", "<<",
                                        "id:" + std::to_string(RecordID(1)), ">>", " ", "Hello", "\n", "Icon:", " ", "icon.prop", "\n", "\n"}));
    // Without a writer the dump has nowhere to put its text and must report failure.
    EXPECT_EQ(DlgChild::MetaOperation_Dump(&child, nullptr, nullptr, nullptr), eMetaOp_Fail);
}

TEST_F(DlgChildSetTest, TheChildClassRegistry)
{
    // The registry hands back the address it was given, so the records are static and stay valid
    // after the test body ends.
    static DlgChildClassInfo sRecords[5];
    // 104 stands before 103, so a lookup that took the position for the id order would return the
    // wrong record; 103 is the one at index 4.
    const int ids[] = {100, 101, 102, 104, 103};
    const int owners[] = {1, 1, 1, 2, 10};
    for (int i = 0; i < 5; ++i) {
        sRecords[i].mChildTypeID = ids[i];
        sRecords[i].mOwnerTypeID = owners[i];
        RegisterChildClass(&sRecords[i]);
    }
    EXPECT_EQ(FindChildClassInfo(103).Get(), &sRecords[4]);
    EXPECT_EQ(FindChildClassInfo(103)->mOwnerTypeID, 10);
    EXPECT_EQ(FindChildClassInfo(105).Get(), nullptr);
    // The registry is shared by the whole program, so it is emptied before other tests run, and
    // 100 can no longer be found.
    ClearChildClassRegistry();
    EXPECT_EQ(FindChildClassInfo(100).Get(), nullptr);
}

} // namespace

namespace {

using namespace dlgtest;

// The harness's seeds, written by the seed writer, read the way the harness reads them.
TEST_F(DlgChildSetTest, TheCommittedSeedsReadAsTheirNamesSay)
{
    const std::string folder = std::string(ZARN_FIXTURES) + "/../fuzz/corpus/dialog_child_set/";
    struct Case {
        const char* file;
        int children;  // -1: the read fails
        const char* line;
    };
    const Case cases[] = {
        {"three-children-props-visibility", 3, nullptr},
        {"empty-set", 0, nullptr},
        {"unknown-class-tag", -1, "has no description"},
        {"node-class-in-set", -1, "not a dialog child"},
        {"count-past-the-end", -1, "does not fit"},
    };
    for (const Case& c : cases) {
        const Bytes bytes = streamtest::ReadHostFile(folder + c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        MetaStream in;
        ASSERT_TRUE(in.OpenRead(streamtest::MemoryFile(bytes), String(c.file)));
        TestChildSet set;
        // Reads through the derived class's description, while the damaged cases above go through
        // the base's.
        const bool ok = Meta::PerformOperation(&set, GetMetaClassDescription<TestChildSet>(), nullptr,
                                               eMetaOp_Serialize, &in) == eMetaOp_Succeed;
        EXPECT_EQ(ok, c.children >= 0) << c.file;
        // A row with -1 expects a failed read and also a set with no children in it.
        EXPECT_EQ(set.GetNumChildren(), c.children >= 0 ? c.children : 0) << c.file;
        if (c.line != nullptr) {
            ASSERT_FALSE(Lines().empty()) << c.file;
            EXPECT_NE(Lines().back().find(c.line), std::string::npos) << c.file << ": " << Lines().back();
        }
    }
}

} // namespace
