/*
 * Tests the member-wise default serializer by comparing its output with bytes built by hand and by
 * reading files back through type descriptions. Small structs are described by MetaType
 * specializations; a test writes one through a stream, or composes the stream itself, then reads
 * it and checks members, result, stream state and console messages. Older files come from
 * OldHeroLayout or from handmade version records, which have to lie in the scratch folder before
 * the read that needs them. The camp tests read the same bytes with member plans off and on and
 * compare the hook calls gathered in gTallyLog.
 */
#include "MetaSerializeTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "meta/MetaSymbolTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

using namespace metatest;
using streamtest::PutString;
using streamtest::PutU32;
using streamtest::PutU64;
using streamtest::ScratchFolder;

namespace {

// Base of both Hero and OldHero. Its own layout can differ from the stored one independently of
// Hero's, which the test with a base in another layout relies on.
struct Creature {
    int mKind = 0;
};

// Today's layout.
struct Hero : Creature {
    int mHealth = 0;
    String mName;
    float mSpeed = 0;
    int mScratch = 99;  // not stored
    Symbol mTag;
    ULong32 mGold;
    // The nonzero defaults here and in mNewThing let a test tell a member that was left alone from
    // one that was read as zero.
    float mLuck = 0.25f;
    int mNewThing = 7;
};

// The layout that wrote older files: two members since dropped, mGold and mLuck as int, and
// mThing, which is mNewThing under its old name.
struct OldHero : Creature {
    int mHealth = 0;
    String mExtraText;
    float mSpeed = 0;
    int mExtraNumber = 0;
    Symbol mTag;
    // Takes four bytes like today's ULong32, so the value can be carried over although the type's
    // name differs. mLuck also takes four bytes, but goes from int to float and is not carried.
    int mGold = 0;
    int mLuck = 0;
    int mThing = 0;
};

// Has a described member, so when nothing is written for it the reason is the type's own flag and
// not an empty description.
struct Hidden {
    int mValue = 0;
};

// Three floats without gaps: the bytes in memory equal the stored bytes, 3 * 4 = 12.
struct Vec {
    float x = 0, y = 0, z = 0;
};
// Tests give this type handmade version records that claim something else about its single int.
struct Loop {
    int mValue = 0;
};
// With a four-byte aligned int, three unused bytes follow c, so the 5 stored bytes are not the 8
// bytes in memory.
struct Padded {
    char c = 0;
    int i = 0;
};

// A number whose own operation fails on odd values without marking the stream.
struct Mood {
    int32_t mValue = 0;
};
// Its own operation is the member-wise default between two hooks; the after-hook moves mCount
// more numbers, which no member describes.
struct Tally {
    // Says how many numbers the after-hook moves, so it has to be read before that hook runs.
    int32_t mCount = 0;
    Mood mMood;
    std::vector<int32_t> mExtra;
};
// One number, then a stub its after-hook moves inside the same section.
struct Ticket {
    int32_t mNumber = 0;
    // Described with MemberFlag_NotSerialized, so the member-wise default passes over it and the
    // after-hook has to move it.
    int32_t mStub = 0;
};
// Has no operation of its own. It is the parent whose reading either calls the operations of
// mTally and mTicket or runs their hooks in place; mTail, stored last, shows whether the parts
// before it consumed the right number of bytes.
struct Camp {
    int32_t mId = 0;
    Tally mTally;
    Ticket mTicket;
    int32_t mTail = 0;
};
// What Tally's operation and hooks saw, in order.
std::vector<std::string> gTallyLog;

MetaClassDescription* CreatureType();

} // namespace

// The unnamed namespace is closed for the specializations, because an explicit specialization of
// MetaType has to stand in a namespace that encloses the template. Each one also has to come
// before the first use that would instantiate it.
template <>
struct MetaType<Creature> {
    // Messages and the older record format show this name without the leading word, as
    // SerCreature.
    static const char* TypeInfoName() { return "class SerCreature"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // Static, because AddMember is given its address and the description outlives this call.
        // The other specializations keep their members the same way.
        static MetaMemberDescription kind;
        InitMember(kind, "mKind", offsetof(Creature, mKind), 0, &GetMetaClassDescription<int>);
        d.AddMember(&kind);
    }
};

template <>
struct MetaType<Hero> {
    static const char* TypeInfoName() { return "class SerHero"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription m[9];
        // The base is described as a first member at offset 0, so its data comes before Hero's own
        // in the file.
        InitMember(m[0], "Baseclass_SerCreature", 0, MemberFlag_BaseClass, &GetMetaClassDescription<Creature>);
        // Hero and its base both hold data members, so Hero is not a standard-layout type and
        // offsetof is not guaranteed to work on it. OffsetIn takes a member pointer instead; the
        // plain structs use offsetof.
        InitMember(m[1], "mHealth", OffsetIn(&Hero::mHealth), 0, &GetMetaClassDescription<int>);
        InitMember(m[2], "mName", OffsetIn(&Hero::mName), 0, &GetMetaClassDescription<String>);
        InitMember(m[3], "mSpeed", OffsetIn(&Hero::mSpeed), 0, &GetMetaClassDescription<float>);
        // Described but flagged: neither written nor touched by a read. The first test sets it to
        // 5 before reading and finds 5 afterwards.
        InitMember(m[4], "mScratch", OffsetIn(&Hero::mScratch), MemberFlag_NotSerialized, &GetMetaClassDescription<int>);
        InitMember(m[5], "mTag", OffsetIn(&Hero::mTag), 0, &GetMetaClassDescription<Symbol>);
        InitMember(m[6], "mGold", OffsetIn(&Hero::mGold), 0, &GetMetaClassDescription<ULong32>);
        InitMember(m[7], "mLuck", OffsetIn(&Hero::mLuck), 0, &GetMetaClassDescription<float>);
        InitMember(m[8], "mNewThing", OffsetIn(&Hero::mNewThing), 0, &GetMetaClassDescription<int>);
        for (auto& member : m)
            d.AddMember(&member);
    }
};

template <>
struct MetaType<Hidden> {
    static const char* TypeInfoName() { return "class SerHidden"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // The flag is on the type, so the serializer gives eMetaOp_NothingDone for the whole
        // object in spite of the member added below.
        d.mFlags |= MetaFlag_NotSerialized;
        static MetaMemberDescription value;
        InitMember(value, "mValue", 0, 0, &GetMetaClassDescription<int>);
        d.AddMember(&value);
    }
};

template <>
struct MetaType<Vec> {
    static const char* TypeInfoName() { return "struct SerVec"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // Without a block the object has no section size in front of it, which lets elements of an
        // array lie back to back in the file.
        d.mFlags |= MetaFlag_NoBlock;
        static MetaMemberDescription x, y, z;
        InitMember(x, "x", offsetof(Vec, x), 0, &GetMetaClassDescription<float>);
        InitMember(y, "y", offsetof(Vec, y), 0, &GetMetaClassDescription<float>);
        InitMember(z, "z", offsetof(Vec, z), 0, &GetMetaClassDescription<float>);
        d.AddMember(&x);
        d.AddMember(&y);
        d.AddMember(&z);
    }
};

template <>
struct MetaType<Loop> {
    static const char* TypeInfoName() { return "class SerLoop"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription value;
        InitMember(value, "mValue", 0, 0, &GetMetaClassDescription<int>);
        d.AddMember(&value);
    }
};

template <>
struct MetaType<Padded> {
    static const char* TypeInfoName() { return "struct SerPadded"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // Unblocked like SerVec, so the gap between the two members is what sets this type apart
        // in the memory image test.
        d.mFlags |= MetaFlag_NoBlock;
        static MetaMemberDescription c, i;
        InitMember(c, "c", offsetof(Padded, c), 0, &GetMetaClassDescription<char>);
        InitMember(i, "i", offsetof(Padded, i), 0, &GetMetaClassDescription<int>);
        d.AddMember(&c);
        d.AddMember(&i);
    }
};

