// Zip files as directories: what a scan mounts, the operations of a zip directory and of its
// entries, the zip's own readers, damaged zips and the reader's file functions.
#include "PropertySetTestUtil.h"
#include "ResourceTestUtil.h"
#include "ZipTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "meta/DirectoryWin32.h"
#include "meta/DirectoryZip.h"
#include "meta/FileMemory.h"
#include "meta/FileSysBase.h"
#include "meta/FileZip.h"
#include "meta/ZipFileCallbacks.h"
#include "meta/ZipReadBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using ziptest::ExtraBlock;
using ziptest::WriteZip;
using ziptest::ZipEntry;

std::string Stored(size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += char('a' + i % 23);
    return out;
}

// A root entry, one in a folder (stored), one with a local extra field, two of one bare name and
// a folder entry.
const std::vector<ZipEntry>& StandardEntries()
{
    static const std::vector<ZipEntry> sEntries = {
        {"Boot.lua", "print('from the zip')\n", true, ""},
        {"data/Music.ogg", Stored(3000), false, ""},
        {"Extra.txt", "an extra field stands before me", true, ExtraBlock("abcdefgh")},
        {"a/Same.txt", "first", true, ""},
        {"b/same.txt", "second", true, ""},
        {"data/", "", false, ""},
    };
    return sEntries;
}

// Reads to the end in small pieces, so reads cross the reader's buffers.
std::string ReadAll(FileInterface& file)
{
    std::string out;
    char piece[7];
    for (int n = file.Read(piece, sizeof piece); n > 0; n = file.Read(piece, sizeof piece))
        out.append(piece, size_t(n));
    return out;
}

std::string ReadHostBytes(const std::string& host)
{
    std::ifstream in(host, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// c:\game\pack\ over a scratch folder, the game-data folder of its file system.
class DirectoryZipTest : public ::testing::Test {
protected:
    DirectoryZipTest()
    {
        mTree.Folder("Pack");
        mDir = std::make_unique<DirectoryWin32>(String("c:\\game\\pack\\"), String(mTree.Host("Pack").c_str()));
        mFileSys.AddDirectory(mDir.get(), false);
        mFileSys.SetSpecialDirectory(2, mDir.get());
    }

    // The zip of that path among the folder's sub-directories, after a scan.
    DirectoryZip* Mount(const std::string& zipName)
    {
        mDir->ScanSubArchives();
        for (FileSys_Directory* sub : mDir->GetSubDirectories()) {
            if (sub->GetPath() == String(("c:\\game\\pack\\" + zipName + "\\").c_str()))
                return dynamic_cast<DirectoryZip*>(sub);
        }
        return nullptr;
    }
    DirectoryZip* MountStandard()
    {
        EXPECT_TRUE(WriteZip(mTree.Host("Pack/Data.ZIP"), StandardEntries()));
        return Mount("data.zip");
    }

    ConsoleCapture mConsole;
    restest::TempTree mTree;
    FileSysBase mFileSys;
    std::unique_ptr<DirectoryWin32> mDir;
};

TEST_F(DirectoryZipTest, AScanMountsTheZipWithItsBareNamesAndFolders)
{
    mTree.File("Pack/loose.txt", "on disk");
    DirectoryZip* zip = MountStandard();
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(mDir->GetSubDirectories().front(), zip);
    std::vector<std::string> keys;
    for (const auto& entry : zip->GetEntries())
        keys.push_back(std::string(entry.first.View()));
    EXPECT_EQ(keys, (std::vector<std::string>{"boot.lua", "extra.txt", "music.ogg", "same.txt"}));
    // The zip's folder part (the folder that holds it), then each entry's own, separators kept.
    EXPECT_EQ(zip->GetFolders(), (Set<String>{String("c:\\game\\pack\\"), String("c:\\game\\pack\\a/"),
                                              String("c:\\game\\pack\\b/"), String("c:\\game\\pack\\data/")}));
    EXPECT_EQ(zip->GetEntries().at(String("music.ogg")).mUncompressedSize, 3000u);
    EXPECT_FALSE(mConsole.Contains("damaged"));
    // The later of two entries of one bare name hides the earlier, and the console says so.
    EXPECT_EQ(mConsole.Count("Zip file \"" + mTree.Host("Pack/Data.ZIP") +
                             "\": entry \"b/same.txt\" hides the earlier entry \"a/Same.txt\" of the same name"),
              1u);
    EXPECT_EQ(mConsole.Count("hides"), 1u);
}

TEST_F(DirectoryZipTest, TheDirectoryOperationsAnswerAsAZipDoes)
{
    DirectoryZip* zip = MountStandard();
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(zip->OpenFile("boot.lua", FileInterface::kModeWrite), nullptr);
    EXPECT_EQ(zip->OpenFile("boot.lua", FileInterface::kModeAppend), nullptr);
    // A name given with its folders finds the entry by its bare name, as FileExists does.
    FileInterface* music = zip->OpenFile("data/music.ogg", FileInterface::kModeRead);
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->GetSize(), 3000);
    EXPECT_EQ(zip->FindDirectoryForFile("DATA/MUSIC.OGG"), zip);
    zip->CloseAndDeleteFile(music);
    EXPECT_EQ(zip->OpenFile("missing.lua", FileInterface::kModeRead), nullptr);
    EXPECT_EQ(zip->GetFileAccess("anything at all"), 2);
    EXPECT_FALSE(zip->SetFileAccess("boot.lua", 1));
    EXPECT_FALSE(zip->HasFile("boot.lua"));
    EXPECT_FALSE(zip->DeleteFile("boot.lua"));
    EXPECT_FALSE(zip->CopyFile("boot.lua", "copy.lua"));
    EXPECT_EQ(zip->CreateSubDirectory("new"), nullptr);
    String name("boot.*");
    EXPECT_FALSE(zip->CompleteName(name));
    EXPECT_EQ(zip->FindFirstPath("*"), "");

    EXPECT_EQ(zip->FindFirstFile("*.OGG"), "music.ogg");
    EXPECT_EQ(zip->FindNextFile("*.OGG"), "");
    std::vector<std::string> all;
    for (String n = zip->FindFirstFile("*"); !n.Empty(); n = zip->FindNextFile("*"))
        all.push_back(std::string(n.View()));
    EXPECT_EQ(all, (std::vector<std::string>{"boot.lua", "extra.txt", "music.ogg", "same.txt"}));
    EXPECT_EQ(zip->FindFirstFile("?oot.LUA"), "boot.lua");
    Set<String> names;
    zip->GetFileNames(names, "*.TXT");
    EXPECT_EQ(names, (Set<String>{String("extra.txt"), String("same.txt")}));

    EXPECT_EQ(zip->FindDirectory("C:\\Game\\Pack\\DATA/"), zip);
    EXPECT_EQ(zip->FindDirectory("c:\\game\\pack\\c/"), nullptr);
    mFileSys.SetCurrentDirectory(mDir.get());
    EXPECT_EQ(zip->FindDirectoryForFile("MUSIC.OGG"), zip);
    EXPECT_EQ(zip->FindDirectoryForFile("nothing.ogg"), nullptr);
    EXPECT_EQ(mFileSys.GetCurrentDirectory(), mDir.get());
}

TEST_F(DirectoryZipTest, EntriesReadTheirBytesFrontToBack)
{
    DirectoryZip* zip = MountStandard();
    ASSERT_NE(zip, nullptr);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"BOOT.lua", "print('from the zip')\n"},                  // deflated, at the root
        {"music.ogg", Stored(3000)},                               // stored, in a folder
        {"extra.txt", "an extra field stands before me"},          // behind a local extra field
        {"same.txt", "second"},                                    // the later of two
    };
    for (const auto& c : cases) {
        FileInterface* file = zip->OpenFile(c.name, FileInterface::kModeRead);
        ASSERT_NE(file, nullptr) << c.name;
        EXPECT_EQ(file->GetName(), c.name);
        EXPECT_EQ(file->GetFlags(), 0x210u);
        EXPECT_EQ(file->GetSize(), int(c.bytes.size()));
        EXPECT_EQ(ReadAll(*file), c.bytes) << c.name;
        EXPECT_EQ(file->Tell(), int(c.bytes.size()));
        // Seek answers where reading stands and moves nothing.
        EXPECT_EQ(file->Seek(0, FileInterface::kSeekSet), int(c.bytes.size()));
        EXPECT_EQ(file->Write("x", 1), 0);
        EXPECT_FALSE(file->Open(c.name, FileInterface::kModeRead, 0));
        EXPECT_TRUE(zip->CloseAndDeleteFile(file));
    }
    EXPECT_FALSE(mConsole.Contains("checksum"));
}

