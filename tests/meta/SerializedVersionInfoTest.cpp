/*
 * Checks the version records that describe a type's serialized layout: how a record is compiled
 * from a class description, named, written and read back. The probe types differ from Point2 in
 * one respect each, such as order, names or sizes, to show what enters the version CRC. The file
 * tests store good and damaged records in a scratch folder and fetch them by type symbol and CRC.
 * Lookups go through a cache that outlives a single test and remembers failures as well as
 * records, so the order of writing, looking up and clearing matters throughout.
 */
#include "MetaSerializeTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "foundation/Crc.h"
#include "meta/MetaSymbolTypes.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace metatest;
using streamtest::PutString;
using streamtest::PutU32;
using streamtest::PutU64;
using streamtest::ScratchFolder;

namespace {

// The reference layout: the other two-member probes and WithHidden are compared with its CRC.
struct Point2 {
    float x = 0, y = 0;
};
// Same names and types as Point2 but in the opposite order, which must change the CRC.
struct Shuffled {
    float y = 0, x = 0;
};
// Differs from Point2 just in the name of its second member, which must change the CRC.
struct Renamed {
    float x = 0, v = 0;
};
struct Wider {
    float x = 0;
    double y = 0;  // another size and type, same nested CRC
};
// Its serialized members are those of Point2; the one between them is marked as not serialized and
// must leave the CRC alone.
struct WithHidden {
    float x = 0;
    int mCache = 0;
    float y = 0;
};
struct EmptyBlocked {};
struct MapNameProbe {};
struct TextureProbe {};

} // namespace

