// The descriptions of the resource types and of the small types stored with them: extension,
// type flags, members in stored order with their flags and named values, installed operations and
// object operations; and the stored layouts that follow from them.
#include "animation/AnimOrChore.h"
#include "animation/Animation.h"
#include "animation/PhonemeKey.h"
#include "chore/Chore.h"
#include "chore/ChoreJoints.h"
#include "joints/ScopedJoints.h"
#include "chore/LogicGroup.h"
#include "chore/PhonemeTable.h"
#include "chore/Rule.h"
#include "chore/Rules.h"
#include "language/scripted/LanguageDatabase.h"
#include "language/LanguageMeta.h"
#include "language/scripted/LanguageResource.h"
#include "language/scripted/LegacyLanguageMeta.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaStreamTestUtil.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "sound/SoundMeta.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

using streamtest::Bytes;
using streamtest::PutU32;

namespace {

// One expected member. The test takes MemberFlag_TypeResolved out of the real flags before it
// compares, so a row lists just the flags that the description itself sets.
struct MemberRow {
    const char* mpName;
    uint32_t mFlags;
};

// Which object operations a description has, in the order New, Delete, Construct, CopyConstruct,
// Destroy, CastToConcreteObject.
struct ObjectOps {
    // TypeRow initialises these by position, so a new operation belongs at the end, or the braces
    // in every row shift their meaning.
    bool mNew, mDelete, mConstruct, mCopy, mDestroy, mCast;
};

// What one type's description must hold. Members are a vector because their order is part of the
// check; operations are a set because the order in which they were installed is not. A null mpExt
// means the type has no extension, and EXPECT_STREQ accepts two null pointers as equal.
struct TypeRow {
    const char* mpLabel;
    MetaClassDescriptionGetter mpGetter;
    const char* mpExt;
    uint32_t mTypeFlags;
    std::vector<MemberRow> mMembers;
    std::set<int> mOperations;
    ObjectOps mObjectOps;
};

// The last value is false because CastToConcreteObject is expected of just one row, Animation,
// which spells out its six values itself.
constexpr ObjectOps kAll{true, true, true, true, true, false};
// Loaded resources that own inner objects and are never copied.
constexpr ObjectOps kNoCopy{true, true, true, false, true, false};

// Walks the linked list of installed operations and keeps the ids. As a set it drops both order
// and repetition, so an operation installed twice looks the same here as one installed once.
std::set<int> InstalledIds(const MetaClassDescription* d)
{
    std::set<int> ids;
    for (const MetaOperationDescription* op = d->mMetaOperationsList; op; op = op->mpNext)
        ids.insert(op->mId);
    return ids;
}

// In the order they were added: each new record goes in front of the list.
std::vector<std::pair<std::string, int32_t>> EnumValues(const MetaMemberDescription* m)
{
    std::vector<std::pair<std::string, int32_t>> values;
    // Inserting at the front turns the walk round. For mAlphaMode the list runs 2, 1, 0, -1 from
    // its head, and the result reads -1, 0, 1, 2.
    for (const MetaEnumDescription* e = m->mpEnumDescriptions; e; e = e->mpNext)
        values.emplace(values.begin(), e->mpEnumName, e->mEnumIntValue);
    return values;
}

// Finds a member by its exact name and gives null if there is none. The callers use the result
// without a check, so the name they pass must be one that the type's row in the table lists.
MetaMemberDescription* Member(const MetaClassDescription* d, const char* name)
{
    for (MetaMemberDescription* m = d->mpFirstMember; m; m = m->mpNextMember) {
        if (std::string(m->mpName) == name)
            return m;
    }
    return nullptr;
}

class ResourceTypeDescriptionsTest : public ::testing::Test {
protected:
    // Googletest runs this once, before the first test of the suite, so the descriptions are
    // registered by the time a test looks one up by type, extension or hash.
    static void SetUpTestSuite() { Meta::InitializeTypes(); }
    // A rule asks for the game's logic as it is made: none here, whatever test ran before.
    ResourceTypeDescriptionsTest() { mChoreJoints->GetGameLogic = [] { return Handle<PropertySet>(); }; }
    // Streams are opened through a file system.
    streamtest::ScratchFolder mFolder;
    // Members are built before the constructor's body runs, which is why the constructor can
    // already set GetGameLogic through this one.
    ScopedJoints<ChoreJoints> mChoreJoints;
};

// Checks each description against its row: extension, flags, members, operation ids, object
// operations and the lookup by extension. A change to a type's registration has to be matched in
// its row here.
TEST_F(ResourceTypeDescriptionsTest, EachTypeHasItsExtensionFlagsMembersAndOperations)
{
    // Operation ids stand as plain numbers. 20 is the serialize operation that WrittenBody
    // performs, and 22 is the one that sets an object's name. MemberFlag_NotSerialized marks
    // members that are described but kept out of the member-by-member storing, such as mKeyMap and
    // mRuleMap.
    const TypeRow rows[] = {
        {"Animation", &GetMetaClassDescription<Animation>, "anm", 0,
         {{"mVersion", 0}, {"mFlags", 0}, {"mName", 0}, {"mLength", 0}, {"mValues", MemberFlag_NotSerialized}},
         {11, 15, 3, 22, 20, 0},
         {true, true, true, true, true, true}},
        {"PropertySet", &GetMetaClassDescription<PropertySet>, "prop", 0,
         {{"mPropVersion", 0}, {"mPropertyFlags", 0}, {"mParentList", 0}, {"mKeyMap", MemberFlag_NotSerialized}},
         {20, 22, 0, 16, 17, 25, 4},
         kAll},
        {"SoundData", &GetMetaClassDescription<SoundData>, nullptr, 0, {}, {25, 11, 0, 2, 3, 17, 30, 13, 16, 39}, kNoCopy},
        {"LanguageResource", &GetMetaClassDescription<LanguageResource>, "langres", 0,
         {{"mId", 0}, {"mPrefix", 0}, {"mText", 0}, {"mhAnimation", 0}, {"mhVoiceData", 0}, {"mShared", 0},
          {"mAllowSharing", 0}, {"mbNoAnim", 0}, {"mpLipsyncAnimation", 0}, {"mFlags", MemberFlag_FlagList}},
         {18, 19, 11, 2, 3, 25, 20},
         {false, false, true, true, true, false}},
        {"LanguageDatabase", &GetMetaClassDescription<LanguageDatabase>, "langdb", 0, {{"mLanguageResources", 0}}, {20},
         kAll},
        {"ZarnTexture", &GetMetaClassDescription<ZarnTexture>, "d3dtx", 0,
         {{"mName", 0}, {"mImportName", 0}, {"mbHasTextureData", 0}, {"mbIsMipMapped", 0}, {"mbIsWrapU", 0},
          {"mbIsWrapV", 0}, {"mbIsFiltered", 0}, {"mbEmbedMipMaps", 0}, {"mNumMipLevels", 0},
          {"mD3DFormat", MemberFlag_EnumInt}, {"mWidth", 0}, {"mHeight", 0}, {"mWiiForceWidth", 0},
          {"mWiiForceHeight", 0}, {"mbWiiForceUncompressed", 0}, {"mType", 0}, {"mTextureDataFormats", 0},
          {"mTplTexutreDataSize", 0}, {"mTplAlphaDataSize", 0}, {"mJPEGTextureDataSize", 0},
          {"mAlphaMode", MemberFlag_EnumInt}, {"mWiiTextureFormat", MemberFlag_EnumInt}, {"mbAlphaHDR", 0},
          {"mbEncrypted", 0}, {"mDetailMapBrightness", 0}, {"mNormalMapFmt", 0}},
         {0, 2, 3, 11, 16, 17, 22, 40, 20},
         kAll},
        {"Chore", &GetMetaClassDescription<Chore>, "chore", 0,
         {{"mName", 0}, {"mbResetNavCamsOnExit", 0}, {"mLength", 0}, {"mNumResources", 0}, {"mNumAgents", 0},
          {"mEditorProps", 0}, {"mbChoreBackgroundFade", 0}, {"mbChoreBackgroundLoop", 0}, {"mChoreSceneFile", 0},
          {"mbEndPause", 0}, {"mRenderDelay", 0}, {"mSynchronizedToLocalization", 0}},
         {0, 3, 11, 13, 15, 20, 22, 28},
         kNoCopy},
        {"Handle<Chore>", &GetMetaClassDescription<Handle<Chore>>, nullptr, 0x20004, {}, {6, 7, 9, 10, 13, 15, 20, 23, 24},
         kAll},
        {"AnimOrChore", &GetMetaClassDescription<AnimOrChore>, nullptr, 0x4, {{"mhAnim", 0}, {"mhChore", 0}},
         {6, 9, 10, 13, 23},
         kAll},
        // Operation 7 gives phoneme keys their animation mixer, as every animated value type has.
        {"PhonemeKey", &GetMetaClassDescription<PhonemeKey>, nullptr, 0,
         {{"mPhoneme", 0}, {"mFadeInTime", 0}, {"mHoldTime", 0}, {"mFadeOutTime", 0}, {"mTargetContribution", 0}},
         {20, 10, 9, 23, 7},
         kAll},
        {"Rules", &GetMetaClassDescription<Rules>, "rules", 0,
         {{"mFlags", 0}, {"mhLogicProps", 0}, {"mRuleMap", MemberFlag_NotSerialized}},
         {20, 22},
         kNoCopy},
        {"Rule", &GetMetaClassDescription<Rule>, nullptr, 0x804,
         {{"mName", 0}, {"mFlags", 0}, {"mConditions", 0}, {"mActions", 0}, {"mElse", 0}, {"mAgentCategory", 0}},
         {20, 18, 19},
         kAll},
        {"LogicGroup", &GetMetaClassDescription<LogicGroup>, nullptr, 0,
         {{"mOperator", 0}, {"mItems", 0}, {"mLogicGroups", 0}, {"mGroupOperator", 0}, {"mType", 0}, {"mName", 0}},
         {},
         kAll},
        {"LogicGroup::LogicItem", &GetMetaClassDescription<LogicGroup::LogicItem>, nullptr, 0,
         {{"Baseclass_PropertySet", MemberFlag_BaseClass}, {"mName", 0}, {"mKeyNegateList", 0}},
         {},
         kAll},
        {"ActorAgentMapper", &GetMetaClassDescription<ActorAgentMapper>, "aam", 0,
         {{"mActorAgentMap", 0}, {"mActionActors", 0}},
         {4, 22},
         kAll},
        {"PhonemeTable::PhonemeEntry", &GetMetaClassDescription<PhonemeTable::PhonemeEntry>, nullptr, 0,
         {{"mAnimation", 0}, {"mRelativePriority", 0}},
         {},
         kAll},
    };
    // SCOPED_TRACE adds the row's label to each failure inside the loop, since the expectations
    // themselves are the same lines for all types.
    for (const TypeRow& row : rows) {
        SCOPED_TRACE(row.mpLabel);
        MetaClassDescription* d = row.mpGetter();
        ASSERT_TRUE(d->IsInitialized());
        EXPECT_STREQ(d->mpExt, row.mpExt);
        // The Initialized bit is state gained at registration, asserted just above, and not a
        // property of the type, so it is masked out before the comparison.
        EXPECT_EQ(d->mFlags & ~uint32_t(MetaFlag_Initialized), row.mTypeFlags);
        std::vector<std::pair<std::string, uint32_t>> members;
        // Masking TypeResolved keeps the result independent of whether something has already
        // looked up this member's type.
        for (const MetaMemberDescription* m = d->mpFirstMember; m; m = m->mpNextMember)
            members.emplace_back(m->mpName, m->mFlags & ~uint32_t(MemberFlag_TypeResolved));
        std::vector<std::pair<std::string, uint32_t>> expected;
        for (const MemberRow& m : row.mMembers)
            expected.emplace_back(m.mpName, m.mFlags);
        // Comparing whole vectors checks count, order, names and flags together. Order matters
        // because the layouts tested further down follow it: moving a member changes the stored
        // bytes.
        EXPECT_EQ(members, expected);
        EXPECT_EQ(InstalledIds(d), row.mOperations);
        // Stands in for a description without a table of object operations. All its pointers are
        // null, so such a type reads as having none of the six.
        const MetaClassOperations none{};
        const MetaClassOperations& ops = d->mpVTable ? *d->mpVTable : none;
        EXPECT_EQ(ops.New != nullptr, row.mObjectOps.mNew);
        EXPECT_EQ(ops.Delete != nullptr, row.mObjectOps.mDelete);
        EXPECT_EQ(ops.Construct != nullptr, row.mObjectOps.mConstruct);
        EXPECT_EQ(ops.CopyConstruct != nullptr, row.mObjectOps.mCopy);
        EXPECT_EQ(ops.Destroy != nullptr, row.mObjectOps.mDestroy);
        EXPECT_EQ(ops.CastToConcreteObject != nullptr, row.mObjectOps.mCast);
        // Every member's type is described.
        for (MetaMemberDescription* m = d->mpFirstMember; m; m = m->mpNextMember)
            EXPECT_NE(m->GetMemberClassDescription(), nullptr) << m->mpName;
        // Types without an extension are left out of the lookup. For the others it must give this
        // very description, which also shows that no second type has taken the extension over.
        if (row.mpExt != nullptr) {
            EXPECT_EQ(MetaClassDescription::FindByExtension(row.mpExt), d);
        }
    }
}

TEST_F(ResourceTypeDescriptionsTest, NamedValuesAreListedInTheirStoredOrder)
{
    using Values = std::vector<std::pair<std::string, int32_t>>;
    MetaClassDescription* texture = GetMetaClassDescription<ZarnTexture>();
    // The DXT values are Direct3D four-character codes. 0x31545844 read from its lowest byte is 44
    // 58 54 31, the letters D, X, T, 1, and the following formats differ in the digit alone.
    EXPECT_EQ(EnumValues(Member(texture, "mD3DFormat")),
              (Values{{"D3DFMT_UNKNOWN", 0}, {"D3DFMT_R8G8B8", 20}, {"D3DFMT_A8R8G8B8", 21}, {"D3DFMT_X8R8G8B8", 22},
                      {"D3DFMT_DXT1", 0x31545844}, {"D3DFMT_DXT2", 0x32545844}, {"D3DFMT_DXT3", 0x33545844},
                      {"D3DFMT_DXT4", 0x34545844}, {"D3DFMT_DXT5", 0x35545844}}));
    // Names are compared letter by letter, so they have to be spelled here exactly as they are
    // registered, eTxAlphaUnkown included.
    EXPECT_EQ(EnumValues(Member(texture, "mAlphaMode")),
              (Values{{"eTxAlphaUnkown", -1}, {"eTxNoAlpha", 0}, {"eTxAlphaTest", 1}, {"eTxAlphaBlend", 2}}));
    EXPECT_EQ(EnumValues(Member(texture, "mWiiTextureFormat")),
              (Values{{"eTxWiiFormatDefault", 0}, {"eTxWiiFormatAlphaOnly", 1}, {"eTxWiiFormatRGBA24", 2}}));
    // GetTypeName gives the name without its space, whereas mpTypeInfoName keeps it, as the
    // "unsigned long" row of the built-in types shows.
    EXPECT_EQ(Member(texture, "mNormalMapFmt")->GetMemberClassDescription()->GetTypeName(), String("unsignedlong"));

    Values bits;
    // Unlike EnumValues, this keeps the list's own order from the head on, so the expected values
    // run downwards from 16 to 1.
    for (const MetaFlagDescription* f = Member(GetMetaClassDescription<LanguageResource>(), "mFlags")->mpFlagDescriptions;
         f; f = f->mpNext)
        bits.emplace_back(f->mpFlagName, f->mFlagValue);
    EXPECT_EQ(bits, (Values{{"Is Silent", 16}, {"Is Voiced", 8}, {"Hide Subtitles", 4}, {"Lipsync ignore text", 2},
                            {"Synthesized", 1}}));
}

// ---- Stored layouts ----

// The body that writing the object through its operation 20 gives.
Bytes WrittenBody(void* object, MetaClassDescription* type)
{
    // Writes the object to a stream, closes that into bytes and opens the bytes again for reading.
    // Opening steps over the stream's own header, so what is left to read is just what the object
    // stored.
    MetaStream out;
    if (!out.Open(String("c:\\save\\layout.bin"), MetaStream::eMode_Write))
        return Bytes();
    // Each failure gives an empty result, which then differs from the expected bytes. An object
    // that stores nothing would give the same, so a test must not expect an empty body.
    if (Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &out) == eMetaOp_Fail)
        return Bytes();
    const Bytes file = streamtest::CloseIntoBytes(out);
    MetaStream in;
    if (file.empty() || !streamtest::OpenBytes(in, file))
        return Bytes();
    Bytes body;
    uint8_t byte;
    // Reading byte by byte until a read comes up short means the length of the body need not be
    // known beforehand.
    while (in.ReadData(&byte, 1) == 1)
        body.push_back(byte);
    return body;
}

