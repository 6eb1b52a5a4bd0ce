// Reading every entry of a 32 MB zip through the zip directory (a folder scan mounts it; each
// entry opened by name and read to its end), against minizip's reader called directly on the same
// file with its own stdio file functions. Same pieces, same run. And mounting a zip of 2,000 small
// entries (its directory listed through the engine's file functions) against minizip listing the
// same directory through its own stdio functions. And mounting a zip of 700,000 entries (as a game
// that ships every file loose in one zip), against minizip listing it the same way.
#include "BenchData.h"

#include "foundation/ConsoleCapture.h"
#include "meta/DirectoryWin32.h"
#include "meta/DirectoryZip.h"
#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"

#include <benchmark/benchmark.h>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kEntryCount = 32;
constexpr int kEntrySize = 1 << 20;
constexpr int kSmallEntryCount = 2000;
constexpr int kManyEntryCount = 700000;

struct BenchZip {
    BenchZip()
    {
        const char* base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        folder = std::string(base) + "/zarn-bench-zip";
        std::filesystem::create_directories(folder);
        host = folder + "/bench.zip";
        zipFile zip = zipOpen(host.c_str(), APPEND_STATUS_CREATE);
        for (int i = 0; i < kEntryCount; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "data/entry%02d.txt", i);
            const std::vector<uint8_t> bytes = bench::TextLikeBytes(kEntrySize, uint32_t(i + 1));
            zip_fileinfo info{};
            zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
            zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size()));
            zipCloseFileInZip(zip);
            std::snprintf(name, sizeof(name), "entry%02d.txt", i);
            names.push_back(name);
        }
        zipClose(zip, nullptr);
        // Many small entries: the directory, not the data, is most of the reading.
        many = folder + "/many.zip";
        zip = zipOpen(many.c_str(), APPEND_STATUS_CREATE);
        for (int i = 0; i < kSmallEntryCount; ++i) {
            char name[64];
            std::snprintf(name, sizeof(name), "scripts/folder%02d/entry%04d.lua", i % 20, i);
            const std::vector<uint8_t> bytes = bench::TextLikeBytes(200, uint32_t(i + 1));
            zip_fileinfo info{};
            zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
            zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size()));
            zipCloseFileInZip(zip);
        }
        zipClose(zip, nullptr);
        directory = new DirectoryWin32(String("c:\\bench\\"), String(folder.c_str()));
        fs.AddDirectory(directory, false);
        directory->ScanSubArchives();
        for (FileSys_Directory* sub : directory->GetSubDirectories()) {
            if (sub->GetPath() == String("c:\\bench\\bench.zip\\"))
                zipDirectory = sub;
        }
    }
    ~BenchZip()
    {
        fs.RemoveDirectoryA(directory);
        delete directory;
        std::filesystem::remove_all(folder);
    }

    // Written on first use: 700,000 stored entries of a few bytes in 500 folders.
    const std::string& Huge()
    {
        if (!huge.empty())
            return huge;
        huge = folder + "/huge.zip";
        zipFile zip = zipOpen(huge.c_str(), APPEND_STATUS_CREATE);
        for (int i = 0; i < kManyEntryCount; ++i) {
            char name[64];
            const int length = std::snprintf(name, sizeof(name), "dir%03d/entry%06d.txt", i % 500, i);
            zip_fileinfo info{};
            zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1);
            zipWriteInFileInZip(zip, name, unsigned(length));
            zipCloseFileInZip(zip);
        }
        zipClose(zip, nullptr);
        return huge;
    }

    ConsoleCapture quiet;
    std::string folder, host, many, huge;
    std::vector<String> names;
    FileSysBase fs;
    DirectoryWin32* directory = nullptr;
    FileSys_Directory* zipDirectory = nullptr;
};

BenchZip& Zip()
{
    static BenchZip zip;
    return zip;
}

void Finish(benchmark::State& state, int64_t total)
{
    if (total != int64_t(state.iterations()) * kEntryCount * kEntrySize)
        state.SkipWithError("the zip read short");
    state.SetBytesProcessed(total);
}

