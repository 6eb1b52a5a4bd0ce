// Enciphered files are read and written many blocks at a time: whatever the sizes of the reads,
// skips and sections, and wherever the copies of the file begin and end, the stream must see the
// bytes the block rules give, at the positions the file has them.
#include "MetaStreamTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "meta/MetaStream.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace streamtest;

namespace {

constexpr uint8_t kMagic[4] = {0xAA, 0xDE, 0xAF, 0x64};

// A memory file that counts the reads it was asked for, and may hold back its last bytes while
// its size still counts them (a file that gives fewer bytes than it holds).
class CountingFile : public FileMemory {
public:
    explicit CountingFile(int heldBack = 0) : mHeldBack(heldBack) {}
    int Read(void* buffer, int count) override
    {
        ++mReads;
        const int left = FileMemory::GetSize() - mHeldBack - Tell();
        return FileMemory::Read(buffer, std::max(0, std::min(count, left)));
    }
    int mReads = 0;

private:
    int mHeldBack;
};

// The enciphered file of the given body, from offset bytes into a larger file.
Bytes EncipheredFile(const Bytes& body, int offset = 0)
{
    Bytes rest;
    PutU32(rest, 0);
    rest.insert(rest.end(), body.begin(), body.end());
    rest = EncodeBlocks(rest, 256, 8, 24);
    Bytes file = Pattern(size_t(offset), 9);
    file.insert(file.end(), kMagic, kMagic + 4);
    file.insert(file.end(), rest.begin(), rest.end());
    return file;
}

// The stream file of the given body with an empty version table, enciphered or plain.
Bytes StreamFile(const Bytes& body, bool enciphered)
{
    if (enciphered)
        return EncipheredFile(body);
    Bytes file;
    PutU32(file, MetaStream::kPlainWriteMagic);
    PutU32(file, 0);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

CountingFile* CountingCopy(const Bytes& bytes, int heldBack = 0)
{
    auto* file = new CountingFile(heldBack);
    file->Write(bytes.data(), int(bytes.size()));
    file->Seek(0, FileInterface::kSeekSet);
    return file;
}

enum Kind { kRead, kSkip, kSection, kSkipSection };
struct Step {
    Kind kind;
    int count;
};

TEST(MetaStreamCipherWindow, ReadsOfAnySizeSeeTheBodyAcrossTheCopies)
{
    // Sizes straddle blocks, the 64 KB copy and the direct-read threshold; sections end inside
    // and beyond the copy they start in; skips land in the next copy and mid-block.
    const Step steps[] = {{kRead, 1},          {kRead, 3},        {kRead, 251},     {kRead, 257},
                          {kSkip, 7},          {kRead, 65536},    {kRead, 100},     {kSection, 12},
                          {kSection, 70001},   {kRead, 33000},    {kSkip, 0},       {kRead, 32767},
                          {kSkip, 131000},     {kRead, 13},       {kSkipSection, 900}, {kRead, 70000},
                          {kSkipSection, 66000}, {kRead, 255}};
    Bytes body = Pattern(500000, 5);
    size_t end = 0;
    for (const Step& step : steps) {
        if (step.kind == kSection || step.kind == kSkipSection) {
            for (int b = 0; b < 4; ++b)
                body[end + size_t(b)] = uint8_t(uint32_t(step.count) >> (8 * b));
        }
        end += size_t(step.count);
    }
    for (int offset : {0, 13}) {
        const Bytes file = EncipheredFile(body, offset);
        CountingFile* counting = CountingCopy(file);
        MetaStream stream;
        ASSERT_TRUE(stream.OpenRead(counting, String("odd.bin"), offset));
        ASSERT_TRUE(stream.IsEncrypted());
        const int bodyStart = offset + 8;
        int at = 0;
        for (const Step& step : steps) {
            if (step.kind == kSkip) {
                ASSERT_TRUE(stream.Advance(step.count)) << at;
            } else if (step.kind == kSection || step.kind == kSkipSection) {
                uint8_t head[4];
                ASSERT_TRUE(stream.BeginBlock()) << at;
                ASSERT_EQ(stream.ReadData(head, 4), 4) << at;
                EXPECT_EQ(0, std::memcmp(head, body.data() + at + 4, 4)) << at;
                if (step.kind == kSkipSection) {
                    ASSERT_TRUE(stream.SkipToEndOfBlock()) << at;
                }
                ASSERT_TRUE(stream.EndBlock()) << at;
            } else {
                Bytes got(size_t(step.count));
                ASSERT_EQ(stream.ReadData(got.data(), step.count), step.count) << at;
                ASSERT_EQ(0, std::memcmp(got.data(), body.data() + at, size_t(step.count))) << at;
            }
            at += step.count;
            EXPECT_EQ(stream.GetPosition(), bodyStart + at) << at;
            EXPECT_EQ(stream.GetRemainingBytes(), int(body.size()) - at) << at;
        }
        EXPECT_FALSE(stream.IsFailed());

        // The rest, a few bytes at a time, up to the final partial block (stored plain).
        ASSERT_EQ((body.size() + 4) % 256 != 0, true);
        Bytes rest(body.size() - size_t(at));
        for (size_t i = 0; i < rest.size(); i += 3) {
            const int n = int(std::min<size_t>(3, rest.size() - i));
            ASSERT_EQ(stream.ReadData(rest.data() + i, n), n) << i;
        }
        EXPECT_EQ(0, std::memcmp(rest.data(), body.data() + at, rest.size()));
        EXPECT_EQ(stream.GetRemainingBytes(), 0);

        // Half a MB in 64 KB copies: a handful of reads, never one per block.
        EXPECT_LE(counting->mReads, 20) << offset;

        ConsoleCapture capture;
        uint8_t past = 0;
        EXPECT_EQ(stream.ReadData(&past, 1), 0);
        EXPECT_TRUE(stream.IsFailed());
        EXPECT_TRUE(capture.Contains("past the end"));
    }
}

TEST(MetaStreamCipherWindow, SmallReadsOfALargeFileTakeItAWindowAtATime)
{
    const Bytes body = Pattern(1 << 20, 3);
    CountingFile* counting = CountingCopy(EncipheredFile(body));
    MetaStream stream;
    ASSERT_TRUE(stream.OpenRead(counting, String("large.bin")));
    Bytes got(body.size());
    for (size_t at = 0; at < got.size(); at += 4)
        ASSERT_EQ(stream.ReadData(got.data() + at, 4), 4);
    EXPECT_EQ(got, body);
    // The magic with the first 2 KB, then 16 copies of 64 KB, the last one short.
    EXPECT_LE(counting->mReads, 1 + 16);
}

TEST(MetaStreamCipherWindow, TruncatedAndShortFilesFailTheReadThatReachesTheGap)
{
    const Bytes body = Pattern(200000, 4);
    const Bytes file = EncipheredFile(body);
    struct Case {
        const char* name;
        int keep;      // bytes of the file kept
        int heldBack;  // bytes the file counts but does not give
        const char* line;
    };
    const Case cases[] = {
        {"cut mid-copy", 100003, 0, "past the end"},
        {"cut mid-block of the first copy", 30001, 0, "past the end"},
        {"gives less mid-copy", int(file.size()), 100000, "fewer bytes"},
        {"gives less past the first copy", int(file.size()), 60000, "fewer bytes"},
    };
    for (const Case& c : cases) {
        const Bytes kept(file.begin(), file.begin() + c.keep);
        const int given = c.keep - c.heldBack - 8;
        // A cut file's last partial block is its final one and reads (as stored); a file that
        // gives less than it counts has only its whole blocks.
        const int wholeEnd = (given + 4) / 256 * 256 - 4;
        const int limit = c.heldBack == 0 ? given : wholeEnd;
        for (int piece : {4, 1000, 70000, 140000}) {
            ConsoleCapture capture;
            MetaStream stream;
            ASSERT_TRUE(stream.OpenRead(CountingCopy(kept, c.heldBack), String("cut.bin"))) << c.name;
            Bytes got(body.size());
            int at = 0;
            while (at + piece <= int(body.size()) && stream.ReadData(got.data() + at, piece) == piece)
                at += piece;
            EXPECT_TRUE(stream.IsFailed()) << c.name << " " << piece;
            EXPECT_TRUE(capture.Contains(c.line)) << c.name << " " << piece;
            // Every piece within what the file gives read whole; the first one past it failed.
            EXPECT_LE(at, limit) << c.name << " " << piece;
            EXPECT_GT(at + piece, limit) << c.name << " " << piece;
            EXPECT_EQ(0, std::memcmp(got.data(), body.data(), size_t(std::min(at, wholeEnd)))) << c.name;
        }
    }
}

// The rest of a file taken whole is the body from the position on, deciphered, and the reads
// after it come from that copy without asking the file again.
TEST(MetaStreamCipherWindow, TheRestTakenWholeIsTheBodyAndLaterReadsComeFromIt)
{
    for (bool enciphered : {true, false}) {
        for (int size : {100, 3000, 70000, 300000}) {
            for (int before : {0, 5, 2051}) {
                if (before > size)
                    continue;
                const Bytes body = Pattern(size_t(size), uint8_t(size));
                CountingFile* counting = CountingCopy(StreamFile(body, enciphered));
                MetaStream stream;
                ASSERT_TRUE(stream.OpenRead(counting, String("rest.bin")));
                Bytes got(body.size());
                if (before > 0) {
                    ASSERT_EQ(stream.ReadData(got.data(), before), before);
                }
                int count = -1;
                const uint8_t* rest = stream.TakeRest(count);
                const std::string where = std::to_string(size) + (enciphered ? " enciphered " : " plain ") +
                                          std::to_string(before);
                ASSERT_NE(rest, nullptr) << where;
                ASSERT_EQ(count, size - before) << where;
                EXPECT_EQ(0, std::memcmp(rest, body.data() + before, size_t(count))) << where;
                EXPECT_EQ(stream.GetRemainingBytes(), count) << where;

                const int reads = counting->mReads;
                for (int at = before; at < size; at += 7) {
                    const int n = std::min(7, size - at);
                    ASSERT_EQ(stream.ReadData(got.data() + at, n), n) << where << " at " << at;
                }
                EXPECT_EQ(got, body) << where;
                EXPECT_EQ(counting->mReads, reads) << where;
                EXPECT_FALSE(stream.IsFailed()) << where;
            }
        }
    }
}

// A stream taken over stands where the first stood, reads on and seeks back as the first would;
// the first is left closed, its close a success with nothing to do.
TEST(MetaStreamCipherWindow, AStreamTakenOverReadsOnAndSeeksBackWhereTheFirstStood)
{
    for (bool enciphered : {true, false}) {
        for (int before : {0, 5, 300, 2051, 70001}) {
            const int size = 150000;
            const Bytes body = Pattern(size_t(size), 77);
            MetaStream first;
            ASSERT_TRUE(first.OpenRead(CountingCopy(StreamFile(body, enciphered)), String("over.bin")));
            Bytes got(body.size());
            if (before > 0) {
                ASSERT_EQ(first.ReadData(got.data(), before), before);
            }
            const int position = first.GetPosition();
            const std::string where = (enciphered ? "enciphered " : "plain ") + std::to_string(before);
            MetaStream second;
            ASSERT_TRUE(second.TakeOver(first)) << where;
            EXPECT_FALSE(first.IsOpen()) << where;
            EXPECT_TRUE(first.Close()) << where;
            MetaStream closed;
            EXPECT_FALSE(closed.TakeOver(first)) << where << ": nothing is left to take";
            EXPECT_FALSE(second.TakeOver(closed)) << where << ": an open stream takes nothing over";
            EXPECT_EQ(second.GetPosition(), position) << where;
            EXPECT_EQ(second.GetRemainingBytes(), size - before) << where;
            // In pieces that cross blocks and windows, then back to the start and again.
            for (int at = before; at < size;) {
                const int n = std::min(40000 + at % 13, size - at);
                ASSERT_EQ(second.ReadData(got.data() + at, n), n) << where << " at " << at;
                at += n;
            }
            EXPECT_EQ(got, body) << where;
            const int start = position - before;
            ASSERT_TRUE(second.SeekTo(start + 1001)) << where;
            Bytes again(5000);
            ASSERT_EQ(second.ReadData(again.data(), 5000), 5000) << where;
            EXPECT_EQ(0, std::memcmp(again.data(), body.data() + 1001, 5000)) << where;
            EXPECT_FALSE(second.IsFailed()) << where;
            ConsoleCapture console;
            EXPECT_FALSE(second.SeekTo(start + size + 1)) << where;
            EXPECT_TRUE(second.IsFailed()) << where;
        }
    }
}

TEST(MetaStreamCipherWindow, TheRestOfAFileThatGivesLessIsRefused)
{
    for (bool enciphered : {true, false}) {
        ConsoleCapture capture;
        MetaStream stream;
        ASSERT_TRUE(stream.OpenRead(CountingCopy(StreamFile(Pattern(100000, 6), enciphered), 3000), String("short.bin")));
        int count = -1;
        EXPECT_EQ(stream.TakeRest(count), nullptr) << enciphered;
        EXPECT_EQ(count, 0) << enciphered;
        EXPECT_TRUE(stream.IsFailed()) << enciphered;
        EXPECT_TRUE(capture.Contains("fewer bytes")) << enciphered;
    }
}

// What Close writes is the block rules applied to the version table and body, byte for byte,
// for bodies that end anywhere around a block and the 64 KB the close gathers at a time.
TEST(MetaStreamCipherWindow, WrittenFilesFollowTheBlockRulesAtEverySize)
{
    ScratchFolder folder;
    for (int size : {0, 1, 235, 236, 237, 491, 65512, 65513, 65536, 65536 * 2 - 20, 200001}) {
        for (bool plainBody : {false, true}) {
            const Bytes body = Pattern(size_t(size), uint8_t(size));
            MetaStream out;
            ASSERT_TRUE(out.Open(String("c:\\save\\w.bin"), MetaStream::eMode_Write));
            if (plainBody)
                out.SetPlainBody();
            out.AddVersionInfo(0x1122334455667788ull, 0xABCDEF01u);
            // Written in pieces of odd sizes.
            for (int at = 0; at < size; at += 777)
                out.WriteData(body.data() + at, std::min(777, size - at));
            const Bytes file = CloseIntoBytes(out);

            Bytes rest;
            PutU32(rest, 1);
            PutU64(rest, 0x1122334455667788ull);
            PutU32(rest, 0xABCDEF01u);
            rest.insert(rest.end(), body.begin(), body.end());
            Bytes expected;
            PutU32(expected, plainBody ? MetaStream::kPlainWriteMagic : MetaStream::kWriteMagic);
            const Bytes blocks = plainBody ? rest : EncodeBlocks(rest, 256, 8, 24);
            expected.insert(expected.end(), blocks.begin(), blocks.end());
            ASSERT_EQ(file, expected) << size << (plainBody ? " plain" : " enciphered");

            MetaStream in;
            ASSERT_TRUE(OpenBytes(in, file));
            Bytes back(body.size());
            if (size > 0) {
                ASSERT_EQ(in.ReadData(back.data(), size), size) << size;
            }
            EXPECT_EQ(back, body) << size;
        }
    }
}

} // namespace