// Used for failure messages, to show the actual and the expected bytes under each other. The
// buffer of four holds two digits, a space and the terminating zero.
std::string Hex(const Bytes& bytes)
{
    std::string text;
    char digits[4];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x ", b);
        text += digits;
    }
    return text;
}

// A string is stored as a four-byte length and its characters without a terminator: "Hi" takes 4 +
// 2 = 6 bytes.
void PutText(Bytes& b, const std::string& text)
{
    PutU32(b, uint32_t(text.size()));
    b.insert(b.end(), text.begin(), text.end());
}
// A member in a section: the size counts its own four bytes.
void PutBlock(Bytes& b, const Bytes& content)
{
    // The text "R" takes 5 bytes, so its section begins with the size 9 and is 9 bytes long in
    // all.
    PutU32(b, uint32_t(content.size() + 4));
    b.insert(b.end(), content.begin(), content.end());
}
Bytes Text(const std::string& text)
{
    Bytes b;
    PutText(b, text);
    return b;
}
// A lone zero made with this serves both as the count of an empty container and as the length of
// an empty string.
Bytes U32(uint32_t v)
{
    Bytes b;
    PutU32(b, v);
    return b;
}

// The bytes of a group without items or nested groups, in the member order of the LogicGroup row.
// Integers stand bare while containers and strings get a section, so the sizes are 4 + 8 + 8 + 4 +
// 4 + 9 = 37 bytes, and 41 once the group is itself put into a section.
Bytes EmptyGroup(uint32_t type)
{
    Bytes g;
    PutU32(g, 1);          // mOperator
    PutBlock(g, U32(0));   // mItems: no items
    PutBlock(g, U32(0));   // mLogicGroups: none
    PutU32(g, 1);          // mGroupOperator
    PutU32(g, type);       // mType
    PutBlock(g, Text("0"));  // mName
    return g;
}

