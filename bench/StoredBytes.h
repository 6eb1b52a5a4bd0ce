#pragma once
// References for the load benchmarks that stand outside the engine's serializer: the stored
// bytes of a stream file copied with memcpy, and the same bytes made plain by a reader of their
// own (the magic, then 256-byte blocks: every eighth deciphered, the rest but every 24th
// inverted, the final partial block as it is), which is all the byte work a load of an
// enciphered file cannot avoid.
#include "meta/Blowfish.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {

inline void CopyStoredBytes(benchmark::State& state, const std::vector<uint8_t>& stored)
{
    std::vector<uint8_t> copy(stored.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), stored.data(), stored.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.size()));
}

// The body of an enciphered stream file of the engine's write form (magic 0x64AFDEAA), copied
// and made plain in one pass; a plain file's body is copied only.
inline void PlainStoredBytes(benchmark::State& state, const std::vector<uint8_t>& stored)
{
    const bool enciphered = stored.size() >= 4 && stored[0] == 0xAA && stored[1] == 0xDE && stored[2] == 0xAF &&
                            stored[3] == 0x64;
    std::vector<uint8_t> plain(stored.size() > 4 ? stored.size() - 4 : 0);
    for (auto _ : state) {
        std::memcpy(plain.data(), stored.data() + 4, plain.size());
        if (enciphered) {
            Blowfish cipher;
            cipher.InitDefaultKey();
            const size_t whole = plain.size() / 256;
            for (size_t index = 0; index < whole; ++index) {
                uint8_t* block = plain.data() + index * 256;
                if (index % 8 == 0) {
                    cipher.DecryptBuffer(block, 256);
                } else if (index % 24 != 0) {
                    for (int i = 0; i < 256; i += 8) {
                        uint64_t word;
                        std::memcpy(&word, block + i, 8);
                        word = ~word;
                        std::memcpy(block + i, &word, 8);
                    }
                }
            }
        }
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.size()));
}

} // namespace bench
