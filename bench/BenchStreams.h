#pragma once
// Shared pieces of the stream benchmarks: stream files written by the engine, in the form it
// writes them or in the plain form, and memcpy of a byte count as the reference that readers and
// writers are measured against.
#include "BenchFolder.h"
#include "meta/MetaStream.h"
#include "meta/FileMemory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace bench {

// The written file's version records and body without the cipher, so that reading it measures
// the reader and not the deciphering.
inline std::vector<uint8_t> PlainStreamForm(const std::vector<uint8_t>& written,
                                            const std::vector<MetaStream::VersionInfoEntry>& versions, int bodyLength)
{
    MetaStream s;
    auto* memory = new FileMemory();
    memory->Write(written.data(), int(written.size()));
    memory->Seek(0, FileInterface::kSeekSet);
    s.OpenRead(memory, String("file.bin"));
    std::vector<uint8_t> plain = {'E', 'R', 'T', 'M'};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            plain.push_back(uint8_t(v >> (8 * i)));
    };
    put32(uint32_t(versions.size()));
    for (const auto& v : versions) {
        put32(uint32_t(v.mTypeSymbolCrc));
        put32(uint32_t(v.mTypeSymbolCrc >> 32));
        put32(v.mVersionCrc);
    }
    const size_t at = plain.size();
    plain.resize(at + size_t(bodyLength));
    s.ReadData(plain.data() + at, bodyLength);
    return plain;
}

// The stream file of what write(stream) produces in the folder: enciphered as the engine writes
// it, or the plain form with the same version table and body. Also gives the body length.
template <class Write>
std::vector<uint8_t> StreamFile(BenchFolder& folder, Write write, bool enciphered, int* bodyLength)
{
    std::vector<MetaStream::VersionInfoEntry> versions;
    {
        MetaStream s;
        s.Open(String("c:\\bench\\file.bin"), MetaStream::eMode_Write);
        write(s);
        *bodyLength = s.GetPosition();
        for (int i = 0; i < s.GetVersionInfoCount(); ++i)
            versions.push_back(s.GetVersionInfo(i));
        s.Close();
    }
    std::ifstream in(folder.host + "/file.bin", std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return enciphered ? file : PlainStreamForm(file, versions, *bodyLength);
}

// The whole file a write stream closes into, taken from memory.
inline std::vector<uint8_t> ClosedStreamBytes(MetaStream& out)
{
    FileMemory file;
    out.CloseInto(file);
    std::vector<uint8_t> bytes(size_t(file.GetSize()));
    file.Seek(0, FileInterface::kSeekSet);
    file.Read(bytes.data(), int(bytes.size()));
    return bytes;
}

// memcpy of state.range(0) bytes between two blocks that stay the same.
inline void MemcpyBytes(benchmark::State& state)
{
    const size_t bytes = size_t(state.range(0));
    std::vector<uint8_t> source(bytes, 1), dest(bytes);
    for (auto _ : state) {
        std::memcpy(dest.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

} // namespace bench
