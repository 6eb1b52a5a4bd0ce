/*
 * Reads archives in two ways: ones the engine's writer builds from memory, and ones that
 * HandArchive assembles byte by byte, for header versions and damage the writer would not produce.
 * OpenBytes turns such bytes into an open archive, and ReadEntry carries a file through open, read
 * and close. Captured console lines show what the reader reports. Later tests cover lookup by
 * name, parent archives, the directory chain, files that outlive their archive, and threads. Open
 * files share the archive's read position, which decides between duplicate names.
 */
#include "ArchiveTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "meta/KZArchive.h"
#include "meta/KZArchive_File.h"

#include <gtest/gtest.h>

#include <thread>
#include <zlib.h>

using namespace archive_test;

namespace {

struct ArchiveSetup {
    const char* label;
    int dataMode;
    bool enciphered;
};

// Data mode and enciphering are independent of each other, so all four combinations are covered.
const ArchiveSetup kSetups[] = {
    {"plain", KZArchive::kDataModePlain, false},
    {"chunked", KZArchive::kDataModeChunked, false},
    {"plain enciphered", KZArchive::kDataModePlain, true},
    {"chunked enciphered", KZArchive::kDataModeChunked, true},
};

// The files hold 3000 + 2500 + 0 + 700 = 6200 bytes. They are not in name order, which lets the
// test see that the archive sorts them.
std::vector<SourceFile> SampleFiles()
{
    return {
        {"Readme.TXT", TextBytes(3000, 1)},
        {"noise.bin", NoiseBytes(2500, 7)},  // does not deflate: a chunk of it is stored whole
        {"empty.dat", {}},
        {"tail.txt", TextBytes(700, 3)},
    };
}

// Gives the single byte 0xEE when the file cannot be opened, which keeps that case apart from an
// empty file, whose result has no bytes. piece is the size of each read, so a small value forces
// many reads across chunk borders.
Bytes ReadEntry(KZArchive& archive, const char* name, int piece = 4096)
{
    FileInterface* file = archive.OpenFile(String(name), FileInterface::kModeRead);
    if (file == nullptr)
        return Bytes{0xEE};
    Bytes bytes = ReadRest(*file, piece);
    archive.CloseAndDeleteFile(file);
    return bytes;
}

TEST(KZArchiveRead, WhatTheWriterWritesReadsBackByteForByte)
{
    TempFolder folder;
    ConsoleCapture console;
    const std::vector<SourceFile> files = SampleFiles();
    // Every setup builds at the same path, so each archive replaces the one before it.
    for (const ArchiveSetup& setup : kSetups) {
        SCOPED_TRACE(setup.label);
        const String path = folder.Path("sample.kzarch");
        BuildOptions options;
        options.dataMode = setup.dataMode;
        options.chunkSizeKB = 1;
        options.enciphered = setup.enciphered;
        ASSERT_TRUE(BuildFromMemory(path, files, options));

        KZArchive archive;
        archive.Open(path);
        ASSERT_TRUE(archive.IsOpen());
        EXPECT_EQ(archive.GetVersion(), 8);
        EXPECT_EQ(archive.IsEnciphered(), setup.enciphered);
        EXPECT_EQ(archive.GetDataMode(), setup.dataMode);
        ASSERT_EQ(archive.GetEntryCount(), 4);
        // In name order the entries are empty.dat, noise.bin, readme.txt and tail.txt, at 0 to 3.
        EXPECT_STREQ(archive.GetEntry(0).mpName, "empty.dat");
        EXPECT_STREQ(archive.GetEntry(2).mpName, "readme.txt");  // stored lower-cased
        for (const SourceFile& f : files) {
            EXPECT_EQ(ReadEntry(archive, f.name.c_str()), f.bytes) << f.name;
            // 77 does not divide 1024 (13 reads make 1001 bytes), so the reads run across chunk
            // borders at changing places.
            EXPECT_EQ(ReadEntry(archive, f.name.c_str(), 77), f.bytes) << f.name;
        }
        if (setup.dataMode == KZArchive::kDataModeChunked) {
            const std::vector<int32_t>& sizes = archive.GetChunkSizes();
            // The files are packed end to end before they are cut into chunks: six full ones make
            // 6144 bytes, and a seventh holds the last 56.
            EXPECT_EQ(sizes.size(), 7u);  // 6200 bytes in 1 KB chunks
            // A stored size equal to the chunk size marks a chunk that was kept as it is. A
            // smaller one marks a deflated chunk.
            EXPECT_NE(std::find(sizes.begin(), sizes.end(), 1024), sizes.end());
            EXPECT_NE(std::find_if(sizes.begin(), sizes.end(), [](int32_t s) { return s < 1024; }), sizes.end());
        }
    }
}

TEST(KZArchiveRead, ReadsCrossChunksAndStopAtTheFileEnd)
{
    TempFolder folder;
    ConsoleCapture console;
    const Bytes first = TextBytes(1000, 5);
    const Bytes second = TextBytes(5000, 9);  // starts 1000 bytes into the first 1 KB chunk
    BuildOptions options;
    options.dataMode = KZArchive::kDataModeChunked;
    options.chunkSizeKB = 1;
    ASSERT_TRUE(BuildFromMemory(folder.Path("c.kzarch"), {{"first.txt", first}, {"second.txt", second}}, options));
    KZArchive archive;
    archive.Open(folder.Path("c.kzarch"));
    FileInterface* file = archive.OpenFile("second.txt", FileInterface::kModeRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize(), 5000);

    // Positions count from the start of second.txt. Adding 1000 gives the place in the data area,
    // so position 24 is byte 1024, where the second chunk begins.
    const struct {
        int position, count, expected;
    } cases[] = {
        {0, 10, 10},       // from the middle of the first chunk
        {14, 100, 100},    // 10 bytes before a chunk's end, 90 from the next
        {24, 1024, 1024},  // exactly one chunk
        {0, 5000, 5000},   // through six chunks at once
        {4970, 100, 30},   // cut at the file's end
        {5000, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        ASSERT_EQ(file->Seek(c.position, FileInterface::kSeekSet), c.position);
        // Filled with 0xEE and one byte longer than the request, so that a write past the returned
        // count shows up in the last check of the loop.
        Bytes buffer(size_t(c.count) + 1, 0xEE);
        ASSERT_EQ(file->Read(buffer.data(), c.count), c.expected);
        EXPECT_EQ(file->Tell(), c.position + c.expected);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.expected, second.begin() + c.position));
        EXPECT_EQ(buffer[size_t(c.expected)], 0xEE);
    }
    // From the end, a positive offset counts backwards: 5000 - 10 = 4990.
    EXPECT_EQ(file->Seek(10, FileInterface::kSeekEnd), 4990);
    EXPECT_EQ(file->Seek(-100000, FileInterface::kSeekCur), 0);  // never before the file's data

