// The descriptions of the dialog-graph classes: family flags, first records, named values in the
// order a walker meets them, the installed operations, the cast to the concrete object, and the
// stored member order of the sequence and idle nodes (golden layouts).
#include "DlgNodesTest.h"

#include "dialog/graph/DlgBranchNodes.h"
#include "dialog/graph/DlgFolder.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgNodeWait.h"
#include "meta/MetaOperations.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace dlgtest;
using streamtest::PutU32;

// Checks class descriptions in two ways. Tables compare what each description lists (members,
// named values, flags, operations) with literals, read out by MemberNames and NamedValues as plain
// lists and text. The two storage tests write a whole node and compare its bytes with a body put
// together from parts: BodyOf writes one part alone and drops its stream header, PutBlock frames
// it with a size, and Append adds bare numbers. Such a comparison pins the order and framing of
// the parts, while the bytes inside a framed part come from the same writer on both sides.
class DlgDescriptionsTest : public DlgNodesTest {};

// Follows the linked list from the first member, so comparing the result with a literal checks
// order as well as presence. A base class counts as one entry, such as "Baseclass_DlgNode", and
// its own members are not expanded; a class that adds nothing, like the exit node, gives just that
// one name.
std::vector<std::string> MemberNames(MetaClassDescription* type)
{
    std::vector<std::string> names;
    for (MetaMemberDescription* member = type->mpFirstMember; member != nullptr; member = member->mpNextMember)
        names.emplace_back(member->mpName);
    return names;
}

// "name=value/flags" for each named value, in list order.
std::string NamedValues(MetaClassDescription* type, const char* memberName)
{
    // A missing member gives the text "no member", which matches no expected list and so shows up
    // as an ordinary mismatch.
    MetaMemberDescription* member = type->FindMember(String(memberName));
    if (member == nullptr)
        return "no member";
    std::string text;
    for (MetaEnumDescription* e = member->mpEnumDescriptions; e != nullptr; e = e->mpNext) {
        // The space goes before each value but the first, so the text has no trailing blank. The
        // last two repeat values come out as "eIndefinitely=1 eMaxPlusOne=8/32".
        text += std::string(text.empty() ? "" : " ") + e->mpEnumName + "=" + std::to_string(e->mEnumIntValue);
        // Flags are printed in decimal and left out when zero, so a flag that turns up on a plain
        // value changes the text.
        if (e->mFlags != 0)
            text += "/" + std::to_string(e->mFlags);
    }
    return text;
}

// The body of a stream file: what follows its header and version table.
Bytes Body(const Bytes& file)
{
    MetaStream in;
    // A stream that does not open gives an empty body, as does a read that returns fewer bytes
    // than asked for.
    if (!streamtest::OpenBytes(in, file))
        return {};
    // Opening has already moved past the header and version table, so what remains is exactly the
    // stored members.
    Bytes body(size_t(in.GetRemainingBytes()));
    if (!body.empty() && in.ReadData(body.data(), uint32_t(body.size())) != int(body.size()))
        return {};
    return body;
}

// Writes the object under the given description, which need not be that of its complete class.
// Passing a node with the DlgNode description yields the base part alone, which is how the storage
// tests get their first block.
Bytes BodyOf(void* object, MetaClassDescription* type)
{
    return Body(WriteBytes(object, type));
}

// A member's block: its size, counting the size word, then its bytes.
void PutBlock(Bytes& out, const Bytes& content)
{
    // The size word counts itself: eight bytes of content are stored behind a 12, and empty
    // content behind a 4.
    PutU32(out, uint32_t(content.size() + 4));
    out.insert(out.end(), content.begin(), content.end());
}

// Adds bytes with no size word in front, for members stored bare.
void Append(Bytes& out, const Bytes& content)
{
    out.insert(out.end(), content.begin(), content.end());
}

// Gives one 32-bit number as it stands in a stream, ready for Append.
Bytes Word(uint32_t value)
{
    Bytes bytes;
    PutU32(bytes, value);
    return bytes;
}

