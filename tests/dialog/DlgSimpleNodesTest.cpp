// The node classes without child sets: registry values, defaults, copies and inheritance, stored
// bytes, the jump target rule, the logic node's rule and the start and text dumps.
#include "DlgNodesTest.h"

#include "dialog/graph/DlgCondition.h"
#include "dialog/graph_runtime/DlgNodeInstance.h"
#include "meta/MetaEnum.h"
#include "meta/SerializedVersionInfo.h"

namespace {

using namespace dlgtest;

// Checks the node classes that own no child sets by comparing their fields, stored bytes,
// descriptions and dumped text with what is expected. Nodes come from the class registry, from
// MakeSimpleNodes or straight from their constructors, and the tests share no state beyond what
// the base fixture sets up. Byte comparison carries most of the weight for copying and loading: a
// node is written, copied or read back, and written again. Instances are created in one test but
// not updated, so no dialog runs here.
class DlgSimpleNodesTest : public DlgNodesTest {};

TEST_F(DlgSimpleNodesTest, ClassesCarryTheirRegistryValuesAndChainContexts)
{
    struct Case {
        int typeID;
        const char* name;
        int32_t typeFlags;
        int32_t chainContext;  // after the factory's OnCreate
    };
    const Case cases[] = {
        {3, "Chore", 0x1, eDlgChainContext_Action},   {4, "Exchange", 0x51, eDlgChainContext_Action},
        {5, "Exit", 0x1, eDlgChainContext_Action},    {6, "Idle", 0x1, eDlgChainContext_Action},
        {7, "Jump", 0x2, eDlgChainContext_Unspecified}, {8, "Logic", 0x1, eDlgChainContext_Action},
        {9, "Script", 0x1, eDlgChainContext_Action},  {11, "Start", 0x42, eDlgChainContext_Unspecified},
        {12, "Text", 0x54, eDlgChainContext_Data},    {14, "Notes", 0x8, eDlgChainContext_Unspecified},
    };
    // The table has ten rows, so a class registered without a row fails here; the loop alone would
    // not notice it. The ids are not contiguous: 10 and 13 have no row.
    EXPECT_EQ(GetNodeClassCount(), 10);
    for (const Case& c : cases) {
        Ptr<DlgNodeClassInfo> info = GetNodeClassInfo(c.typeID);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_EQ(info->mName, Symbol(c.name));
        EXPECT_EQ(info->mTypeFlags.mFlags, c.typeFlags) << c.name;
        EXPECT_EQ(FindNodeClassInfo(Symbol(c.name)), info);
        std::unique_ptr<DlgNode> node(info->mpFactory->CreateNode());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetTypeID(), c.typeID);
        EXPECT_EQ(node->GetClassInfo(), info.Get());
        EXPECT_EQ(node->mChainContextTypeID, c.chainContext) << c.name;
        // The link to the next node has to ask for the same context as the node itself. A text
        // node, for example, holds the data context in both places, while a jump leaves both
        // unspecified.
        EXPECT_EQ(node->mNext.mRequiredCCType, c.chainContext) << c.name;
        ASSERT_NE(info->mpPrototype, nullptr);
        EXPECT_EQ(info->mpPrototype->GetTypeID(), c.typeID);
        // Declared after the node, so this reference is dropped before the node that the instance
        // points at is deleted.
        Ptr<DlgNodeInstance> instance(node->CreateInstance(nullptr));
        ASSERT_NE(instance, nullptr) << c.name << ": the runtime's own instance";
        EXPECT_EQ(instance->GetNode(), node.get());
    }
}