namespace {

int MoodSerialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto& mood = *static_cast<Mood*>(object);
    // The number is moved before its value is judged, so even a failing Mood has consumed its four
    // bytes and the next member starts at the right place.
    if (static_cast<MetaStream*>(userData)->Serialize(&mood.mValue, 4) != 4)
        return eMetaOp_Fail;
    // A value of 4 succeeds and 3 fails. Comparing with zero also catches negative odd values,
    // whose remainder in C++ is -1. The failure is in the result alone; the stream stays usable.
    return mood.mValue % 2 != 0 ? eMetaOp_Fail : eMetaOp_Succeed;
}

void TallyBefore(void* object, MetaStream& stream)
{
    gTallyLog.push_back("before");
    // The after-hook appends what it reads, so an object that is read a second time has to start
    // empty. When writing, mExtra is the source and must be kept.
    if (stream.GetMode() == MetaStream::eMode_Read)
        static_cast<Tally*>(object)->mExtra.clear();
}

// Runs once the described members have been moved, because mCount decides how much follows. The
// numbers are moved even when membersResult is a failure: the second camp's odd mood fails, yet
// its extra -8 is still read, which leaves the stream at the start of the ticket.
int TallyAfter(void* object, MetaStream& stream, int membersResult)
{
    auto& tally = *static_cast<Tally*>(object);
    gTallyLog.push_back("after " + std::to_string(membersResult));
    for (int32_t i = 0; i < tally.mCount; ++i) {
        // When writing, mExtra must hold at least mCount numbers, as it is indexed without a check
        // of its size.
        int32_t value = stream.GetMode() == MetaStream::eMode_Read ? 0 : tally.mExtra[size_t(i)];
        if (stream.Serialize(&value, 4) != 4)
            return eMetaOp_Fail;
        if (stream.GetMode() == MetaStream::eMode_Read)
            tally.mExtra.push_back(value);
    }
    // A failed member must stay visible to the parent, so the failure is passed on although the
    // extra numbers were moved.
    return membersResult == eMetaOp_Fail ? eMetaOp_Fail : eMetaOp_Succeed;
}

// The path taken when the parent calls the type's operation. The log then reads operation, before,
// after; when a parent runs the hooks itself, the first entry is missing, and the tests tell the
// two paths apart by that.
int TallySerialize(void* object, MetaClassDescription* type, MetaMemberDescription* member, void* userData)
{
    gTallyLog.push_back("operation");
    auto& stream = *static_cast<MetaStream*>(userData);
    TallyBefore(object, stream);
    // The member-wise default is evaluated as an argument, so it is finished before the body of
    // TallyAfter starts.
    return TallyAfter(object, stream, Meta::MetaOperation_SerializeDefault(object, type, member, userData));
}

// Names the operation together with the two hooks it is made of. The operation here is the same
// function that is installed for eMetaOp_Serialize below; hooks and operation have to move the
// same bytes in the same order, or the two ways of reading would disagree.
constexpr MetaMemberReadHooks kTallyHooks{&TallySerialize, &TallyBefore, &TallyAfter};

int TicketAfter(void* object, MetaStream& stream, int membersResult)
{
    gTallyLog.push_back("ticket " + std::to_string(membersResult));
    auto& ticket = *static_cast<Ticket*>(object);
    // Passes the members' result through unless the stub itself cannot be moved, so a failure in
    // either part is reported.
    return stream.Serialize(&ticket.mStub, 4) == 4 ? membersResult : eMetaOp_Fail;
}

int TicketSerialize(void* object, MetaClassDescription* type, MetaMemberDescription* member, void* userData)
{
    gTallyLog.push_back("ticket operation");
    return TicketAfter(object, *static_cast<MetaStream*>(userData),
                       Meta::MetaOperation_SerializeDefault(object, type, member, userData));
}

// Ticket has nothing to prepare, so the before-hook is null and only the after-hook leaves a log
// entry.
constexpr MetaMemberReadHooks kTicketHooks{&TicketSerialize, nullptr, &TicketAfter};

} // namespace

template <>
struct MetaType<Mood> {
    static const char* TypeInfoName() { return "struct SerMood"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // No members are added for Mood: its operation is the whole of its stored form, and it
        // does not go through the member-wise default.
        static MetaOperationDescription serialize{eMetaOp_Serialize, &MoodSerialize, nullptr};
        d.InstallSpecializedMetaOperation(&serialize);
    }
};

template <>
struct MetaType<Tally> {
    static const char* TypeInfoName() { return "struct SerTally"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // mExtra is left out on purpose of the layout: what the description says is mCount and
        // mMood, and the numbers after them are known to the after-hook alone.
        static MetaMemberDescription count, mood;
        InitMember(count, "mCount", offsetof(Tally, mCount), 0, &GetMetaClassDescription<int>);
        InitMember(mood, "mMood", offsetof(Tally, mMood), 0, &GetMetaClassDescription<Mood>);
        d.AddMember(&count);
        d.AddMember(&mood);
        static MetaOperationDescription serialize{eMetaOp_Serialize, &TallySerialize, nullptr};
        d.InstallSpecializedMetaOperation(&serialize);
        // Installing the operation is not enough for reading in place. The hooks have to be set as
        // well, so that a parent knows what to run around the members.
        Meta::SetMemberReadHooks(d, &kTallyHooks);
    }
};

template <>
struct MetaType<Ticket> {
    static const char* TypeInfoName() { return "struct SerTicket"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription number, stub;
        InitMember(number, "mNumber", offsetof(Ticket, mNumber), 0, &GetMetaClassDescription<int>);
        // Described so that the type's layout is complete, but flagged so that the default does
        // not move it. Without the flag the stub would be moved twice, by the default and by the
        // hook.
        InitMember(stub, "mStub", offsetof(Ticket, mStub), MemberFlag_NotSerialized, &GetMetaClassDescription<int>);
        d.AddMember(&number);
        d.AddMember(&stub);
        static MetaOperationDescription serialize{eMetaOp_Serialize, &TicketSerialize, nullptr};
        d.InstallSpecializedMetaOperation(&serialize);
        Meta::SetMemberReadHooks(d, &kTicketHooks);
    }
};

template <>
struct MetaType<Camp> {
    static const char* TypeInfoName() { return "struct SerCamp"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // The order of the AddMember calls is the order in the file: id, tally, ticket, tail. The
        // handmade word list in the test without sections follows it.
        static MetaMemberDescription id, tally, ticket, tail;
        InitMember(id, "mId", offsetof(Camp, mId), 0, &GetMetaClassDescription<int>);
        InitMember(tally, "mTally", offsetof(Camp, mTally), 0, &GetMetaClassDescription<Tally>);
        InitMember(ticket, "mTicket", offsetof(Camp, mTicket), 0, &GetMetaClassDescription<Ticket>);
        InitMember(tail, "mTail", offsetof(Camp, mTail), 0, &GetMetaClassDescription<int>);
        d.AddMember(&id);
        d.AddMember(&tally);
        d.AddMember(&ticket);
        d.AddMember(&tail);
    }
};