// Pins the exact bytes of a rule: name 9, flags 4, three groups of 41 each and the category 11,
// together 147.
TEST_F(ResourceTypeDescriptionsTest, ARuleIsStoredInItsListOrderWithTheCategoryLast)
{
    Rule rule;
    rule.mName = "R";
    rule.mFlags = Flags(0x10);
    rule.mAgentCategory = "Cat";
    // Conditions are stored with type 1, actions and the else group with type 2. The expected
    // bytes below therefore tell the conditions from the other two groups, though all three are
    // empty.
    rule.mConditions = LogicGroup(LogicGroup::eAll, LogicGroup::eConditions);
    rule.mActions = LogicGroup(LogicGroup::eAll, LogicGroup::eActions);
    rule.mElse = LogicGroup(LogicGroup::eAll, LogicGroup::eActions);

    Bytes expected;
    PutBlock(expected, Text("R"));
    PutU32(expected, 0x10);
    PutBlock(expected, EmptyGroup(1));
    PutBlock(expected, EmptyGroup(2));
    PutBlock(expected, EmptyGroup(2));
    PutBlock(expected, Text("Cat"));
    const Bytes body = WrittenBody(&rule, GetMetaClassDescription<Rule>());
    // On failure both byte strings are printed, the written one first.
    EXPECT_EQ(body, expected) << Hex(body) << "\n" << Hex(expected);
}