TEST_F(DirectoryZipTest, TheChainFindsAndOpensEntries)
{
    ASSERT_NE(MountStandard(), nullptr);
    EXPECT_TRUE(mFileSys.ExistFile("Music.ogg"));
    FileInterface* file = mFileSys.OpenFile("boot.lua", FileInterface::kModeRead);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->IsInZip());
    EXPECT_EQ(ReadAll(*file), "print('from the zip')\n");
    EXPECT_TRUE(mFileSys.CloseFile(file));
}

TEST_F(DirectoryZipTest, EachZipHasEightReadersAndANinthEntryIsRefused)
{
    DirectoryZip* zip = MountStandard();
    ASSERT_NE(zip, nullptr);
    std::vector<FileInterface*> open;
    for (int i = 0; i < 8; ++i) {
        open.push_back(zip->OpenFile(i % 2 ? "music.ogg" : "boot.lua", FileInterface::kModeRead));
        ASSERT_NE(open.back(), nullptr) << i;
    }
    EXPECT_EQ(zip->OpenFile("extra.txt", FileInterface::kModeRead), nullptr);
    EXPECT_TRUE(mConsole.Contains("has 8 entries open already; \"extra.txt\" is not opened"));

    // Each reader keeps its own place: reads that take turns get their own entry's bytes.
    std::string a, b;
    char piece[5];
    for (int round = 0; round < 4; ++round) {
        a.append(piece, size_t(open[0]->Read(piece, sizeof piece)));
        b.append(piece, size_t(open[1]->Read(piece, sizeof piece)));
    }
    EXPECT_EQ(a, std::string("print('from the zip')\n").substr(0, 20));
    EXPECT_EQ(b, Stored(20));

    zip->CloseAndDeleteFile(open[3]);
    open[3] = zip->OpenFile("extra.txt", FileInterface::kModeRead);
    ASSERT_NE(open[3], nullptr);
    EXPECT_EQ(ReadAll(*open[3]), "an extra field stands before me");
    for (FileInterface* file : open)
        zip->CloseAndDeleteFile(file);
}

TEST_F(DirectoryZipTest, ThreadsShareTheZipsReaders)
{
    DirectoryZip* zip = MountStandard();
    ASSERT_NE(zip, nullptr);
    const char* const names[2] = {"music.ogg", "extra.txt"};
    const std::string expected[2] = {Stored(3000), "an extra field stands before me"};
    int wrong[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                FileInterface* file = zip->OpenFile(names[t % 2], FileInterface::kModeRead);
                if (file == nullptr || ReadAll(*file) != expected[t % 2])
                    ++wrong[t];
                zip->CloseAndDeleteFile(file);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong[0] + wrong[1] + wrong[2] + wrong[3], 0);
}