// One row for each class, all checked by the same loop. The criteria come after the loop because
// they differ in two points: they have no cast operation and do not carry flag 0x8.
TEST_F(DlgDescriptionsTest, EachClassCarriesItsFamilyShape)
{
    struct Case {
        const char* name;
        MetaClassDescription* type;
        // Whether bit 0x8 is set in the class flags. In the table the nodes, the conditional case
        // and the sequence element have it; the folder child and the three conditions do not.
        bool flag8;
        std::vector<std::string> members;
        std::vector<int> operations;  // installed ids
    };
    const std::vector<int> none;
    const Case cases[] = {
        {"Chore", GetMetaClassDescription<DlgNodeChore>(), true,
         {"Baseclass_DlgNode", "mChore", "mPriority", "mLooping"}, none},
        {"Conditional", GetMetaClassDescription<DlgNodeConditional>(), true, {"Baseclass_DlgNode", "mCases"}, {32, 33}},
        {"Exchange", GetMetaClassDescription<DlgNodeExchange>(), true,
         {"Baseclass_DlgNode", "mhChore", "mEntries"}, {20, 17, 28, 32}},
        {"Exit", GetMetaClassDescription<DlgNodeExit>(), true, {"Baseclass_DlgNode"}, none},
        {"Idle", GetMetaClassDescription<DlgNodeIdle>(), true,
         {"Baseclass_DlgNode", "mhIdle", "mOverrideOptionTime", "mOverrideOptionStyle", "mTransitionTimeOverride",
          "mTransitionStyleOverride", "mIdleSlot"},
         {4}},
        {"Jump", GetMetaClassDescription<DlgNodeJump>(), true,
         {"Baseclass_DlgNode", "mJumpToLink", "mJumpToName", "mJumpTargetClass"}, {4}},
        {"Logic", GetMetaClassDescription<DlgNodeLogic>(), true, {"Baseclass_DlgNode", "mRule"}, none},
        {"Notes", GetMetaClassDescription<DlgNodeNotes>(), true, {"Baseclass_DlgNode", "mNoteText"}, {4}},
        {"Script", GetMetaClassDescription<DlgNodeScript>(), true, {"Baseclass_DlgNode", "mScriptText"}, {4}},
        {"Sequence", GetMetaClassDescription<DlgNodeSequence>(), true,
         {"Baseclass_DlgNode", "mElements", "mPlaybackMode", "mLifetimeMode", "mElemUseCriteria"}, {32, 33}},
        {"Start", GetMetaClassDescription<DlgNodeStart>(), true, {"Baseclass_DlgNode"}, {32}},
        {"Text", GetMetaClassDescription<DlgNodeText>(), true, {"Baseclass_DlgNode", "mLangResProxy"}, {32}},
        {"Wait", GetMetaClassDescription<DlgNodeWait>(), true, {"Baseclass_DlgNode", "Baseclass_DlgConditionSet"},
         none},
        {"Case", GetMetaClassDescription<DlgConditionalCase>(), true, {"Baseclass_DlgChild"}, none},
        {"Element", GetMetaClassDescription<DlgNodeSequence::Element>(), true,
         {"Baseclass_DlgChild", "mRepeat", "mPlayPosition"}, none},
        {"Folder child", GetMetaClassDescription<DlgFolderChild>(), false, {"Baseclass_DlgChild"}, {32}},
        {"Input", GetMetaClassDescription<DlgConditionInput>(), false, {"Baseclass_DlgCondition"}, none},
        {"Rule", GetMetaClassDescription<DlgConditionRule>(), false, {"Baseclass_DlgCondition", "mRule"}, none},
        {"Time", GetMetaClassDescription<DlgConditionTime>(), false,
         {"Baseclass_DlgCondition", "mDurationClass", "mSeconds"}, none},
    };
    // The ids the table speaks about. Any other operation found on a class is ignored, so an empty
    // list in a row means none of these six, not that the class has no operations. A new id in a
    // row must be added here too, or it can never match.
    const int watched[] = {4, 17, 20, 28, 32, 33};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((c.type->mFlags & 0x8) != 0, c.flag8);
        EXPECT_EQ(c.type->mpExt, nullptr);
        EXPECT_EQ(MemberNames(c.type), c.members);
        // The first member has to be a base class and carry no other flag. The type-resolved bit
        // is masked out, so the result does not depend on whether the member's type has been
        // resolved by then.
        EXPECT_EQ(c.type->mpFirstMember->mFlags & ~uint32_t(MemberFlag_TypeResolved), uint32_t(MemberFlag_BaseClass));
        std::vector<int> installed;
        for (MetaOperationDescription* op = c.type->mMetaOperationsList; op != nullptr; op = op->mpNext) {
            if (std::find(std::begin(watched), std::end(watched), op->mId) != std::end(watched))
                installed.push_back(op->mId);
        }
        std::vector<int> expected = c.operations;
        // Both sides are sorted because the order of installation is not under test: the exchange
        // node's {20, 17, 28, 32} is compared as {17, 20, 28, 32}. An operation installed twice
        // would still fail, since duplicates are kept.
        std::sort(installed.begin(), installed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(installed, expected);
        // Asserted, not just expected, because the next two lines read through the pointer. A
        // failure here ends the whole test, including the rows that follow.
        ASSERT_NE(c.type->mpVTable, nullptr);
        EXPECT_NE(c.type->mpVTable->CastToConcreteObject, nullptr);
        EXPECT_NE(c.type->mpVTable->New, nullptr);
    }
    // This list holds no base class entry, unlike those in the table above.
    MetaClassDescription* criteria = GetMetaClassDescription<DlgNodeCriteria>();
    EXPECT_EQ(MemberNames(criteria), (std::vector<std::string>{"mTestType", "mFlagsThreshold", "mCriteriaThreshold",
                                                              "mDefaultResult", "mClassFlags", "mClassIDs"}));
    ASSERT_NE(criteria->mpVTable, nullptr);
    EXPECT_EQ(criteria->mpVTable->CastToConcreteObject, nullptr);
    EXPECT_EQ(criteria->mFlags & 0x8, 0u);
}