// The lip-sync member is in the type's description without the NotSerialized flag, yet it adds no
// bytes: the flags follow directly after the three bools. The whole record takes 4 + 9 + 10 + 8 +
// 8 + 3 + 4 = 46 bytes.
TEST_F(ResourceTypeDescriptionsTest, ALanguageResourceIsStoredWithItsFlagsLastAndWithoutTheLipSyncLink)
{
    LanguageResource record;
    record.mId = 7;
    record.mPrefix = "P";
    record.mText = "Hi";
    record.mShared = true;
    // The middle bool differs from its neighbours, so the digits 1, 0, 1 would show it changing
    // places with either of them.
    record.mAllowSharing = false;
    record.mbNoAnim = true;
    record.mFlags = Flags(LanguageResource::eIsVoiced | LanguageResource::eSynthesized);

    Bytes expected;
    PutU32(expected, 7);
    PutBlock(expected, Text("P"));
    PutBlock(expected, Text("Hi"));
    PutBlock(expected, Text(""));  // mhAnimation: empty handle
    PutBlock(expected, Text(""));  // mhVoiceData
    expected.insert(expected.end(), {'1', '0', '1'});  // bools are stored as digits
    // 0x9 is Is Voiced, 8, together with Synthesized, 1.
    PutU32(expected, 0x9);
    const Bytes body = WrittenBody(&record, GetMetaClassDescription<LanguageResource>());
    EXPECT_EQ(body, expected) << Hex(body) << "\n" << Hex(expected);
}

