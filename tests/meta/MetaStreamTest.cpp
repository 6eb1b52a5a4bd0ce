/*
 * Checks how MetaStream reads its file layouts, both plain and enciphered, and how it reacts to
 * damaged input. Each test assembles a file byte by byte (magic, version count, version entries,
 * body), opens it from memory and compares what comes back with the bytes it put in. For
 * enciphered files the magic stays plain and everything after it goes through the block encoder,
 * so block 0 begins at the version count. Type names in version tables resolve against registered
 * class descriptions, which are shared state; the fixture rebuilds them around each test.
 */
#include "MetaStreamTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaStream.h"
#include "meta/MetaType.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace streamtest;

namespace {
// Has no members because the tests use only its description, meaning the name below and the hash
// stored with it.
struct ZarnTexture {};
} // namespace

// Supplies the name the description is registered under. Older files spell this type "class
// D3DTexture", and OlderLayoutNamesResolveToCurrentTypes expects that spelling to lead to this
// type's hash.
template <>
struct MetaType<ZarnTexture> {
    static const char* TypeInfoName() { return "class ZarnTexture"; }
};

namespace {

// Starts each test with the old descriptions released and int and ZarnTexture requested anew.
// Description pointers fetched in a test must not be kept past TearDown, which releases them.
class MetaStreamRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        Meta::ReleaseAllDescriptions();
        GetMetaClassDescription<int>();
        GetMetaClassDescription<ZarnTexture>();
    }
    void TearDown() override { Meta::ReleaseAllDescriptions(); }
};

// Writes the layout 3 magic and the count, but no entries. A caller passing a non-zero count must
// append that many 12-byte entries (8-byte type symbol, 4-byte version) itself, or leave them out
// on purpose to get a damaged file.
Bytes PlainHeader(uint32_t count)
{
    Bytes b = {'E', 'R', 'T', 'M'};
    PutU32(b, count);
    return b;
}

TEST_F(MetaStreamRead, PlainStreamWithNoVersionsOpensEmpty)
{
    MetaStream stream;
    ASSERT_TRUE(OpenBytes(stream, PlainHeader(0)));
    EXPECT_EQ(stream.GetLayoutVersion(), 3);
    EXPECT_FALSE(stream.IsEncrypted());
    EXPECT_EQ(stream.GetVersionInfoCount(), 0);
    EXPECT_FALSE(stream.IsFailed());
    EXPECT_TRUE(stream.Close());
}

// One magic with the scheme it stands for. The last three fields go to EncodeBlocks, which takes a
// modulus by the two intervals, so they may be 0 only where enciphered is false.
struct MagicCase {
    uint8_t bytes[4];
    int layout;
    bool enciphered;
    int blockSize, cipherInterval, invertInterval;
};

// Every magic reads: version table and a body long enough to pass plain blocks of every scheme.
TEST_F(MetaStreamRead, AllSevenMagicsRead)
{
    const MagicCase cases[] = {
        {{'N', 'I', 'B', 'M'}, 1, false, 0, 0, 0},
        {{'S', 'E', 'B', 'M'}, 1, true, 64, 64, 100},
        {{0xFB, 0xDE, 0xAF, 0x64}, 2, true, 128, 32, 80},
        {{0x91, 0x40, 0x79, 0xEB}, 2, true, 128, 32, 80},
        {{0x64, 0x17, 0x4A, 0xFB}, 2, true, 128, 32, 80},
        {{'E', 'R', 'T', 'M'}, 3, false, 0, 0, 0},
        {{0xAA, 0xDE, 0xAF, 0x64}, 3, true, 256, 8, 24},
    };
    // With 64-byte blocks the first whole plain block after the start is number 100, at byte 6400;
    // with 128-byte blocks it is number 80, at byte 10240. A body much shorter than 12000 bytes
    // would stop before the latter.
    const Bytes body = Pattern(12000);
    const uint64_t intSymbol = GetMetaClassDescription<int>()->mHash.mCrc64;
    for (const MagicCase& c : cases) {
        Bytes rest;
        PutU32(rest, 1);
        // Layout 3 stores the type as a 64-bit symbol, while layouts 1 and 2 store a
        // length-prefixed name. Both must come out as the same symbol below.
        if (c.layout == 3)
            PutU64(rest, intSymbol);
        else
            PutString(rest, "int");
        PutU32(rest, 0x2144DF1C);
        rest.insert(rest.end(), body.begin(), body.end());
        if (c.enciphered)
            rest = EncodeBlocks(rest, c.blockSize, c.cipherInterval, c.invertInterval);
        // The magic is put in front after encoding, since it has to be readable before the block
        // scheme is known and does not count towards block offsets.
        Bytes file(c.bytes, c.bytes + 4);
        file.insert(file.end(), rest.begin(), rest.end());

        MetaStream stream;
        ASSERT_TRUE(OpenBytes(stream, file)) << c.layout;
        EXPECT_EQ(stream.GetLayoutVersion(), c.layout);
        EXPECT_EQ(stream.IsEncrypted(), c.enciphered);
        ASSERT_EQ(stream.GetVersionInfoCount(), 1);
        EXPECT_EQ(stream.GetVersionInfo(0).mTypeSymbolCrc, intSymbol);
        EXPECT_EQ(stream.GetVersionInfo(0).mVersionCrc, 0x2144DF1Cu);
        Bytes read(body.size());
        // A single read spans the whole body, so it has to decode across block boundaries and
        // finish in the partial last block.
        ASSERT_EQ(stream.ReadData(read.data(), int(read.size())), int(read.size()));
        EXPECT_EQ(read, body) << "magic of layout " << c.layout << " block size " << c.blockSize;
        EXPECT_FALSE(stream.IsFailed());
    }
}

