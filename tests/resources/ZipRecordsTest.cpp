// The central records of a zip as its directory reads them: what a zip64 extra field holds, the
// reason an entry whose record and local header disagree is not opened, and the line a large zip
// gives.
#include "ResourceTestUtil.h"
#include "ZipTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "meta/DirectoryWin32.h"
#include "meta/DirectoryZip.h"
#include "meta/FileSysBase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using ziptest::ZipBytes;

std::string ReadAll(FileInterface& file)
{
    std::string out;
    char piece[301];
    for (int n = file.Read(piece, sizeof piece); n > 0; n = file.Read(piece, sizeof piece))
        out.append(piece, size_t(n));
    return out;
}

class ZipRecordsTest : public ::testing::Test {
protected:
    ZipRecordsTest()
    {
        mTree.Folder("Pack");
        mDir = std::make_unique<DirectoryWin32>(String("c:\\game\\pack\\"), String(mTree.Host("Pack").c_str()));
        mFileSys.AddDirectory(mDir.get(), false);
        mFileSys.SetSpecialDirectory(2, mDir.get());
    }

    DirectoryZip* Mount(const std::string& bytes)
    {
        mTree.File("Pack/records.zip", bytes);
        mConsole.Clear();
        mDir->ScanSubArchives();
        for (FileSys_Directory* sub : mDir->GetSubDirectories())
            if (auto* zip = dynamic_cast<DirectoryZip*>(sub))
                return zip;
        return nullptr;
    }
    // The entry's bytes, or "(not opened)".
    std::string Entry(DirectoryZip& zip, const char* name)
    {
        FileInterface* file = zip.OpenFile(String(name), FileInterface::kModeRead);
        if (file == nullptr)
            return "(not opened)";
        std::string bytes = ReadAll(*file);
        zip.CloseAndDeleteFile(file);
        return bytes;
    }
    std::string Said() const
    {
        std::string all;
        for (const auto& line : mConsole.Lines())
            all += line.text + "\n";
        return all;
    }
    std::string ZipName() const { return mTree.Host("Pack/records.zip"); }

    ConsoleCapture mConsole;
    restest::TempTree mTree;
    FileSysBase mFileSys;
    std::unique_ptr<DirectoryWin32> mDir;
};

// One stored entry, its local header plain; which of its central record's fields are left to a
// zip64 extra field (all ones in the record), and what that field holds.
struct Record {
    bool inflatedInField = false;
    bool packedInField = false;
    bool offsetInField = false;
    std::string field;  // the zip64 field's data
    size_t before = 0;  // bytes before the zip, which its offsets do not count
};

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
const std::string kBytes = "the bytes of the one entry, stored as they are";

std::string OneEntryZip(const Record& r)
{
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(kBytes.data()), uInt(kBytes.size())));
    const std::string name = "one.txt";
    ZipBytes out;
    out.Text(std::string(r.before, 'S'));
    out.U32(0x04034b50).U16(20).U16(0).U16(0).U32(0x5D8F63EA).U32(crc).U32(kBytes.size()).U32(kBytes.size());
    out.U16(name.size()).U16(0).Text(name).Text(kBytes);
    const std::string extra = ZipBytes().U16(1).U16(r.field.size()).Text(r.field).bytes;
    const uint64_t directory = out.bytes.size() - r.before;
    ZipBytes central;
    central.U32(0x02014b50).U16(0x031E).U16(45).U16(0).U16(0).U32(0x5D8F63EA).U32(crc);
    central.U32(r.packedInField ? kAllOnes : kBytes.size()).U32(r.inflatedInField ? kAllOnes : kBytes.size());
    central.U16(name.size()).U16(extra.size()).U16(0).U16(0).U16(0).U32(0).U32(r.offsetInField ? kAllOnes : 0);
    central.Text(name).Text(extra);
    out.Text(central.bytes);
    out.U32(0x06054b50).U16(0).U16(0).U16(1).U16(1).U32(central.bytes.size()).U32(directory).U16(0);
    return out.bytes;
}

} // namespace