namespace {

// Gives the old layout its base type. The base is today's Creature, so only Hero's own members
// differ between the two layouts.
MetaClassDescription* CreatureType()
{
    return GetMetaClassDescription<Creature>();
}

// The description of OldHero under the name of today's Hero.
class OldHeroLayout : public OldLayout {
public:
    // Uses today's type name with the size of OldHero. The file then names the same type as
    // today's, and the differing version number is what leads the reader to the stored record.
    OldHeroLayout() : OldLayout("class SerHero", int32_t(sizeof(OldHero)))
    {
        InitMember(m[0], "Baseclass_SerCreature", 0, MemberFlag_BaseClass, &CreatureType);
        InitMember(m[1], "mHealth", OffsetIn(&OldHero::mHealth), 0, &GetMetaClassDescription<int>);
        InitMember(m[2], "mExtraText", OffsetIn(&OldHero::mExtraText), 0, &GetMetaClassDescription<String>);
        InitMember(m[3], "mSpeed", OffsetIn(&OldHero::mSpeed), 0, &GetMetaClassDescription<float>);
        InitMember(m[4], "mExtraNumber", OffsetIn(&OldHero::mExtraNumber), 0, &GetMetaClassDescription<int>);
        InitMember(m[5], "mTag", OffsetIn(&OldHero::mTag), 0, &GetMetaClassDescription<Symbol>);
        // mGold and mLuck keep their names but are described as int. The reader matches them by
        // name and then meets a type other than today's.
        InitMember(m[6], "mGold", OffsetIn(&OldHero::mGold), 0, &GetMetaClassDescription<int>);
        InitMember(m[7], "mLuck", OffsetIn(&OldHero::mLuck), 0, &GetMetaClassDescription<int>);
        InitMember(m[8], "mThing", OffsetIn(&OldHero::mThing), 0, &GetMetaClassDescription<int>);
        for (auto& member : m)
            Add(member);
    }

private:
    // Held in the object and not static, so each OldHeroLayout describes itself with a fresh set
    // of members.
    MetaMemberDescription m[9];
};

// The values differ from today's defaults, so a member that was wrongly left alone or wrongly
// filled shows. For example mThing is 42, while mNewThing has to stay 7 after the read.
OldHero MakeOldHero()
{
    OldHero old;
    old.mKind = 3;
    old.mHealth = 80;
    old.mExtraText = "a text that is no longer wanted";
    old.mSpeed = 1.5f;
    // HandlerLog::Handle looks for exactly this number.
    old.mExtraNumber = 1234;
    old.mTag = Symbol("sword");
    old.mGold = 4000;
    old.mLuck = 9;
    old.mThing = 42;
    return old;
}

// The cache of version records is shared by the whole process. It is emptied on both sides of a
// test, so that a record loaded from one test's folder cannot answer for a file of another.
class SerializeDefault : public ::testing::Test {
protected:
    void SetUp() override { SerializedVersionInfo::ClearCache(); }
    void TearDown() override { SerializedVersionInfo::ClearCache(); }
    ScratchFolder mFolder;
};

// Pins the stored form byte for byte, then reads it back. A blocked member has a size in front
// that counts its own four bytes: 4 + 4 = 8 for the base with its one int, and 4 + 4 + 3 = 11 for
// the text Ann with its length. The unblocked members follow with no size, and mScratch takes no
// room.
TEST_F(SerializeDefault, WritesMembersInDescriptionOrderWithBlockedMembersInSections)
{
    Hero hero;
    hero.mKind = 3;
    hero.mHealth = -2;
    hero.mName = "Ann";
    hero.mSpeed = 2.0f;
    // Built from the number, so the eight stored bytes are known beforehand and there is no text
    // to store with them.
    hero.mTag = Symbol::FromCrc64(0x0102030405060708ull);
    hero.mGold = 500;
    hero.mLuck = 0.5f;
    hero.mNewThing = 11;
    ASSERT_EQ(WriteObject("c:\\save\\hero.bin", &hero, GetMetaClassDescription<Hero>()), eMetaOp_Succeed);

    Bytes expected;
    PutU32(expected, 8);  // the base class is blocked: a section of its own
    PutU32(expected, 3);
    PutU32(expected, uint32_t(-2));
    PutU32(expected, 4 + 4 + 3);  // String is blocked
    PutString(expected, "Ann");
    PutU32(expected, 0x40000000);  // 2.0f
    PutU64(expected, 0x0102030405060708ull);
    PutU32(expected, 0);  // the Symbol's empty debug text
    PutU32(expected, 500);
    PutU32(expected, 0x3F000000);  // 0.5f
    PutU32(expected, 11);
    bool exact = false;
    EXPECT_EQ(ReadBody("hero.bin", int(expected.size()), &exact), expected);
    EXPECT_TRUE(exact);

    Hero back;
    // Different from the default 99, so the check below would notice both a read value and a
    // reset.
    back.mScratch = 5;
    uint32_t flags = 0;
    EXPECT_EQ(ReadObject("hero.bin", &back, GetMetaClassDescription<Hero>(), &flags), eMetaOp_Succeed);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(back.mKind, 3);
    EXPECT_EQ(back.mHealth, -2);
    EXPECT_EQ(back.mName, "Ann");
    EXPECT_EQ(back.mSpeed, 2.0f);
    EXPECT_EQ(back.mTag, hero.mTag);
    EXPECT_EQ(uint32_t(back.mGold), 500u);
    EXPECT_EQ(back.mLuck, 0.5f);
    EXPECT_EQ(back.mNewThing, 11);
    EXPECT_EQ(back.mScratch, 5);

    // The version table names every type the default serializer or Symbol wrote.
    MetaStream in;
    ASSERT_TRUE(in.Open(String("hero.bin"), MetaStream::eMode_Read));
    for (MetaClassDescription* d : {GetMetaClassDescription<Hero>(), GetMetaClassDescription<Creature>(),
                                    GetMetaClassDescription<Symbol>()}) {
        const MetaStream::VersionInfoEntry* entry = in.FindVersionInfo(d);
        ASSERT_NE(entry, nullptr) << d->GetTypeName().CStr();
        EXPECT_EQ(entry->mVersionCrc, SerializedVersionInfo::GetCompiled(d)->mVersionCrc);
    }
    // Three entries and no more: int, float, String and ULong32 were written too but leave none.
    EXPECT_EQ(in.GetVersionInfoCount(), 3);
}

TEST_F(SerializeDefault, TypesThatAreNotSerializedReadAndWriteNothing)
{
    Hidden hidden;
    MetaStream out;
    ASSERT_TRUE(out.Open(String("c:\\save\\hidden.bin"), MetaStream::eMode_Write));
    EXPECT_EQ(Meta::MetaOperation_SerializeDefault(&hidden, GetMetaClassDescription<Hidden>(), nullptr, &out),
              eMetaOp_NothingDone);
    // Neither a byte nor a version entry is left behind, so an object of such a type does not
    // change the file.
    EXPECT_EQ(out.GetPosition(), 0);
    EXPECT_EQ(out.GetVersionInfoCount(), 0);
}

// A plain stream with one version entry for the type and a body written by hand.
Bytes StreamWithVersion(MetaClassDescription* type, uint32_t crc, const Bytes& body)
{
    Bytes b = {'E', 'R', 'T', 'M'};
    PutU32(b, 1);
    PutU64(b, type->mHash.mCrc64);
    PutU32(b, crc);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// A memory file from an archive whose objects were stored without section sizes.
class NoSectionsFile : public FileMemory {
public:
    // Answering false is what makes the stream report that it carries no section sizes.
    bool IsSecondOptionClear() override { return false; }
};

TEST_F(SerializeDefault, ReadsWithoutSectionsWhenTheFileHasNone)
{
    MetaClassDescription* creature = GetMetaClassDescription<Creature>();
    Bytes body;
    PutU32(body, 77);
    const Bytes bytes = StreamWithVersion(creature, SerializedVersionInfo::GetCompiled(creature)->mVersionCrc, body);
    auto* file = new NoSectionsFile();
    file->Write(bytes.data(), int(bytes.size()));
    // Writing left the position at the end, so the file has to be rewound before the stream reads
    // its header.
    file->Seek(0, FileInterface::kSeekSet);
    MetaStream in;
    ASSERT_TRUE(in.OpenRead(file, String("noblocks.bin")));
    EXPECT_FALSE(in.CarriesSectionSizes());
    Creature c;
    EXPECT_EQ(Meta::PerformOperation(&c, creature, nullptr, eMetaOp_Serialize, &in), eMetaOp_Succeed);
    EXPECT_EQ(c.mKind, 77);
}

// Hero's stored members after its base (mScratch is not stored), with or without sections.
void PutHeroAfterBase(Bytes& b, const Hero& hero, bool sections)
{
    PutU32(b, uint32_t(hero.mHealth));
    if (sections)
        PutU32(b, 4 + 4 + hero.mName.Length());
    PutString(b, hero.mName.CStr());
    uint32_t bits = 0;
    // Copies the float's bits, since the file holds those and not a converted number.
    std::memcpy(&bits, &hero.mSpeed, 4);
    PutU32(b, bits);
    PutU64(b, hero.mTag.mCrc64);
    PutU32(b, 0);  // the Symbol's empty debug text
    PutU32(b, uint32_t(hero.mGold));
    std::memcpy(&bits, &hero.mLuck, 4);
    PutU32(b, bits);
    PutU32(b, uint32_t(hero.mNewThing));
}

// Leaves out mScratch, which is not stored and may differ between the two objects.
void ExpectStoredMembersEqual(const Hero& read, const Hero& expected)
{
    EXPECT_EQ(read.mKind, expected.mKind);
    EXPECT_EQ(read.mHealth, expected.mHealth);
    EXPECT_EQ(read.mName, expected.mName);
    EXPECT_EQ(read.mSpeed, expected.mSpeed);
    EXPECT_EQ(read.mTag, expected.mTag);
    EXPECT_EQ(uint32_t(read.mGold), uint32_t(expected.mGold));
    EXPECT_EQ(read.mLuck, expected.mLuck);
    EXPECT_EQ(read.mNewThing, expected.mNewThing);
}

// Derives the numbers from kind so that two heroes in one file cannot be confused. Kind 4 gives
// health 34, speed 5, gold 28 and mNewThing 40; kind 9 gives 39, 10, 63 and 90.
Hero MakeHero(int kind, const char* name)
{
    Hero hero;
    hero.mKind = kind;
    hero.mHealth = 30 + kind;
    hero.mName = name;
    hero.mSpeed = 1.0f + float(kind);
    hero.mTag = Symbol(name);
    hero.mGold = ULong32(uint32_t(7 * kind));
    hero.mLuck = 0.5f;
    hero.mNewThing = 10 * kind;
    return hero;
}

// A Hero with its base, a text and a Symbol, twice in one file without section sizes: the second
// object reads the way the first found (and a Hero of a file with sections still reads after it).
TEST_F(SerializeDefault, ObjectsWithDescribedMembersReadFromFilesWithoutSections)
{
    MetaClassDescription* hero = GetMetaClassDescription<Hero>();
    MetaClassDescription* creature = GetMetaClassDescription<Creature>();
    Bytes bytes = {'E', 'R', 'T', 'M'};
    PutU32(bytes, 2);
    for (MetaClassDescription* type : {hero, creature}) {
        PutU64(bytes, type->mHash.mCrc64);
        PutU32(bytes, SerializedVersionInfo::GetCompiled(type)->mVersionCrc);
    }
    const Hero stored[] = {MakeHero(4, "Cy"), MakeHero(9, "net")};
    for (const Hero& h : stored) {
        // Without sections the base is just its one number, with no size of 8 before it.
        PutU32(bytes, uint32_t(h.mKind));
        PutHeroAfterBase(bytes, h, false);
    }
    auto* file = new NoSectionsFile();
    file->Write(bytes.data(), int(bytes.size()));
    file->Seek(0, FileInterface::kSeekSet);
    MetaStream in;
    ASSERT_TRUE(in.OpenRead(file, String("archived.bin")));
    for (const Hero& h : stored) {
        Hero read;
        EXPECT_EQ(Meta::PerformOperation(&read, hero, nullptr, eMetaOp_Serialize, &in), eMetaOp_Succeed);
        ExpectStoredMembersEqual(read, h);
    }
    EXPECT_FALSE(in.IsFailed());
    // Getting no further byte shows that the two heroes consumed the body exactly. A size that was
    // wrongly expected or skipped would leave bytes over or run short.
    uint8_t extra = 0;
    EXPECT_EQ(in.ReadData(&extra, 1), 0);

    Hero today = MakeHero(5, "Di");
    ASSERT_EQ(WriteObject("c:\\save\\sectioned.bin", &today, hero), eMetaOp_Succeed);
    Hero back;
    EXPECT_EQ(ReadObject("sectioned.bin", &back, hero), eMetaOp_Succeed);
    ExpectStoredMembersEqual(back, today);
}

TEST_F(SerializeDefault, AStreamWithoutTheTypesVersionIsUnusable)
{
    MetaStream in;
    // The body could hold a Creature, but with no version entry the reader cannot know its layout,
    // so it fails and marks the stream instead of assuming today's.
    ASSERT_TRUE(streamtest::OpenBytes(in, PlainStream(Bytes(4, 0))));
    ConsoleCapture console;
    Creature c;
    EXPECT_EQ(Meta::PerformOperation(&c, GetMetaClassDescription<Creature>(), nullptr, eMetaOp_Serialize, &in),
              eMetaOp_Fail);
    EXPECT_TRUE(in.IsFailed());
    EXPECT_TRUE(console.Contains("(\"test.bin\") Version information \"SerCreature\" not found."));
}

// Writes an OldHero under the name of Hero, and its version record in the given format.
void WriteOldHeroFile(ScratchFolder& folder, OldHeroLayout& layout, int format)
{
    OldHero old = MakeOldHero();
    ASSERT_EQ(WriteObject("c:\\save\\oldhero.bin", &old, layout.Get()), eMetaOp_Succeed);
    const SerializedVersionInfo& record = layout.Compiled();
    // The name is made from type and version, so a reader that knows both from the stream's table
    // can find the record.
    const String name = SerializedVersionInfo::MakeFileName(record.mTypeSymbol, record.mVersionCrc, false);
    if (format == 1) {
        ASSERT_TRUE(WriteVersRecord((std::string("c:\\save\\") + name.CStr()).c_str(), record));
    } else {
        // One type name for each of the nine members, in the order in which OldHeroLayout adds
        // them, starting with the base.
        const std::vector<std::string> types = {"SerCreature", "int", "class String", "float", "int",
                                                "Symbol",      "int", "int",          "int"};
        ASSERT_TRUE(WriteHostFile(folder.Host(name.CStr()), PlainStream(Format0Body(record, "SerHero", types))));
    }
}

// Reads an old Hero into today's. mGold goes from int to ULong32 and keeps 4000, with a message.
// mLuck is not carried and stays 0.25. The dropped members and mThing find no member of their name
// and are passed over, so mNewThing stays 7.
TEST_F(SerializeDefault, OlderLayoutsAreRemappedByMemberNameFromEitherRecordFormat)
{
    GetMetaClassDescription<Hero>();
    for (int format : {0, 1}) {
        // Both formats are written under the same file name. Without this the second format could
        // be answered from the record loaded for the first, and its file would go unread.
        SerializedVersionInfo::ClearCache();
        OldHeroLayout layout;
        WriteOldHeroFile(mFolder, layout, format);
        ASSERT_NE(layout.Compiled().mVersionCrc, SerializedVersionInfo::GetCompiled(GetMetaClassDescription<Hero>())->mVersionCrc);

        for (int pass = 0; pass < 2; ++pass) {
            ConsoleCapture console;
            Hero hero;
            uint32_t flags = 0;
            // mLuck cannot be carried from int to float: the object's result is a failure.
            EXPECT_EQ(ReadObject("oldhero.bin", &hero, GetMetaClassDescription<Hero>(), &flags), eMetaOp_Fail)
                << format;
            // The failure belongs to the object alone. The stream has no error, so what follows in
            // a file could still be read.
            EXPECT_EQ(flags, 0u) << format;
            EXPECT_EQ(hero.mKind, 3);
            EXPECT_EQ(hero.mHealth, 80);
            EXPECT_EQ(hero.mSpeed, 1.5f);
            EXPECT_EQ(hero.mTag, Symbol("sword"));
            EXPECT_EQ(uint32_t(hero.mGold), 4000u);
            EXPECT_EQ(hero.mLuck, 0.25f);
            EXPECT_EQ(hero.mNewThing, 7);
            EXPECT_EQ(hero.mScratch, 99);
            // Reported at every read.
            EXPECT_EQ(console.Count("(\"oldhero.bin\") The type of mGold has changed."), 1u);
            EXPECT_EQ(console.Count("(\"oldhero.bin\") The type of mLuck has changed."), 1u);
            // Exactly the two changed types are reported; stored members that no longer exist are
            // dropped without a message.
            EXPECT_EQ(console.Lines().size(), 2u);
        }
    }
}

// Once a type's member plan exists, a file of another layout of it is still mapped by name, and
// files of today's layout still read through the plan.
TEST_F(SerializeDefault, AnotherLayoutIsRemappedAfterTodaysLayoutWasReadThroughThePlan)
{
    Hero written;
    written.mKind = 2;
    written.mHealth = 55;
    written.mName = "Ash";
    written.mSpeed = 2.5f;
    written.mTag = Symbol("bow");
    written.mGold = ULong32(12u);
    written.mLuck = 0.75f;
    written.mNewThing = 9;
    ASSERT_EQ(WriteObject("c:\\save\\hero.bin", &written, GetMetaClassDescription<Hero>()), eMetaOp_Succeed);
    OldHeroLayout layout;
    WriteOldHeroFile(mFolder, layout, 1);
    // The old file stands between two of today's, so this shows both that known read steps are not
    // applied to the old layout and that the old layout does not spoil them for the next file.
    for (const char* name : {"hero.bin", "oldhero.bin", "hero.bin"}) {
        SCOPED_TRACE(name);
        ConsoleCapture console;
        Hero hero;
        const bool old = std::string(name) == "oldhero.bin";
        EXPECT_EQ(ReadObject(name, &hero, GetMetaClassDescription<Hero>()), old ? eMetaOp_Fail : eMetaOp_Succeed);
        EXPECT_EQ(hero.mKind, old ? 3 : 2);
        EXPECT_EQ(hero.mHealth, old ? 80 : 55);
        EXPECT_EQ(hero.mSpeed, old ? 1.5f : 2.5f);
        EXPECT_EQ(hero.mTag, Symbol(old ? "sword" : "bow"));
        EXPECT_EQ(uint32_t(hero.mGold), old ? 4000u : 12u);
        EXPECT_EQ(hero.mLuck, old ? 0.25f : 0.75f);
        EXPECT_EQ(hero.mNewThing, old ? 7 : 9);
        // The old layout has no mName, so the member keeps its empty default instead of receiving
        // mExtraText.
        EXPECT_EQ(hero.mName, String(old ? "" : "Ash"));
        EXPECT_EQ(console.Count("has changed."), old ? 2u : 0u);
    }
}

// Today's Hero around a base stored in another layout: the base is mapped by name while the rest
// of Hero reads as today's, at every object of the stream; files of today's layout read as
// before, before and after.
TEST_F(SerializeDefault, ABaseStoredInAnotherLayoutIsRemappedInsideTodaysLayout)
{
    MetaClassDescription* hero = GetMetaClassDescription<Hero>();
    MetaClassDescription* creature = GetMetaClassDescription<Creature>();
    SerializedVersionInfo record;
    record.mTypeSymbol = creature->mHash;
    // Has to differ from Creature's compiled version. It ties the record's file name to the entry
    // in the stream's table.
    record.mVersionCrc = 4242;
    for (const char* name : {"mAge", "mKind"}) {
        SerializedVersionInfo::MemberDescription member;
        member.mName = name;
        member.mTypeSymbol = Symbol("int");
        member.mSize = 4;
        record.mMembers.AppendElement(member);
    }
    const String recordName = SerializedVersionInfo::MakeFileName(creature->mHash, 4242, false);
    ASSERT_TRUE(WriteVersRecord((std::string("c:\\save\\") + recordName.CStr()).c_str(), record));
    Bytes old = {'E', 'R', 'T', 'M'};
    PutU32(old, 2);
    PutU64(old, hero->mHash.mCrc64);
    PutU32(old, SerializedVersionInfo::GetCompiled(hero)->mVersionCrc);
    PutU64(old, creature->mHash.mCrc64);
    PutU32(old, 4242);
    const Hero stored[] = {MakeHero(6, "Bea"), MakeHero(8, "axe")};
    for (const Hero& h : stored) {
        // Counts itself and two numbers, 4 + 4 + 4 = 12, where today's base would have 8. The mAge
        // value of 30 has no member to go to and must not land in mKind.
        PutU32(old, 12);  // the base's section: mAge, then mKind
        PutU32(old, 30);
        PutU32(old, uint32_t(h.mKind));
        PutHeroAfterBase(old, h, true);
    }
    Hero today = MakeHero(2, "Ash");
    ASSERT_EQ(WriteObject("c:\\save\\hero.bin", &today, hero), eMetaOp_Succeed);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Hero back;
        EXPECT_EQ(ReadObject("hero.bin", &back, hero), eMetaOp_Succeed);
        ExpectStoredMembersEqual(back, today);

        MetaStream in;
        ASSERT_TRUE(streamtest::OpenBytes(in, old));
        ConsoleCapture console;
        for (const Hero& h : stored) {
            Hero read;
            EXPECT_EQ(Meta::PerformOperation(&read, hero, nullptr, eMetaOp_Serialize, &in), eMetaOp_Succeed);
            ExpectStoredMembersEqual(read, h);
        }
        EXPECT_FALSE(in.IsFailed());
        // mKind has the same type in both layouts and a dropped member is not reported, so there
        // is nothing to print.
        EXPECT_TRUE(console.Lines().empty());
    }
}

struct HandlerLog {
    std::vector<std::string> mNames;
    // The result tells the reader who dealt with the stored member. True means the handler has
    // read its bytes. False, given here before anything is read, leaves the member to be passed
    // over by the serializer.
    static bool Handle(MetaStream* stream, const SerializedVersionInfo::MemberDescription* stored, void* argument)
    {
        auto* log = static_cast<HandlerLog*>(argument);
        log->mNames.push_back(stored->mName.CStr());
        if (stored->mName != "mExtraNumber")
            return false;
        int32_t value = 0;
        // For mExtraNumber the four bytes are taken from the stream, and 1234 proves that the
        // handler was called with the stream standing at that member's data.
        return stream->ReadData(&value, 4) == 4 && value == 1234;
    }
};

TEST_F(SerializeDefault, StoredMembersWithoutAPlaceGoToTheLatestMissingMemberHandler)
{
    GetMetaClassDescription<Hero>();
    OldHeroLayout layout;
    WriteOldHeroFile(mFolder, layout, 1);
    HandlerLog log;
    MetaStream in;
    ASSERT_TRUE(in.Open(String("oldhero.bin"), MetaStream::eMode_Read));
    // The handler has to be added after the stream is opened and before the read; the log is
    // passed as its argument, so it must live as long as the read.
    in.AddMissingMemberHandler({&HandlerLog::Handle, &log});
    ConsoleCapture console;
    Hero hero;
    // The result is not checked, because mLuck's change from int to float makes it a failure here
    // as well.
    Meta::PerformOperation(&hero, GetMetaClassDescription<Hero>(), nullptr, eMetaOp_Serialize, &in);
    // The names arrive in stored order. mGold and mLuck are missing because today's Hero has
    // members of those names, even if their types differ.
    EXPECT_EQ(log.mNames, (std::vector<std::string>{"mExtraText", "mExtraNumber", "mThing"}));
    EXPECT_FALSE(in.IsFailed());
    // mTag is stored right after mExtraNumber. It would come out wrong if the four bytes the
    // handler took were skipped a second time.
    EXPECT_EQ(hero.mTag, Symbol("sword"));
}

TEST_F(SerializeDefault, AMissingOrDamagedVersionRecordFailsTheRead)
{
    GetMetaClassDescription<Hero>();
    OldHeroLayout layout;
    WriteOldHeroFile(mFolder, layout, 1);
    const std::string name =
        SerializedVersionInfo::MakeFileName(layout.Compiled().mTypeSymbol, layout.Compiled().mVersionCrc, false).CStr();
    // Taken before the loop, since the first pass deletes the file and the second needs its
    // content to write a shortened one.
    const Bytes whole = streamtest::ReadHostFile(mFolder.Host(name));
    for (int damaged = 0; damaged < 2; ++damaged) {
        // A cached record would hide that the file is gone or damaged.
        SerializedVersionInfo::ClearCache();
        if (damaged)
            ASSERT_TRUE(WriteHostFile(mFolder.Host(name), Bytes(whole.begin(), whole.end() - 7)));
        else
            std::filesystem::remove(mFolder.Host(name));
        ConsoleCapture console;
        Hero hero;
        uint32_t flags = 0;
        EXPECT_EQ(ReadObject("oldhero.bin", &hero, GetMetaClassDescription<Hero>(), &flags), eMetaOp_Fail);
        // Unlike a member that cannot be carried, a layout that cannot be learned makes the whole
        // stream unusable, as the position of what follows is unknown.
        EXPECT_NE(flags & MetaStream::kErrorUnusable, 0u);
        EXPECT_TRUE(console.Contains(name)) << damaged;
        // The read stops before any of Hero's own members are filled.
        EXPECT_EQ(hero.mHealth, 0);
    }
}

// A dropped text is normally passed over by its section size. Here the file has no sizes, so the
// reader cannot tell where mExtraText ends. It fails there, with mKind and mHealth, which lie
// before it, already read.
TEST_F(SerializeDefault, ABlockedMemberCannotBeSkippedWithoutSectionSizes)
{
    GetMetaClassDescription<Hero>();
    OldHeroLayout layout;
    WriteOldHeroFile(mFolder, layout, 1);
    // The old Hero's stored form without its sections, as an archive would hold it.
    Bytes body;
    // Base, health and text, each without a size in front. The body can end here because the
    // reader has to give up at the text.
    PutU32(body, 3);
    PutU32(body, 80);
    PutString(body, "gone");
    // Entries for the old Hero and for its base.
    Bytes full = {'E', 'R', 'T', 'M'};
    PutU32(full, 2);
    PutU64(full, GetMetaClassDescription<Hero>()->mHash.mCrc64);
    PutU32(full, layout.Compiled().mVersionCrc);
    PutU64(full, GetMetaClassDescription<Creature>()->mHash.mCrc64);
    PutU32(full, SerializedVersionInfo::GetCompiled(GetMetaClassDescription<Creature>())->mVersionCrc);
    full.insert(full.end(), body.begin(), body.end());
    auto* file = new NoSectionsFile();
    file->Write(full.data(), int(full.size()));
    file->Seek(0, FileInterface::kSeekSet);
    MetaStream in;
    ASSERT_TRUE(in.OpenRead(file, String("archived.bin")));
    ConsoleCapture console;
    Hero hero;
    EXPECT_EQ(Meta::PerformOperation(&hero, GetMetaClassDescription<Hero>(), nullptr, eMetaOp_Serialize, &in),
              eMetaOp_Fail);
    EXPECT_EQ(hero.mKind, 3);
    EXPECT_EQ(hero.mHealth, 80);
    EXPECT_TRUE(in.IsFailed());
    EXPECT_TRUE(console.Contains("The member mExtraText cannot be skipped"));
}

TEST_F(SerializeDefault, AnOldLayoutThatNamesItsOwnTypeCannotRecurseForever)
{
    // With one such member the depth limit ends the read; with several, every level would try
    // each of them again, a number of tries that grows as the member count to the power of the
    // depth: the read must end as soon as the stream fails.
    for (int members : {1, 4}) {
        SCOPED_TRACE(members);
        // Both rounds store a record for version 12345 under one name. Without this, the second
        // could be answered by the first one's record with a single member.
        SerializedVersionInfo::ClearCache();
        MetaClassDescription* loop = GetMetaClassDescription<Loop>();
        SerializedVersionInfo record;
        record.mTypeSymbol = loop->mHash;
        record.mVersionCrc = 12345;
        SerializedVersionInfo::MemberDescription member;
        member.mName = "mValue";
        member.mTypeSymbol = loop->mHash;  // the member's old type is the type itself
        member.mSize = 4;
        for (int i = 0; i < members; ++i)
            record.mMembers.AppendElement(member);
        const String name = SerializedVersionInfo::MakeFileName(loop->mHash, 12345, false);
        ASSERT_TRUE(WriteVersRecord((std::string("c:\\save\\") + name.CStr()).c_str(), record));

        MetaStream in;
        ASSERT_TRUE(streamtest::OpenBytes(in, StreamWithVersion(loop, 12345, Bytes(8, 0))));
        ConsoleCapture console;
        Loop value;
        EXPECT_EQ(Meta::PerformOperation(&value, loop, nullptr, eMetaOp_Serialize, &in), eMetaOp_Fail);
        EXPECT_TRUE(in.IsFailed());
        // The message comes once even with four such members, which shows that the remaining ones
        // are not tried after the limit was hit at the deepest level.
        EXPECT_EQ(console.Count("\"SerLoop\" is nested too deeply to serialize."), 1u);
    }
}

TEST_F(SerializeDefault, AnUnblockedMemberOfAnotherSizeThanItsRecordSaysMarksTheStream)
{
    MetaClassDescription* loop = GetMetaClassDescription<Loop>();
    SerializedVersionInfo record;
    record.mTypeSymbol = loop->mHash;
    record.mVersionCrc = 777;
    SerializedVersionInfo::MemberDescription member;
    member.mName = "mValue";
    member.mTypeSymbol = Symbol("int");
    // The record says two bytes, but reading an int takes four. The value 5 still arrives and the
    // object's result is a success; the difference marks the stream, because the record and the
    // data cannot both be right.
    member.mSize = 2;
    record.mMembers.AppendElement(member);
    const String name = SerializedVersionInfo::MakeFileName(loop->mHash, 777, false);
    ASSERT_TRUE(WriteVersRecord((std::string("c:\\save\\") + name.CStr()).c_str(), record));

    MetaStream in;
    ASSERT_TRUE(streamtest::OpenBytes(in, StreamWithVersion(loop, 777, Bytes{5, 0, 0, 0})));
    Loop value;
    EXPECT_EQ(Meta::PerformOperation(&value, loop, nullptr, eMetaOp_Serialize, &in), eMetaOp_Succeed);
    EXPECT_EQ(value.mValue, 5);
    EXPECT_TRUE(in.IsFailed());
}

// Decides which types an array may move as one piece of memory. Vec qualifies with 12 stored bytes
// for 12 in memory. Padded has a gap, String has a varying length, and Hero is blocked and
// contains such members.
TEST(MemoryImage, OnlyGaplessUnblockedNumbersAreStoredAsTheirImage)
{
    const struct {
        MetaClassDescription* type;
        bool image;
    } cases[] = {
        {GetMetaClassDescription<int>(), true},     {GetMetaClassDescription<double>(), true},
        {GetMetaClassDescription<Vec>(), true},     {GetMetaClassDescription<bool>(), false},
        {GetMetaClassDescription<String>(), false}, {GetMetaClassDescription<Padded>(), false},
        {GetMetaClassDescription<Hero>(), false},   {GetMetaClassDescription<Symbol>(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Meta::IsStoredAsMemoryImage(c.type), c.image) << c.type->GetTypeName().CStr();
}

// Adds nothing to the fixture. It gives the array tests a suite name of their own with the same
// folder and cache handling.
class ElementArrays : public SerializeDefault {};

// The files have to match completely, header and version table included, so that a reader cannot
// tell how the array was written. The body is 3 * 12 = 36 bytes either way.
TEST_F(ElementArrays, BulkTransferStoresWhatElementWiseTransferStores)
{
    std::vector<Vec> v = {{1, 2, 3}, {4, 5, 6}, {-1, 0.5f, 8}};
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\save\\bulk.bin"), MetaStream::eMode_Write));
        EXPECT_EQ(Meta::SerializeElements(v.data(), 3, GetMetaClassDescription<Vec>(), out), eMetaOp_Succeed);
        // The stream has to be closed before the file is compared from outside.
        ASSERT_TRUE(out.Close());
    }
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\save\\each.bin"), MetaStream::eMode_Write));
        for (Vec& e : v)
            Meta::PerformOperation(&e, GetMetaClassDescription<Vec>(), nullptr, eMetaOp_Serialize, &out);
        ASSERT_TRUE(out.Close());
    }
    EXPECT_EQ(streamtest::ReadHostFile(mFolder.Host("bulk.bin")), streamtest::ReadHostFile(mFolder.Host("each.bin")));

    std::vector<Vec> back(3);
    MetaStream in;
    ASSERT_TRUE(in.Open(String("bulk.bin"), MetaStream::eMode_Read));
    EXPECT_EQ(Meta::SerializeElements(back.data(), 3, GetMetaClassDescription<Vec>(), in), eMetaOp_Succeed);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(back[i].x == v[i].x && back[i].y == v[i].y && back[i].z == v[i].z) << i;
}

// Both layouts are 12 bytes of floats, so a plain copy would seem to fit and put the old w into z,
// giving 6 for the second element. Mapping by name drops w and leaves z at 0.
TEST_F(ElementArrays, ElementsOfAnOlderLayoutAreRemappedOneByOne)
{
    GetMetaClassDescription<Vec>();
    OldLayout layout("struct SerVec", 12, MetaFlag_NoBlock);
    MetaMemberDescription x, y, w;
    InitMember(x, "x", 0, 0, &GetMetaClassDescription<float>);
    InitMember(y, "y", 4, 0, &GetMetaClassDescription<float>);
    InitMember(w, "w", 8, 0, &GetMetaClassDescription<float>);
    layout.Add(x);
    layout.Add(y);
    layout.Add(w);
    // Vec can stand in for the old layout because its floats lie at the described offsets 0, 4 and
    // 8; the third one is stored as w.
    std::vector<Vec> old = {{1, 2, 3}, {4, 5, 6}};
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\save\\oldvec.bin"), MetaStream::eMode_Write));
        EXPECT_EQ(Meta::SerializeElements(old.data(), 2, layout.Get(), out), eMetaOp_Succeed);
        ASSERT_TRUE(out.Close());
    }
    const String name = SerializedVersionInfo::MakeFileName(layout.Compiled().mTypeSymbol, layout.Compiled().mVersionCrc, false);
    ASSERT_TRUE(WriteVersRecord((std::string("c:\\save\\") + name.CStr()).c_str(), layout.Compiled()));