    // A clone starts where its original stands and then moves on its own.
    file->Seek(2000, FileInterface::kSeekSet);
    // Clone belongs to the archive's own file class and not to the interface that OpenFile
    // returns, hence the cast.
    auto* clone = static_cast<KZArchive_File*>(file)->Clone();
    Bytes a(50), b(50);
    ASSERT_EQ(clone->Read(a.data(), 50), 50);
    // The clone has moved on to 2050 while the original still stands at 2000, so both read the
    // same 50 bytes.
    EXPECT_EQ(file->Tell(), 2000);
    ASSERT_EQ(file->Read(b.data(), 50), 50);
    EXPECT_EQ(a, b);
    archive.CloseAndDeleteFile(clone);
    archive.CloseAndDeleteFile(file);
    EXPECT_EQ(console.Count("cannot be read"), 0u);
}

// Hand-made archive bytes for the older header versions.
struct HandEntry {
    std::string name;
    // The offset counts from the start of the data area and, in a chunked archive, through the
    // inflated data. Both values are signed, so a test can store a negative one.
    int32_t offset, size;
};

// Lays out a directory: the folder count and names, then the entry count and, for each entry, its
// name, a zero, the offset and the size.
Bytes Directory(const std::vector<std::string>& folders, const std::vector<HandEntry>& entries)
{
    ByteBuilder b;
    b.I32(int32_t(folders.size()));
    for (const std::string& f : folders)
        b.Text(f);
    b.I32(int32_t(entries.size()));
    // Names go in exactly as given, neither sorted nor lower-cased, so tests can store capitals
    // and duplicates.
    for (const HandEntry& e : entries)
        b.Text(e.name).I32(0).I32(e.offset).I32(e.size);
    return b.bytes;
}

Bytes Deflate(const Bytes& in)
{
    // compressBound gives the largest size the result can have. compress2 then replaces it with
    // the real size, to which the buffer is cut.
    uLongf size = compressBound(uLong(in.size()));
    Bytes out(size);
    compress2(out.data(), &size, in.data(), uLong(in.size()), 9);
    out.resize(size);
    return out;
}

// Describes an archive to be written by hand. Tests fill in the fields they need and call Make,
// which does not check that the parts agree, so a broken archive is made the same way as a good
// one.
struct HandArchive {
    int version = 8;
    int dataMode = KZArchive::kDataModePlain;
    int chunkSizeKB = 64;
    std::vector<Bytes> chunks;  // stored chunks (chunked mode)
    Bytes data;                 // plain data area
    Bytes directory;
    // Added to the size written in the header only. The directory's bytes stay as they are, so
    // header and content disagree by this amount.
    int32_t directorySizeDelta = 0;  // to damage the directory size

    // Writes each header field only from the version that introduced it, in the order the reader
    // expects. Fields have no tags, so one written too early or too late would shift everything
    // behind it. The directory follows the header, and the data comes last.
    Bytes Make() const
    {
        ByteBuilder b;
        b.I32(version);
        if (version >= 1)
            b.I32(0);
        if (version >= 2)
            b.I32(2);
        int32_t dataSize = int32_t(data.size());
        // Up to version 2 the header has neither a data mode nor a chunk table nor a data size,
        // and the data is written plain whatever dataMode says.
        if (version >= 3) {
            b.I32(dataMode).I32(int32_t(chunks.size()));
            dataSize = 0;
            for (const Bytes& c : chunks) {
                // The table lists stored sizes, that is, those after deflating, and the data size
                // in a chunked archive is their sum.
                b.I32(int32_t(c.size()));
                dataSize += int32_t(c.size());
            }
            b.I32(dataMode == KZArchive::kDataModeChunked ? dataSize : int32_t(data.size()));
        }
        if (version >= 4)
            b.I32(0).I32(7);
        if (version >= 5)
            b.I32(0).I32(1);
        if (version >= 7)
            b.I32(chunkSizeKB);
        if (version >= 8)
            b.U8(0);
        // The size of the directory before compression, also when it is stored packed. The packed
        // size then follows as a number of its own.
        b.I32(int32_t(directory.size()) + directorySizeDelta);
        // Both conditions count: a plain archive of version 6 or later still has its directory
        // uncompressed.
        if (version >= 6 && dataMode == KZArchive::kDataModeChunked) {
            const Bytes packed = Deflate(directory);
            b.I32(int32_t(packed.size())).Raw(packed);
        } else {
            b.Raw(directory);
        }
        // The version is tested again because a version 2 archive with a chunked dataMode must
        // still get its plain data.
        if (dataMode == KZArchive::kDataModeChunked && version >= 3) {
            for (const Bytes& c : chunks)
                b.Raw(c);
        } else {
            b.Raw(data);
        }
        return b.bytes;
    }
};

