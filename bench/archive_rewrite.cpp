// Replacing a 1 MB entry in the middle of a 64 MB plain archive through KZArchive::WriteArchive
// (the source found along the file system's chain, temporary data in the tool directory, the
// archive file replaced whole), against copying the archive file to a new file through the same
// file layer in the same 64 KB pieces. Same folder, same run.
#include "BenchData.h"

#include "foundation/ConsoleCapture.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "meta/FileWin32.h"
#include "meta/KZArchive.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFileCount = 64;
constexpr int kFileSize = 1 << 20;

struct BenchArchive {
    BenchArchive()
    {
        const char* base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        folder = std::string(base) + "/zarn-bench-rewrite";
        std::filesystem::create_directories(folder + "/tool");
        host = folder + "/game.kzarch";
        bench::BuildArchive(host, kFileCount, "file%02d.bin",
                            [](uint32_t seed) { return bench::NoiseBytes(kFileSize, seed); }, [](KZArchive&) {});
        // Two sources of the same size, so that every replacement leaves the archive as large.
        for (const char* name : {"file32.bin", "other32.bin"}) {
            std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
            const std::vector<uint8_t> bytes = bench::NoiseBytes(kFileSize, name[0] == 'f' ? 99u : 98u);
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        sources = new DirectoryWin32(String("c:\\bench\\"), String(folder.c_str()));
        tool = new DirectoryWin32(String("c:\\bench\\tool\\"), String((folder + "/tool").c_str()));
        fs.AddDirectory(sources, false);
        fs.SetSpecialDirectory(FileSysBase::kSpecialTool, tool);
        archive.Open(host.c_str());
    }
    ~BenchArchive()
    {
        fs.RemoveDirectoryA(sources);
        delete sources;
        delete tool;
        std::filesystem::remove_all(folder);
    }

    ConsoleCapture quiet;
    std::string folder, host;
    FileSysBase fs;
    DirectoryWin32* sources = nullptr;
    DirectoryWin32* tool = nullptr;
    KZArchive archive;
};

BenchArchive& Archive()
{
    static BenchArchive archive;
    return archive;
}

void BM_CopyArchiveFile(benchmark::State& state)
{
    BenchArchive& bench = Archive();
    std::vector<uint8_t> piece(0x10000);
    const String copy = String((bench.folder + "/copy.kzarch").c_str());
    for (auto _ : state) {
        FileWin32 in, out;
        in.Open(String(bench.host.c_str()), FileInterface::kModeRead, 0);
        out.Open(copy, FileInterface::kModeWrite, 0);
        for (int n = in.Read(piece.data(), int(piece.size())); n > 0; n = in.Read(piece.data(), int(piece.size())))
            out.Write(piece.data(), n);
        in.Close();
        out.Close();
    }
    std::remove(FileWin32::HostName(copy).CStr());
}

void BM_ReplaceOneEntry(benchmark::State& state)
{
    BenchArchive& bench = Archive();
    bool other = false;
    for (auto _ : state) {
        Map<String, String> files;
        files.emplace(String(other ? "other32.bin" : "file32.bin"), String("file32.bin"));
        other = !other;
        if (!bench.archive.WriteArchive(files))
            state.SkipWithError("the rewrite failed");
    }
}

} // namespace

BENCHMARK(BM_CopyArchiveFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceOneEntry)->Unit(benchmark::kMillisecond);