TEST_F(DirectoryZipTest, ZipsOfOneNameInTwoFoldersReadTheirOwnFiles)
{
    for (const char* which : {"one", "two"}) {
        mTree.Folder(std::string("Pack/") + which);
        ASSERT_TRUE(WriteZip(mTree.Host(std::string("Pack/") + which + "/same.zip"), {{"which.txt", which, true, ""}}));
    }
    DirectoryWin32 scanned(String("c:\\game\\pack\\"), String(mTree.Host("Pack").c_str()), true);
    scanned.ScanSubArchives();
    for (const char* which : {"one", "two"}) {
        const String path = String("c:\\game\\pack\\") + which + "\\same.zip\\";
        FileSys_Directory* folder = scanned.FindDirectory(String("c:\\game\\pack\\") + which + "\\");
        ASSERT_NE(folder, nullptr);
        ASSERT_FALSE(folder->GetSubDirectories().empty());
        FileSys_Directory* zip = folder->GetSubDirectories().front();
        EXPECT_EQ(zip->GetPath(), path);
        FileInterface* file = zip->OpenFile("which.txt", FileInterface::kModeRead);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(ReadAll(*file), which);
        zip->CloseAndDeleteFile(file);
    }
}

TEST_F(DirectoryZipTest, AnOpenEntryOutlivesItsDirectory)
{
    ASSERT_TRUE(WriteZip(mTree.Host("Pack/kept.zip"), {{"long.txt", Stored(5000), true, ""}}));
    auto scanned = std::make_unique<DirectoryWin32>(String("c:\\other\\"), String(mTree.Host("Pack").c_str()));
    scanned->ScanSubArchives();
    ASSERT_EQ(scanned->GetSubDirectories().size(), 1u);
    FileInterface* file = scanned->GetSubDirectories()[0]->OpenFile("long.txt", FileInterface::kModeRead);
    ASSERT_NE(file, nullptr);
    char head[10];
    ASSERT_EQ(file->Read(head, sizeof head), 10);
    scanned.reset();
    EXPECT_EQ(std::string(head, 10) + ReadAll(*file), Stored(5000));
    EXPECT_TRUE(mFileSys.CloseFile(file));
}

// Offset of the n-th (0-based) occurrence of a four-byte signature.
size_t Find(const std::string& bytes, const char* signature, int n)
{
    size_t at = 0;
    for (int i = 0; i <= n; ++i) {
        at = bytes.find(std::string(signature, 4), i == 0 ? 0 : at + 1);
        if (at == std::string::npos)
            return at;
    }
    return at;
}

