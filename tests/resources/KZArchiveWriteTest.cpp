/*
 * Builds archives in temporary folders and checks them from two sides: by reopening them with a
 * second KZArchive, and by decoding the bytes on disk by hand. Sources are queued from host files
 * or FileMemory objects, BuildArchive writes them out, and the captured console shows what was
 * reported on the way. Other cases cover duplicate names, padding of the user archive and a build
 * that fails. The last two tests use SymbolHuffmanTable without an archive, checking its codes and
 * its refusal of a bad count.
 */
#include "ArchiveTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "meta/Blowfish.h"
#include "meta/KZArchive.h"
#include "meta/KZArchive_File.h"
#include "meta/SymbolHuffmanTable.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace archive_test;

namespace {

// Reads four bytes as a little-endian word. Each byte is widened to unsigned before the shift, so
// a high byte of 0x80 or more does not shift into a sign bit. There is no range check: at + 3 must
// lie inside the bytes.
int32_t WordAt(const Bytes& bytes, size_t at)
{
    return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                   uint32_t(bytes[at + 3]) << 24);
}

TEST(KZArchiveWrite, FoldersOptionsAndCodeTableReadBack)
{
    TempFolder folder;
    ConsoleCapture console;
    std::filesystem::create_directories(folder.Host("src/scripts"));
    WriteHost(folder.Host("src/scripts/Boot.lua"), TextBytes(120, 1));
    WriteHost(folder.Host("src/scripts/menu.lua"), TextBytes(80, 2));
    WriteHost(folder.Host("src/icon.bin"), NoiseBytes(50, 3));

    KZArchive archive;
    archive.SetArchivePath(folder.Path("out.kzarch"));
    archive.SetDataMode(KZArchive::kDataModeChunked);
    archive.SetOptions(true, false);
    // Counts 5, 1 and 2 give a tree that can be worked out by hand: 1 and 2 join into 3, which
    // joins with 5, so the key counted five times ends at depth 1.
    auto table = std::make_unique<SymbolHuffmanTable>();
    table->AddCount(0x1122334455667788ull, 5);
    table->AddCount(42, 1);
    table->AddCount(7, 2);
    archive.SetCodeTable(std::move(table));
    EXPECT_TRUE(archive.QueueFile(folder.Path("src/scripts/Boot.lua"), "Scripts\\", false));
    EXPECT_FALSE(archive.QueueFile(folder.Path("src/scripts/Boot.lua"), "scripts\\", false));  // queued already
    EXPECT_TRUE(archive.QueueFile(folder.Path("src/scripts/menu.lua"), "scripts\\", false));
    EXPECT_TRUE(archive.QueueFile(folder.Path("src/icon.bin"), "", false));
    // Queueing a source that does not exist still succeeds; the miss only shows during the build,
    // which goes on without it. Hence four accepted calls and three entries below.
    EXPECT_TRUE(archive.QueueFile(folder.Path("src/missing.bin"), "", false));
    ASSERT_TRUE(archive.BuildArchive(nullptr));
    EXPECT_TRUE(console.Contains("Added: \"boot.lua\" to archive."));
    EXPECT_TRUE(console.Contains("Cannot add"));  // a missing source is left out, not silently

    KZArchive reread;
    reread.Open(folder.Path("out.kzarch"));
    ASSERT_TRUE(reread.IsOpen());
    EXPECT_EQ(reread.GetEntryCount(), 3);
    // Two files in one folder add one folder; a file without one adds the empty folder.
    EXPECT_EQ(reread.GetFolders().size(), 2u);
    EXPECT_EQ(reread.GetFolders().count("scripts\\"), 1u);
    EXPECT_TRUE(reread.GetFirstOption());
    EXPECT_FALSE(reread.GetSecondOption());
    // The file is found by its bare lower-case name, although it was queued as Boot.lua under a
    // folder.
    FileInterface* file = reread.OpenFile("boot.lua", FileInterface::kModeRead);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->IsFirstOptionClear());
    EXPECT_TRUE(file->IsSecondOptionClear());
    // The cast is unchecked and relies on OpenFile handing out a KZArchive_File here.
    const SymbolHuffmanTable* read = static_cast<KZArchive_File*>(file)->GetArchiveTable();
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetLeafCount(), 3);
    EXPECT_EQ(read->FindKey(0x1122334455667788ull)->mCount, 5u);
    EXPECT_EQ(read->FindKey(0x1122334455667788ull)->mDepth, 1);
    EXPECT_EQ(ReadRest(*file), TextBytes(120, 1));
    reread.CloseAndDeleteFile(file);
}

