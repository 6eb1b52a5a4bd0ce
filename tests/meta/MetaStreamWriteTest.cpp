#include "MetaStreamTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "meta/MetaStream.h"
#include "meta/SerializedVersionInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace streamtest;

namespace {

// The result is that of Close, because a write can still fail there; a stream that does not open
// gives false before anything is written.
bool WriteBody(const char* name, const Bytes& body)
{
    MetaStream stream;
    if (!stream.Open(String(name), MetaStream::eMode_Write))
        return false;
    stream.WriteData(body.data(), int(body.size()));
    return stream.Close();
}

// A failed open and a short read both give an empty array, so comparing with a non-empty body
// fails instead of looking at a half-filled buffer.
Bytes ReadBody(const char* name, int length)
{
    MetaStream stream;
    Bytes body(static_cast<size_t>(length));
    if (!stream.Open(String(name), MetaStream::eMode_Read) || stream.ReadData(body.data(), length) != length)
        return Bytes();
    return body;
}

TEST(MetaStreamWrite, SixHundredByteBodyIsStoredAsEncipheredInvertedAndPlainBlocks)
{
    ScratchFolder folder;
    const Bytes body = Pattern(600);
    ASSERT_TRUE(WriteBody("c:\\save\\six.bin", body));

    const Bytes file = ReadHostFile(folder.Host("six.bin"));
    // Four magic bytes, then a 4-byte version count and the 600 body bytes: 604 bytes, cut into
    // blocks of 256, 256 and 92.
    ASSERT_EQ(file.size(), 4u + 604u);
    EXPECT_EQ(GetU32(file, 0), 0x64AFDEAAu);
    // Block 0 is file bytes 4 to 259, as the magic stays outside the cipher. Deciphered, it holds
    // the count and the first 252 body bytes.
    Bytes block0(file.begin() + 4, file.begin() + 260);
    Blowfish bf;
    bf.InitDefaultKey();
    bf.DecryptBuffer(block0.data(), 256);
    EXPECT_EQ(GetU32(block0, 0), 0u); // no version entries
    EXPECT_EQ(0, std::memcmp(block0.data() + 4, body.data(), 252));
    // Block 1, file bytes 260 to 515, has every bit flipped and holds body bytes 252 to 507.
    for (size_t i = 0; i < 256; ++i)
        ASSERT_EQ(uint8_t(~file[260 + i]), body[252 + i]) << i;
    // The short last block is stored as it is: it starts at 4 + 256 + 256 = 516 in the file and at
    // 252 + 256 = 508 in the body, which leaves 92 bytes.
    EXPECT_EQ(0, std::memcmp(file.data() + 516, body.data() + 508, 92));

    EXPECT_EQ(ReadBody("six.bin", 600), body);
}

TEST(MetaStreamWrite, SectionsStringsAndVersionsRoundTrip)
{
    ScratchFolder folder;
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\save\\round.bin"), MetaStream::eMode_Write));
        SerializedVersionInfo info;
        info.mTypeSymbol = Symbol("Chore");
        info.mVersionCrc = 0x1234;
        out.AddVersionInfo(info);
        out.AddVersionInfo(Symbol("int").mCrc64, 0x2144DF1C);
        // Adding an entry that is already there returns it and adds nothing, so the count below
        // stays at 2.
        EXPECT_EQ(out.AddVersionInfo(info).mVersionCrc, 0x1234u);
        EXPECT_EQ(out.GetVersionInfoCount(), 2);

        ASSERT_TRUE(out.BeginBlock());
        String hello("hello");
        out.SerializeString(hello);
        int32_t value = -5;
        out.WriteData(&value, 4);
        // An empty section nested at the end of the outer one costs just its own size word.
        ASSERT_TRUE(out.BeginBlock());
        ASSERT_TRUE(out.EndBlock());
        ASSERT_TRUE(out.EndBlock());
        // The explicit length 5 carries the zero byte into the String; a plain literal would end
        // at it.
        String withZero("ab\0cd", 5);
        out.SerializeString(withZero);
        String empty;
        out.SerializeString(empty);
        ASSERT_TRUE(out.Close());
    }
    MetaStream in;
    ASSERT_TRUE(in.Open(String("round.bin"), MetaStream::eMode_Read));
    EXPECT_EQ(in.GetFullPath(), "c:\\save\\round.bin");
    ASSERT_EQ(in.GetVersionInfoCount(), 2);
    EXPECT_EQ(in.GetVersionInfo(0).mTypeSymbolCrc, Symbol("Chore").mCrc64);
    EXPECT_EQ(in.GetVersionInfo(1).mVersionCrc, 0x2144DF1Cu);