TEST_F(DirectoryZipTest, DamagedZipsListNothingOrReadShortWithALine)
{
    const std::vector<ZipEntry> entries = {
        {"first.txt", "first entry, deflated, deflated, deflated", true, ""},
        {"second.bin", Stored(700), false, ""},
        {"third.txt", Stored(900), true, ""},
    };
    ASSERT_TRUE(WriteZip(mTree.Host("good.zip"), entries));
    const std::string good = ReadHostBytes(mTree.Host("good.zip"));
    const size_t central = Find(good, "PK\x01\x02", 0);
    const size_t secondCentral = Find(good, "PK\x01\x02", 1);
    const size_t thirdLocal = Find(good, "PK\x03\x04", 2);
    ASSERT_NE(secondCentral, std::string::npos);
    ASSERT_NE(thirdLocal, std::string::npos);

    auto patched = [&](size_t at, const std::string& with) {
        std::string b = good;
        b.replace(at, with.size(), with);
        return b;
    };
    const struct {
        const char* what;
        std::string bytes;
        size_t listed;
        const char* line;
    } cases[] = {
        {"empty", "", 0, "cannot be opened"},
        {"noise", Stored(400), 0, "cannot be opened"},
        {"cut in its data", good.substr(0, central / 2), 0, "cannot be opened"},
        {"cut in its end record", good.substr(0, good.size() - 6), 0, "cannot be opened"},
        {"second central record broken", patched(secondCentral, "XX"), 0, "is damaged: its directory ends after 1 entries"},
        {"third local header broken", patched(thirdLocal, "XX"), 3, "Zip entry \"third.txt\" of"},
        {"stored bytes changed", patched(Find(good, "PK\x03\x04", 1) + 30 + 10 + 5, "ZZZZ"), 3, "checksum"},
        {"deflated bytes changed", patched(thirdLocal + 30 + 9 + 2, "\xFF\xFF\xFF\xFF\xFF\xFF"), 3, "cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mConsole.Clear();
        std::filesystem::remove(mTree.Host("Pack/broken.zip"));
        mTree.File("Pack/broken.zip", c.bytes);
        DirectoryWin32 folder(String("c:\\broken\\"), String(mTree.Host("Pack").c_str()));
        folder.ScanSubArchives();
        ASSERT_EQ(folder.GetSubDirectories().size(), 1u);
        auto* zip = dynamic_cast<DirectoryZip*>(folder.GetSubDirectories()[0]);
        ASSERT_NE(zip, nullptr);
        EXPECT_EQ(zip->GetEntries().size(), c.listed);
        for (const auto& entry : zip->GetEntries()) {
            FileInterface* file = zip->OpenFile(entry.first, FileInterface::kModeRead);
            if (file != nullptr) {
                EXPECT_LE(int(ReadAll(*file).size()), file->GetSize());
                zip->CloseAndDeleteFile(file);
            }
        }
        EXPECT_TRUE(mConsole.Contains(c.line)) << c.line;
    }
}

// What an entry declares is checked when the zip is mounted, before anything inflates: an entry
// that would inflate beyond 2 GB, that packs more than the zip holds, or that would inflate past
// 1 MB to more than 100 times what it packs is left out with a line naming the zip and the entry;
// small entries may squeeze as tightly as they like. The first eight are named, the rest counted.
TEST_F(DirectoryZipTest, EntriesDeclaringMoreThanTheirZipCanHoldAreLeftOut)
{
    std::vector<ZipEntry> entries = {
        {"folder/squeezed.bin", std::string(size_t(4) << 20, 'z'), true, ""},
        {"small.bin", std::string(size_t(1) << 20, 's'), true, ""},
        {"made_up.bin", Stored(5000), true, ""},
        {"packed_past.bin", Stored(200), false, ""},
        {"huge.bin", Stored(200), false, ""},
        {"honest.bin", Stored(3000), false, ""},
    };
    for (int i = 0; i < 5; ++i)
        entries.push_back({"more" + std::to_string(i) + ".bin", Stored(10), false, ""});
    ASSERT_TRUE(WriteZip(mTree.Host("bombs.zip"), entries));
    std::string bytes = ReadHostBytes(mTree.Host("bombs.zip"));
    ASSERT_LT(bytes.size(), size_t(32) << 10);
    ASSERT_TRUE(ziptest::DeclareSizes(bytes, 2, 50, 1u << 30));
    ASSERT_TRUE(ziptest::DeclareSizes(bytes, 3, 1u << 30, 1u << 30));
    ASSERT_TRUE(ziptest::DeclareSizes(bytes, 4, 0x90000000u, 0x90000000u));
    for (int i = 6; i < 11; ++i)
        ASSERT_TRUE(ziptest::DeclareSizes(bytes, i, 10, 200u << 20));
    mTree.File("Pack/bombs.zip", bytes);
    DirectoryZip* zip = Mount("bombs.zip");
    ASSERT_NE(zip, nullptr);

    std::vector<std::string> keys;
    for (const auto& entry : zip->GetEntries())
        keys.push_back(std::string(entry.first.View()));
    EXPECT_EQ(keys, (std::vector<std::string>{"honest.bin", "small.bin"}));
    const std::string zipName = "Zip file \"" + mTree.Host("Pack/bombs.zip") + "\": entry ";
    EXPECT_EQ(mConsole.Count(zipName + "\"folder/squeezed.bin\" would inflate to 4194304 bytes, more than 100 times the "), 1u);
    EXPECT_EQ(mConsole.Count(zipName + "\"made_up.bin\" would inflate to 1073741824 bytes, more than 100 times the 50 "
                                       "it packs; it is left out"),
              1u);
    EXPECT_EQ(mConsole.Count(zipName + "\"packed_past.bin\" packs 1073741824 bytes, more than the zip holds; it is left out"),
              1u);
    EXPECT_EQ(mConsole.Count(zipName + "\"huge.bin\" would inflate to 2415919104 bytes, beyond 2 GB; it is left out"), 1u);
    EXPECT_EQ(mConsole.Count(zipName + "\"more0.bin\""), 1u);
    EXPECT_EQ(mConsole.Count(zipName + "\"more3.bin\""), 1u);
    EXPECT_EQ(mConsole.Count(zipName + "\"more4.bin\""), 0u);
    EXPECT_EQ(mConsole.Count("Zip file \"" + mTree.Host("Pack/bombs.zip") + "\": 1 more entries are left out"), 1u);
    EXPECT_FALSE(mConsole.Contains("damaged"));

    FileInterface* file = zip->OpenFile("small.bin", FileInterface::kModeRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadAll(*file), entries[1].bytes);
    zip->CloseAndDeleteFile(file);
}

// Info-ZIP's "zip -fz" (and any writer of zip64 fields) leaves the sizes to the zip64 extra field
// and puts 0xFFFFFFFF in their place: the real sizes are listed, read and held to the same bounds.
TEST_F(DirectoryZipTest, EntriesWhoseSizesStandInZip64FieldsAreReadWithThem)
{
    const std::string text = Stored(20000);
    const std::vector<ZipEntry> entries = {
        {"deflated.txt", text, true, ""},
        {"data/stored.bin", Stored(3000), false, ""},
        {"empty.txt", "", false, ""},
        {"bomb.bin", std::string(size_t(4) << 20, 'z'), true, ""},
        {"huge.bin", "tiny", false, ""},
    };
    std::string bytes = ziptest::LayZip(entries, {true, false});
    // huge.bin's zip64 field declares 3 GB.
    const size_t huge = ziptest::FindRecord(bytes, "PK\x01\x02", 4);
    ASSERT_NE(huge, std::string::npos);
    const size_t field = huge + 46 + 8 + 9 + 4;
    ASSERT_EQ(bytes.substr(field, 8), ziptest::ZipBytes().U64(4).bytes);
    bytes.replace(field, 8, ziptest::ZipBytes().U64(uint64_t(3) << 30).bytes);
    mTree.File("Pack/fz.zip", bytes);

    DirectoryZip* zip = Mount("fz.zip");
    ASSERT_NE(zip, nullptr);
    std::vector<std::string> keys;
    for (const auto& entry : zip->GetEntries())
        keys.push_back(std::string(entry.first.View()));
    EXPECT_EQ(keys, (std::vector<std::string>{"deflated.txt", "empty.txt", "stored.bin"}));
    const std::string zipName = "Zip file \"" + mTree.Host("Pack/fz.zip") + "\": entry ";
    EXPECT_EQ(mConsole.Count(zipName + "\"bomb.bin\" would inflate to 4194304 bytes, more than 100 times the "), 1u);
    EXPECT_EQ(mConsole.Count(zipName + "\"huge.bin\" would inflate to 3221225472 bytes, beyond 2 GB"), 1u);
    EXPECT_FALSE(mConsole.Contains("4294967295"));
    for (const auto& c : {std::pair<const char*, std::string>{"deflated.txt", text}, {"stored.bin", Stored(3000)},
                          {"empty.txt", ""}}) {
        SCOPED_TRACE(c.first);
        FileInterface* file = mFileSys.OpenFile(c.first, FileInterface::kModeRead);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetSize(), int(c.second.size()));
        EXPECT_EQ(ReadAll(*file), c.second);
        EXPECT_TRUE(file->GetDamage().Empty());
        mFileSys.CloseFile(file);
    }
}

