#pragma once
// A plain WAV file of 16-bit PCM: one "fmt " chunk and one "data" chunk, as the demo's writers
// make their sounds and sound sources.

#include "foundation/ByteOrder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// pcm interleaved, channels samples a frame.
inline std::vector<uint8_t> WavBytes(const std::vector<int16_t>& pcm, uint16_t channels, uint32_t rate)
{
    const uint32_t dataBytes = uint32_t(pcm.size() * 2);
    std::vector<uint8_t> out(44 + dataBytes);
    uint8_t* p = out.data();
    std::copy_n("RIFF", 4, p);
    StoreU32LE(p + 4, 36 + dataBytes);
    std::copy_n("WAVEfmt ", 8, p + 8);
    StoreU32LE(p + 16, 16);
    StoreU16LE(p + 20, 1);  // PCM
    StoreU16LE(p + 22, channels);
    StoreU32LE(p + 24, rate);
    StoreU32LE(p + 28, rate * channels * 2);
    StoreU16LE(p + 32, uint16_t(channels * 2));
    StoreU16LE(p + 34, 16);
    std::copy_n("data", 4, p + 36);
    StoreU32LE(p + 40, dataBytes);
    for (size_t i = 0; i < pcm.size(); ++i)
        StoreU16LE(p + 44 + 2 * i, uint16_t(pcm[i]));
    return out;
}