// The sizes are chosen to reach each kind of chunk: 1024 bytes of text fill exactly the first one,
// and 2040 bytes of noise fill the second and leave 1016 for the third.
TEST(KZArchiveWrite, DirectoryIsEncipheredThenCompressedAndChunksTheOtherWay)
{
    TempFolder folder;
    ConsoleCapture console;
    BuildOptions options;
    options.dataMode = KZArchive::kDataModeChunked;
    options.chunkSizeKB = 1;
    options.enciphered = true;
    const Bytes text = TextBytes(1024, 4);
    ASSERT_TRUE(BuildFromMemory(folder.Path("order.kzarch"), {{"a.txt", text}, {"b.bin", NoiseBytes(2040, 5)}}, options));
    const Bytes file = ReadHost(folder.Host("order.kzarch"));

    // Version 8 header: 5 words, the chunk table, 6 words, the table byte, D, C.
    ASSERT_EQ(WordAt(file, 0), 8);
    const int chunks = WordAt(file, 16);
    ASSERT_EQ(chunks, 3);  // 3064 bytes in 1 KB chunks
    // With three chunks this is 20 + 12 + 24 = 56, the place of the table byte. The directory's
    // full size then stands at 57, its stored size at 61, and its compressed bytes start at 65.
    size_t at = 20 + size_t(chunks) * 4 + 24;
    EXPECT_EQ(WordAt(file, at - 4), 1);  // chunk size in KB
    ASSERT_EQ(file[at], 0);              // no code table
    const int32_t directorySize = WordAt(file, at + 1);
    const int32_t storedSize = WordAt(file, at + 5);
    Bytes directory(static_cast<size_t>(directorySize));
    uLongf produced = uLongf(directorySize);
    ASSERT_EQ(uncompress(directory.data(), &produced, file.data() + at + 9, uLong(storedSize)), Z_OK);
    ASSERT_EQ(produced, uLongf(directorySize));
    EXPECT_NE(WordAt(directory, 4), 2);  // the entry count is not in the clear
    Blowfish cipher;
    cipher.InitDefaultKey();
    // Blowfish works on blocks of 8 bytes, so the length is rounded down to a multiple of 8: of 45
    // bytes, 40 would be deciphered and the last 5 left alone.
    cipher.DecryptBuffer(directory.data(), uint32_t(directorySize) & ~7u);
    EXPECT_EQ(WordAt(directory, 0), 0);  // no folders
    EXPECT_EQ(WordAt(directory, 4), 2);  // two files

    // The first chunk: deciphered, then inflated, it gives the first kilobyte.
    const size_t dataStart = at + 9 + size_t(storedSize);
    const int32_t firstChunk = WordAt(file, 20);
    // A stored size equal to the chunk size marks a chunk kept uncompressed, so the text has to
    // come out smaller for the inflate step below to apply.
    ASSERT_LT(firstChunk, 1024);
    EXPECT_EQ(WordAt(file, 24), 1024);  // noise cannot be compressed: stored whole
    Bytes chunk(file.begin() + long(dataStart), file.begin() + long(dataStart) + firstChunk);
    cipher.DecryptBuffer(chunk.data(), uint32_t(firstChunk) & ~7u);
    Bytes plain(1024);
    // uncompress reads this as the room available and overwrites it with the length produced, so
    // it must be set again after the directory's use of it.
    produced = 1024;
    ASSERT_EQ(uncompress(plain.data(), &produced, chunk.data(), uLong(firstChunk)), Z_OK);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), text.begin()));
    // The short last chunk stored whole is padded to the chunk size, so the reader copies it.
    EXPECT_EQ(WordAt(file, 28), 1024);
    EXPECT_EQ(file.size(), dataStart + size_t(firstChunk) + 2048);
}

// The sources share a name but differ in length, 3 and 4 bytes, so the sizes read back tell which
// entry is which.
TEST(KZArchiveWrite, DuplicatesAreQueuedOnlyWhenAllowed)
{
    TempFolder folder;
    ConsoleCapture console;
    FileMemory one, two;
    one.SetName("same.txt");
    two.SetName("same.txt");
    one.Write("one", 3);
    two.Write("two!", 4);
    KZArchive archive;
    archive.SetArchivePath(folder.Path("dup.kzarch"));
    EXPECT_TRUE(archive.QueueOpenFile(&one, false));
    EXPECT_FALSE(archive.QueueOpenFile(&two, false));
    EXPECT_TRUE(archive.QueueOpenFile(&two, true));
    ASSERT_TRUE(archive.BuildArchive(nullptr));
    KZArchive reread;
    reread.Open(folder.Path("dup.kzarch"));
    ASSERT_EQ(reread.GetEntryCount(), 2);
    EXPECT_EQ(reread.GetEntry(0).mInfo.mSize, 3);  // equal names keep their order
    EXPECT_EQ(reread.GetEntry(1).mInfo.mSize, 4);
}