// A writer that keeps the end record's count in 16 bits, without zip64 records, wraps it past
// 65535 entries: every entry of the directory is listed and read all the same, with one line.
TEST_F(DirectoryZipTest, AZipOfMoreEntriesThanItsSixteenBitCountListsThemAll)
{
    std::vector<ZipEntry> entries;
    const int count = 65536 + 4;
    for (int i = 0; i < count; ++i) {
        const std::string name = "e" + std::to_string(i) + ".t";
        entries.push_back({name, name, false, ""});
    }
    mTree.File("Pack/many.zip", ziptest::LayZip(entries, {false, true}));
    DirectoryZip* zip = Mount("many.zip");
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(zip->GetEntries().size(), size_t(count));
    EXPECT_EQ(mConsole.Count("Zip file \"" + mTree.Host("Pack/many.zip") + "\" counts 4 entries in its end record but holds "
                             "65540; all are listed"),
              1u);
    for (const char* name : {"e0.t", "e3.t", "e4.t", "e65539.t"}) {
        SCOPED_TRACE(name);
        FileInterface* file = zip->OpenFile(name, FileInterface::kModeRead);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(ReadAll(*file), name);
        zip->CloseAndDeleteFile(file);
    }
    // The same entries, counted right, list without a line.
    mConsole.Clear();
    entries.resize(5);
    std::filesystem::remove(mTree.Host("Pack/many.zip"));
    mTree.File("Pack/many.zip", ziptest::LayZip(entries, {false, true}));
    zip = Mount("many.zip");
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(zip->GetEntries().size(), 5u);
    EXPECT_FALSE(mConsole.Contains("counts"));
}

// An entry that inflates to more than it declares: the reader writes no byte past the declared
// size, however large the buffer it is given, and the entry reads as damaged.
TEST_F(DirectoryZipTest, AnEntryNeverInflatesPastItsDeclaredSize)
{
    const std::string text = Stored(5000);
    ASSERT_TRUE(WriteZip(mTree.Host("long.zip"), {{"long.txt", text, true, ""}, {"stored.txt", text, false, ""}}));
    std::string bytes = ReadHostBytes(mTree.Host("long.zip"));
    const size_t local = ziptest::FindRecord(bytes, "PK\x03\x04", 0);
    uint32_t packed = 0;
    for (int i = 3; i >= 0; --i)
        packed = packed << 8 | uint8_t(bytes[local + 18 + size_t(i)]);
    ASSERT_TRUE(ziptest::DeclareSizes(bytes, 0, packed, 1000));
    ASSERT_TRUE(ziptest::DeclareSizes(bytes, 1, 5000, 1000));
    mTree.File("Pack/long.zip", bytes);
    DirectoryZip* zip = Mount("long.zip");
    ASSERT_NE(zip, nullptr);
    for (const char* name : {"long.txt", "stored.txt"}) {
        SCOPED_TRACE(name);
        FileInterface* file = zip->OpenFile(name, FileInterface::kModeRead);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetSize(), 1000);
        std::string buffer(text.size(), '#');
        EXPECT_EQ(file->Read(buffer.data(), int(buffer.size())), 0);
        EXPECT_EQ(buffer.substr(1000), std::string(text.size() - 1000, '#'));
        EXPECT_FALSE(file->GetDamage().Empty());
        zip->CloseAndDeleteFile(file);
    }
}