    std::vector<Vec> back(2);
    MetaStream in;
    ASSERT_TRUE(in.Open(String("oldvec.bin"), MetaStream::eMode_Read));
    EXPECT_EQ(Meta::SerializeElements(back.data(), 2, GetMetaClassDescription<Vec>(), in), eMetaOp_Succeed);
    EXPECT_FALSE(in.IsFailed());
    EXPECT_TRUE(back[1].x == 4 && back[1].y == 5 && back[1].z == 0);
}

// Two camps, the second with an odd mood (its member fails, the stream stays usable), in a
// plain file or an enciphered one (whose reads never lie in a copy of the file).
Bytes WriteCamps(bool plain)
{
    Camp camps[2];
    camps[0].mId = 5;
    camps[0].mTally.mCount = 2;
    camps[0].mTally.mMood.mValue = 4;
    // Holds as many numbers as mCount says, since the after-hook indexes it by that count when
    // writing.
    camps[0].mTally.mExtra = {70, 90};
    camps[0].mTicket = {31, 32};
    camps[0].mTail = 11;
    camps[1].mId = 6;
    camps[1].mTally.mCount = 1;
    camps[1].mTally.mMood.mValue = 3;
    camps[1].mTally.mExtra = {-8};
    camps[1].mTicket = {41, 42};
    camps[1].mTail = 12;
    MetaStream out;
    FileMemory file;
    EXPECT_TRUE(out.Open(String("c:\\save\\camps.bin"), MetaStream::eMode_Write));
    if (plain)
        out.SetPlainBody();
    // The results are not checked: the odd mood fails when written too. The rest of that camp is
    // still stored, which the reading tests depend on.
    for (Camp& camp : camps)
        Meta::PerformOperation(&camp, GetMetaClassDescription<Camp>(), nullptr, eMetaOp_Serialize, &out);
    EXPECT_TRUE(out.CloseInto(file));
    Bytes bytes(size_t(file.GetSize()));
    file.Seek(0, FileInterface::kSeekSet);
    file.Read(bytes.data(), int(bytes.size()));
    return bytes;
}

