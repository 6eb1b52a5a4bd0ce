// Reading every file of a 64 MB chunked archive through the archive's file interface, against
// zlib's one-call uncompress of the same chunks held in memory.
#include "BenchData.h"

#include "meta/KZArchive.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

constexpr int kFileCount = 64;
constexpr int kFileSize = 1 << 20;
// The output buffer below has room for one chunk of this size, and a stored chunk that is not
// smaller is taken as raw bytes.
constexpr int kChunkSize = 64 * 1024;

struct BenchArchive {
    explicit BenchArchive(bool enciphered)
    {
        // /dev/shm is backed by memory, which keeps disk speed out of the timings; /tmp is the
        // fallback where it does not exist.
        const char* base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        // The two kinds get different names because both archives can exist at once in one run.
        host = std::string(base) + (enciphered ? "/zarn-bench-archive-e.kzarch" : "/zarn-bench-archive.kzarch");
        bench::BuildArchive(host, kFileCount, "file%02d.txt",
                            [](uint32_t seed) { return bench::TextLikeBytes(kFileSize, seed); },
                            [&](KZArchive& writer) {
                                writer.SetDataMode(KZArchive::kDataModeChunked);
                                writer.SetEnciphered(enciphered);
                            });
        archive.Open(host.c_str());
        // The stored chunks, as the reference inflates them.
        std::FILE* f = std::fopen(host.c_str(), "rb");
        // Chunks lie back to back from the data start, so each offset is the start plus the sizes
        // before it: after chunks of 30000 and 40000 bytes the third begins at start + 70000.
        long at = archive.GetDataStart();
        for (int32_t size : archive.GetChunkSizes()) {
            std::vector<uint8_t> chunk(static_cast<size_t>(size));
            std::fseek(f, at, SEEK_SET);
            if (std::fread(chunk.data(), 1, chunk.size(), f) != chunk.size())
                break;
            chunks.push_back(std::move(chunk));
            at += size;
        }
        std::fclose(f);
    }
    ~BenchArchive() { std::remove(host.c_str()); }

    std::string host;
    KZArchive archive;
    std::vector<std::vector<uint8_t>> chunks;
};

// Built on the first call and then shared by the zlib reference and the plain archive benchmark,
// so both work on the same data. Callers fetch it before their timed loop.
BenchArchive& Plain()
{
    static BenchArchive archive(false);
    return archive;
}

BenchArchive& Enciphered()
{
    static BenchArchive archive(true);
    return archive;
}

void BM_ZlibUncompressChunks(benchmark::State& state)
{
    BenchArchive& bench = Plain();
    std::vector<uint8_t> out(kChunkSize);
    for (auto _ : state) {
        for (const std::vector<uint8_t>& chunk : bench.chunks) {
            // uncompress takes the buffer's capacity here and overwrites it with the size
            // produced, so it has to be set again for each chunk.
            uLongf produced = kChunkSize;
            // A chunk that deflate could not shrink is stored as it is and has no zlib stream to
            // inflate, so it is copied.
            if (chunk.size() >= size_t(kChunkSize))
                std::memcpy(out.data(), chunk.data(), kChunkSize);
            else
                uncompress(out.data(), &produced, chunk.data(), uLong(chunk.size()));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileCount * kFileSize);
}

void ReadEveryFile(benchmark::State& state, BenchArchive& bench)
{
    const int piece = int(state.range(0));
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    int64_t total = 0;
    for (auto _ : state) {
        for (int i = 0; i < bench.archive.GetEntryCount(); ++i) {
            FileInterface* file = bench.archive.OpenFile(bench.archive.GetEntry(i).mpName, FileInterface::kModeRead);
            // A result of zero or less ends the file. With 256-byte pieces a 1 MB file takes 4096
            // reads that return data and one more that ends the loop.
            for (int n = file->Read(buffer.data(), piece); n > 0; n = file->Read(buffer.data(), piece))
                total += n;
            bench.archive.CloseAndDeleteFile(file);
        }
    }
    // One iteration must yield 64 files of 1 MB, 67108864 bytes. A read that stopped early would
    // otherwise pass for a faster one.
    if (total != int64_t(state.iterations()) * kFileCount * kFileSize)
        state.SkipWithError("the archive read short");
    state.SetBytesProcessed(total);
}

void BM_ArchiveReadEveryFile(benchmark::State& state)
{
    ReadEveryFile(state, Plain());
}

void BM_ArchiveReadEveryFileEnciphered(benchmark::State& state)
{
    ReadEveryFile(state, Enciphered());
}

} // namespace

BENCHMARK(BM_ZlibUncompressChunks)->Unit(benchmark::kMillisecond);
// Against 64 KB chunks these pieces are a whole chunk, a sixteenth and a 256th of one, so the
// smaller sizes bring out the cost of each Read call.
BENCHMARK(BM_ArchiveReadEveryFile)->Arg(65536)->Arg(4096)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveReadEveryFileEnciphered)->Arg(65536)->Unit(benchmark::kMillisecond);
