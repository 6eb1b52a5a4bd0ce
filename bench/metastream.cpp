// MetaStream throughput: the enciphered form the engine writes and reads, against memcpy of the
// same bytes, against a plain (not enciphered) stream of the same body, and against the cipher
// alone over the blocks that the enciphered form enciphers (one in eight): plain plus cipher is
// the floor of an enciphered transfer.
#include "BenchFolder.h"
#include "meta/MetaStream.h"
#include "meta/Blowfish.h"
#include "meta/FileMemory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kBodySize = 1 << 20;

std::vector<uint8_t> Body()
{
    std::vector<uint8_t> body(kBodySize);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = uint8_t(i * 31 + (i >> 9));
    return body;
}

std::vector<uint8_t> StreamBytes(bool enciphered, const std::vector<uint8_t>& body)
{
    if (enciphered) {
        BenchFolder folder("zarn-bench-metastream");
        MetaStream out;
        out.Open(String("c:\\bench\\body.bin"), MetaStream::eMode_Write);
        out.WriteData(body.data(), int(body.size()));
        out.Close();
        std::FILE* f = std::fopen((folder.host + "/body.bin").c_str(), "rb");
        std::vector<uint8_t> bytes(body.size() + 8);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        return bytes;
    }
    std::vector<uint8_t> bytes = {'E', 'R', 'T', 'M', 0, 0, 0, 0};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

void BM_Memcpy(benchmark::State& state)
{
    const std::vector<uint8_t> body = Body();
    std::vector<uint8_t> dest(body.size());
    for (auto _ : state) {
        std::memcpy(dest.data(), body.data(), body.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBodySize);
}
BENCHMARK(BM_Memcpy);

// The cipher alone: the stream's key set-up, then every enciphered block of the body's block
// stream (the version count and the body, cut into 256-byte blocks; every eighth whole one is
// enciphered) deciphered or enciphered in place, nothing else.
void CipherAlone(benchmark::State& state, bool encipher)
{
    std::vector<uint8_t> blocks(size_t(kBodySize) + 4);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = uint8_t(i * 7);
    const size_t whole = blocks.size() / 256;
    for (auto _ : state) {
        Blowfish cipher;
        cipher.InitDefaultKey();
        for (size_t index = 0; index < whole; index += 8) {
            if (encipher)
                cipher.EncryptBuffer(blocks.data() + index * 256, 256);
            else
                cipher.DecryptBuffer(blocks.data() + index * 256, 256);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBodySize);
}
void BM_DecipherAlone(benchmark::State& state) { CipherAlone(state, false); }
void BM_EncipherAlone(benchmark::State& state) { CipherAlone(state, true); }
BENCHMARK(BM_DecipherAlone);
BENCHMARK(BM_EncipherAlone);

// Writing: the engine writes only the enciphered form; the plain reference writes the same
// header and body to a file of the same folder in one go.
void BM_WritePlainFile(benchmark::State& state)
{
    BenchFolder folder("zarn-bench-metastream");
    const std::vector<uint8_t> bytes = StreamBytes(false, Body());
    const std::string path = folder.host + "/plain.bin";
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBodySize);
}
BENCHMARK(BM_WritePlainFile);

// The engine's write of the body, enciphered as every writer does by default or kept plain
// (SetPlainBody): the same close (temporary file, rename) either way.
void WriteStream(benchmark::State& state, bool enciphered)
{
    BenchFolder folder("zarn-bench-metastream");
    const std::vector<uint8_t> body = Body();
    const int piece = int(state.range(0));
    for (auto _ : state) {
        MetaStream out;
        out.Open(String("c:\\bench\\body.bin"), MetaStream::eMode_Write);
        if (!enciphered)
            out.SetPlainBody();
        for (int at = 0; at < kBodySize; at += piece)
            out.WriteData(body.data() + at, piece);
        if (!out.Close())
            state.SkipWithError("close failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBodySize);
}

void BM_WriteEnciphered(benchmark::State& state) { WriteStream(state, true); }
BENCHMARK(BM_WriteEnciphered)->Arg(4)->Arg(4096);

void BM_WritePlainBody(benchmark::State& state) { WriteStream(state, false); }
BENCHMARK(BM_WritePlainBody)->Arg(4)->Arg(4096);

void ReadStream(benchmark::State& state, bool enciphered)
{
    const std::vector<uint8_t> bytes = StreamBytes(enciphered, Body());
    const int piece = int(state.range(0));
    std::vector<uint8_t> dest(static_cast<size_t>(piece));
    for (auto _ : state) {
        state.PauseTiming();
        auto* file = new FileMemory();
        file->Write(bytes.data(), int(bytes.size()));
        file->Seek(0, FileInterface::kSeekSet);
        state.ResumeTiming();
        MetaStream in;
        in.OpenRead(file, String("body.bin"));
        for (int at = 0; at < kBodySize; at += piece)
            in.ReadData(dest.data(), piece);
        benchmark::DoNotOptimize(dest.data());
        if (in.IsFailed())
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBodySize);
}

void BM_ReadPlain(benchmark::State& state) { ReadStream(state, false); }
void BM_ReadEnciphered(benchmark::State& state) { ReadStream(state, true); }
BENCHMARK(BM_ReadPlain)->Arg(4)->Arg(4096);
BENCHMARK(BM_ReadEnciphered)->Arg(4)->Arg(4096);

} // namespace