// Checks the body from its two ends, because the bytes inside the property set's section are not
// this test's concern.
TEST_F(ResourceTypeDescriptionsTest, AnActorMapStoresItsMapThenItsActionActors)
{
    ActorAgentMapper mapper;
    mapper.mActionActors.insert(String("Bob"));
    const Bytes body = WrittenBody(&mapper, GetMetaClassDescription<ActorAgentMapper>());
    // The set is the last section: one name.
    Bytes set;
    // The set is stored as a count and then its names. With "Bob" that is 4 + 7 = 11 bytes, and 15
    // with the size of the section.
    PutU32(set, 1);
    PutText(set, "Bob");
    Bytes tail;
    PutBlock(tail, set);
    // This has to stop the test when it fails: the next line steps back from the end by the tail's
    // length, which would leave a body that is shorter, for example the empty one of a failed
    // write.
    ASSERT_GT(body.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), body.end() - std::ptrdiff_t(tail.size())));
    // The property set's section comes first and spans everything before.
    EXPECT_EQ(streamtest::GetU32(body, 0), uint32_t(body.size() - tail.size()));
}

// Sections nest. Each empty handle takes 8 bytes, the two lie in an outer section of 20, and the
// bare priority brings the entry to 24.
TEST_F(ResourceTypeDescriptionsTest, APhonemeEntryIsStoredAsItsAnimationThenItsPriority)
{
    PhonemeTable::PhonemeEntry entry;
    entry.mRelativePriority = 5;
    Bytes animation;
    PutBlock(animation, Text(""));  // mhAnim
    PutBlock(animation, Text(""));  // mhChore
    Bytes expected;
    PutBlock(expected, animation);
    PutU32(expected, 5);
    EXPECT_EQ(WrittenBody(&entry, GetMetaClassDescription<PhonemeTable::PhonemeEntry>()), expected);
}

// A symbol is stored as its 64-bit CRC and four zero bytes. A debug string writes a zero of four
// bytes whatever text it holds, so its text does not come back when it is read.
TEST_F(ResourceTypeDescriptionsTest, ASymbolTakesTwelveBytesAndADebugStringFour)
{
    Symbol symbol("hello");
    Bytes expected;
    streamtest::PutU64(expected, symbol.mCrc64);
    PutU32(expected, 0);
    EXPECT_EQ(WrittenBody(&symbol, GetMetaClassDescription<Symbol>()), expected);
    DebugString text("never stored");
    EXPECT_EQ(WrittenBody(&text, GetMetaClassDescription<DebugString>()), U32(0));
}

// ---- Object operations and operations ----

TEST_F(ResourceTypeDescriptionsTest, ObjectOperationsFollowEachTypesRules)
{
    // The table expects no New for this type, and asking for one gives null instead of calling
    // through an empty pointer.
    EXPECT_EQ(GetMetaClassDescription<LanguageResource>()->New(), nullptr);

    MetaClassDescription* set = GetMetaClassDescription<PropertySet>();
    PropertySet source;
    source.SetKeyValue(Symbol("Key"), 3);
    // Raw aligned memory, because CopyConstruct builds the object in place. The matching end is
    // Destroy, which runs the destructor; Delete would also try to free memory that lies on the
    // stack.
    alignas(PropertySet) unsigned char storage[sizeof(PropertySet)];
    ASSERT_TRUE(set->CopyConstruct(storage, &source));
    auto* copy = reinterpret_cast<PropertySet*>(storage);
    // Copying through the description succeeds but does not bring the keys along. Code that needs
    // the contents must not rely on this operation for them.
    EXPECT_FALSE(copy->ExistKey(Symbol("Key"), false));
    set->Destroy(copy);
}