TEST(KZArchiveWrite, TheUserArchiveIsPaddedToThePadSize)
{
    TempFolder folder;
    ConsoleCapture console;
    // Noise does not shrink, so the 716800 bytes stay below the 1048576 of the pad size whatever
    // the data mode, and the exact file size can only come from padding.
    const Bytes content = NoiseBytes(700 * 1024, 9);
    ASSERT_TRUE(BuildFromMemory(folder.Path("user.kzarch"), {{"save.bin", content}}, {}));
    EXPECT_EQ(std::filesystem::file_size(folder.Host("user.kzarch")), 1048576u);
    KZArchive reread;
    reread.Open(folder.Path("user.kzarch"));
    FileInterface* file = reread.OpenFile("save.bin", FileInterface::kModeRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadRest(*file), content);
    reread.CloseAndDeleteFile(file);

    // Other names are never padded; a user archive over the pad size is written whole.
    ASSERT_TRUE(BuildFromMemory(folder.Path("User.kzarch"), {{"save.bin", content}}, {}));
    EXPECT_LT(std::filesystem::file_size(folder.Host("User.kzarch")), 1048576u);
    KZArchive::SetUserArchivePadSize(1000);
    ASSERT_TRUE(BuildFromMemory(folder.Path("user.kzarch"), {{"save.bin", content}}, {}));
    // The setting is static and outlasts this test, so it goes back to the size the first build
    // was padded to.
    KZArchive::SetUserArchivePadSize(1048576);
    EXPECT_TRUE(console.Contains("******** Archive is bigger than pad size!"));
    EXPECT_GT(std::filesystem::file_size(folder.Host("user.kzarch")), 700u * 1024);
}

TEST(KZArchiveWrite, AFailedWriteKeepsTheOldArchive)
{
    TempFolder folder;
    ConsoleCapture console;
    ASSERT_TRUE(BuildFromMemory(folder.Path("keep.kzarch"), {{"old.txt", TextBytes(100, 1)}}, {}));
    const Bytes before = ReadHost(folder.Host("keep.kzarch"));

    KZArchive archive;
    archive.Open(folder.Path("keep.kzarch"));
    ASSERT_TRUE(archive.IsOpen());
    EXPECT_FALSE(archive.BuildArchive(nullptr));  // an archive with entries is not built over

    // The new content cannot be written where it goes first: the old file stays as it was.
    std::filesystem::create_directories(folder.Host("keep.kzarch.temp"));
    // A folder now occupies the temporary name, so no file can be created under it.
    KZArchive fresh;
    fresh.SetArchivePath(folder.Path("keep.kzarch"));
    FileMemory source;
    source.SetName("new.txt");
    source.Write("new", 3);
    fresh.QueueOpenFile(&source, false);
    EXPECT_FALSE(fresh.BuildArchive(nullptr));
    EXPECT_TRUE(console.Contains("it is left as it was"));
    EXPECT_EQ(fresh.GetEntryCount(), 0);
    EXPECT_EQ(ReadHost(folder.Host("keep.kzarch")), before);
    // The archive opened before the failed build must still be able to read its file, not merely
    // find the same bytes on disk.
    FileInterface* file = archive.OpenFile("old.txt", FileInterface::kModeRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadRest(*file), TextBytes(100, 1));
    archive.CloseAndDeleteFile(file);
}

// The counts are 1, 1, 2 and 4. The two ones join into 2, that joins key 3 into 4, and that joins
// key 4 into 8, which gives depths 3, 3, 2 and 1. No tie along the way can change them.
TEST(SymbolHuffmanTable, CodesFollowTheCounts)
{
    SymbolHuffmanTable tree;
    tree.AddCount(1, 1);
    tree.AddCount(2, 1);
    tree.AddCount(3, 2);
    tree.AddCount(4, 3);
    tree.AddCount(4, 1);  // a key given twice adds up
    tree.Build();
    const struct {
        uint64_t key;
        int depth;
    } cases[] = {{1, 3}, {2, 3}, {3, 2}, {4, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(tree.FindKey(c.key)->mDepth, c.depth) << c.key;
    // Every code leads from the root to its own leaf, first decision in bit 0.
    for (const auto& c : cases) {
        const SymbolHuffmanTable::Node* leaf = tree.FindKey(c.key);
        const SymbolHuffmanTable::Node* node = &tree.GetNode(tree.GetRoot());
        // Bit 0 picks the root's child, bit 1 the next one down, and so on: a code of 6 at depth 3
        // takes child 0, then 1, then 1. The check after the loop compares addresses, so it must
        // arrive at the very node FindKey returned.
        for (int bit = 0; bit < leaf->mDepth; ++bit)
            node = &tree.GetNode(node->mChild[(leaf->mCode >> bit) & 1]);
        EXPECT_EQ(node, leaf);
    }
}

TEST(SymbolHuffmanTable, ATableLongerThanTheFileIsRefused)
{
    ConsoleCapture console;
    FileMemory file;
    ByteBuilder b;
    // Seven words make 28 bytes; the first is the count, leaving 24 bytes for a claimed 1000
    // entries.
    b.I32(1000).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0);
    file.Write(b.bytes.data(), int(b.bytes.size()));
    // Writing leaves the position at the end, so without this Read would not start at the count.
    file.Seek(0, FileInterface::kSeekSet);
    SymbolHuffmanTable tree;
    EXPECT_FALSE(tree.Read(file));
    EXPECT_EQ(tree.GetLeafCount(), 0);
    EXPECT_TRUE(console.Contains("claims 1000 entries"));
}

} // namespace