// Opens an archive from bytes in memory. The memory file is handed to the archive and not deleted
// here, and the caller owns the returned archive. The name matters where a test looks up the
// archive by its own path.
KZArchive* OpenBytes(const Bytes& bytes, const char* name = "hand.kzarch")
{
    auto* file = new FileMemory();
    file->SetName(String(name));
    // An empty vector may give a null data pointer, so nothing is written for it.
    if (!bytes.empty())
        file->Write(bytes.data(), int(bytes.size()));
    // Writing leaves the position at the end, and the header has to be read from the start.
    file->Seek(0, FileInterface::kSeekSet);
    auto* archive = new KZArchive();
    archive->OpenFromFile(String(name), file);
    return archive;
}

TEST(KZArchiveRead, EveryHeaderVersionOpens)
{
    ConsoleCapture console;
    const Bytes a = TextBytes(300, 1), b = TextBytes(200, 2);
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    // Offsets follow the joined data: a.txt takes bytes 0 to 299 and b.txt bytes 300 to 499.
    const Bytes directory = Directory({"scripts\\"}, {{"a.txt", 0, 300}, {"b.txt", 300, 200}});
    const struct {
        int version, dataMode, chunkSizeKB;
        bool secondOption;
    } cases[] = {
        {1, KZArchive::kDataModePlain, 64, false},  // no data mode: plain
        {2, KZArchive::kDataModeChunked, 64, false},  // a data mode cannot be given before 3
        {3, KZArchive::kDataModePlain, 64, false},
        {4, KZArchive::kDataModePlain, 64, false},
        {5, KZArchive::kDataModeChunked, 64, true},  // chunked data, directory not compressed
        {6, KZArchive::kDataModeChunked, 64, true},  // directory compressed from here on
        {7, KZArchive::kDataModeChunked, 1, true},
        {8, KZArchive::kDataModeChunked, 1, true},
        {12, KZArchive::kDataModePlain, 64, true},  // later versions read as 8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        HandArchive hand;
        hand.version = c.version;
        hand.dataMode = c.dataMode;
        hand.chunkSizeKB = c.chunkSizeKB;
        hand.directory = directory;
        // The same test as in Make: before version 3 the data has to go into the plain area, even
        // in the row that asks for chunks.
        if (c.dataMode == KZArchive::kDataModeChunked && c.version >= 3) {
            // The 500 bytes fit into one chunk at 1 KB as well as at 64 KB, so the loop below runs
            // once and std::min cuts that chunk to 500 bytes.
            const size_t size = size_t(c.chunkSizeKB) * 1024;
            for (size_t at = 0; at < both.size(); at += size)
                hand.chunks.push_back(Deflate(Bytes(both.begin() + long(at), both.begin() + long(std::min(both.size(), at + size)))));
        } else {
            hand.data = both;
        }
        std::unique_ptr<KZArchive> archive(OpenBytes(hand.Make()));
        ASSERT_TRUE(archive->IsOpen());
        // Version 12 is reported as 8, the newest layout the reader knows.
        EXPECT_EQ(archive->GetVersion(), std::min(c.version, 8));
        // The table expects this option from version 5 on and false for the versions before it.
        EXPECT_EQ(archive->GetSecondOption(), c.secondOption);
        EXPECT_EQ(archive->GetFolders().count("scripts\\"), 1u);
        EXPECT_EQ(ReadEntry(*archive, "a.txt"), a);
        // Asked for in capitals although it is stored as "b.txt": the requested name is
        // lower-cased before the search.
        EXPECT_EQ(ReadEntry(*archive, "B.TXT"), b);
    }
}

TEST(KZArchiveRead, AChunkStoredWholeIsCopiedEvenWhenItLooksCompressed)
{
    ConsoleCapture console;
    // A valid zlib stream, padded below to exactly 1024 bytes. A reader that went by the zlib
    // header would inflate it to 600 bytes of text. The stored size equals the chunk size, so the
    // bytes have to be copied.
    Bytes chunk = Deflate(TextBytes(600, 4));
    const Bytes asStored = [&] {
        Bytes c = chunk;
        c.resize(1024, 0x5A);
        return c;
    }();
    HandArchive hand;
    hand.version = 7;
    hand.dataMode = KZArchive::kDataModeChunked;
    hand.chunkSizeKB = 1;
    hand.chunks = {asStored, Deflate(TextBytes(100, 8))};
    // next.txt starts at 1024, the inflated size of the first chunk. The second chunk is shorter
    // than that when stored and is inflated as usual.
    hand.directory = Directory({}, {{"whole.bin", 0, 1024}, {"next.txt", 1024, 100}});
    std::unique_ptr<KZArchive> archive(OpenBytes(hand.Make()));
    ASSERT_TRUE(archive->IsOpen());
    EXPECT_EQ(ReadEntry(*archive, "whole.bin"), asStored);
    EXPECT_EQ(ReadEntry(*archive, "next.txt"), TextBytes(100, 8));
}

TEST(KZArchiveRead, ALastChunkStoredWholeAndShortIsCopied)
{
    // Writers that did not pad a short last chunk stored whole leave one without a zlib header.
    ConsoleCapture console;
    // Its stored size of 300 is below the chunk size, which otherwise means a deflated chunk. Only
    // the missing zlib header shows that these bytes are to be copied.
    const Bytes tail = NoiseBytes(300, 3);
    HandArchive hand;
    hand.version = 7;
    hand.dataMode = KZArchive::kDataModeChunked;
    hand.chunkSizeKB = 1;
    Bytes first = NoiseBytes(1024, 1);
    hand.chunks = {first, tail};
    // One file over both chunks: 1024 + 300 = 1324 bytes.
    hand.directory = Directory({}, {{"all.bin", 0, 1324}});
    Bytes expected = first;
    expected.insert(expected.end(), tail.begin(), tail.end());
    std::unique_ptr<KZArchive> archive(OpenBytes(hand.Make()));
    EXPECT_EQ(ReadEntry(*archive, "all.bin"), expected);
}