// Covers names that need translating: an old type name, a name that is already current, and a
// template whose argument is an old name. The "class " prefixes have to go at both levels.
TEST_F(MetaStreamRead, OlderLayoutNamesResolveToCurrentTypes)
{
    Bytes rest;
    PutU32(rest, 3);
    PutString(rest, "class D3DTexture");
    PutU32(rest, 11);
    PutString(rest, "int");
    PutU32(rest, 22);
    PutString(rest, "class Nowhere<class D3DTexture>");
    PutU32(rest, 33);
    const uint64_t texture = GetMetaClassDescription<ZarnTexture>()->mHash.mCrc64;
    const uint64_t integer = GetMetaClassDescription<int>()->mHash.mCrc64;

    // The table is 4 + 24 + 11 + 39 = 78 bytes, less than one 128-byte block, so EncodeBlocks
    // leaves it unchanged. The second pass therefore checks a table lying wholly in the final
    // partial block.
    for (bool enciphered : {false, true}) {
        Bytes file = enciphered ? Bytes{0xFB, 0xDE, 0xAF, 0x64} : Bytes{'N', 'I', 'B', 'M'};
        const Bytes encoded = enciphered ? EncodeBlocks(rest, 128, 32, 80) : rest;
        file.insert(file.end(), encoded.begin(), encoded.end());
        ConsoleCapture capture;
        MetaStream stream;
        ASSERT_TRUE(OpenBytes(stream, file));
        ASSERT_EQ(stream.GetVersionInfoCount(), 3);
        EXPECT_EQ(stream.GetVersionInfo(0).mTypeSymbolCrc, texture);
        EXPECT_EQ(stream.GetVersionInfo(1).mTypeSymbolCrc, integer);
        // A type without a description is no failure: its translated name is still hashed, its
        // version is kept, and a warning is all that marks it.
        EXPECT_EQ(stream.GetVersionInfo(2).mTypeSymbolCrc, Symbol("Nowhere<ZarnTexture>").mCrc64);
        EXPECT_EQ(stream.GetVersionInfo(2).mVersionCrc, 33u);
        EXPECT_TRUE(capture.Contains("Warning! Didn't find meta class desription for \"Nowhere<ZarnTexture>\""));
        EXPECT_NE(stream.FindVersionInfo(GetMetaClassDescription<ZarnTexture>()), nullptr);
        EXPECT_FALSE(stream.IsFailed());
    }
}