// Compares the complete flag word apart from the type-resolved bit, so a row with 0 says that the
// member has no other flag at all. The rows with 0x40 are members for which the next test finds
// named values.
TEST_F(DlgDescriptionsTest, MembersCarryTheirFlags)
{
    struct Case {
        MetaClassDescription* type;
        const char* member;
        uint32_t flags;
    };
    const Case cases[] = {
        {GetMetaClassDescription<DlgNodeConditional>(), "mCases", 0x20},
        {GetMetaClassDescription<DlgNodeExchange>(), "mEntries", 0x20},
        {GetMetaClassDescription<DlgNodeExchange>(), "mhChore", 0},
        {GetMetaClassDescription<DlgNodeIdle>(), "mOverrideOptionTime", 0x40},
        {GetMetaClassDescription<DlgNodeIdle>(), "mTransitionTimeOverride", 0},
        {GetMetaClassDescription<DlgNodeIdle>(), "mTransitionStyleOverride", 0x20},
        {GetMetaClassDescription<DlgNodeIdle>(), "mIdleSlot", 0x20},
        {GetMetaClassDescription<DlgNodeJump>(), "mJumpToLink", 0x20},
        {GetMetaClassDescription<DlgNodeJump>(), "mJumpToName", 0},
        {GetMetaClassDescription<DlgNodeJump>(), "mJumpTargetClass", 0x40},
        {GetMetaClassDescription<DlgNodeNotes>(), "mNoteText", 0x20},
        {GetMetaClassDescription<DlgNodeScript>(), "mScriptText", 0x20},
        {GetMetaClassDescription<DlgNodeText>(), "mLangResProxy", 0x20},
        {GetMetaClassDescription<DlgNodeSequence>(), "mElements", 0x20},
        {GetMetaClassDescription<DlgNodeSequence>(), "mPlaybackMode", 0x40},
        {GetMetaClassDescription<DlgNodeSequence>(), "mElemUseCriteria", 0x20},
        {GetMetaClassDescription<DlgNodeWait>(), "Baseclass_DlgConditionSet", 0x10},
        {GetMetaClassDescription<DlgConditionTime>(), "mSeconds", 0},
        {GetMetaClassDescription<DlgCondition>(), "Baseclass_DlgObjIDOwner", 0x30},
    };
    for (const Case& c : cases) {
        MetaMemberDescription* member = c.type->FindMember(String(c.member));
        ASSERT_NE(member, nullptr) << c.member;
        EXPECT_EQ(member->mFlags & ~uint32_t(MemberFlag_TypeResolved), c.flags) << c.member;
    }
}