// Damaged bytes never reach a reader, however it reads: one that takes the entry whole, and one
// that streams it (its entry is checked before the first byte is handed out). Either way one line
// names the zip, the entry and why.
TEST_F(DirectoryZipTest, AnEntryThatFailsItsChecksumGivesNoBytesAndOneLine)
{
    const std::string text = Stored(5000);
    ASSERT_TRUE(WriteZip(mTree.Host("good.zip"), {{"bad.txt", text, false, ""}, {"squeezed.txt", text, true, ""}}));
    const std::string good = ReadHostBytes(mTree.Host("good.zip"));
    std::string bytes = good;
    bytes[Find(good, "PK\x03\x04", 0) + 30 + 7 + 93] ^= char(0xFF);
    bytes[Find(good, "PK\x03\x04", 1) + 30 + 12 + 20] ^= char(0xFF);
    mTree.File("Pack/bad.zip", bytes);
    DirectoryZip* zip = Mount("bad.zip");
    ASSERT_NE(zip, nullptr);

    enum Way { kWhole, kPieces, kStreamed };
    const struct {
        const char* entry;
        Way way;
        const char* why;
    } cases[] = {
        {"bad.txt", kWhole, "does not match its checksum"},
        {"bad.txt", kPieces, "does not match its checksum"},
        {"bad.txt", kStreamed, "does not match its checksum"},
        {"squeezed.txt", kWhole, "cannot be read past byte"},
        {"squeezed.txt", kPieces, "cannot be read past byte"},
        {"squeezed.txt", kStreamed, "cannot be read past byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " read " + std::to_string(int(c.way)));
        mConsole.Clear();
        FileInterface* file = zip->OpenFile(c.entry, FileInterface::kModeRead);
        ASSERT_NE(file, nullptr);
        if (c.way == kStreamed)
            file->SetStreamed();
        std::string got(text.size(), '\0');
        if (c.way == kWhole) {
            EXPECT_EQ(file->Read(got.data(), int(got.size())), 0);
        } else {
            EXPECT_EQ(ReadAll(*file), "");
        }
        EXPECT_EQ(file->Read(got.data(), 1), 0);
        EXPECT_FALSE(file->GetDamage().Empty());
        zip->CloseAndDeleteFile(file);
        EXPECT_EQ(mConsole.CountOtherThan(restest::kSlowListing), 1u);
        EXPECT_EQ(mConsole.Count(std::string("Zip entry \"") + c.entry + "\" of \"" + mTree.Host("Pack/bad.zip") + "\" " + c.why),
                  1u);
    }
}

// A streamed entry (a movie's demuxer seeks) moves to any place within it, forward by inflating
// and backward from its start again; an entry held whole answers its position.
TEST_F(DirectoryZipTest, AStreamedEntrySeeksWithinItself)
{
    const std::string text = Stored(50000);
    ASSERT_TRUE(WriteZip(mTree.Host("Pack/seek.zip"), {{"deflated.bin", text, true, ""}, {"stored.bin", text, false, ""}}));
    DirectoryZip* zip = Mount("seek.zip");
    ASSERT_NE(zip, nullptr);
    for (const char* name : {"deflated.bin", "stored.bin"}) {
        SCOPED_TRACE(name);
        FileInterface* file = zip->OpenFile(name, FileInterface::kModeRead);
        ASSERT_NE(file, nullptr);
        file->SetStreamed();
        const struct {
            int offset;
            int origin;
            int position;
        } steps[] = {{40000, FileInterface::kSeekSet, 40000}, {-39990, FileInterface::kSeekCur, 10},
                     {-7, FileInterface::kSeekEnd, 49993}, {50001, FileInterface::kSeekSet, 49993},
                     {-1, FileInterface::kSeekSet, 49993}, {0, FileInterface::kSeekSet, 0}};
        for (const auto& step : steps) {
            EXPECT_EQ(file->Seek(step.offset, step.origin), step.position) << step.offset;
            char piece[5] = {};
            const int n = file->Read(piece, int(sizeof piece));
            EXPECT_EQ(std::string(piece, size_t(std::max(n, 0))), text.substr(size_t(step.position), 5)) << step.offset;
            file->Seek(-n, FileInterface::kSeekCur);
        }
        EXPECT_TRUE(file->GetDamage().Empty());
        zip->CloseAndDeleteFile(file);
    }
    FileInterface* held = zip->OpenFile("stored.bin", FileInterface::kModeRead);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->Seek(100, FileInterface::kSeekSet), 0);
    zip->CloseAndDeleteFile(held);
}

// A resource stored in a zip loads through the cache like one on disk.
using ZipResourceTest = proptest::PropertySetTest;
TEST_F(ZipResourceTest, ASetStoredInAZipLoadsThroughTheCache)
{
    PropertySet set;
    set.SetKeyValue(Symbol("zipped"), 7);
    ASSERT_EQ(Write("zipped.prop", set), eMetaOp_Succeed);
    const std::string bytes = ReadHostBytes(mFolder.Host("zipped.prop"));
    std::filesystem::remove(mFolder.Host("zipped.prop"));
    ASSERT_TRUE(WriteZip(mFolder.Host("props.zip"), {{"props/Zipped.prop", bytes, true, ""}}));
    mFolder.Directory().ScanSubArchives();

    Handle<PropertySet> loaded = Named("zipped.prop");
    ASSERT_NE(loaded.GetObject(), nullptr);
    int value = 0;
    EXPECT_TRUE(loaded->GetKeyValue(Symbol("zipped"), value));
    EXPECT_EQ(value, 7);
}

// A damaged set in a zip is refused by the cache, and the zip's line is the only one about it.
TEST_F(ZipResourceTest, ASetWhoseZipEntryIsDamagedIsRefusedWithOneLine)
{
    PropertySet set;
    set.SetKeyValue(Symbol("zipped"), 7);
    ASSERT_EQ(Write("zipped.prop", set), eMetaOp_Succeed);
    const std::string bytes = ReadHostBytes(mFolder.Host("zipped.prop"));
    std::filesystem::remove(mFolder.Host("zipped.prop"));
    ASSERT_TRUE(WriteZip(mFolder.Host("props.zip"), {{"zipped.prop", bytes, false, ""}}));
    // Stored, so the set's bytes stand in the zip as written.
    std::string zip = ReadHostBytes(mFolder.Host("props.zip"));
    const size_t at = zip.find(bytes);
    ASSERT_NE(at, std::string::npos);
    zip[at + bytes.size() / 2] ^= char(0xFF);
    std::ofstream(mFolder.Host("props.zip"), std::ios::binary | std::ios::trunc) << zip;
    ConsoleCapture console;
    mFolder.Directory().ScanSubArchives();

    Handle<PropertySet> loaded = Named("zipped.prop");
    EXPECT_EQ(loaded.GetObject(), nullptr);
    std::vector<std::string> said;
    for (const ConsoleCapture::Line& line : console.Lines())
        if (line.level == 0)
            said.push_back(line.text);
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
    EXPECT_NE(said[0].find("Zip entry \"zipped.prop\" of \""), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("props.zip\" does not match its checksum"), std::string::npos) << said[0];
}