// Answers are remembered per stream: a second file read through the same stream object must get
// the first matching entry of its own table, never the position the last file's answer had.
TEST_F(MetaStreamRead, VersionLookupsAnswerFromTheOpenFilesTable)
{
    MetaClassDescription* integer = GetMetaClassDescription<int>();
    const uint64_t crc = integer->mHash.mCrc64;
    auto table = [](std::initializer_list<std::pair<uint64_t, uint32_t>> entries) {
        Bytes b = PlainHeader(uint32_t(entries.size()));
        for (const auto& [type, version] : entries) {
            PutU64(b, type);
            PutU32(b, version);
        }
        return b;
    };
    struct Case {
        Bytes file;
        // 0 can stand for "not found" because no table below uses it as a version.
        uint32_t expected;  // 0: not found
    };
    // The order matters, as each table would expose an answer kept from the one before. Case 1
    // answers at index 1, where case 2 holds 22 instead of 21. Case 2 answers at index 0, where
    // case 3 has another type. Case 3 finds nothing, which would be wrong for case 4, whose match
    // is at index 2.
    const Case cases[] = {
        {table({{7, 1}, {crc, 11}, {crc, 12}}), 11},
        {table({{crc, 21}, {crc, 22}}), 21},
        {table({{9, 1}}), 0},
        {table({{9, 1}, {3, 2}, {crc, 41}}), 41},
    };
    MetaStream stream;
    for (const Case& c : cases) {
        ASSERT_TRUE(OpenBytes(stream, c.file));
        // The second ask repeats the lookup once an answer has been remembered, including the
        // answer that there is no entry.
        for (int ask = 0; ask < 2; ++ask) {
            const MetaStream::VersionInfoEntry* entry = stream.FindVersionInfo(integer);
            if (c.expected == 0) {
                EXPECT_EQ(entry, nullptr);
            } else {
                ASSERT_NE(entry, nullptr);
                EXPECT_EQ(entry->mVersionCrc, c.expected);
            }
        }
        stream.Close();
    }
}

TEST_F(MetaStreamRead, VersionCountOf1000IsAcceptedAnd1001Refused)
{
    Bytes full = PlainHeader(1000);
    // Multiplying by 977 gives every entry a different type symbol, and the version equals the
    // index, so entry 999 can be checked by its value.
    for (int i = 0; i < 1000; ++i) {
        PutU64(full, uint64_t(i) * 977);
        PutU32(full, uint32_t(i));
    }
    MetaStream ok;
    ASSERT_TRUE(OpenBytes(ok, full));
    EXPECT_EQ(ok.GetVersionInfoCount(), 1000);
    EXPECT_EQ(ok.GetVersionInfo(999).mVersionCrc, 999u);

    // The count follows the 4-byte magic, low byte first: 1001 is 0x3E9, stored as E9 03 00 00.
    full[4] = 0xE9; // 1001
    full[5] = 0x03;
    ConsoleCapture capture;
    MetaStream refused;
    EXPECT_FALSE(OpenBytes(refused, full));
    EXPECT_TRUE(refused.IsFailed());
    // Closing still reports success after a refused open.
    EXPECT_TRUE(refused.Close());
}

// Damaged input: each fails with the stream flagged and a console line, never reading past the data.
TEST_F(MetaStreamRead, DamagedStreamsFailCleanly)
{
    // A case with opens set to false has no act, because the failure must already have happened
    // during opening. Where act is given, opening succeeds and act triggers the failure.
    struct Case {
        const char* name;
        Bytes file;
        bool opens;
        int (*act)(MetaStream&); // result 0 expected for failure
    };
    // Appends the given words and then filler bytes to an empty version table. For example, {1000}
    // with 8 extra gives a section claiming 1000 bytes where only 12 exist, its size field
    // included.
    auto withBody = [](std::initializer_list<uint32_t> words, size_t extra) {
        Bytes b = PlainHeader(0);
        for (uint32_t w : words)
            PutU32(b, w);
        b.insert(b.end(), extra, 'x');
        return b;
    };
    // Declares one version whose name is 50 bytes long, with just three bytes behind it.
    Bytes nameTooLong = {'N', 'I', 'B', 'M'};
    PutU32(nameTooLong, 1);
    PutU32(nameTooLong, 50);
    nameTooLong.insert(nameTooLong.end(), {'i', 'n', 't'});

    // The string case yields 0 only if the call fails and the target still holds "keep", so a
    // failed read must not alter it. A section size counts its own 4-byte field, which makes 2
    // impossible.
    const Case cases[] = {
        {"string past the end", withBody({100}, 3), true,
         [](MetaStream& s) { String t("keep"); const bool ok = s.SerializeString(t); return int(ok) + int(!(t == "keep")); }},
        {"section past the end", withBody({1000}, 8), true, [](MetaStream& s) { return int(s.BeginBlock()); }},
        {"section smaller than its size field", withBody({2}, 8), true, [](MetaStream& s) { return int(s.BeginBlock()); }},
        {"read past the end", withBody({}, 3), true,
         [](MetaStream& s) { uint8_t b[4]; return s.ReadData(b, 4); }},
        {"skip past the end", withBody({}, 3), true, [](MetaStream& s) { return int(s.Advance(4)); }},
        {"version name past the end", nameTooLong, false, nullptr},
        {"count 1001", PlainHeader(1001), false, nullptr},
        {"count past the data", PlainHeader(3), false, nullptr},
        {"no magic", Bytes{'X', 'Y', 'Z', 'W', 0, 0, 0, 0}, false, nullptr},
        {"shorter than a magic", Bytes{'E', 'R'}, false, nullptr},
    };
    for (const Case& c : cases) {
        ConsoleCapture capture;
        MetaStream stream;
        EXPECT_EQ(OpenBytes(stream, c.file), c.opens) << c.name;
        if (c.act != nullptr) {
            EXPECT_EQ(c.act(stream), 0) << c.name;
        }
        EXPECT_TRUE(stream.IsFailed()) << c.name;
        EXPECT_FALSE(capture.Lines().empty()) << c.name;
    }
}