// The order is that of the list, not of the numbers: eOverride=2 stands before eUseDefaults=1, and
// eIndefinitely=1 comes after eSix=7. Sorting the records or adding one in another place changes
// the text and fails the row.
TEST_F(DlgDescriptionsTest, NamedValuesAreListedInTheirStoredOrder)
{
    struct Case {
        MetaClassDescription* type;
        const char* member;
        const char* values;
    };
    const Case cases[] = {
        {GetMetaClassDescription<DlgNodeSequence::Element>(), "mRepeat",
         "eOne=2 eTwo=3 eThree=4 eFour=5 eFive=6 eSix=7 eIndefinitely=1 eMaxPlusOne=8/32"},
        {GetMetaClassDescription<DlgNodeSequence::Element>(), "mPlayPosition", "eUnspecified=1 eFirst=2 eLast=3"},
        {GetMetaClassDescription<DlgNodeSequence>(), "mPlaybackMode", "eSequential=1 eShuffle=2"},
        {GetMetaClassDescription<DlgNodeSequence>(), "mLifetimeMode", "eLooping=1 eSingleSequence=2"},
        {GetMetaClassDescription<DlgNodeIdle>(), "mOverrideOptionTime", "eOverride=2 eUseDefaults=1"},
        {GetMetaClassDescription<DlgNodeIdle>(), "mOverrideOptionStyle", "eOverride=2 eUseDefaults=1"},
        {GetMetaClassDescription<DlgNodeJump>(), "mJumpTargetClass", "eToParent=2 eToName=1"},
        {GetMetaClassDescription<DlgConditionTime>(), "mDurationClass", "eIndefinitely=2 eTimed=1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NamedValues(c.type, c.member), c.values) << c.member;
        EXPECT_NE(c.type->FindMember(String(c.member))->mFlags & MemberFlag_EnumInt, 0u) << c.member;
    }
    // The two options share names and values but not their records.
    MetaClassDescription* idle = GetMetaClassDescription<DlgNodeIdle>();
    // Compares the heads of the two lists by address. The rows above cannot tell a shared list
    // from two equal ones, because both would give the same text.
    EXPECT_NE(idle->FindMember(String("mOverrideOptionTime"))->mpEnumDescriptions,
              idle->FindMember(String("mOverrideOptionStyle"))->mpEnumDescriptions);
}

// Each row converts one text through the operation of the member's own type. A known name stores
// its number and prints nothing; an unknown one fails, leaves the earlier setting and prints one
// line naming the wrapper type.
TEST_F(DlgDescriptionsTest, TheCriteriaConvertTheirSettingsByNameAndKeepThemOnAnUnknownOne)
{
    struct Case {
        const char* member;
        const char* text;
        int result;
        int32_t value;
        const char* wrapper;
    };
    const Case cases[] = {
        {"mTestType", "eForbidden", eMetaOp_Succeed, 2, "EnumTestT"},
        {"mTestType", "eSometimes", eMetaOp_Fail, 1, "EnumTestT"},
        {"mFlagsThreshold", "eAll", eMetaOp_Succeed, 2, "EnumThresholdT"},
        {"mCriteriaThreshold", "eMost", eMetaOp_Fail, 1, "EnumThresholdT"},
        {"mDefaultResult", "eDefaultToNotPass", eMetaOp_Succeed, 2, "EnumDefaultResultT"},
    };
    MetaClassDescription* type = GetMetaClassDescription<DlgNodeCriteria>();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + c.text);
        // Made anew for each row, so a message from an earlier failing row cannot be counted
        // again.
        ConsoleCapture console;
        DlgNodeCriteria criteria;
        // Known starting values make an untouched setting visible. "eSometimes" must leave
        // mTestType at 1, which is eRequired, while "eForbidden" must turn it into 2.
        criteria.mTestType.mVal = DlgNodeCriteria::eRequired;
        criteria.mFlagsThreshold.mVal = DlgNodeCriteria::eAny;
        criteria.mCriteriaThreshold.mVal = DlgNodeCriteria::eAny;
        criteria.mDefaultResult.mVal = DlgNodeCriteria::eDefaultToPass;
        MetaMemberDescription* member = type->FindMember(String(c.member));
        ASSERT_NE(member, nullptr);
        // Reaches the setting by the described offset instead of by name, so the offset is tested
        // too. Reading it as an int32_t relies on the number lying at the very start of the
        // wrapper.
        auto* value = reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&criteria) + member->mOffset);
        String text(c.text);
        EXPECT_EQ(Meta::PerformOperation(value, member->GetMemberClassDescription(), member, eMetaOp_FromString, &text),
                  c.result);
        EXPECT_EQ(*value, c.value);
        const std::string message = std::string("MetaOperation_FromString: ") + c.wrapper + " - Enum value \"" +
                                    c.text + "\" not found!";
        // The message is built for every row, and a successful conversion must not have printed
        // it.
        EXPECT_EQ(console.Count(message), c.result == eMetaOp_Fail ? 1u : 0u);
    }
}