// What reading the camps gave: each camp's result and members, what Tally's operation and hooks
// saw, and whether the stream ended unusable.
struct CampsRead {
    std::vector<std::string> mCamps;
    std::vector<std::string> mLog;
    bool mbFailed = false;
};

// A camp as read, after the result it was read with: "result:id,count,mood,extras ,number,stub,tail".
std::string CampLine(int result, const Camp& camp)
{
    std::string line = std::to_string(result) + ":" + std::to_string(camp.mId) + "," +
                       std::to_string(camp.mTally.mCount) + "," + std::to_string(camp.mTally.mMood.mValue) + ",";
    for (int32_t extra : camp.mTally.mExtra)
        line += std::to_string(extra) + " ";
    line += "," + std::to_string(camp.mTicket.mNumber) + "," + std::to_string(camp.mTicket.mStub);
    return line + "," + std::to_string(camp.mTail);
}

CampsRead ReadCamps(const Bytes& bytes, bool planned, bool sections = true)
{
    // A switch for the whole process. With plans off, members are read through their own
    // operations; with plans on, a parent may run their hooks itself.
    Meta::SetMemberPlansUsed(planned);
    // Writing the camps logs its hook calls as well, so these have to go before the read is
    // recorded.
    gTallyLog.clear();
    CampsRead read;
    MetaStream in;
    if (sections) {
        EXPECT_TRUE(streamtest::OpenBytes(in, bytes));
    } else {
        auto* file = new NoSectionsFile();
        file->Write(bytes.data(), int(bytes.size()));
        file->Seek(0, FileInterface::kSeekSet);
        EXPECT_TRUE(in.OpenRead(file, String("archived.bin")));
    }
    // Stops once the stream is unusable, so the last camp listed is the one at which the data
    // ended.
    for (int i = 0; i < 2 && !in.IsFailed(); ++i) {
        Camp camp;
        const int result = Meta::PerformOperation(&camp, GetMetaClassDescription<Camp>(), nullptr, eMetaOp_Serialize, &in);
        read.mCamps.push_back(CampLine(result, camp));
    }
    // Put back for the tests that follow. The checks above are EXPECT and not ASSERT, so a failure
    // does not leave the function before this line.
    Meta::SetMemberPlansUsed(true);
    read.mLog = gTallyLog;
    read.mbFailed = in.IsFailed();
    return read;
}