TEST_F(MetaStreamRead, TruncatedEncipheredBlockFailsTheReadPastIt)
{
    Bytes rest;
    PutU32(rest, 0);
    const Bytes body = Pattern(600);
    rest.insert(rest.end(), body.begin(), body.end());
    Bytes file = {0xAA, 0xDE, 0xAF, 0x64};
    const Bytes encoded = EncodeBlocks(rest, 256, 8, 24);
    // Keeps all of block 0 and 44 bytes of block 1. Opening still works because the version count
    // lies in block 0.
    file.insert(file.end(), encoded.begin(), encoded.begin() + 300); // block 1 cut short

    ConsoleCapture capture;
    MetaStream stream;
    ASSERT_TRUE(OpenBytes(stream, file));
    // Block 0 holds the 4-byte count and 252 body bytes, so this read uses it up exactly. The next
    // one asks for the other 348 and must return 0, not the part that is there.
    Bytes first(252);
    ASSERT_EQ(stream.ReadData(first.data(), 252), 252);
    EXPECT_EQ(0, std::memcmp(first.data(), body.data(), 252));
    Bytes rest600(600);
    EXPECT_EQ(stream.ReadData(rest600.data(), 348), 0);
    EXPECT_TRUE(stream.IsFailed());
    EXPECT_TRUE(capture.Contains("past the end"));
}

TEST_F(MetaStreamRead, SectionsAreSkippedToTheirEndInPlainAndEncipheredStreams)
{
    // A section of 700 content bytes, then a marker; readers leave most of the section unread.
    Bytes rest;
    PutU32(rest, 0);
    // The size includes its own field: 4 + 700. The section runs from byte 4 to byte 708 after the
    // magic, so in the enciphered file it starts in block 0 and the markers lie in the partial
    // last block.
    PutU32(rest, 704);
    const Bytes content = Pattern(700, 3);
    rest.insert(rest.end(), content.begin(), content.end());
    PutU32(rest, 0xC0FFEE01);
    PutU32(rest, 0xC0FFEE02);

    enum Skip { kEndBlock, kSkipToEnd, kAdvance };
    for (bool enciphered : {false, true}) {
        Bytes file = enciphered ? Bytes{0xAA, 0xDE, 0xAF, 0x64} : Bytes{'E', 'R', 'T', 'M'};
        const Bytes encoded = enciphered ? EncodeBlocks(rest, 256, 8, 24) : rest;
        file.insert(file.end(), encoded.begin(), encoded.end());
        for (Skip skip : {kEndBlock, kSkipToEnd, kAdvance}) {
            MetaStream stream;
            ASSERT_TRUE(OpenBytes(stream, file));
            uint8_t head[10];
            if (skip == kAdvance) {
                // No BeginBlock here, so the size field has to be skipped along with the content.
                ASSERT_TRUE(stream.Advance(4 + 700));
            } else {
                ASSERT_TRUE(stream.BeginBlock());
                ASSERT_EQ(stream.ReadData(head, 10), 10);
                EXPECT_EQ(0, std::memcmp(head, content.data(), 10));
                if (skip == kSkipToEnd) {
                    ASSERT_TRUE(stream.SkipToEndOfBlock());
                }
                // Without SkipToEndOfBlock, EndBlock itself must move past the 690 unread bytes;
                // after it, EndBlock must stay where it is.
                ASSERT_TRUE(stream.EndBlock());
            }
            uint32_t marker[2] = {};
            ASSERT_EQ(stream.ReadData(marker, 8), 8);
            EXPECT_EQ(marker[0], 0xC0FFEE01u) << "enciphered " << enciphered << " skip " << skip;
            EXPECT_EQ(marker[1], 0xC0FFEE02u) << "enciphered " << enciphered << " skip " << skip;
            EXPECT_FALSE(stream.IsFailed());
        }
    }
}