// The cast takes the object and its description by address and may replace both, which is why each
// check sets the two variables first and compares the two afterwards.
TEST_F(DlgDescriptionsTest, CastingFindsTheCompleteObjectAndItsDescription)
{
    DlgNodeText text;
    DlgNode* asNode = &text;
    void* object = asNode;
    MetaClassDescription* type = GetMetaClassDescription<DlgNodeText>();
    type->CastToConcreteObject(&object, &type);
    EXPECT_EQ(object, static_cast<void*>(&text));
    EXPECT_EQ(type, GetMetaClassDescription<DlgNodeText>());

    // The wait node's condition set sits after its node part and answers for the whole node.
    DlgNodeWait wait;
    // Converting to the second base moves the pointer away from the start of the node. The set
    // therefore has to find its way back to the whole object, and comparing with &wait as void*
    // checks that the address itself is right.
    DlgConditionSet* set = &wait;
    EXPECT_EQ(set->GetMetaDescription(), GetMetaClassDescription<DlgNodeWait>());
    EXPECT_EQ(set->GetCompleteObject(), static_cast<void*>(&wait));
    object = static_cast<DlgNode*>(&wait);
    type = GetMetaClassDescription<DlgNodeWait>();
    type->CastToConcreteObject(&object, &type);
    EXPECT_EQ(object, static_cast<void*>(&wait));
    EXPECT_EQ(type, GetMetaClassDescription<DlgNodeWait>());

    // A node made and freed through the description of its class, held as a node.
    MetaClassDescription* choreType = GetMetaClassDescription<DlgNodeChore>();
    // New hands back an untyped pointer to the class it describes, so it is first turned into that
    // class and only then into a node. Casting it straight to DlgNode would be wrong if the base
    // did not lie at the start.
    auto* chore = static_cast<DlgNodeChore*>(choreType->New());
    ASSERT_NE(chore, nullptr);
    object = static_cast<DlgNode*>(chore);
    type = choreType;
    type->CastToConcreteObject(&object, &type);
    EXPECT_EQ(object, static_cast<void*>(chore));
    EXPECT_EQ(type, choreType);
    // The chore is held by a raw pointer, so it is freed here through the description that made
    // it.
    choreType->Delete(chore);
}