// Describes a type with two members, added in the order A, B, which is the order the CRC follows.
// The member descriptions are static because the class description is given their addresses, and
// each specialization has its own pair. The member's type is passed as a function, so it is not
// looked up here.
#define TWO_FLOATS(Type, A, B, Flags, Name)                                                                   \
    template <>                                                                                               \
    struct MetaType<Type> {                                                                                   \
        static const char* TypeInfoName() { return Name; }                                                    \
        static void InitMetaDescription(MetaClassDescription& d)                                              \
        {                                                                                                     \
            d.mFlags |= Flags;                                                                                \
            static MetaMemberDescription a, b;                                                                \
            InitMember(a, #A, offsetof(Type, A), 0, &GetMetaClassDescription<decltype(Type::A)>);              \
            InitMember(b, #B, offsetof(Type, B), 0, &GetMetaClassDescription<decltype(Type::B)>);              \
            d.AddMember(&a);                                                                                  \
            d.AddMember(&b);                                                                                  \
        }                                                                                                     \
    };
// An explicit specialization has to stand in a namespace that encloses its template, so these lie
// between the two unnamed namespaces, whose types remain visible here.
TWO_FLOATS(Point2, x, y, MetaFlag_NoBlock, "struct VersPoint2")
TWO_FLOATS(Shuffled, y, x, MetaFlag_NoBlock, "struct VersShuffled")
TWO_FLOATS(Renamed, x, v, MetaFlag_NoBlock, "struct VersRenamed")
TWO_FLOATS(Wider, x, y, MetaFlag_NoBlock, "struct VersWider")
#undef TWO_FLOATS

template <>
struct MetaType<WithHidden> {
    static const char* TypeInfoName() { return "struct VersWithHidden"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        d.mFlags |= MetaFlag_NoBlock;
        static MetaMemberDescription x, cache, y;
        InitMember(x, "x", offsetof(WithHidden, x), 0, &GetMetaClassDescription<float>);
        // The flag keeps this member out of the record and the CRC although it is part of the
        // description.
        InitMember(cache, "mCache", offsetof(WithHidden, mCache), MemberFlag_NotSerialized, &GetMetaClassDescription<int>);
        InitMember(y, "y", offsetof(WithHidden, y), 0, &GetMetaClassDescription<float>);
        d.AddMember(&x);
        d.AddMember(&cache);
        d.AddMember(&y);
    }
};
template <>
struct MetaType<EmptyBlocked> {
    // Without an InitMetaDescription the type has no members and never gets MetaFlag_NoBlock, so
    // it counts as blocked.
    static const char* TypeInfoName() { return "struct VersEmptyBlocked"; }
};
template <>
struct MetaType<TextureProbe> {
    // Cleaned, this is the name that the legacy "D3DTextureProbe" is rewritten to.
    static const char* TypeInfoName() { return "class ZarnTextureProbe"; }
};
template <>
struct MetaType<MapNameProbe> {
    // The brackets, colons and spaces in this name are what the file name tests need, and its
    // cleaned and raw forms give different file names.
    static const char* TypeInfoName() { return "class Map<class String,int,struct std::less<class String> >"; }
};

namespace {

// Starts from 0, so the result is the CRC of exactly these bytes.
uint32_t CrcOf(const Bytes& b)
{
    return CRC32(0, b.data(), uint32_t(b.size()));
}

TEST(SerializedVersionInfo, CompiledCrcsFollowBlockFlagMemberNamesAndNestedCrcs)
{
    // int and double differ in size but share a CRC, as neither is blocked nor has members. The
    // blocked type without members below gets another value, so the block flag alone makes a
    // difference.
    EXPECT_EQ(SerializedVersionInfo::GetCompiled(GetMetaClassDescription<int>())->mVersionCrc, 0x2144DF1Cu);
    EXPECT_EQ(SerializedVersionInfo::GetCompiled(GetMetaClassDescription<double>())->mVersionCrc, 0x2144DF1Cu);
    EXPECT_EQ(SerializedVersionInfo::GetCompiled(GetMetaClassDescription<EmptyBlocked>())->mVersionCrc, 0xFFFFFFFFu);

    // Four zero bytes for a type that is not blocked, then for each member its name without a
    // terminator and its nested CRC, low byte first: 0x2144DF1C is stored as 1C DF 44 21. That
    // makes 4 + 5 + 5 = 14 bytes.
    const Bytes expected = {0, 0, 0, 0, 'x', 0x1C, 0xDF, 0x44, 0x21, 'y', 0x1C, 0xDF, 0x44, 0x21};
    const SerializedVersionInfo* point = SerializedVersionInfo::GetCompiled(GetMetaClassDescription<Point2>());
    EXPECT_EQ(point->mVersionCrc, CrcOf(expected));
    EXPECT_EQ(point->mTypeSymbol, Symbol("VersPoint2"));
    EXPECT_EQ(point->mSize, 8);
    EXPECT_FALSE(point->mbBlocked);
    ASSERT_EQ(point->mMembers.GetSize(), 2);
    EXPECT_EQ(point->mMembers[1].mName, "y");
    EXPECT_EQ(point->mMembers[1].mTypeSymbol, Symbol("float"));
    EXPECT_EQ(point->mMembers[1].mSize, 4);
    EXPECT_FALSE(point->mMembers[1].mbBlocked);
    EXPECT_EQ(point->mMembers[1].mVersionCrc, 0x2144DF1Cu);

    auto crc = [](MetaClassDescription* d) { return SerializedVersionInfo::GetCompiled(d)->mVersionCrc; };
    EXPECT_NE(crc(GetMetaClassDescription<Shuffled>()), point->mVersionCrc);
    EXPECT_NE(crc(GetMetaClassDescription<Renamed>()), point->mVersionCrc);
    // Sizes and type symbols do not enter the CRC, nor do members that are not serialized.
    EXPECT_EQ(crc(GetMetaClassDescription<Wider>()), point->mVersionCrc);
    EXPECT_EQ(crc(GetMetaClassDescription<WithHidden>()), point->mVersionCrc);
    // The member that is not serialized is left out of the record altogether, not stored with a
    // mark.
    EXPECT_EQ(SerializedVersionInfo::GetCompiled(GetMetaClassDescription<WithHidden>())->mMembers.GetSize(), 2);
    // Built once and kept.
    EXPECT_EQ(SerializedVersionInfo::GetCompiled(GetMetaClassDescription<Point2>()), point);
}

TEST(SerializedVersionInfo, FileNamesUseBase36AndReplaceUnsafeCharacters)
{
    const struct {
        uint32_t value;
        const char* text;
    } numbers[] = {{0, "0"}, {35, "z"}, {36, "10"}, {0x2144DF1C, "98bcbg"}, {0xFFFFFFFF, "1z141z3"}};
    for (const auto& n : numbers)
        EXPECT_EQ(Meta::ToBase36(n.value), n.text) << n.value;

    // A file name is found from the symbol through the type's description, so int has to be
    // described first. A symbol without one gives the empty name, as the last check shows.
    GetMetaClassDescription<int>();
    const Symbol map = GetMetaClassDescription<MapNameProbe>()->mHash;
    EXPECT_EQ(SerializedVersionInfo::MakeFileName(Symbol("int"), 0x2144DF1C, false), "int(98bcbg).vers");
    // From "Map<String,int,less<String>>" each bracket becomes an underscore, while the commas
    // stay.
    EXPECT_EQ(SerializedVersionInfo::MakeFileName(map, 0x2144DF1C, false), "Map_String,int,less_String__(98bcbg).vers");
    // The undecorated form loses "class " but keeps "struct std::", so its space and colons become
    // underscores too, and the closing "> >" turns into three of them.
    EXPECT_EQ(SerializedVersionInfo::MakeFileName(map, 0x2144DF1C, true),
              "Map_String,int,struct_std__less_String___(98bcbg).vers");
    EXPECT_EQ(SerializedVersionInfo::MakeFileName(Symbol("NoSuchType"), 1, false), "");
}

// The format 1 body of a record, byte by byte.
Bytes Format1Body(const SerializedVersionInfo& r)
{
    Bytes b;
    // This word and the format number 1 open the layout. A body that starts with a text length,
    // like the one of 4000 further down, is taken as the older format.
    PutU32(b, 0xFFFFFFFF);
    PutU32(b, 1);
    PutU64(b, r.mTypeSymbol.mCrc64);
    PutU32(b, r.mVersionCrc);
    PutU32(b, uint32_t(r.mSize));
    // The block flag is stored as the character '1' or '0', not as a byte of value 1 or 0. The
    // member count follows it at offset 25.
    b.push_back(r.mbBlocked ? '1' : '0');
    PutU32(b, uint32_t(r.mMembers.GetSize()));
    for (int i = 0; i < r.mMembers.GetSize(); ++i) {
        PutString(b, r.mMembers[i].mName.CStr());
        PutU64(b, r.mMembers[i].mTypeSymbol.mCrc64);
        PutU32(b, uint32_t(r.mMembers[i].mSize));
        b.push_back(r.mMembers[i].mbBlocked ? '1' : '0');
        PutU32(b, r.mMembers[i].mVersionCrc);
    }
    return b;
}

// mFileName is not compared, so a record read from a file can be checked against one that was
// compiled or built by hand.
void ExpectSameRecord(const SerializedVersionInfo& a, const SerializedVersionInfo& b)
{
    EXPECT_EQ(a.mTypeSymbol, b.mTypeSymbol);
    EXPECT_EQ(a.mVersionCrc, b.mVersionCrc);
    EXPECT_EQ(a.mSize, b.mSize);
    EXPECT_EQ(a.mbBlocked, b.mbBlocked);
    // Stops this helper when the counts differ, since the loop indexes both lists by the count of
    // the first.
    ASSERT_EQ(a.mMembers.GetSize(), b.mMembers.GetSize());
    for (int i = 0; i < a.mMembers.GetSize(); ++i) {
        EXPECT_EQ(a.mMembers[i].mName, b.mMembers[i].mName);
        EXPECT_EQ(a.mMembers[i].mTypeSymbol, b.mMembers[i].mTypeSymbol);
        EXPECT_EQ(a.mMembers[i].mSize, b.mMembers[i].mSize);
        EXPECT_EQ(a.mMembers[i].mbBlocked, b.mMembers[i].mbBlocked);
        EXPECT_EQ(a.mMembers[i].mVersionCrc, b.mMembers[i].mVersionCrc);
    }
}

// The cache is static and answers for a pair of type and CRC without looking at the disk, so it is
// cleared on both sides of each test. The folder is a member and so exists before SetUp and until
// after TearDown.
class VersionRecordFiles : public ::testing::Test {
protected:
    void SetUp() override { SerializedVersionInfo::ClearCache(); }
    void TearDown() override { SerializedVersionInfo::ClearCache(); }
    ScratchFolder mFolder;
};

TEST_F(VersionRecordFiles, Format1IsWrittenAndBothFormatsReadTheSameRecord)
{
    const SerializedVersionInfo& point = *SerializedVersionInfo::GetCompiled(GetMetaClassDescription<Point2>());
    const String name = SerializedVersionInfo::MakeFileName(point.mTypeSymbol, point.mVersionCrc, false);
    // The name holds the type and the CRC, and the lookup below is given just those two, so both
    // sides must arrive at the same file name.
    ASSERT_TRUE(WriteVersRecord((std::string("c:\\save\\") + name.CStr()).c_str(), point));
    bool exact = false;
    EXPECT_EQ(ReadBody(name.CStr(), int(Format1Body(point).size()), &exact), Format1Body(point));
    EXPECT_TRUE(exact);

    const SerializedVersionInfo* read = SerializedVersionInfo::RetrieveVersionInfo(point.mTypeSymbol, point.mVersionCrc);
    ASSERT_NE(read, nullptr);
    ExpectSameRecord(*read, point);
    EXPECT_EQ(read->mFileName, name);

    // Format 0 names its types; an old renderer type name is rewritten to today's, and a name
    // that stays unknown gives the symbol 0.
    SerializedVersionInfo old = point;
    // 1234 is 34 * 36 + 10, in base 36 "ya", which is the part in brackets of the file name below.
    old.mVersionCrc = 1234;
    // A copy of the second member, renamed "z", makes room for a third type name, the one that
    // stays unknown.
    old.mMembers.AppendElement(old.mMembers[1]);
    old.mMembers[2].mName = "z";
    ASSERT_TRUE(WriteHostFile(mFolder.Host(std::string("VersPoint2(ya).vers")),
                              PlainStream(Format0Body(old, "struct VersPoint2", {"float", "D3DTextureProbe", "Nothing"}))));
    // The rewritten name turns into a symbol through this description, so it must exist before the
    // record is read.
    GetMetaClassDescription<TextureProbe>();
    const SerializedVersionInfo* zero = SerializedVersionInfo::RetrieveVersionInfo(point.mTypeSymbol, 1234);
    ASSERT_NE(zero, nullptr);
    // Changed after the file was written: these are the symbols the reader should arrive at from
    // the stored names.
    old.mMembers[1].mTypeSymbol = Symbol("ZarnTextureProbe");
    old.mMembers[2].mTypeSymbol = Symbol();
    ExpectSameRecord(*zero, old);
}

TEST_F(VersionRecordFiles, ARecordIsReadOnceAndTheUndecoratedNameIsTheFallback)
{
    const Symbol map = GetMetaClassDescription<MapNameProbe>()->mHash;
    SerializedVersionInfo record;
    record.mTypeSymbol = map;
    // 77 is 2 * 36 + 5, so the file name ends in "(25).vers".
    record.mVersionCrc = 77;
    const std::string undecorated = SerializedVersionInfo::MakeFileName(map, 77, true).CStr();
    // The file exists under the undecorated name alone, so the lookup succeeds just through the
    // fallback.
    ASSERT_TRUE(WriteHostFile(mFolder.Host(undecorated), PlainStream(Format1Body(record))));

    const SerializedVersionInfo* first = SerializedVersionInfo::RetrieveVersionInfo(map, 77);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mFileName, undecorated.c_str());
    // With the file gone, the second lookup can give the same address from the cache alone.
    std::filesystem::remove(mFolder.Host(undecorated));
    EXPECT_EQ(SerializedVersionInfo::RetrieveVersionInfo(map, 77), first);
}

TEST_F(VersionRecordFiles, MissingAndDamagedRecordsAreReportedAndNotKept)
{
    // A copy, because the CRC is changed and the compiled record is shared.
    SerializedVersionInfo point = *SerializedVersionInfo::GetCompiled(GetMetaClassDescription<Point2>());
    point.mVersionCrc = 5;
    const std::string name = SerializedVersionInfo::MakeFileName(point.mTypeSymbol, 5, false).CStr();
    const Bytes good = Format1Body(point);
    Bytes countPastEnd = good;
    // The count lies at offset 4 + 4 + 8 + 4 + 4 + 1 = 25, low byte first, so E8 03 makes it 0x3E8
    // = 1000.
    countPastEnd[4 + 4 + 8 + 4 + 4 + 1] = 0xE8;  // 1000 members, two stored
    countPastEnd[4 + 4 + 8 + 4 + 4 + 2] = 0x03;
    Bytes negativeCount = good;
    // Offset 28 is the top byte of the count; 0x80 there sets the sign bit.
    negativeCount[4 + 4 + 8 + 4 + 4 + 4] = 0x80;
    Bytes unknownFormat = good;
    // Offset 4 holds the low byte of the format number, right after the leading word.
    unknownFormat[4] = 2;
    Bytes longText;
    // Announces 4000 bytes of text where two follow.
    PutU32(longText, 4000);
    longText.insert(longText.end(), {'a', 'b'});
    const struct {
        const char* what;
        Bytes body;
    } cases[] = {
        {"truncated in the header", Bytes(good.begin(), good.begin() + 20)},
        {"truncated in a member", Bytes(good.begin(), good.end() - 3)},
        {"member count past the end", countPastEnd},
        {"negative member count", negativeCount},
        {"unknown format", unknownFormat},
        {"leading text past the end", longText},
    };
    for (const auto& c : cases) {
        // All cases use the same type and CRC, so without this the failure of the previous case
        // would answer for the next one.
        SerializedVersionInfo::ClearCache();
        ASSERT_TRUE(WriteHostFile(mFolder.Host(name), PlainStream(c.body)));
        // Made anew for each case, so a message of an earlier case cannot satisfy the check.
        ConsoleCapture console;
        EXPECT_EQ(SerializedVersionInfo::RetrieveVersionInfo(point.mTypeSymbol, 5), nullptr) << c.what;
        EXPECT_TRUE(console.Contains(name)) << c.what;
    }
    // A failure is remembered like a record: mending the file changes nothing until the cache is
    // cleared.
    ASSERT_TRUE(WriteHostFile(mFolder.Host(name), PlainStream(good)));
    EXPECT_EQ(SerializedVersionInfo::RetrieveVersionInfo(point.mTypeSymbol, 5), nullptr);
    SerializedVersionInfo::ClearCache();
    EXPECT_NE(SerializedVersionInfo::RetrieveVersionInfo(point.mTypeSymbol, 5), nullptr);
}

TEST_F(VersionRecordFiles, AMissingRecordIsLookedForAndReportedOnce)
{
    const SerializedVersionInfo& point = *SerializedVersionInfo::GetCompiled(GetMetaClassDescription<Point2>());
    const std::string name = SerializedVersionInfo::MakeFileName(point.mTypeSymbol, 6, false).CStr();
    ConsoleCapture console;
    EXPECT_EQ(SerializedVersionInfo::RetrieveVersionInfo(point.mTypeSymbol, 6), nullptr);
    EXPECT_TRUE(console.Contains("missing or unreadable"));
    // One failed lookup may print several lines, so their number is measured here instead of being
    // assumed.
    const size_t reported = console.Lines().size();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SerializedVersionInfo::RetrieveVersionInfo(point.mTypeSymbol, 6), nullptr);
    // Appearing later does not matter: the pair is not looked for again.
    ASSERT_TRUE(WriteHostFile(mFolder.Host(name), PlainStream(Format1Body(point))));
    EXPECT_EQ(SerializedVersionInfo::RetrieveVersionInfo(point.mTypeSymbol, 6), nullptr);
    EXPECT_EQ(console.Lines().size(), reported);
    // Another CRC of the same type is a lookup of its own.
    EXPECT_EQ(SerializedVersionInfo::RetrieveVersionInfo(point.mTypeSymbol, 7), nullptr);
    // The lookup for CRC 7 reports as much as the first one did, which doubles the total; the
    // repeated lookups for CRC 6 added nothing.
    EXPECT_EQ(console.Lines().size(), 2 * reported);
}

TEST(SerializedVersionInfoSave, WritesFormat1IntoTheToolFoldersMetaFolderOnce)
{
    // mkdtemp writes the final name into its argument, so this has to be a writable array.
    char pattern[] = "/tmp/zarn-vers-XXXXXX";
    const std::string host = mkdtemp(pattern);
    std::filesystem::create_directories(host + "/meta");
    DirectoryWin32 tool(String("c:\\tool\\"), String(host.c_str()));
    DirectoryWin32 meta(String("c:\\tool\\meta\\"), String((host + "/meta").c_str()));
    {
        // The file system is made in an inner scope, so it is gone before the two directories it
        // points to.
        FileSysBase fs;
        // Save puts its file into this folder, and adding it here lets ReadBody find the file by
        // its bare name.
        fs.AddDirectory(&meta, false);
        fs.SetSpecialDirectory(2, &meta);
        fs.SetSpecialDirectory(3, &tool);
        // A copy again, since its members and CRC are altered below while the compiled record
        // stays the reference.
        SerializedVersionInfo point = *SerializedVersionInfo::GetCompiled(GetMetaClassDescription<Point2>());
        point.Save();
        const std::string name = SerializedVersionInfo::MakeFileName(point.mTypeSymbol, point.mVersionCrc, false).CStr();
        bool exact = false;
        EXPECT_EQ(ReadBody(name.c_str(), int(Format1Body(point).size()), &exact), Format1Body(point));
        EXPECT_TRUE(exact);

        // A record file that exists anywhere is never overwritten.
        const auto before = std::filesystem::last_write_time(host + "/meta/" + name);
        // With no members the record would now give a shorter body. The file must still hold the
        // two compiled members, and its write time must not move.
        point.mMembers.ClearElements();
        point.Save();
        EXPECT_EQ(ReadBody(name.c_str(), int(Format1Body(*SerializedVersionInfo::GetCompiled(
                                                  GetMetaClassDescription<Point2>())).size())),
                  Format1Body(*SerializedVersionInfo::GetCompiled(GetMetaClassDescription<Point2>())));
        EXPECT_EQ(std::filesystem::last_write_time(host + "/meta/" + name), before);

        // Without this special directory Save has no place to write to and must say so.
        fs.SetSpecialDirectory(3, nullptr);
        ConsoleCapture console;
        // A CRC not saved before gives a new file name, so Save does not stop at the existing file
        // and gets as far as opening one.
        point.mVersionCrc = 9;
        point.Save();
        EXPECT_TRUE(console.Contains("SerializedVersionInfo::Save: Unable to open \"VersPoint2(9).vers\" for writing."));
        fs.RemoveDirectoryA(&meta);
    }
    std::filesystem::remove_all(host);
}

} // namespace