TEST(KZArchiveRead, DamagedHeadersAndDirectoriesOpenEmptyWithALine)
{
    const Bytes directory = Directory({}, {{"a.txt", 0, 10}});
    // A sound archive from which each case spoils one thing, so that the expected line can be
    // traced to that change.
    const auto plain = [&] {
        HandArchive h;
        h.version = 7;
        h.data = TextBytes(10, 1);
        h.directory = directory;
        return h;
    };
    // Keeps the plain data set by the first lambda, which Make ignores in chunked mode.
    const auto chunked = [&] {
        HandArchive h = plain();
        h.dataMode = KZArchive::kDataModeChunked;
        h.chunkSizeKB = 1;
        h.chunks = {Deflate(TextBytes(10, 1))};
        return h;
    };
    // line is a piece of the console text that has to appear when the bytes are opened.
    struct Case {
        const char* label;
        Bytes bytes;
        const char* line;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}, "damaged"});
    cases.push_back({"version 0", ByteBuilder().I32(0).I32(0).bytes, "unknown version 0"});
    {
        Bytes b = chunked().Make();
        // Four 32-bit fields come before the chunk count in version 7, so it lies at bytes 16 to
        // 19, lowest byte first. They now read 0x7FFFFFFF, far more chunks than the file has room
        // for.
        b[16] = 0xFF, b[17] = 0xFF, b[18] = 0xFF, b[19] = 0x7F;  // chunk count
        cases.push_back({"chunk table past the file", b, "damaged"});
    }
    {
        HandArchive h = chunked();
        h.chunkSizeKB = 0;
        cases.push_back({"chunk size 0", h.Make(), "chunk size 0 KB"});
    }
    {
        HandArchive h = plain();
        h.directorySizeDelta = 1000;
        cases.push_back({"directory past the file", h.Make(), "more than the file holds"});
    }
    {
        HandArchive h = chunked();
        h.version = 8;
        h.directorySizeDelta = 0x7FFF0000;  // no buffer of that size may be taken
        cases.push_back({"directory beyond any inflation", h.Make(), "more than the file holds"});
    }
    {
        HandArchive h = chunked();
        h.version = 8;
        // The packed directory is intact but inflates to 4 bytes fewer than the header announces.
        h.directorySizeDelta = 4;
        cases.push_back({"directory inflates short", h.Make(), "does not inflate"});
    }
    {
        HandArchive h = plain();
        // No folders, then 1000 files, and the directory ends there.
        h.directory = ByteBuilder().I32(0).I32(1000).bytes;
        cases.push_back({"file count past the directory", h.Make(), "runs past its directory"});
    }
    {
        HandArchive h = plain();
        // One folder whose name claims 500 characters, with none of them present.
        h.directory = ByteBuilder().I32(1).I32(500).bytes;
        cases.push_back({"folder name past the directory", h.Make(), "runs past its directory"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new capture for each case, so a line from an earlier case cannot satisfy this one.
        ConsoleCapture console;
        std::unique_ptr<KZArchive> archive(OpenBytes(c.bytes));
        // Whatever the damage, the archive ends in the same state: not open, without entries, and
        // answering every request for a file with null.
        EXPECT_FALSE(archive->IsOpen());
        EXPECT_EQ(archive->GetEntryCount(), 0);
        EXPECT_EQ(archive->OpenFile("a.txt", FileInterface::kModeRead), nullptr);
        EXPECT_TRUE(console.Contains(c.line));
    }
}

TEST(KZArchiveRead, EntriesOutsideTheDataAreLeftOut)
{
    ConsoleCapture console;
    HandArchive h;
    h.version = 4;
    h.data = TextBytes(100, 1);
    // The data has 100 bytes. past.txt would end at 101, one too far. For huge.txt, offset plus
    // size does not fit into 32 bits and would wrap to -32, which looks harmless unless the sum is
    // taken in a wider type.
    h.directory = Directory({}, {{"good.txt", 0, 100}, {"past.txt", 50, 51}, {"negative.txt", -1, 10},
                                 {"huge.txt", 0x7FFFFFF0, 0x7FFFFFF0}});
    std::unique_ptr<KZArchive> archive(OpenBytes(h.Make()));
    ASSERT_TRUE(archive->IsOpen());
    // Bad entries are dropped one by one, and the good one beside them stays readable.
    ASSERT_EQ(archive->GetEntryCount(), 1);
    EXPECT_EQ(ReadEntry(*archive, "good.txt"), TextBytes(100, 1));
    EXPECT_TRUE(console.Contains("3 entries lie outside its data"));
}

TEST(KZArchiveRead, BadChunksGiveShortReadsWithALineAndOneRetry)
{
    const Bytes content = TextBytes(3000, 6);
    // Splits the 3000 bytes into chunks of 1024, 1024 and 952, then damages the second or removes
    // the third, depending on the number.
    const auto make = [&](int damage) {
        HandArchive h;
        h.version = 7;
        h.dataMode = KZArchive::kDataModeChunked;
        h.chunkSizeKB = 1;
        for (size_t at = 0; at < content.size(); at += 1024)
            h.chunks.push_back(Deflate(Bytes(content.begin() + long(at), content.begin() + long(std::min(content.size(), at + 1024)))));
        if (damage == 0)
            h.chunks[1][h.chunks[1].size() / 2] ^= 0x55;  // the stream no longer inflates
        if (damage == 1)
            h.chunks[1].resize(1100, 0);  // stored size over the chunk size
        // Two chunks remain, which cover 2048 of the 3000 bytes the entry asks for.
        if (damage == 2)
            h.chunks.pop_back();  // the file reaches a chunk past the table
        h.directory = Directory({}, {{"c.txt", 0, 3000}});
        return h.Make();
    };
    // expected counts the bytes before the bad chunk: 1024 when chunk 1 is spoiled, 2048 when
    // chunk 2 is missing.
    const struct {
        int damage;
        int expected;
        const char* line;
    } cases[] = {
        {0, 1024, "chunk 1 cannot be read"},
        {1, 1024, "chunk 1 claims 1100 stored bytes"},
        {2, 2048, "chunk 2 is past its table of 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ConsoleCapture console;
        std::unique_ptr<KZArchive> archive(OpenBytes(make(c.damage)));
        if (c.damage == 2) {
            // The entry reaches past what the table holds, so it is left out; read the data raw.
            ASSERT_EQ(archive->GetEntryCount(), 0);
            // SeekData takes positions in the whole archive, so the start of the data area has to
            // be added.
            archive->SeekData(archive->GetDataStart(), FileInterface::kSeekSet);
            Bytes buffer(3000);
            EXPECT_EQ(archive->ReadData(buffer.data(), 3000), c.expected);
        } else {
            FileInterface* file = archive->OpenFile("c.txt", FileInterface::kModeRead);
            ASSERT_NE(file, nullptr);
            Bytes buffer(3000);
            EXPECT_EQ(file->Read(buffer.data(), 3000), c.expected);
            // What was read before the bad chunk must be intact. Only the count tells the caller
            // where the good bytes end.
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.expected, content.begin()));
            archive->CloseAndDeleteFile(file);
        }
        // The failure is reported once for the whole read, even though the chunk is tried again.
        EXPECT_EQ(console.Count(c.line), 1u);
    }
}