// Expects the order base node, elements, playback mode, lifetime mode, criteria. Changing the
// order of the members in the description changes the stored form, and this comparison then fails.
TEST_F(DlgDescriptionsTest, SequenceStoresItsElementsBeforeItsModes)
{
    DlgNodeSequence node;
    DlgObjID::Generate(node.mDlgObjID);
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(node.mElements.CreateChild(DlgObjID::GetNull(), true), nullptr);
    // Only the second element is changed, so reading it back also shows that the elements kept
    // their places.
    static_cast<DlgNodeSequence::Element*>(node.mElements.GetChild(1))->mRepeat = DlgNodeSequence::Element::eSix;
    node.mPlaybackMode = DlgNodeSequence::eShuffle;
    node.mLifetimeMode = DlgNodeSequence::eSingleSequence;
    node.mElemUseCriteria.AddClassID(12);

    Bytes expected;
    // The parts are written after the node has been filled in, since they must show the same state
    // as the whole node written below.
    PutBlock(expected, BodyOf(static_cast<DlgNode*>(&node), GetMetaClassDescription<DlgNode>()));
    PutBlock(expected, BodyOf(&node.mElements, GetMetaClassDescription<DlgNodeSequence::DlgChildSetElement>()));
    // Numbers are stored without a block of their own.
    Append(expected, Word(DlgNodeSequence::eShuffle));
    Append(expected, Word(DlgNodeSequence::eSingleSequence));
    PutBlock(expected, BodyOf(&node.mElemUseCriteria, GetMetaClassDescription<DlgNodeCriteria>()));
    const Bytes file = Write(node);
    EXPECT_EQ(Body(file), expected);

    DlgNodeSequence read;
    ASSERT_TRUE(Read(file, read));
    EXPECT_EQ(read.mPlaybackMode, DlgNodeSequence::eShuffle);
    EXPECT_EQ(read.mLifetimeMode, DlgNodeSequence::eSingleSequence);
    // Asserted because the next check reads the second child and casts it without testing for
    // null.
    ASSERT_EQ(read.mElements.GetNumChildren(), 2);
    EXPECT_EQ(static_cast<DlgNodeSequence::Element*>(read.mElements.GetChild(1))->mRepeat,
              DlgNodeSequence::Element::eSix);
    EXPECT_TRUE(read.mElemUseCriteria.HasClassID(12));
}

// The two options are stored next to each other, ahead of both override values, so the file does
// not pair each option with its value.
TEST_F(DlgDescriptionsTest, IdleStoresItsOptionsBeforeTheValuesTheyGovern)
{
    DlgNodeIdle node;
    DlgObjID::Generate(node.mDlgObjID);
    node.mhIdle = Handle<Chore>(String("fidget.chore"));
    // The numbers in this node differ from one another (options 2 and 1, then 0.5, 3 and 7), so
    // two members stored in the wrong order cannot give the same bytes.
    node.mTransitionTimeOverride = 0.5f;
    node.mTransitionStyleOverride = 3;
    node.mIdleSlot = 7;
    node.mOverrideOptionTime = DlgNodeIdle::eOverride;
    node.mOverrideOptionStyle = DlgNodeIdle::eUseDefaults;

    Bytes expected;
    PutBlock(expected, BodyOf(static_cast<DlgNode*>(&node), GetMetaClassDescription<DlgNode>()));
    // The handle gets a block with a size, while the options and numbers after it are stored bare.
    PutBlock(expected, BodyOf(&node.mhIdle, GetMetaClassDescription<Handle<Chore>>()));
    Append(expected, Word(2));
    Append(expected, Word(1));
    // 0.5f is 0x3f000000, stored with its lowest byte first.
    Append(expected, Bytes{0x00, 0x00, 0x00, 0x3f});  // 0.5f
    Append(expected, Word(3));
    Append(expected, Word(7));
    const Bytes file = Write(node);
    EXPECT_EQ(Body(file), expected);

    DlgNodeIdle read;
    ASSERT_TRUE(Read(file, read));
    // One option overrides and the other uses the defaults, so a reader that mixed them up would
    // be noticed here.
    EXPECT_EQ(read.mOverrideOptionTime, DlgNodeIdle::eOverride);
    EXPECT_EQ(read.mOverrideOptionStyle, DlgNodeIdle::eUseDefaults);
    EXPECT_EQ(read.mTransitionTimeOverride, 0.5f);
    EXPECT_EQ(read.mIdleSlot, 7);
}

} // namespace