// The same camps read as one run of array elements: the run's result stands before each camp.
CampsRead ReadCampRun(const Bytes& bytes, bool planned)
{
    Meta::SetMemberPlansUsed(planned);
    gTallyLog.clear();
    CampsRead read;
    MetaStream in;
    EXPECT_TRUE(streamtest::OpenBytes(in, bytes));
    Camp camps[2];
    // One result for the whole run: a failed element makes it a failure for both lines below,
    // including that of a camp which was read completely.
    const int result = Meta::SerializeElements(camps, 2, GetMetaClassDescription<Camp>(), in);
    for (const Camp& camp : camps)
        read.mCamps.push_back(CampLine(result, camp));
    Meta::SetMemberPlansUsed(true);
    read.mLog = gTallyLog;
    read.mbFailed = in.IsFailed();
    return read;
}

// A member whose type reads through hooks is read in place by its parent's read steps, with the
// same results as its own operation gives, a failed member included.
TEST_F(SerializeDefault, AMemberWithReadHooksReadsInPlaceAsItsOwnOperationReadsIt)
{
    for (bool plain : {true, false}) {
        SCOPED_TRACE(plain);
        const Bytes bytes = WriteCamps(plain);
        // The second camp has the result 0 because of its mood of 3, yet its extra number, ticket
        // and tail are right. One failed member does not stop the reading of those behind it.
        const std::vector<std::string> camps = {"1:5,2,4,70 90 ,31,32,11", "0:6,1,3,-8 ,41,42,12"};
        const CampsRead walked = ReadCamps(bytes, false);
        EXPECT_FALSE(walked.mbFailed);
        EXPECT_EQ(walked.mCamps, camps);
        EXPECT_EQ(walked.mLog, (std::vector<std::string>{"operation", "before", "after 1", "ticket operation",
                                                         "ticket 1", "operation", "before", "after 0",
                                                         "ticket operation", "ticket 1"}));
        // Twice: the first camp works the steps out, the second finds them known.
        for (int round = 0; round < 2; ++round) {
            const CampsRead planned = ReadCamps(bytes, true);
            EXPECT_FALSE(planned.mbFailed);
            EXPECT_EQ(planned.mCamps, camps);
            EXPECT_EQ(planned.mLog, (std::vector<std::string>{"before", "after 1", "ticket 1", "before", "after 0",
                                                              "ticket 1"}))
                << round;
        }
    }
}