TEST(KZArchiveRead, EveryCutOfAnArchiveIsSafe)
{
    TempFolder folder;
    ConsoleCapture console;
    BuildOptions options;
    options.dataMode = KZArchive::kDataModeChunked;
    options.chunkSizeKB = 1;
    options.enciphered = true;
    ASSERT_TRUE(BuildFromMemory(folder.Path("cut.kzarch"), {{"a.txt", TextBytes(1500, 1)}, {"b.bin", NoiseBytes(900, 2)}},
                                options));
    const Bytes whole = ReadHost(folder.Host("cut.kzarch"));
    // Steps of 7 bytes put cuts into the header, the chunk table, the directory and the data
    // without trying every length.
    for (size_t length = 0; length < whole.size(); length += 7) {
        std::unique_ptr<KZArchive> archive(OpenBytes(Bytes(whole.begin(), whole.begin() + long(length))));
        for (const char* name : {"a.txt", "b.bin"}) {
            const Bytes got = ReadEntry(*archive, name);
            const Bytes full = std::string(name) == "a.txt" ? TextBytes(1500, 1) : NoiseBytes(900, 2);
            // 0xEE means that the file could not be opened, which is a fair answer for a cut
            // archive. If it does open, it must give a true beginning of the content, never wrong
            // bytes.
            if (got != Bytes{0xEE}) {
                // Must stop the test when it fails, because the comparison below would otherwise
                // read past the end of full.
                ASSERT_LE(got.size(), full.size());
                EXPECT_TRUE(std::equal(got.begin(), got.end(), full.begin())) << length;
            }
        }
    }
}

TEST(KZArchiveRead, DuplicateNamesOpenTheOneNearestToTheReadPosition)
{
    ConsoleCapture console;
    HandArchive h;
    h.version = 7;
    Bytes data = {'f', 'i', 'r', 's', 't'};
    const Bytes middle = TextBytes(19, 1);
    data.insert(data.end(), middle.begin(), middle.end());
    for (char c : std::string("second"))
        data.push_back(uint8_t(c));
    h.data = data;
    // "first" takes bytes 0 to 4, the middle file 5 to 23, and "second" starts at 24.
    h.directory = Directory({}, {{"dup.txt", 0, 5}, {"mid.txt", 5, 19}, {"dup.txt", 24, 6}});
    std::unique_ptr<KZArchive> archive(OpenBytes(h.Make()));
    ASSERT_EQ(archive->GetEntryCount(), 3);
    const auto text = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
    const int start = archive->GetDataStart();
    // The distance from the read position to the start of each copy decides. At 12 both are 12
    // away, while at 13 they are 13 and 11 away, so the second wins.
    const struct {
        int position;
        const char* expected;
    } cases[] = {
        {0, "first"},
        {11, "first"},
        {12, "first"},   // equal distances: the earlier
        {13, "second"},
        {24, "second"},  // a distance of 0 ends the search
    };
    for (const auto& c : cases) {
        // Set anew for each case, because opening and reading a file moves the position.
        archive->SeekData(start + c.position, FileInterface::kSeekSet);
        EXPECT_EQ(text(ReadEntry(*archive, "dup.txt")), c.expected) << c.position;
    }
    // Reading a file moves the position: after mid.txt the second copy is nearer.
    archive->SeekData(start, FileInterface::kSeekSet);
    ReadEntry(*archive, "mid.txt");
    // mid.txt ends at 5 + 19 = 24, exactly where the second copy starts.
    EXPECT_EQ(text(ReadEntry(*archive, "dup.txt")), "second");
}