TEST(ZipFileCallbacks, TheyWorkOnTheEngineFileAndReportWhatFellShort)
{
    auto* file = new FileMemory();
    const std::string bytes = Stored(150);
    file->Write(bytes.data(), int(bytes.size()));
    file->Seek(0, FileInterface::kSeekSet);
    char buffer[200];
    EXPECT_EQ(ZipFileRead(buffer, 100, 1, file), 100);
    EXPECT_EQ(ZipFileTell(file), 100);
    EXPECT_EQ(ZipFileRead(buffer, 100, 1, file), 50);
    EXPECT_EQ(ZipFileRead(buffer, -1, 1, file), 0);

    const struct {
        int offset, origin, result, position;
    } seeks[] = {
        {20, FileInterface::kSeekSet, 0, 20},
        {10, FileInterface::kSeekCur, 0, 30},
        {0, FileInterface::kSeekEnd, 0, 150},
        {500, FileInterface::kSeekSet, -1, 150},  // clamped: it did not get there
        {-1, FileInterface::kSeekSet, -1, 150},
    };
    for (const auto& s : seeks) {
        EXPECT_EQ(ZipFileSeek(file, s.offset, s.origin), s.result) << s.offset << "/" << s.origin;
        EXPECT_EQ(file->Tell(), s.position) << s.offset << "/" << s.origin;
    }
    EXPECT_EQ(ZipFileWrite("abc", 3, 1, file), 3);
    EXPECT_EQ(ZipFileClose(file), 1);
    EXPECT_EQ(ZipFileClose(nullptr), 0);
}

// A file in memory that counts the reads it is asked for.
class ReadCountingFile : public FileMemory {
public:
    int Read(void* buffer, int count) override
    {
        ++mReads;
        return FileMemory::Read(buffer, count);
    }
    int mReads = 0;
};

// The window answers as the file alone does: the same bytes, results and positions for reads
// that start in, straddle and leave it, seeks back into it and past the file's end, reads larger
// than the window and reads at and past the end.
TEST(ZipReadBuffer, AnswersAsTheFileAloneDoes)
{
    const std::string bytes = Stored(1000);
    FileMemory plain, behind;
    for (FileMemory* file : {&plain, &behind}) {
        file->Write(bytes.data(), int(bytes.size()));
        file->Seek(0, FileInterface::kSeekSet);
    }
    ZipReadBuffer buffered(&behind, 64);
    enum Op { kRead, kSeekSet, kSeekCur, kSeekEnd };
    const struct {
        Op op;
        int value;
    } fixed[] = {
        {kRead, 1},      {kRead, 10},      {kRead, 60},    // the last straddles the first window's end
        {kSeekSet, 5},   {kRead, 4},                       // back into the window
        {kSeekCur, -3},  {kRead, 100},                     // more than the window holds
        {kRead, 64},     {kRead, 63},      {kRead, 65},    // the window's size and either side of it
        {kSeekSet, 960}, {kRead, 30},      {kRead, 30},    // short at the end
        {kRead, 1},      {kSeekCur, -40},  {kRead, 50},
        {kSeekSet, 1000}, {kRead, 1},      {kSeekSet, 2000}, {kRead, 1},  // at and past the end
        {kSeekSet, -1},  {kSeekEnd, 0},    {kSeekEnd, -10}, {kRead, 20},
        {kSeekCur, -5000}, {kSeekSet, 0},  {kRead, 0},     {kRead, -1},
        {kSeekSet, 900}, {kRead, 30},      {kSeekSet, 880}, {kRead, 30},  // a walk backwards
        {kSeekSet, 850}, {kRead, 30},      {kSeekSet, 790}, {kRead, 63},  {kSeekSet, 10}, {kRead, 20},
        {kSeekSet, 0},   {kRead, 5},
    };
    std::vector<std::pair<Op, int>> ops;
    for (const auto& f : fixed)
        ops.emplace_back(f.op, f.value);
    std::mt19937 random(130);
    for (int i = 0; i < 3000; ++i) {
        const Op op = Op(random() % 4 == 0 ? 1 + random() % 3 : 0);
        int value = int(random() % 1100);
        if (op == kRead)
            value %= 150;
        else if (op == kSeekCur)
            value -= 550;
        else if (op == kSeekEnd)
            value = -value;
        ops.emplace_back(op, value);
    }
    char want[200], got[200];
    for (size_t i = 0; i < ops.size(); ++i) {
        const auto [op, value] = ops[i];
        SCOPED_TRACE(testing::Message() << "step " << i << ": " << int(op) << " " << value);
        if (op == kRead) {
            std::memset(want, 0, sizeof want);
            std::memset(got, 0, sizeof got);
            const int a = ZipFileRead(want, value, 1, &plain);
            const int b = buffered.Read(got, value);
            ASSERT_EQ(b, a);
            ASSERT_EQ(std::string(got, size_t(std::max(b, 0))), std::string(want, size_t(std::max(a, 0))));
        } else {
            const int origin = op == kSeekSet ? FileInterface::kSeekSet
                               : op == kSeekCur ? FileInterface::kSeekCur
                                                : FileInterface::kSeekEnd;
            ASSERT_EQ(buffered.Seek(value, origin), ZipFileSeek(&plain, value, origin));
        }
        ASSERT_EQ(buffered.Tell(), plain.Tell());
    }
}