// From a file without section sizes, hooked parts read in place the same way.
TEST_F(SerializeDefault, HookedPartsReadInPlaceFromFilesWithoutSections)
{
    Bytes bytes = {'E', 'R', 'T', 'M'};
    // Mood needs no entry, as its operation moves its number without asking for a version. The
    // header is 8 + 3 * 12 = 44 bytes.
    PutU32(bytes, 3);
    for (MetaClassDescription* type :
         {GetMetaClassDescription<Camp>(), GetMetaClassDescription<Tally>(), GetMetaClassDescription<Ticket>()}) {
        PutU64(bytes, type->mHash.mCrc64);
        PutU32(bytes, SerializedVersionInfo::GetCompiled(type)->mVersionCrc);
    }
    // Id; tally: count, mood, the extras; ticket: number, stub; tail.
    for (uint32_t word : {5u, 2u, 4u, 70u, 90u, 31u, 32u, 11u, 6u, 1u, 3u, uint32_t(-8), 41u, 42u, 12u})
        PutU32(bytes, word);
    const std::vector<std::string> camps = {"1:5,2,4,70 90 ,31,32,11", "0:6,1,3,-8 ,41,42,12"};
    const CampsRead walked = ReadCamps(bytes, false, false);
    EXPECT_FALSE(walked.mbFailed);
    EXPECT_EQ(walked.mCamps, camps);
    const CampsRead planned = ReadCamps(bytes, true, false);
    EXPECT_FALSE(planned.mbFailed);
    EXPECT_EQ(planned.mCamps, camps);
    EXPECT_EQ(planned.mLog, (std::vector<std::string>{"before", "after 1", "ticket 1", "before", "after 0", "ticket 1"}));
}