TEST_F(DlgSimpleNodesTest, NewNodesHoldTheirDefaults)
{
    DlgNodeChore chore;
    EXPECT_EQ(chore.mPriority, 100);
    EXPECT_FALSE(chore.mLooping);
    EXPECT_TRUE(chore.mChore.IsEmpty());
    DlgNodeIdle idle;
    EXPECT_FLOAT_EQ(idle.mTransitionTimeOverride, 0.25f);
    EXPECT_EQ(idle.mTransitionStyleOverride, 4);
    EXPECT_EQ(idle.mIdleSlot, 1);
    // Both options start at the defaults setting although the override time and style above
    // already hold values, so a value in those two fields does not by itself mean that an override
    // was chosen.
    EXPECT_EQ(idle.mOverrideOptionTime, DlgNodeIdle::eUseDefaults);
    EXPECT_EQ(idle.mOverrideOptionStyle, DlgNodeIdle::eUseDefaults);
    EXPECT_EQ(idle.GetIdleGroupName(), Symbol());
    DlgNodeJump jump;
    EXPECT_EQ(jump.mJumpTargetClass, DlgNodeJump::eToName);
    EXPECT_TRUE(jump.mJumpToLink.mDlgObjID.IsNull());
    EXPECT_EQ(jump.mJumpToLink.mRequiredCCType, eDlgChainContext_Unspecified);
    EXPECT_EQ(DlgNodeText().mLangResProxy.GetID(), 0u);
    EXPECT_TRUE(DlgNodeNotes().mNoteText.Empty());
    EXPECT_TRUE(DlgNodeScript().mScriptText.Empty());
    EXPECT_TRUE(DlgNodeLogic().mRule.IsEmpty());
}

// Copies, inheritance and stored bytes over every class: a copy, a copy through CopyFrom and a
// reloaded node all store the same bytes as the source; InheritFrom takes the own fields of the
// classes that have them and leaves the others' alone.
TEST_F(DlgSimpleNodesTest, CopiesAndReloadsStoreTheSourcesBytes)
{
    for (auto& source : MakeSimpleNodes()) {
        MetaClassDescription* type = source->GetMetaDescription();
        // The bytes of the source are the yardstick for the copy, the reloaded node and the heir.
        // They must not be empty, or comparisons between failed writes could hold without proving
        // anything.
        const Bytes bytes = WriteBytes(source.get(), type);
        const char* name = type->mpTypeInfoName;
        ASSERT_FALSE(bytes.empty()) << name;

        std::unique_ptr<DlgNode> copied = MakeSameClass(*source);
        copied->CopyFrom(source.get());
        EXPECT_EQ(WriteBytes(copied.get(), type), bytes) << name;

        std::unique_ptr<DlgNode> read = MakeSameClass(*source);
        ASSERT_TRUE(ReadBytes(bytes, read.get(), type)) << name;
        EXPECT_EQ(WriteBytes(read.get(), type), bytes) << name;
        // Compared as a field, so the check does not depend on the context type being among the
        // stored bytes.
        EXPECT_EQ(read->mChainContextTypeID, source->mChainContextTypeID) << name;

        // Inheriting keeps the id, links and name; the own fields come from the second node.
        std::unique_ptr<DlgNode> heir = MakeSameClass(*source);
        // This node inherits nothing. Once it has the same id, link, name and context as the heir,
        // it shows what a node stores when its own fields are still at their defaults.
        std::unique_ptr<DlgNode> plain = MakeSameClass(*source);
        heir->InheritFrom(nullptr, source.get());
        EXPECT_TRUE(heir->mDlgObjID.IsNull()) << name;
        // Both nodes get the source's base fields by hand, which leaves the class's own fields as
        // the one thing that can still make the bytes differ. Without this step the null id alone
        // would break the comparison with the source.
        for (DlgNode* node : {heir.get(), plain.get()}) {
            node->mDlgObjID = source->mDlgObjID;
            node->mNext.mDlgObjID = source->mNext.mDlgObjID;
            node->mName = source->mName;
            node->SetChainContextTypeID(source->mChainContextTypeID);
        }
        // The text node inherits no record; every other class here takes its fields.
        if (source->GetTypeID() == DlgNodeText::kTypeID)
            EXPECT_EQ(WriteBytes(heir.get(), type), WriteBytes(plain.get(), type)) << name;
        else
            EXPECT_EQ(WriteBytes(heir.get(), type), bytes) << name;
    }
}