void BM_MinizipReadEveryEntry(benchmark::State& state)
{
    BenchZip& bench = Zip();
    const int piece = int(state.range(0));
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    int64_t total = 0;
    for (auto _ : state) {
        unzFile zip = unzOpen(bench.host.c_str());
        for (int result = unzGoToFirstFile(zip); result == UNZ_OK; result = unzGoToNextFile(zip)) {
            unzOpenCurrentFile(zip);
            for (int n = unzReadCurrentFile(zip, buffer.data(), unsigned(piece)); n > 0;
                 n = unzReadCurrentFile(zip, buffer.data(), unsigned(piece)))
                total += n;
            unzCloseCurrentFile(zip);
        }
        unzClose(zip);
    }
    Finish(state, total);
}

void BM_ZipDirectoryReadEveryEntry(benchmark::State& state)
{
    BenchZip& bench = Zip();
    const int piece = int(state.range(0));
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    int64_t total = 0;
    for (auto _ : state) {
        for (const String& name : bench.names) {
            FileInterface* file = bench.zipDirectory->OpenFile(name, FileInterface::kModeRead);
            for (int n = file->Read(buffer.data(), piece); n > 0; n = file->Read(buffer.data(), piece))
                total += n;
            bench.zipDirectory->CloseAndDeleteFile(file);
        }
    }
    Finish(state, total);
}

// minizip's own listing: its reader opened on the file with its stdio functions, every central
// record's information and name read.
void BM_MinizipListSmallEntries(benchmark::State& state)
{
    BenchZip& bench = Zip();
    char name[256];
    int64_t listed = 0;
    for (auto _ : state) {
        unzFile zip = unzOpen(bench.many.c_str());
        for (int result = unzGoToFirstFile(zip); result == UNZ_OK; result = unzGoToNextFile(zip)) {
            unz_file_pos position{};
            unz_file_info info{};
            unzGetFilePos(zip, &position);
            unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
            ++listed;
        }
        unzClose(zip);
    }
    if (listed != int64_t(state.iterations()) * kSmallEntryCount)
        state.SkipWithError("the listing fell short");
    state.SetItemsProcessed(listed);
}

// The zip mounted as a scan mounts it: listed through the engine's file functions into its
// directory of bare names and folders.
void BM_ZipDirectoryMountSmallEntries(benchmark::State& state)
{
    BenchZip& bench = Zip();
    int64_t listed = 0;
    for (auto _ : state) {
        DirectoryZip zip;
        zip.Open(bench.directory, String("c:\\bench\\many.zip"));
        listed += int64_t(zip.GetEntries().size());
    }
    if (listed != int64_t(state.iterations()) * kSmallEntryCount)
        state.SkipWithError("the mount listed short");
    state.SetItemsProcessed(listed);
}

void BM_MinizipListManyEntries(benchmark::State& state)
{
    BenchZip& bench = Zip();
    const std::string huge = bench.Huge();
    char name[256];
    int64_t listed = 0;
    for (auto _ : state) {
        unzFile zip = unzOpen64(huge.c_str());
        for (int result = unzGoToFirstFile(zip); result == UNZ_OK; result = unzGoToNextFile(zip)) {
            unz64_file_pos position{};
            unz_file_info64 info{};
            unzGetFilePos64(zip, &position);
            unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
            ++listed;
        }
        unzClose(zip);
    }
    if (listed != int64_t(state.iterations()) * kManyEntryCount)
        state.SkipWithError("the listing fell short");
    state.SetItemsProcessed(listed);
}

void BM_ZipDirectoryMountManyEntries(benchmark::State& state)
{
    BenchZip& bench = Zip();
    bench.Huge();
    int64_t listed = 0;
    for (auto _ : state) {
        DirectoryZip zip;
        zip.Open(bench.directory, String("c:\\bench\\huge.zip"));
        listed += int64_t(zip.GetEntries().size());
    }
    if (listed != int64_t(state.iterations()) * kManyEntryCount)
        state.SkipWithError("the mount listed short");
    state.SetItemsProcessed(listed);
}

} // namespace

BENCHMARK(BM_MinizipListManyEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipDirectoryMountManyEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinizipListSmallEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipDirectoryMountSmallEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinizipReadEveryEntry)->Arg(65536)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipDirectoryReadEveryEntry)->Arg(65536)->Arg(4096)->Unit(benchmark::kMillisecond);