// A zip64 field holds only the values whose fields in the record are all ones, in the order
// inflated size, packed size, local header offset: a field of values nothing needs (Info-ZIP
// writing from a pipe adds one of 8 bytes to a record that holds every value) stands for nothing,
// and a field that holds the packed size and the offset holds no inflated size before them.
TEST_F(ZipRecordsTest, AZip64FieldHoldsOnlyTheValuesItsRecordLeavesToIt)
{
    const uint64_t size = kBytes.size();
    const struct {
        const char* what;
        Record record;
    } cases[] = {
        {"every value in the record, a field of 8 bytes", {false, false, false, ZipBytes().U64(size).bytes}},
        {"every value in the record, a field of 16 bytes", {false, false, false, ZipBytes().U64(size).U64(size).bytes}},
        {"the inflated size in the field", {true, false, false, ZipBytes().U64(size).bytes}},
        {"the packed size in the field", {false, true, false, ZipBytes().U64(size).bytes}},
        {"the offset in the field", {false, false, true, ZipBytes().U64(0).bytes}},
        {"the packed size and the offset in the field", {false, true, true, ZipBytes().U64(size).U64(0).bytes}},
        {"all three in the field", {true, true, true, ZipBytes().U64(size).U64(size).U64(0).bytes}},
        {"the offset in the field, bytes before the zip", {false, false, true, ZipBytes().U64(0).bytes, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DirectoryZip* zip = Mount(OneEntryZip(c.record));
        ASSERT_NE(zip, nullptr);
        EXPECT_EQ(Entry(*zip, "one.txt"), kBytes);
        FileInterface* file = zip->OpenFile(String("one.txt"), FileInterface::kModeRead);
        ASSERT_NE(file, nullptr);
        file->SetStreamed();
        EXPECT_EQ(ReadAll(*file), kBytes);
        zip->CloseAndDeleteFile(file);
        EXPECT_EQ(mConsole.CountOtherThan(restest::kSlowListing), 0u) << Said();
    }
    // An offset in the field that finds no local header is named.
    DirectoryZip* zip = Mount(OneEntryZip({false, false, true, ZipBytes().U64(5).bytes}));
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(Entry(*zip, "one.txt"), "");
    EXPECT_EQ(mConsole.Count("Zip entry \"one.txt\" of \"" + ZipName() +
                             "\" cannot be opened: the zip's directory places its local header at byte 5, where "
                             "there is none"),
              1u)
        << Said();
}

// An entry whose central record and local header disagree (a checksum, a size, a method, or an
// offset that finds no header) is refused with what disagrees, on one line.
TEST_F(ZipRecordsTest, AnEntryWhoseRecordAndHeaderDisagreeSaysWhatDisagrees)
{
    const std::vector<ziptest::ZipEntry> entries = {
        {"first.txt", "the first entry, deflated, deflated, deflated", true, ""},
        {"second.bin", std::string(700, 's'), false, ""},
    };
    ASSERT_TRUE(ziptest::WriteZip(mTree.Host("good.zip"), entries));
    const std::string good = mTree.Read("good.zip");
    const size_t central = ziptest::FindRecord(good, "PK\x01\x02", 1);
    ASSERT_NE(central, std::string::npos);
    const auto patched = [&](size_t field, uint32_t value, int bytes) {
        std::string b = good;
        for (int i = 0; i < bytes; ++i)
            b[central + field + size_t(i)] = char((value >> (8 * i)) & 0xFF);
        return b;
    };
    const auto u32 = [&](size_t field) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | uint8_t(good[central + field + size_t(i)]);
        return v;
    };
    const uint32_t crc = u32(16);
    const uint32_t offset = u32(42);
    char crcLine[160];
    std::snprintf(crcLine, sizeof crcLine,
                  "cannot be opened: its checksum is 0x%08X in its local header but 0x%08X in the zip's directory",
                  crc, crc ^ 0x1234u);
    const struct {
        const char* what;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"a checksum", patched(16, crc ^ 0x1234u, 4), crcLine},
        {"a packed size", patched(20, 699, 4),
         "cannot be opened: its local header gives 700 bytes packed and 700 inflated, the zip's directory 699 and 700"},
        {"a method", patched(10, 8, 2), "cannot be opened: its local header gives method 0, the zip's directory 8"},
        {"an offset", patched(42, offset + 3, 4),
         "cannot be opened: the zip's directory places its local header at byte " + std::to_string(offset + 3) +
             ", where there is none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(ZipName());
        DirectoryZip* zip = Mount(c.bytes);
        ASSERT_NE(zip, nullptr);
        EXPECT_EQ(Entry(*zip, "first.txt"), entries[0].bytes);
        mConsole.Clear();
        EXPECT_EQ(Entry(*zip, "second.bin"), "(not opened)");
        EXPECT_EQ(mConsole.CountOtherThan(restest::kSlowListing), 1u) << Said();
        EXPECT_EQ(mConsole.Count("Zip entry \"second.bin\" of \"" + ZipName() + "\" " + c.why), 1u) << Said();
    }
}

// A zip of 100,000 entries or more is named with its count and the time its listing took, so that
// the wait it adds to start-up has a line; smaller zips list without one.
TEST_F(ZipRecordsTest, ALargeZipSaysHowManyEntriesItListed)
{
    for (const size_t count : {size_t(99999), size_t(100000)}) {
        SCOPED_TRACE(count);
        std::vector<ziptest::ZipEntry> entries;
        entries.reserve(count);
        for (size_t i = 0; i < count; ++i)
            entries.push_back({"f" + std::to_string(i % 100) + "/e" + std::to_string(i), "", false, ""});
        std::filesystem::remove(ZipName());
        DirectoryZip* zip = Mount(ziptest::LayZip(entries, {}));
        ASSERT_NE(zip, nullptr);
        EXPECT_EQ(zip->GetEntries().size(), count);
        const size_t said = mConsole.Count("Zip file \"" + ZipName() + "\" holds 100000 entries; listing them took ");
        EXPECT_EQ(said, count == 100000 ? 1u : 0u) << Said();
    }
}