TEST(KZArchiveRead, NamesAreMatchedAsTheyAreStored)
{
    ConsoleCapture console;
    HandArchive h;
    h.version = 3;
    h.data = TextBytes(30, 1);
    // Two names are stored in lower case and one with a capital. A request is lower-cased but the
    // stored name is not, so the capital makes that file unreachable by name.
    h.directory = Directory({"data\\"}, {{"lower.txt", 0, 10}, {"Upper.txt", 10, 10}, {"x.lua", 20, 10}});
    std::unique_ptr<KZArchive> archive(OpenBytes(h.Make()));
    EXPECT_EQ(ReadEntry(*archive, "LOWER.TXT"), TextBytes(10, 1));
    EXPECT_EQ(archive->OpenFile("upper.txt", FileInterface::kModeRead), nullptr);  // stored with capitals
    // The folder list does not make paths: files are found by their bare names.
    EXPECT_EQ(archive->OpenFile("data\\lower.txt", FileInterface::kModeRead), nullptr);
    EXPECT_EQ(archive->OpenFile("lower.txt", FileInterface::kModeWrite), nullptr);
    Set<String> names;
    // Masks ignore case on both sides, so this finds "Upper.txt" although it cannot be opened.
    archive->GetFileNames(names, "*.TXT");
    EXPECT_EQ(names.size(), 2u);
    String name("UP*");
    // The pattern is replaced by the name as it is stored, with its capital.
    EXPECT_TRUE(archive->CompleteName(name));
    EXPECT_EQ(name, "Upper.txt");
    // "U" has a lower byte value than "l", so it comes first. Unlike CompleteName, the search
    // returns the name lower-cased.
    EXPECT_EQ(archive->FindFirstFile("*.txt"), "upper.txt");  // search order is byte order
    EXPECT_EQ(archive->FindNextFile("*.txt"), "lower.txt");
    // An empty string marks the end of the search.
    EXPECT_EQ(archive->FindNextFile("*.txt"), "");
    // The archive answers for its own name and for the folders it lists. The closing backslash is
    // needed, as the third check shows.
    EXPECT_EQ(archive->FindDirectory("HAND.KZARCH\\"), archive.get());
    EXPECT_EQ(archive->FindDirectory("data\\"), archive.get());
    EXPECT_EQ(archive->FindDirectory("hand.kzarch"), nullptr);
    // An unavailable archive keeps its entries but finds none of them.
    archive->SetUnavailable(true);
    EXPECT_EQ(archive->OpenFile("lower.txt", FileInterface::kModeRead), nullptr);
    EXPECT_EQ(archive->FindDirectoryForFile("lower.txt"), nullptr);
}

// Letters past ASCII match without regard to case, also in an archive whose writer lowered ASCII
// letters alone ("École.txt"); its ASCII is still matched as stored.
TEST(KZArchiveRead, LettersPastAsciiMatchWithoutRegardToCase)
{
    ConsoleCapture console;
    HandArchive h;
    h.version = 3;
    h.data = TextBytes(30, 1);
    // The first name has a capital only past ASCII, the second has none, and the third has
    // capitals in both its Greek part and its ASCII extension.
    h.directory = Directory({"data\\"}, {{"École.txt", 0, 10}, {"журнал.txt", 10, 10}, {"ΣΟΦΙΑ.LUA", 20, 10}});
    std::unique_ptr<KZArchive> archive(OpenBytes(h.Make()));
    EXPECT_EQ(ReadEntry(*archive, "ÉCOLE.TXT"), TextBytes(10, 1));
    EXPECT_EQ(ReadEntry(*archive, "école.txt"), TextBytes(10, 1));
    const Bytes all = TextBytes(30, 1);
    EXPECT_EQ(ReadEntry(*archive, "ЖУРНАЛ.txt"), Bytes(all.begin() + 10, all.begin() + 20));
    // The Greek letters alone would match. The stored ".LUA" is what makes this lookup fail.
    EXPECT_EQ(archive->OpenFile("σοφια.lua", FileInterface::kModeRead), nullptr);  // its ASCII stored with capitals
    EXPECT_NE(archive->FindDirectoryForFile("éCOLE.txt"), nullptr);
}

// Names in either Unicode form: an archive the engine's writer made from decomposed names (as
// macOS writes them) and one an older writer stored decomposed are both read by either spelling.
TEST(KZArchiveRead, NamesMatchWhateverTheirUnicodeForm)
{
    ConsoleCapture console;
    TempFolder folder;
    const String path = folder.Path("forms.kzarch");
    // The bytes CC 81 are the combining acute accent in UTF-8. A hex escape runs on through every
    // hex digit that follows, so in these strings the next character must not be a digit or a
    // letter from a to f.
    ASSERT_TRUE(BuildFromMemory(path, {{"Cafe\xCC\x81.txt", TextBytes(10, 1)}, {"Naïve.txt", TextBytes(10, 2)}}, {}));
    KZArchive written;
    written.Open(path);
    ASSERT_TRUE(written.IsOpen());
    HandArchive h;
    h.version = 3;
    h.data = TextBytes(20, 1);
    h.directory = Directory({"data\\"}, {{"cafe\xCC\x81.txt", 0, 10}, {"naïve.txt", 10, 10}});
    std::unique_ptr<KZArchive> stored(OpenBytes(h.Make()));
    // The same requests go to both archives, because the spelling may have been changed while
    // writing in one and has to be matched while reading in the other.
    for (KZArchive* archive : {&written, stored.get()}) {
        const Bytes cafe = ReadEntry(*archive, "café.txt");
        // The size also rules out the 0xEE answer. Without this check, names that all fail to open
        // would compare equal below.
        EXPECT_EQ(cafe.size(), 10u);
        for (const char* name : {"CAFÉ.TXT", "cafe\xCC\x81.txt", "CAFE\xCC\x81.txt"})
            EXPECT_EQ(ReadEntry(*archive, name), cafe) << name;
        const Bytes naive = ReadEntry(*archive, "naïve.txt");
        EXPECT_EQ(naive.size(), 10u);
        for (const char* name : {"NAÏVE.txt", "nai\xCC\x88ve.txt", "NAI\xCC\x88VE.TXT"})
            EXPECT_EQ(ReadEntry(*archive, name), naive) << name;
        // Matching joins the two spellings of an accented letter but does not drop the accent.
        EXPECT_EQ(archive->OpenFile("cafe.txt", FileInterface::kModeRead), nullptr);
    }
}