    // Section sizes count their own four bytes: 9 (string) + 4 (int) + 4 (empty section) + 4.
    const int sectionStart = in.GetPosition();
    uint32_t outerSize = 0;
    ASSERT_EQ(in.ReadData(&outerSize, 4), 4);
    EXPECT_EQ(outerSize, 21u);
    // 13 bytes are the string, a 4-byte length and 5 letters, followed by the 4-byte int.
    uint8_t skip[13];
    in.ReadData(skip, 13);
    uint32_t innerSize = 0;
    in.ReadData(&innerSize, 4);
    EXPECT_EQ(innerSize, 4u);
    // The empty section ends the outer one, so after its size word the stream stands at the end of
    // both: 4 + 13 + 4 = 21.
    EXPECT_EQ(in.GetPosition(), sectionStart + 21);

    // The preset text shows that reading replaces the content, also when the stored string is
    // empty. Just "ab" is left of the five characters, and the string after it still reads
    // correctly.
    String zeroCut("old");
    ASSERT_TRUE(in.SerializeString(zeroCut));
    EXPECT_EQ(zeroCut, "ab");
    String emptied("old");
    ASSERT_TRUE(in.SerializeString(emptied));
    EXPECT_EQ(emptied, "");
    EXPECT_FALSE(in.IsFailed());
}

TEST(MetaStreamWrite, SectionRoundTripThroughTheSectionCalls)
{
    ScratchFolder folder;
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\save\\nest.bin"), MetaStream::eMode_Write));
        // With their size words the outer sections take 62, 162 and 262 bytes. After the 4-byte
        // version count the third starts at 228, so its filler crosses the block boundary at 256.
        for (int i = 0; i < 3; ++i) {
            out.BeginBlock();
            const Bytes filler = Pattern(size_t(100 * i + 50));
            out.WriteData(filler.data(), int(filler.size()));
            out.BeginBlock();
            out.WriteData(&i, 4);
            out.EndBlock();
            out.EndBlock();
        }
        // The destructor closes, and so writes, the file.
    }
    MetaStream in;
    ASSERT_TRUE(in.Open(String("nest.bin"), MetaStream::eMode_Read));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(in.BeginBlock());
        // Skipping exactly the filler puts the stream on the size word that the next BeginBlock
        // reads.
        ASSERT_TRUE(in.Advance(100 * i + 50));
        ASSERT_TRUE(in.BeginBlock());
        int value = -1;
        in.ReadData(&value, 4);
        EXPECT_EQ(value, i);
        ASSERT_TRUE(in.EndBlock());
        ASSERT_TRUE(in.EndBlock());
    }
    EXPECT_FALSE(in.IsFailed());
}

TEST(MetaStreamWrite, AFailedWriteLeavesThePreviousFile)
{
    ScratchFolder folder;
    const Bytes first = Pattern(300, 1);
    ASSERT_TRUE(WriteBody("c:\\save\\data.bin", first));
    // The stored bytes are the reference, not the body, so the check below covers the file exactly
    // as it lay on disk.
    const Bytes onDisk = ReadHostFile(folder.Host("data.bin"));

    ConsoleCapture capture;
    {
        // A section left open: the body is incomplete and must not replace the file.
        MetaStream stream;
        ASSERT_TRUE(stream.Open(String("c:\\save\\data.bin"), MetaStream::eMode_Write));
        stream.BeginBlock();
        stream.WriteData(first.data(), 10);
        EXPECT_FALSE(stream.Close());
    }
    {
        // The directory became unavailable before the close.
        MetaStream stream;
        ASSERT_TRUE(stream.Open(String("c:\\save\\data.bin"), MetaStream::eMode_Write));
        stream.WriteData(first.data(), 20);
        folder.Directory().SetUnavailable(true);
        EXPECT_FALSE(stream.Close());
        // Made available again before this stream is destroyed and before the folder is looked at
        // below.
        folder.Directory().SetUnavailable(false);
    }
    EXPECT_EQ(ReadHostFile(folder.Host("data.bin")), onDisk);
    // The list of names shows that neither failed close left a second file behind.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"data.bin"});

    const Bytes second = Pattern(5000, 2);
    ASSERT_TRUE(WriteBody("c:\\save\\DATA.bin", second)); // names match without regard to case
    EXPECT_EQ(ReadBody("data.bin", 5000), second);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"data.bin"});
}

