// Streamed zip entries read at any place: a reader that jumps about in a large entry (as a movie's
// demuxer does) gets the entry's bytes at each place, at the cost of a stretch of the entry per
// jump rather than of the whole entry again.
#include "ResourceTestUtil.h"
#include "ZipTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "meta/DirectoryWin32.h"
#include "meta/DirectoryZip.h"
#include "meta/FileSysBase.h"
#include "meta/ZipEntryStream.h"
#include "meta/ZipFileCallbacks.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Bytes that deflate about two to one, as a movie's do: no run long enough to squeeze away.
std::string Noise(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string out(count, '\0');
    for (char& c : out)
        c = char('a' + random() % 16);
    return out;
}

class ZipEntryStreamTest : public ::testing::Test {
protected:
    ZipEntryStreamTest()
    {
        mTree.Folder("Pack");
        mDir = std::make_unique<DirectoryWin32>(String("c:\\game\\pack\\"), String(mTree.Host("Pack").c_str()));
        mFileSys.AddDirectory(mDir.get(), false);
    }

    DirectoryZip* Mount(const std::string& zipName)
    {
        mDir->ScanSubArchives();
        for (FileSys_Directory* sub : mDir->GetSubDirectories()) {
            if (sub->GetPath() == String(("c:\\game\\pack\\" + zipName + "\\").c_str()))
                return dynamic_cast<DirectoryZip*>(sub);
        }
        return nullptr;
    }

    ConsoleCapture mConsole;
    restest::TempTree mTree;
    FileSysBase mFileSys;
    std::unique_ptr<DirectoryWin32> mDir;
};

// The demuxer's walk (the end, the start, the middle, a step back, near the end), thirty times.
std::vector<int> Walk(int size)
{
    std::vector<int> places;
    std::mt19937 random(157);
    for (int round = 0; round < 30; ++round) {
        const int middle = int(random() % uint32_t(size - 64));
        for (int place : {size - 12, 16, middle, middle - std::min(middle, 40000), size - 64})
            places.push_back(place);
    }
    return places;
}

// Each place of the walk gives its bytes through a streamed entry, deflated or stored.
TEST_F(ZipEntryStreamTest, AStreamedEntryGivesItsBytesWhereverItIsPlaced)
{
    const std::string text = Noise(5 << 20, 155);
    ASSERT_TRUE(ziptest::WriteZip(mTree.Host("Pack/movies.zip"),
                                  {{"deflated.bin", text, true, ""}, {"stored.bin", text, false, ""}}));
    DirectoryZip* zip = Mount("movies.zip");
    ASSERT_NE(zip, nullptr);
    for (const char* name : {"deflated.bin", "stored.bin"}) {
        SCOPED_TRACE(name);
        FileInterface* file = zip->OpenFile(name, FileInterface::kModeRead);
        ASSERT_NE(file, nullptr);
        file->SetStreamed();
        for (int place : Walk(file->GetSize())) {
            ASSERT_EQ(file->Seek(place, FileInterface::kSeekSet), place);
            char piece[12] = {};
            const int n = file->Read(piece, int(sizeof piece));
            ASSERT_EQ(std::string(piece, size_t(std::max(n, 0))), text.substr(size_t(place), sizeof piece)) << place;
        }
        EXPECT_TRUE(file->GetDamage().Empty());
        zip->CloseAndDeleteFile(file);
    }
    EXPECT_FALSE(mConsole.Contains("Zip entry"));
}

// The walk over an entry of 12 MB, once it was inflated whole to be checked: each jump reads and
// inflates no more than the stretch between two kept places, where starting from the entry's
// start again would inflate some 600 MB.
TEST_F(ZipEntryStreamTest, AJumpInflatesAStretchNotTheWholeEntry)
{
    const std::string text = Noise(12 << 20, 158);
    ASSERT_TRUE(ziptest::WriteZip(mTree.Host("Pack/big.zip"), {{"big.bin", text, true, ""}}));
    void* reader = ZipOpenReader(mDir.get(), "big.zip");
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(unzLocateFile(reader, "big.bin", 0), UNZ_OK);
    {
        ZipEntryStream stream(reader, int(text.size()));
        String why;
        ASSERT_TRUE(stream.Start(&why)) << why.c_str();
        ASSERT_TRUE(stream.Seek(int(text.size()), &why)) << why.c_str();
        EXPECT_EQ(stream.Crc(), uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()))));
        EXPECT_GE(stream.CheckpointCount(), 10u);
        const int64_t checked = stream.BytesMade();
        const int64_t checkedRaw = stream.RawBytesRead();
        const std::vector<int> walk = Walk(int(text.size()));
        for (int place : walk) {
            ASSERT_TRUE(stream.Seek(place, &why)) << why.c_str();
            uint8_t piece[12] = {};
            ASSERT_EQ(stream.Read(piece, int(sizeof piece), &why), int(sizeof piece));
            ASSERT_EQ(std::string(reinterpret_cast<char*>(piece), sizeof piece), text.substr(size_t(place), sizeof piece));
        }
        EXPECT_LE(stream.BytesMade() - checked, int64_t(walk.size()) * (ZipEntryStream::kMinInterval + 64));
        EXPECT_LE(stream.RawBytesRead() - checkedRaw, int64_t(walk.size()) * (ZipEntryStream::kMinInterval + (64 << 10)));
    }
    ZipCloseReader(reader);
}

// A streamed entry read front to back in pieces after every kind of seek gives the entry whole,
// and one whose bytes were damaged past its first stretch gives nothing, with its line.
TEST_F(ZipEntryStreamTest, AStreamedEntryReadsWholeAfterSeeksAndNothingWhenDamaged)
{
    const std::string text = Noise(3 << 20, 156);
    ASSERT_TRUE(ziptest::WriteZip(mTree.Host("Pack/whole.zip"), {{"clip.bin", text, true, ""}}));
    DirectoryZip* zip = Mount("whole.zip");
    ASSERT_NE(zip, nullptr);
    FileInterface* file = zip->OpenFile("clip.bin", FileInterface::kModeRead);
    ASSERT_NE(file, nullptr);
    file->SetStreamed();
    for (int place : {int(text.size()) - 1, 2 << 20, 5, (1 << 20) + 7, 0})
        ASSERT_EQ(file->Seek(place, FileInterface::kSeekSet), place);
    std::string read;
    std::vector<char> piece(40000);
    for (int n = file->Read(piece.data(), int(piece.size())); n > 0; n = file->Read(piece.data(), int(piece.size())))
        read.append(piece.data(), size_t(n));
    EXPECT_TRUE(read == text) << "read " << read.size() << " bytes of " << text.size();
    zip->CloseAndDeleteFile(file);

    std::string bytes = mTree.Read("Pack/whole.zip");
    bytes[bytes.size() * 3 / 4] ^= char(0x5A);
    mTree.File("Pack/damaged.zip", bytes);
    DirectoryZip* damaged = Mount("damaged.zip");
    ASSERT_NE(damaged, nullptr);
    file = damaged->OpenFile("clip.bin", FileInterface::kModeRead);
    ASSERT_NE(file, nullptr);
    file->SetStreamed();
    EXPECT_EQ(file->Seek(100, FileInterface::kSeekSet), 100);
    EXPECT_EQ(file->Read(piece.data(), 10), 0);
    EXPECT_FALSE(file->GetDamage().Empty());
    EXPECT_EQ(mConsole.Count("Zip entry \"clip.bin\" of \"" + mTree.Host("Pack/damaged.zip") + "\""), 1u);
    damaged->CloseAndDeleteFile(file);
}

} // namespace