TEST_F(ResourceTypeDescriptionsTest, ScriptLockAndUnlockCountARulesScriptReferences)
{
    Rule rule;
    MetaClassDescription* type = GetMetaClassDescription<Rule>();
    // The count is taken first and compared as a difference, so the test holds whatever number a
    // new rule starts with.
    const int32_t before = rule.mScriptRefs;
    EXPECT_EQ(Meta::PerformOperation(&rule, type, nullptr, eMetaOp_ScriptLock, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(Meta::PerformOperation(&rule, type, nullptr, eMetaOp_ScriptLock, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(rule.mScriptRefs, before + 2);
    EXPECT_EQ(Meta::PerformOperation(&rule, type, nullptr, eMetaOp_ScriptUnlock, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(rule.mScriptRefs, before + 1);
    // The second unlock balances the second lock, so the rule is not destroyed with a script
    // reference still counted.
    Meta::PerformOperation(&rule, type, nullptr, eMetaOp_ScriptUnlock, nullptr);
}

// Both operations are installed and report success, but leave the map as it was. The type's two
// described members include no name, and the name passed in does not reach the set of actors.
TEST_F(ResourceTypeDescriptionsTest, ActorMapOperationsFourAndTwentyTwoDoNothing)
{
    ActorAgentMapper mapper;
    mapper.mActionActors.insert(String("Bob"));
    MetaClassDescription* type = GetMetaClassDescription<ActorAgentMapper>();
    String name("other.aam");
    EXPECT_EQ(Meta::PerformOperation(&mapper, type, nullptr, 4, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(Meta::PerformOperation(&mapper, type, nullptr, eMetaOp_SetObjectName, &name), eMetaOp_Succeed);
    EXPECT_EQ(mapper.mActionActors.size(), 1u);
}

// Turning a key into text must fail and leave the string empty, and a stream that ends early must
// come back as a failure of the whole read.
TEST_F(ResourceTypeDescriptionsTest, APhonemeKeyHasNoTextAndReportsAFailedRead)
{
    PhonemeKey key;
    MetaClassDescription* type = GetMetaClassDescription<PhonemeKey>();
    String text;
    EXPECT_EQ(Meta::PerformOperation(&key, type, nullptr, eMetaOp_ToString, &text), eMetaOp_Fail);
    EXPECT_TRUE(text.Empty());

    // A stream holding only part of a key.
    MetaStream out;
    ASSERT_TRUE(out.Open(String("c:\\save\\key.bin"), MetaStream::eMode_Write));
    // Four bytes are too few for the five members of a key, so the read runs out of data part way.
    const uint32_t half = 0;
    out.WriteData(&half, 4);
    const Bytes file = streamtest::CloseIntoBytes(out);
    MetaStream in;
    ASSERT_TRUE(streamtest::OpenBytes(in, file));
    // The same operation both reads and writes; which one it does depends on how the stream was
    // opened.
    EXPECT_EQ(Meta::PerformOperation(&key, type, nullptr, eMetaOp_Serialize, &in), eMetaOp_Fail);
}

} // namespace

namespace {

// Follows one group through New, CopyConstruct, Destroy, assignment and Delete, to show that
// nested groups and items belong to their own group and are not shared between copies.
TEST_F(ResourceTypeDescriptionsTest, LogicGroupsAreMadeCopiedAndAssignedThroughTheirDescription)
{
    MetaClassDescription* type = GetMetaClassDescription<LogicGroup>();
    auto* made = static_cast<LogicGroup*>(type->New());
    ASSERT_NE(made, nullptr);
    // These defaults are the values that EmptyGroup(1) spells out in bytes.
    EXPECT_EQ(made->mName, String("0"));
    EXPECT_EQ(made->mOperator, 1);
    EXPECT_EQ(made->mGroupOperator, 1);
    EXPECT_EQ(made->mType, 1);
    EXPECT_TRUE(made->mItems.empty());
    EXPECT_EQ(made->mLogicGroups.GetSize(), 0);

    // Three nested groups, one with an item.
    for (int i = 0; i < 3; ++i) {
        LogicGroup nested(LogicGroup::eAny, LogicGroup::eActions);
        // The names "0", "1" and "2" equal the positions, so finding "2" at index 2 of the copy
        // shows that the order was kept.
        nested.mName = String::ConstructFromInt(i);
        made->mLogicGroups.AppendElement(nested);
    }
    made->mLogicGroups[1].mItems[String("Game Logic")].mName = "Game Logic";

    alignas(LogicGroup) unsigned char storage[sizeof(LogicGroup)];
    ASSERT_TRUE(type->CopyConstruct(storage, made));
    auto* copy = reinterpret_cast<LogicGroup*>(storage);
    ASSERT_EQ(copy->mLogicGroups.GetSize(), 3);
    EXPECT_EQ(copy->mLogicGroups[2].mName, String("2"));
    EXPECT_EQ(copy->mLogicGroups[1].mItems.size(), 1u);
    type->Destroy(copy);
    // The source is intact after its copy went.
    ASSERT_EQ(made->mLogicGroups.GetSize(), 3);
    // If the copy had shared its nested groups or items with the source, destroying it would have
    // taken them away here.
    EXPECT_EQ(made->mLogicGroups[1].mItems.size(), 1u);

    // A group without nested groups assigned to it empties the array and keeps its storage.
    const LogicGroup* storageBefore = made->mLogicGroups.begin();
    LogicGroup flat(LogicGroup::eAny, LogicGroup::eActions);
    flat.mName = "flat";
    *made = flat;
    EXPECT_EQ(made->mLogicGroups.GetSize(), 0);
    // The address is compared to show that the array was emptied in place. A pointer to an element
    // is no longer good to read through after such an assignment, although the storage stays.
    EXPECT_EQ(made->mLogicGroups.begin(), storageBefore);
    EXPECT_EQ(made->mName, String("flat"));
    EXPECT_EQ(made->mOperator, int32_t(LogicGroup::eAny));
    // Pairs with the New above: it ends the object and gives its memory back, unlike the Destroy
    // used for the copy.
    type->Delete(made);
}

} // namespace

#include "meta/MetaEnum.h"
#include "meta/MetaRawPointerTypes.h"
#include "render/RenderRawPointerTypes.h"
#include "scene/SceneRawPointerTypes.h"
#include "script/ScriptRawPointerTypes.h"

namespace {

// Two kinds of type share the table. Built-in values have object operations and are made and
// deleted here; raw pointer types have neither object operations nor an operation list and are
// just looked up.
TEST_F(ResourceTypeDescriptionsTest, BuiltInAndRawPointerTypesCarryTheirFlagsAndOperations)
{
    const struct {
        // The full type_info spelling as Microsoft's C++ gives it, with "class" or "struct" in
        // front. The hash lookup below uses the same text, so a different spelling would miss the
        // type.
        const char* mpName;
        MetaClassDescriptionGetter mpGetter;
        uint32_t mFlags;
        int32_t mSize;
        bool mObjectOps;
    } rows[] = {
        {"unsigned int", &GetMetaClassDescription<unsigned int>, 6, 4, true},
        {"unsigned long", &GetMetaClassDescription<ULong32>, 6, 4, true},
        {"unsigned char", &GetMetaClassDescription<unsigned char>, 6, 1, true},
        {"unsigned __int64", &GetMetaClassDescription<uint64_t>, 6, 8, true},
        {"struct EnumBase", &GetMetaClassDescription<EnumBase>, 1, 1, true},
        {"class String", &GetMetaClassDescription<String>, 4, int32_t(sizeof(String)), true},
        {"void *", &GetMetaClassDescription<void*>, 0, int32_t(sizeof(void*)), false},
        {"class ScriptObject *", &GetMetaClassDescription<ScriptObject*>, 0, int32_t(sizeof(void*)), false},
        {"class D3DShader *", &GetMetaClassDescription<D3DShader*>, 0, int32_t(sizeof(void*)), false},
        {"class ZarnPixelShader *", &GetMetaClassDescription<ZarnPixelShader*>, 0, int32_t(sizeof(void*)), false},
        {"class ZarnTexture *", &GetMetaClassDescription<ZarnTexture*>, 0, int32_t(sizeof(void*)), false},
        {"class Agent *", &GetMetaClassDescription<Agent*>, 0, int32_t(sizeof(void*)), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mpName);
        MetaClassDescription* d = row.mpGetter();
        EXPECT_STREQ(d->mpTypeInfoName, row.mpName);
        EXPECT_EQ(d->mFlags & ~uint32_t(MetaFlag_Initialized), row.mFlags);
        EXPECT_EQ(d->mClassSize, row.mSize);
        EXPECT_EQ(d->mpVTable != nullptr, row.mObjectOps);
        if (!row.mObjectOps) {
            EXPECT_EQ(d->mMetaOperationsList, nullptr);
            EXPECT_EQ(MetaClassDescription::FindByHash(Symbol(row.mpName)), d);
            // Without object operations there is nothing to make, so pointer types must not get as
            // far as the New below.
            continue;
        }
        // New gives a zeroed value.
        void* made = d->New();
        ASSERT_NE(made, nullptr);
        // String is left out because it is an object with its own representation, whose empty
        // state need not be all zero bytes. The others are compared over their full size, for
        // example 8 bytes for the 64-bit type.
        if (d != GetMetaClassDescription<String>()) {
            for (int32_t i = 0; i < d->mClassSize; ++i)
                EXPECT_EQ(static_cast<unsigned char*>(made)[i], 0);
        }
        d->Delete(made);
    }
}

} // namespace

#include "ResourceHeaderWriters.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"

#include <fstream>

namespace {

// Binary mode keeps Windows from changing newline bytes inside the data. The stream closes when
// the function returns, so the file is complete before the cache goes to load it.
void WriteHostBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Resources written by their own writers load by name through the cache, found by extension;
// cut short, the same files fail whole and leave nothing in the cache.
TEST_F(ResourceTypeDescriptionsTest, ResourcesLoadByExtensionAndTruncatedOnesFailWhole)
{
    streamtest::ScratchFolder& folder = mFolder;
    // Declared before the handles, so that they are destroyed first and let go of their entries
    // while the cache still exists.
    ObjCacheMgr cache;
    const std::vector<resourcewriters::WrittenFixture> files = resourcewriters::WriteFixtures();
    for (const auto& file : files) {
        SCOPED_TRACE(file.mpExtension);
        // More than 16 bytes means that the cut of a quarter takes away at least 4: a file of 17
        // bytes keeps 13. With a very small file the division could give zero and leave the "cut"
        // one whole.
        ASSERT_GT(file.mBytes.size(), 16u);
        const std::string name = std::string("fixture.") + file.mpExtension;
        WriteHostBytes(folder.Host(name), file.mBytes);
        // Cut inside the body.
        WriteHostBytes(folder.Host("cut_" + name),
                       Bytes(file.mBytes.begin(), file.mBytes.end() - std::ptrdiff_t(file.mBytes.size() / 4)));
    }

    // A handle made from a name loads its resource when the object is asked for. The values
    // checked for each type are those that the matching Fill function set before writing.
    Handle<ZarnTexture> hTexture(String("fixture.d3dtx"));
    ASSERT_NE(hTexture.GetObject(), nullptr);
    EXPECT_EQ(hTexture->mImportName, String("wall.tga"));
    EXPECT_FALSE(hTexture->mbIsWrapU);
    EXPECT_EQ(hTexture->mAlphaMode, int32_t(ZarnTexture::eTxAlphaTest));
    EXPECT_EQ(hTexture->mDetailMapBrightness, 0.5f);

    Handle<Chore> hChore(String("fixture.chore"));
    ASSERT_NE(hChore.GetObject(), nullptr);
    EXPECT_EQ(hChore->mLength, 2.5f);
    EXPECT_TRUE(hChore->mbEndPause);
    EXPECT_EQ(hChore->mRenderDelay, 3);
    EXPECT_EQ(hChore->mChoreSceneFile, String("stage.scene"));

    Handle<Rules> hRules(String("fixture.rules"));
    ASSERT_NE(hRules.GetObject(), nullptr);
    // FillRules adds two rules, OpenDoor and LampOn. The map is not stored as an ordinary member,
    // so this shows that the type's own serializer brings both back.
    EXPECT_EQ(hRules->mRuleMap.size(), 2u);
    EXPECT_NE(hRules->mRuleMap.FindValue(String("LampOn")), nullptr);

    Handle<ActorAgentMapper> hMapper(String("fixture.aam"));
    ASSERT_NE(hMapper.GetObject(), nullptr);
    EXPECT_EQ(hMapper->mActionActors.count(String("Maya")), 1u);
    String agent;
    EXPECT_TRUE(hMapper->mActorAgentMap.GetKeyValue(Symbol("Maya"), agent));
    EXPECT_EQ(agent, String("Maya_Agent"));

    for (const auto& file : files) {
        SCOPED_TRACE(file.mpExtension);
        HandleBase cut;
        const String name((std::string("cut_fixture.") + file.mpExtension).c_str());
        // The type is chosen at run time from the text after the last dot, which is why an untyped
        // handle is used. In "cut_fixture.aam" the dot is at 11, so Substr(12) gives "aam".
        cut.SetObjectByName(name, MetaClassDescription::FindByExtension(name.Substr(name.RFind('.') + 1).CStr()));
        ASSERT_NE(cut.GetHandleObjectInfo(), nullptr);
        // The entry itself exists, but a failed load must leave it without an object, so that
        // nobody gets a half-read resource, and must mark the handle as failed.
        EXPECT_FALSE(cut.GetHandleObjectInfo()->Load());
        EXPECT_EQ(cut.GetHandleObjectInfo()->GetObject(), nullptr);
        EXPECT_TRUE(cut.HasFailed());
    }
}

} // namespace

#include "meta/SerializedVersionInfoMeta.h"

namespace {

// This description lists no members, so nothing can be copied by walking them. The type's own copy
// and assignment have to carry the fields and the member array.
TEST_F(ResourceTypeDescriptionsTest, VersionRecordsAreCopiedAndAssignedWithTheirMembers)
{
    MetaClassDescription* type = GetMetaClassDescription<SerializedVersionInfo>();
    EXPECT_EQ(type->mpFirstMember, nullptr);
    EXPECT_EQ(type->mFlags & ~uint32_t(MetaFlag_Initialized), 0u);
    auto* made = static_cast<SerializedVersionInfo*>(type->New());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mVersionCrc, 0u);
    EXPECT_EQ(made->mMembers.GetSize(), 0);
    made->mTypeSymbol = Symbol("Thing");
    made->mVersionCrc = 0x1234;
    made->mSize = 12;
    for (const char* name : {"mA", "mB", "mC"}) {
        SerializedVersionInfo::MemberDescription member;
        member.mName = name;
        member.mSize = 4;
        made->mMembers.AppendElement(member);
    }
    alignas(SerializedVersionInfo) unsigned char storage[sizeof(SerializedVersionInfo)];
    ASSERT_TRUE(type->CopyConstruct(storage, made));
    auto* copy = reinterpret_cast<SerializedVersionInfo*>(storage);
    EXPECT_EQ(copy->mVersionCrc, 0x1234u);
    ASSERT_EQ(copy->mMembers.GetSize(), 3);
    EXPECT_EQ(copy->mMembers[2].mName, String("mC"));

    // Assigning a shorter record keeps the storage that is large enough.
    const SerializedVersionInfo::MemberDescription* storageBefore = copy->mMembers.begin();
    SerializedVersionInfo shorter;
    SerializedVersionInfo::MemberDescription last;
    last.mName = "mZ";
    shorter.mMembers.AppendElement(last);
    *copy = shorter;
    ASSERT_EQ(copy->mMembers.GetSize(), 1);
    // Room for three is enough for one, so the assignment reuses the buffer; a new address here
    // would mean that it had allocated again.
    EXPECT_EQ(copy->mMembers.begin(), storageBefore);
    EXPECT_EQ(copy->mMembers[0].mName, String("mZ"));
    type->Destroy(copy);
    type->Delete(made);
}

} // namespace

namespace {

// Written on its own, a handle is a bare string without a section, so an empty one takes 4 bytes
// and not the 8 it takes as a member of a record.
TEST_F(ResourceTypeDescriptionsTest, AnEmptyChoreHandleIsStoredAsAnEmptyNameAndReadingOneChangesNothing)
{
    ObjCacheMgr cache;
    Handle<Chore> empty;
    EXPECT_EQ(WrittenBody(&empty, GetMetaClassDescription<Handle<Chore>>()), U32(0));

    Handle<Chore> named(String("wave.chore"));
    MetaStream out;
    ASSERT_TRUE(out.Open(String("c:\\save\\handle.bin"), MetaStream::eMode_Write));
    ASSERT_NE(Meta::PerformOperation(&empty, GetMetaClassDescription<Handle<Chore>>(), nullptr, eMetaOp_Serialize, &out),
              eMetaOp_Fail);
    const Bytes file = streamtest::CloseIntoBytes(out);
    MetaStream in;
    ASSERT_TRUE(streamtest::OpenBytes(in, file));
    // Reading the empty name counts as success, and the handle keeps the name it had. Whoever
    // wants to clear a handle cannot do so by loading an empty one into it.
    EXPECT_EQ(Meta::PerformOperation(&named, GetMetaClassDescription<Handle<Chore>>(), nullptr, eMetaOp_Serialize, &in),
              eMetaOp_Succeed);
    EXPECT_EQ(named.GetObjectName(), String("wave.chore"));
}

} // namespace