TEST_F(MetaStreamRead, PositionInsideAnEncipheredBlockCountsFromTheBlockStart)
{
    Bytes rest;
    PutU32(rest, 0);
    const Bytes body = Pattern(1000);
    rest.insert(rest.end(), body.begin(), body.end());
    Bytes file = {0xAA, 0xDE, 0xAF, 0x64};
    const Bytes encoded = EncodeBlocks(rest, 256, 8, 24);
    file.insert(file.end(), encoded.begin(), encoded.end());
    MetaStream stream;
    ASSERT_TRUE(OpenBytes(stream, file));
    // Positions count from the start of the file: 4 bytes of magic plus 4 of count.
    EXPECT_EQ(stream.GetPosition(), 8);
    uint8_t buf[300];
    stream.ReadData(buf, 10);
    EXPECT_EQ(stream.GetPosition(), 18);
    // Crosses from block 0 into block 1, which begins at file position 260. The position must
    // follow the bytes handed out, not the size of the decoded block.
    stream.ReadData(buf, 300);
    EXPECT_EQ(stream.GetPosition(), 318);
    EXPECT_EQ(0, std::memcmp(buf, body.data() + 10, 300));
}

TEST_F(MetaStreamRead, EmbeddedStreamStartsAtItsOffset)
{
    // Ten unrelated bytes come first, so the magic is found only if reading starts at the offset.
    // The whole file is 22 bytes, which puts offset 1000 far beyond its end.
    Bytes file = Pattern(10);
    const Bytes stream = PlainHeader(0);
    file.insert(file.end(), stream.begin(), stream.end());
    PutU32(file, 0xABCD1234);
    MetaStream embedded;
    ASSERT_TRUE(OpenBytes(embedded, file, 10));
    uint32_t value = 0;
    ASSERT_EQ(embedded.ReadData(&value, 4), 4);
    EXPECT_EQ(value, 0xABCD1234u);

    ConsoleCapture capture;
    MetaStream beyond;
    EXPECT_FALSE(OpenBytes(beyond, file, 1000));
    EXPECT_TRUE(beyond.IsFailed());
}