// Cut anywhere, the camps fail to read both ways, one by one and as a run of array elements: the
// camp the data ends in fails and marks the stream.
TEST_F(SerializeDefault, CampsCutAnywhereFailCleanlyThroughReadHooks)
{
    const Bytes bytes = WriteCamps(true);
    uint32_t tables = 0;
    std::memcpy(&tables, bytes.data() + 4, 4);
    // The first cut lies right behind the version table, with an empty body. With three entries
    // that is byte 44; cutting earlier would damage the header, which is not what is tested here.
    for (size_t end = 8 + 12 * size_t(tables); end < bytes.size(); ++end) {
        const Bytes cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(end));
        for (bool planned : {false, true}) {
            for (bool run : {false, true}) {
                ConsoleCapture console;
                const CampsRead read = run ? ReadCampRun(cut, planned) : ReadCamps(cut, planned);
                EXPECT_TRUE(read.mbFailed) << end << " " << planned << " " << run;
                // Has to hold before back() is called, which is undefined for an empty vector.
                ASSERT_FALSE(read.mCamps.empty());
                // The text starts with the result, so this asks for a failure of the last camp in
                // both kinds of read.
                EXPECT_EQ(read.mCamps.back().substr(0, 2), "0:") << end << " " << planned << " " << run;
            }
        }
    }
}

// Camps stored one after another read as a run of array elements: the elements after the first
// follow the read steps in one walk and give what the walk gives, members, hooks and the failed
// mood alike (cut anywhere, see CampsCutAnywhereFailCleanlyThroughReadHooks).
TEST_F(SerializeDefault, ARunOfElementsReadsThroughTheStepsAsTheWalkReadsIt)
{
    const Bytes bytes = WriteCamps(true);
    // Both lines start with 0, unlike in the test that reads camp by camp: the result belongs to
    // the run, and the second camp's mood fails it. The members of the first camp are the same as
    // there.
    const std::vector<std::string> camps = {"0:5,2,4,70 90 ,31,32,11", "0:6,1,3,-8 ,41,42,12"};
    const CampsRead walked = ReadCampRun(bytes, false);
    EXPECT_FALSE(walked.mbFailed);
    EXPECT_EQ(walked.mCamps, camps);
    for (int round = 0; round < 2; ++round) {
        const CampsRead planned = ReadCampRun(bytes, true);
        EXPECT_FALSE(planned.mbFailed);
        EXPECT_EQ(planned.mCamps, camps);
        EXPECT_EQ(planned.mLog, (std::vector<std::string>{"before", "after 1", "ticket 1", "before", "after 0",
                                                          "ticket 1"}))
            << round;
    }
}

} // namespace