// Walks the linked member list from its head and compares it as a whole, so a member that is
// added, dropped or moved fails the test. The base class counts as the first member.
TEST_F(DlgSimpleNodesTest, IdleDescriptionStoresBothOptionsBeforeTheirValues)
{
    std::vector<std::string> names;
    for (MetaMemberDescription* member = GetMetaClassDescription<DlgNodeIdle>()->mpFirstMember; member != nullptr;
         member = member->mpNextMember)
        names.emplace_back(member->mpName);
    const std::vector<std::string> expected = {"Baseclass_DlgNode",       "mhIdle",
                                               "mOverrideOptionTime",     "mOverrideOptionStyle",
                                               "mTransitionTimeOverride", "mTransitionStyleOverride",
                                               "mIdleSlot"};
    EXPECT_EQ(names, expected);
    MetaMemberDescription* option = GetMetaClassDescription<DlgNodeIdle>()->FindMember("mOverrideOptionStyle");
    ASSERT_NE(option, nullptr);
    // The number behind the name is pinned as well, since renumbering the enum would give a stored
    // 2 another meaning.
    EXPECT_STREQ(Meta::FindEnumName(*option, 2), "eOverride");
    MetaMemberDescription* target = GetMetaClassDescription<DlgNodeJump>()->FindMember("mJumpTargetClass");
    ASSERT_NE(target, nullptr);
    EXPECT_STREQ(Meta::FindEnumName(*target, 1), "eToName");
}

TEST_F(DlgSimpleNodesTest, JumpingToTheParentClearsNameAndLink)
{
    struct Case {
        int32_t targetClass;
        bool cleared;
    };
    // Each row starts from a new jump with both a name and a link set. The second row therefore
    // shows that the setter leaves them alone for a jump by name, and does not merely find them
    // empty.
    for (const Case c : {Case{DlgNodeJump::eToParent, true}, Case{DlgNodeJump::eToName, false}}) {
        DlgNodeJump jump;
        jump.mJumpToName = Symbol("door");
        jump.mJumpToLink.mDlgObjID = ID(0x99);
        jump.SetJumpTargetClass(c.targetClass);
        EXPECT_EQ(jump.mJumpTargetClass, c.targetClass);
        // The comparison's own result is checked against the flag, so one line serves both rows:
        // for eToName it must be false, with the name still "door".
        EXPECT_EQ(jump.mJumpToName == Symbol(""), c.cleared);
        EXPECT_EQ(jump.mJumpToLink.mDlgObjID.IsNull(), c.cleared);
    }
}