// Plain files are taken a few KB at a time: reads of every size, skips and sections must see the
// file's bytes at the file's positions wherever the copies begin and end.
TEST_F(MetaStreamRead, PlainReadsOfAnySizeSeeTheFileAcrossItsCopies)
{
    enum Kind { kRead, kSkip, kSection };
    // For a section, count is the full size including the 4-byte size field, so every kind of step
    // moves the position by exactly count.
    struct Step {
        Kind kind;
        int count;
    };
    // Sizes straddle the copy size and the direct-read threshold; sections end inside and
    // beyond the copy they start in.
    const Step steps[] = {{kRead, 1},    {kRead, 3},     {kRead, 4},    {kSkip, 7},    {kRead, 2000},
                          {kRead, 100},  {kSection, 12}, {kRead, 1024}, {kRead, 1023}, {kSection, 3000},
                          {kSkip, 0},    {kRead, 5000},  {kRead, 13},   {kSkip, 2040}, {kRead, 9}};
    Bytes body = Pattern(16000, 5);
    // Walks the steps once ahead of time to write each section's size where that section will
    // start. The 3000-byte section starts at 4174 and gets B8 0B 00 00. This must precede building
    // the file, as body also serves as the expected data.
    size_t end = 0;
    for (const Step& step : steps) {
        if (step.kind == kSection) {
            for (int b = 0; b < 4; ++b)
                body[end + size_t(b)] = uint8_t(uint32_t(step.count) >> (8 * b));
        }
        end += size_t(step.count);
    }
    for (int offset : {0, 10}) {
        Bytes file = Pattern(size_t(offset));
        const Bytes header = PlainHeader(0);
        file.insert(file.end(), header.begin(), header.end());
        file.insert(file.end(), body.begin(), body.end());
        MetaStream stream;
        ASSERT_TRUE(OpenBytes(stream, file, offset));
        // Positions include the offset of an embedded stream: with offset 10 the body starts at
        // 18.
        const int bodyStart = offset + 8;
        int at = 0;
        for (const Step& step : steps) {
            if (step.kind == kSkip) {
                ASSERT_TRUE(stream.Advance(step.count)) << at;
            } else if (step.kind == kSection) {
                uint8_t head[4];
                ASSERT_TRUE(stream.BeginBlock()) << at;
                ASSERT_EQ(stream.ReadData(head, 4), 4) << at;
                // The content starts 4 bytes into the section, after the size field that
                // BeginBlock consumed. EndBlock then skips what is left, 4 bytes of the small
                // section and 2992 of the large one.
                EXPECT_EQ(0, std::memcmp(head, body.data() + at + 4, 4)) << at;
                ASSERT_TRUE(stream.EndBlock()) << at;
            } else {
                Bytes got(size_t(step.count));
                ASSERT_EQ(stream.ReadData(got.data(), step.count), step.count) << at;
                EXPECT_EQ(0, std::memcmp(got.data(), body.data() + at, size_t(step.count))) << at;
            }
            at += step.count;
            EXPECT_EQ(stream.GetPosition(), bodyStart + at);
            EXPECT_EQ(stream.GetRemainingBytes(), int(body.size()) - at);
        }
        EXPECT_FALSE(stream.IsFailed());

        // A read one byte longer than what is left fails and takes nothing; what is left reads whole.
        ConsoleCapture capture;
        // The steps cover 14236 of the 16000 bytes, so 1764 remain and this asks for 1765. The
        // failure flag does not block the later read that fits.
        Bytes rest(body.size() - size_t(at) + 1);
        EXPECT_EQ(stream.ReadData(rest.data(), int(rest.size())), 0);
        EXPECT_TRUE(stream.IsFailed());
        EXPECT_TRUE(capture.Contains("past the end"));
        EXPECT_EQ(stream.ReadData(rest.data(), int(rest.size()) - 1), int(rest.size()) - 1);
        EXPECT_EQ(0, std::memcmp(rest.data(), body.data() + at, rest.size() - 1));
    }
}

// A file whose size says more than it gives: the read that reaches the gap gets the bytes that
// are there, and the stream is marked unusable.
TEST_F(MetaStreamRead, PlainFileThatGivesFewerBytesThanItsSizeFailsTheRead)
{
    // Reports 100 bytes more than it holds, so a read can pass the stream's size check and still
    // run out of data in the file.
    class Overstated : public FileMemory {
    public:
        int GetSize() override { return FileMemory::GetSize() + 100; }
    };
    for (int first : {4, 1500}) {
        Bytes bytes = PlainHeader(0);
        const Bytes body = Pattern(3000);
        bytes.insert(bytes.end(), body.begin(), body.end());
        // MemoryFile would create an ordinary FileMemory, so its steps are repeated here,
        // including the seek back to the start after writing.
        auto* file = new Overstated();
        file->Write(bytes.data(), int(bytes.size()));
        file->Seek(0, FileInterface::kSeekSet);
        ConsoleCapture capture;
        MetaStream stream;
        ASSERT_TRUE(stream.OpenRead(file, String("short.bin")));
        // The stream believes 3100 body bytes exist, so asking for 3050 in total is within range,
        // yet only 3000 are there. With first at 1500, the second read asks for 1550 and gets
        // 1500.
        Bytes got(3050);
        ASSERT_EQ(stream.ReadData(got.data(), first), first);
        EXPECT_EQ(stream.ReadData(got.data() + first, 3050 - first), 3000 - first) << first;
        EXPECT_EQ(0, std::memcmp(got.data(), body.data(), 3000)) << first;
        EXPECT_TRUE(stream.IsFailed());
        EXPECT_TRUE(capture.Contains("fewer bytes")) << first;
    }
}

// Needs no fixture, as no version table is read. The second Close checks that closing can be
// repeated.
TEST(MetaStreamLifecycle, ClosingAStreamThatWasNeverOpenedSucceeds)
{
    MetaStream stream;
    EXPECT_TRUE(stream.Close());
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(stream.GetPosition(), 0);
}

} // namespace