TEST(ZipReadBuffer, SmallReadsCostOneFileReadPerWindow)
{
    const std::string bytes = Stored(1000);
    ReadCountingFile file;
    file.Write(bytes.data(), int(bytes.size()));
    file.Seek(0, FileInterface::kSeekSet);
    ZipReadBuffer buffered(&file, 64);
    std::string read;
    char c = 0;
    for (size_t i = 0; i < bytes.size() && buffered.Read(&c, 1) == 1; ++i)
        read += c;
    EXPECT_EQ(read, bytes);
    // 16 windows, the last one short.
    EXPECT_EQ(file.mReads, 16);
    // A step back into the window reads nothing more; a read larger than a window goes straight.
    ASSERT_EQ(buffered.Seek(990, FileInterface::kSeekSet), 0);
    EXPECT_EQ(buffered.Read(&c, 1), 1);
    EXPECT_EQ(c, bytes[990]);
    EXPECT_EQ(file.mReads, 16);
    ASSERT_EQ(buffered.Seek(0, FileInterface::kSeekSet), 0);
    char large[300];
    EXPECT_EQ(buffered.Read(large, int(sizeof large)), 300);
    EXPECT_EQ(file.mReads, 17);
    // A walk backwards in steps that overlap (as the reader looks for a zip's end record) reads
    // each window once.
    const int before = file.mReads;
    for (int at = 1000 - 24; at >= 0; at -= 20) {
        ASSERT_EQ(buffered.Seek(at, FileInterface::kSeekSet), 0);
        char step[24];
        ASSERT_EQ(buffered.Read(step, int(sizeof step)), 24);
        ASSERT_EQ(std::string(step, sizeof step), bytes.substr(size_t(at), sizeof step)) << at;
    }
    EXPECT_LE(file.mReads - before, 17);
    // At the end the file is asked, and answers nothing.
    ASSERT_EQ(buffered.Seek(0, FileInterface::kSeekEnd), 0);
    EXPECT_EQ(buffered.Read(&c, 1), 0);
    EXPECT_EQ(std::string(large, sizeof large), bytes.substr(0, 300));
}

// A zip larger than the reader's window, with a directory that is larger still: every entry lists,
// and stored and deflated entries read whole in any order, their bytes lying across the window's
// edges wherever a read begins.
TEST_F(DirectoryZipTest, ZipsLargerThanTheReadWindowListAndReadWhole)
{
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 1500; ++i) {
        const std::string name = "folder_with_a_long_name/entry_" + std::to_string(i) + ".txt";
        entries.push_back({name, Stored(size_t(10 + i % 37)) + std::to_string(i), i % 2 == 0, ""});
    }
    for (int i = 0; i < 4; ++i)
        entries.push_back({"big" + std::to_string(i) + ".bin", Stored(size_t(40000 + 333 * i)), i % 2 == 1, ""});
    ASSERT_TRUE(WriteZip(mTree.Host("Pack/large.zip"), entries));
    ASSERT_GT(std::filesystem::file_size(mTree.Host("Pack/large.zip")), uintmax_t(3 * ZipReadBuffer::kDefaultSize));
    DirectoryZip* zip = Mount("large.zip");
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(zip->GetEntries().size(), entries.size());
    EXPECT_FALSE(mConsole.Contains("damaged"));

    // Backwards, so each open steps back before where the last read stood; the big ones read in
    // turns through two readers.
    for (int i = int(entries.size()) - 5; i >= 0; i -= 7) {
        const String name = String(entries[size_t(i)].name.c_str()).FileName();
        FileInterface* file = zip->OpenFile(name, FileInterface::kModeRead);
        ASSERT_NE(file, nullptr) << i;
        EXPECT_EQ(ReadAll(*file), entries[size_t(i)].bytes) << i;
        zip->CloseAndDeleteFile(file);
    }
    for (int i = 3; i >= 1; i -= 2) {
        FileInterface* a = zip->OpenFile(("big" + std::to_string(i) + ".bin").c_str(), FileInterface::kModeRead);
        FileInterface* b = zip->OpenFile(("big" + std::to_string(i - 1) + ".bin").c_str(), FileInterface::kModeRead);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        std::string readA, readB;
        char piece[4099];
        for (bool more = true; more;) {
            const int n = a->Read(piece, sizeof piece);
            readA.append(piece, size_t(std::max(n, 0)));
            const int m = b->Read(piece, 1000);
            readB.append(piece, size_t(std::max(m, 0)));
            more = n > 0 || m > 0;
        }
        EXPECT_EQ(readA, entries[entries.size() - 4 + size_t(i)].bytes);
        EXPECT_EQ(readB, entries[entries.size() - 5 + size_t(i)].bytes);
        zip->CloseAndDeleteFile(a);
        zip->CloseAndDeleteFile(b);
    }
    EXPECT_FALSE(mConsole.Contains("checksum"));

    // Its directory cut beyond the first window: the zip is refused whole, with the line.
    const std::string good = ReadHostBytes(mTree.Host("Pack/large.zip"));
    const size_t central = Find(good, "PK\x01\x02", 0);
    const size_t late = Find(good, "PK\x01\x02", 1400);
    ASSERT_NE(late, std::string::npos);
    ASSERT_GT(late - central, size_t(ZipReadBuffer::kDefaultSize));
    std::string broken = good;
    broken.replace(late, 2, "XX");
    mConsole.Clear();
    mTree.File("Pack/broken.zip", broken);
    DirectoryWin32 folder(String("c:\\broken\\"), String(mTree.Host("Pack").c_str()));
    folder.ScanSubArchives();
    DirectoryZip* damaged = nullptr;
    for (FileSys_Directory* sub : folder.GetSubDirectories()) {
        if (sub->GetPath() == String("c:\\broken\\broken.zip\\"))
            damaged = dynamic_cast<DirectoryZip*>(sub);
    }
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(damaged->GetEntries().size(), 0u);
    EXPECT_EQ(damaged->FindFirstFile("*"), String());
    EXPECT_TRUE(mConsole.Contains("is damaged: its directory ends after 1400 entries"));
}

} // namespace