TEST(MetaStreamWrite, OpenFailuresAreReported)
{
    ScratchFolder folder;
    ConsoleCapture capture;
    MetaStream missing;
    EXPECT_FALSE(missing.Open(String("missing.bin"), MetaStream::eMode_Read));
    EXPECT_TRUE(capture.Contains("Unable to open \"missing.bin\"."));

    MetaStream elsewhere;
    EXPECT_FALSE(elsewhere.Open(String("d:\\nowhere\\x.bin"), MetaStream::eMode_Write));
    // After a failed Open there is nothing to write, and Close counts that as success.
    EXPECT_TRUE(elsewhere.Close());

    // Written directly to the host folder, so the file starts with "hell" where a stream has its
    // magic.
    std::FILE* f = std::fopen(folder.Host("plain.txt").c_str(), "wb");
    std::fputs("hello there", f);
    std::fclose(f);
    MetaStream notStream;
    EXPECT_FALSE(notStream.Open(String("plain.txt"), MetaStream::eMode_Read));
    EXPECT_TRUE(notStream.IsFailed());
    EXPECT_TRUE(capture.Contains("\"" + folder.Host("plain.txt") + "\" is not a meta stream file."));
}

// Each stream enciphers only what it writes itself: a stream whose body is still being written
// while another one closes keeps a plain body, and both files read back.
TEST(MetaStreamWrite, InterleavedStreamsStayIntact)
{
    ScratchFolder folder;
    const Bytes bodyA = Pattern(3000, 1), bodyB = Pattern(4100, 2);
    MetaStream a, b;
    ASSERT_TRUE(a.Open(String("c:\\save\\a.bin"), MetaStream::eMode_Write));
    ASSERT_TRUE(b.Open(String("c:\\save\\b.bin"), MetaStream::eMode_Write));
    a.WriteData(bodyA.data(), 1000);
    b.WriteData(bodyB.data(), 2000);
    a.WriteData(bodyA.data() + 1000, 2000);
    // At this point b has taken 2000 of its 4100 bytes and must be able to go on after a has
    // closed.
    ASSERT_TRUE(a.Close());
    b.WriteData(bodyB.data() + 2000, 2100);
    ASSERT_TRUE(b.Close());
    EXPECT_EQ(ReadBody("a.bin", 3000), bodyA);
    EXPECT_EQ(ReadBody("b.bin", 4100), bodyB);
}

} // namespace

TEST(MetaStreamWrite, APlainBodyLiesInTheFileWhereTheDataOffsetSays)
{
    ScratchFolder folder;
    const Bytes raw = Pattern(300);
    int offset = 0;
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\save\\plain.bin"), MetaStream::eMode_Write));
        out.SetPlainBody();
        out.AddVersionInfo(0x1122334455667788ull, 0xABCDEF01u);
        uint8_t word[4] = {1, 2, 3, 4};
        out.WriteData(word, 4);
        // The offset is taken between the word and the raw bytes, so it is where the next write
        // will land in the file.
        offset = out.GetDataOffset();
        out.WriteData(raw.data(), int(raw.size()));
        ASSERT_TRUE(out.Close());
    }
    // Magic, count, one 12-byte entry, the word: then the raw bytes as written.
    EXPECT_EQ(offset, 4 + 4 + 12 + 4);
    const Bytes file = ReadHostFile(folder.Host("plain.bin"));
    ASSERT_EQ(file.size(), size_t(offset) + raw.size());
    EXPECT_EQ(GetU32(file, 0), MetaStream::kPlainWriteMagic);
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), file.begin() + offset));

    MetaStream in;
    ASSERT_TRUE(in.Open(String("plain.bin"), MetaStream::eMode_Read));
    EXPECT_FALSE(in.IsEncrypted());
    uint8_t word[4];
    ASSERT_EQ(in.ReadData(word, 4), 4);
    EXPECT_EQ(in.GetDataOffset(), offset);
    ASSERT_NE(in.GetFileInterface(), nullptr);
    // The size is that of the whole file, header included, so the data offset can be used directly
    // as a position in it.
    EXPECT_EQ(in.GetFileInterface()->GetSize(), int(file.size()));
}