TEST(KZArchiveRead, GlobalArchivesBecomeParentsBySuffix)
{
    TempFolder folder;
    ConsoleCapture console;
    std::filesystem::create_directories(folder.Host("global"));
    const String globalDir = folder.Path("global") + "\\";
    ASSERT_TRUE(BuildFromMemory(globalDir + "global_en.kzarch", {{"shared.txt", TextBytes(40, 1)}}, {}));
    ASSERT_TRUE(BuildFromMemory(globalDir + "global_fr.kzarch", {{"french.txt", TextBytes(40, 2)}}, {}));
    ASSERT_TRUE(BuildFromMemory(folder.Path("data_en.kzarch"), {{"own.txt", TextBytes(10, 3)}}, {}));
    ASSERT_TRUE(BuildFromMemory(folder.Path("Data_EN.kzarch"), {{"own.txt", TextBytes(10, 3)}}, {}));

    // Has to come before the archives are opened, since they have their parent as soon as Open
    // returns.
    InitGlobalArchives(folder.Path(""));
    EXPECT_TRUE(console.Contains("Found global archive: global_en.kzarch"));
    KZArchive matching, other;
    matching.Open(folder.Path("data_en.kzarch"));
    // The part after "global" in the file name is the suffix. "Data_EN.kzarch" does not end in
    // "_en.kzarch", so it gets no parent.
    other.Open(folder.Path("Data_EN.kzarch"));  // the suffix test counts case
    ASSERT_NE(matching.GetParent(), nullptr);
    EXPECT_EQ(matching.GetParent()->GetLocation().FileName(), "global_en.kzarch");
    EXPECT_EQ(other.GetParent(), nullptr);
    EXPECT_TRUE(console.Contains("Match! Setting as parent..."));

    // The file is missing from the archive itself, so the request goes on to the parent.
    EXPECT_EQ(ReadEntry(matching, "shared.txt"), TextBytes(40, 1));
    EXPECT_EQ(matching.FindDirectoryForFile("shared.txt"), matching.GetParent());
    EXPECT_EQ(matching.FindDirectoryForFile("own.txt"), &matching);
    EXPECT_EQ(other.FindDirectoryForFile("shared.txt"), nullptr);
    Set<String> names;
    matching.GetFileNames(names, "*");
    // Both own.txt and the parent's shared.txt are listed.
    EXPECT_EQ(names.size(), 2u);
    // A search goes through the archive's own names first and then continues in the parent.
    EXPECT_EQ(matching.FindFirstFile("*.txt"), "own.txt");
    EXPECT_EQ(matching.FindNextFile("*.txt"), "shared.txt");
    EXPECT_EQ(matching.FindNextFile("*.txt"), "");
    String name("SH*");
    EXPECT_TRUE(matching.CompleteName(name));
    EXPECT_EQ(name, "shared.txt");
    // The parent's own path names the parent; the asked archive answers for nothing else.
    const String parentPath = matching.GetParent()->GetLocation() + "\\";
    EXPECT_EQ(matching.FindDirectory(parentPath), matching.GetParent());

    // Must also clear the parent of archives that are still open, or they would go on asking one
    // that no longer exists.
    ReleaseGlobalArchives();
    EXPECT_EQ(matching.GetParent(), nullptr);
    EXPECT_EQ(matching.FindDirectoryForFile("shared.txt"), nullptr);
}

TEST(KZArchiveRead, AGlobalArchiveWithTheBareExtensionIsEveryonesParent)
{
    TempFolder folder;
    ConsoleCapture console;
    std::filesystem::create_directories(folder.Host("global"));
    ASSERT_TRUE(BuildFromMemory(folder.Path("global") + "\\global.kzarch", {{"any.txt", TextBytes(8, 1)}}, {}));
    ASSERT_TRUE(BuildFromMemory(folder.Path("menu_de.kzarch"), {{"own.txt", TextBytes(8, 2)}}, {}));
    InitGlobalArchives(folder.Path(""));
    KZArchive archive;
    archive.Open(folder.Path("menu_de.kzarch"));
    // With nothing between "global" and the extension, the suffix is ".kzarch" alone, and every
    // archive's name ends in that.
    EXPECT_TRUE(console.Contains("Checking global archive with suffix .kzarch..."));
    ASSERT_NE(archive.GetParent(), nullptr);
    EXPECT_EQ(ReadEntry(archive, "any.txt"), TextBytes(8, 1));
    // The global archives are shared by the whole process and have to be released before the next
    // test.
    ReleaseGlobalArchives();
}

TEST(KZArchiveRead, ArchivesTakeTheirPlaceInTheDirectoryChain)
{
    TempFolder folder;
    ConsoleCapture console;
    ASSERT_TRUE(BuildFromMemory(folder.Path("chain.kzarch"), {{"boot.lua", TextBytes(64, 1)}}, {}));
    FileSysBase fileSys;
    KZArchive archive;
    archive.Open(folder.Path("chain.kzarch"));
    fileSys.AddDirectory(&archive, false);
    EXPECT_TRUE(fileSys.ExistFile("BOOT.lua"));
    FileInterface* file = fileSys.LocateFile("boot.lua", FileInterface::kModeRead, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->IsInArchive());
    EXPECT_EQ(ReadRest(*file), TextBytes(64, 1));
    EXPECT_TRUE(fileSys.CloseFile(file));
    // The archive is declared after the file system and so is destroyed first. It must leave the
    // chain before that.
    fileSys.RemoveDirectoryA(&archive);
}