TEST_F(DlgSimpleNodesTest, LogicNodesAndRuleConditionsHoldARealRuleTheyCopyAndStore)
{
    // The member's type is the rule's own, so version records name "class Rule".
    for (MetaClassDescription* type : {GetMetaClassDescription<DlgNodeLogic>(), GetMetaClassDescription<DlgConditionRule>()}) {
        SCOPED_TRACE(type->mpTypeInfoName);
        // The first member is the base class, so the rule comes second. The version record below
        // agrees: two members, with mRule at index 1.
        MetaMemberDescription* member = type->mpFirstMember->mpNextMember;
        ASSERT_NE(member, nullptr);
        EXPECT_STREQ(member->mpName, "mRule");
        EXPECT_EQ(member->GetMemberClassDescription(), GetMetaClassDescription<::Rule>());
        SerializedVersionInfo* record = SerializedVersionInfo::GetCompiled(type);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->mMembers.GetSize(), 2);
        EXPECT_EQ(record->mMembers[1].mName, String("mRule"));
        EXPECT_EQ(record->mMembers[1].mTypeSymbol, GetMetaClassDescription<::Rule>()->GetNameSymbol());
        EXPECT_STREQ(GetMetaClassDescription<::Rule>()->mpTypeInfoName, "class Rule");
    }

    DlgNodeLogic source;
    source.mRule.mName = String("door open");
    source.mRule.mAgentCategory = String("doors");
    SetRuleItems(source.mRule, 2);
    DlgNodeLogic copy;
    copy.CopyFrom(&source);
    EXPECT_EQ(copy.mRule.mName, String("door open"));
    EXPECT_EQ(RuleItems(copy.mRule), 2);
    // The copy goes from two items to three. Had both nodes pointed at one rule, the source would
    // now count three as well.
    SetRuleItems(copy.mRule, 3);
    EXPECT_EQ(RuleItems(source.mRule), 2) << "each node owns its rule";

    const Bytes bytes = Write(source);
    ASSERT_FALSE(bytes.empty());
    DlgNodeLogic read;
    ASSERT_TRUE(Read(bytes, read));
    EXPECT_EQ(read.mRule.mName, String("door open"));
    EXPECT_EQ(read.mRule.mAgentCategory, String("doors"));
    EXPECT_EQ(RuleItems(read.mRule), 2);
}

TEST_F(DlgSimpleNodesTest, TextNodesShareTheirRecordAndCollectIt)
{
    DlgNodeText source;
    source.mLangResProxy.SetID(RecordID(2));
    DlgNodeText copy;
    copy.CopyFrom(&source);
    EXPECT_EQ(copy.mLangResProxy.GetID(), RecordID(2));
    Set<LanguageResProxy*, std::less<LanguageResProxy*>> proxies;
    EXPECT_EQ(copy.CollectLanguageResources(proxies), 1);
    // The set holds addresses, so this proves that the copy's own proxy was collected, although
    // the source's proxy carries the same record id.
    EXPECT_EQ(proxies.count(&copy.mLangResProxy), 1u);
    DlgNodeChore chore;
    // The set still holds the text node's proxy at this point, so 0 shows that the result counts
    // what the node itself contributes and not the size of the set.
    EXPECT_EQ(chore.CollectLanguageResources(proxies), 0);
}

TEST_F(DlgSimpleNodesTest, StartAndTextNodesDumpTheirHeaderAndRecord)
{
    struct Case {
        const char* what;
        uint32_t recordID;  // for a text node; ~0 for a start node
        const char* expected;
    };
    const std::string found = "Text:<<id:>> \n<<id:" + std::to_string(RecordID(1)) + ">>Hello\n\n";
    const std::string missing =
        "Text:<<id:>> \n\nUnable to find record for id \"" + std::to_string(RecordID(9)) + "\"\n";
    // A text node with record id 0 dumps its header and no complaint, while an id without a record
    // adds the "Unable to find" line. The rows keep pointers into the two strings above, which
    // must therefore outlive the table and stay unchanged.
    const Case cases[] = {
        {"start", ~0u, "Start:<<id:>> \n\n"},
        {"no record", 0, "Text:<<id:>> \n\n"},
        {"record", RecordID(1), found.c_str()},
        {"missing record", RecordID(9), missing.c_str()},
    };
    for (const Case& c : cases) {
        PieceWriter writer;
        DlgNodeStart start;
        DlgNodeText text;
        text.mLangResProxy.SetID(c.recordID);
        // The cast gives both branches the common type DlgNode&, so the result refers to one of
        // the two locals and nothing is sliced. In the start row the text node also receives the
        // id ~0, but it is not dumped.
        DlgNode& node = c.recordID == ~0u ? static_cast<DlgNode&>(start) : text;
        EXPECT_EQ(Meta::PerformOperation(&node, node.GetMetaDescription(), nullptr, eMetaOp_Op32, &writer),
                  eMetaOp_Succeed);
        EXPECT_EQ(writer.Joined(), c.expected) << c.what;
    }
}

} // namespace