TEST(KZArchiveRead, ADiskFolderScanMountsItsArchivesOnceBehindItsOwnFiles)
{
    TempFolder folder;
    ConsoleCapture console;
    std::filesystem::create_directories(folder.Host("Pack/Sub"));
    // 5 bytes here against 7 in the archive's copy of the same name, so the result shows which one
    // was opened.
    WriteHost(folder.Host("Pack/readme.txt"), TextBytes(5, 9));
    BuildOptions chunked;
    chunked.dataMode = KZArchive::kDataModeChunked;
    chunked.chunkSizeKB = 1;
    chunked.enciphered = true;
    ASSERT_TRUE(BuildFromMemory(String(folder.Host("Pack/Data.KZARCH").c_str()),
                                {{"boot.lua", TextBytes(3000, 1)}, {"readme.txt", TextBytes(7, 2)}}, chunked));
    ASSERT_TRUE(BuildFromMemory(String(folder.Host("Pack/Sub/deep.kzarch").c_str()), {{"deep.prop", TextBytes(9, 3)}}, {}));

    FileSysBase fileSys;
    // An engine path with a drive letter: the archive must be read from the folder's host files.
    DirectoryWin32 pack(String("C:\\Game\\Pack\\"), String(folder.Host("Pack").c_str()), true);
    fileSys.AddDirectory(&pack, false);
    pack.ScanSubArchives();
    // The second scan must add nothing. The exact list below would show a doubled archive.
    pack.ScanSubArchives();
    std::vector<std::string> paths;
    for (FileSys_Directory* sub : pack.GetSubDirectories())
        paths.push_back(std::string(sub->GetPath().View()));
    // Paths are lower-cased. deep.kzarch is not in this list because it belongs to the sub-folder.
    EXPECT_EQ(paths, (std::vector<std::string>{"c:\\game\\pack\\data.kzarch\\", "c:\\game\\pack\\sub\\"}));
    FileSys_Directory* archive = pack.FindDirectory(String("c:\\game\\pack\\data.kzarch\\"));
    ASSERT_NE(archive, nullptr);

    struct Case {
        const char* name;
        Bytes bytes;
        bool inArchive;
    };
    const Case cases[] = {
        {"BOOT.lua", TextBytes(3000, 1), true},
        {"readme.txt", TextBytes(5, 9), false},  // the folder's own file hides the archive's
        {"deep.prop", TextBytes(9, 3), true},    // an archive in a sub-folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(fileSys.ExistFile(c.name));
        FileInterface* file = fileSys.OpenFile(c.name, FileInterface::kModeRead);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->IsInArchive(), c.inArchive);
        // Pieces of 500 bytes make boot.lua, with its 3000 bytes in 1 KB chunks, read across chunk
        // borders.
        EXPECT_EQ(ReadRest(*file, 500), c.bytes);
        if (c.inArchive) {
            EXPECT_EQ(fileSys.GetCurrentDirectory(), fileSys.FindDirectoryForFile(c.name));
            // An archive file closes itself, never through an archive that may be gone.
            EXPECT_EQ(file->GetDirectory(), nullptr);
        }
        EXPECT_TRUE(fileSys.CloseFile(file));
    }
    EXPECT_EQ(fileSys.OpenFile("missing.lua", FileInterface::kModeRead), nullptr);
    // The lookup names the archive itself as the owner, not the folder it was found in.
    EXPECT_EQ(fileSys.FindDirectoryForFile("boot.lua"), archive);
    Set<String> names;
    fileSys.GetFileNames(names, "*.lua");
    EXPECT_EQ(names.count("boot.lua"), 1u);
    archive->SetUnavailable(true);
    // The scan's archive was the only source of boot.lua, so hiding it hides the file from the
    // whole chain.
    EXPECT_FALSE(fileSys.ExistFile("boot.lua"));
    // pack is destroyed before fileSys at the end of the test, so it has to be taken out of the
    // chain first.
    fileSys.RemoveDirectoryA(&pack);
}

TEST(KZArchiveRead, FilesOutliveTheirArchiveSafely)
{
    TempFolder folder;
    ConsoleCapture console;
    ASSERT_TRUE(BuildFromMemory(folder.Path("gone.kzarch"), {{"a.txt", TextBytes(64, 1)}}, {}));
    auto* archive = new KZArchive();
    archive->Open(folder.Path("gone.kzarch"));
    FileInterface* file = archive->OpenFile("a.txt", FileInterface::kModeRead);
    ASSERT_NE(file, nullptr);
    // Deleted while one of its files is still open. The file has to learn of this, or its next
    // read would use a dead archive.
    delete archive;
    EXPECT_EQ(file->GetDirectory(), nullptr);  // so closing it through the file system is safe
    uint8_t byte = 0;
    // The orphaned file answers as an empty one, with 0 bytes and size 0.
    EXPECT_EQ(file->Read(&byte, 1), 0);
    EXPECT_EQ(file->GetSize(), 0);
    // There is no archive left to close it through, so the test closes and deletes the file
    // itself.
    file->Close();
    delete file;
}

TEST(KZArchiveRead, ThreadsShareAnArchiveThroughItsLock)
{
    TempFolder folder;
    ConsoleCapture console;
    std::vector<SourceFile> files;
    // Makes a.txt to d.txt, each with a seed of its own, so bytes from a neighbouring file would
    // be noticed.
    for (int i = 0; i < 4; ++i)
        files.push_back({std::string(1, char('a' + i)) += ".txt", TextBytes(20000, uint32_t(i + 1))});
    BuildOptions options;
    options.dataMode = KZArchive::kDataModeChunked;
    options.chunkSizeKB = 1;
    options.enciphered = true;
    ASSERT_TRUE(BuildFromMemory(folder.Path("threads.kzarch"), files, options));
    KZArchive archive;
    archive.Open(folder.Path("threads.kzarch"));
    // Each thread writes only its own slot, and the slots are read after all threads are joined,
    // so no lock is needed here.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run. The other
        // variables are captured by reference and outlive the threads thanks to the joins below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                // Piece sizes from 97 to 100 make the threads cross chunk borders at different
                // times. All of them move the one read position of the archive, so a seek and a
                // read that were not kept together would deliver another file's bytes.
                if (ReadEntry(archive, files[size_t(t)].name.c_str(), 97 + t) != files[size_t(t)].bytes)
                    ++failures[size_t(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
