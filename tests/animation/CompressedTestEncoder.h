#pragma once
// Producing compressed key data for tests and fixtures with the engine's bit writer: time tracks
// (a 13-bit header, then blocks of steps quantised over each block's range) and the stored sizes
// around them. Written from the stored layout, not from the decoder.

#include "foundation/BitBuffer.h"
#include "foundation/Quantize.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace animtest {

using EncodedBytes = std::vector<uint8_t>;

// The range scales a time track may name (index 0-6); 7 stores each range as a raw float.
constexpr float kTimeScales[7] = {0.1f, 1.0f / 6.0f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 1.0f, 2.0f};
constexpr uint32_t kRawRange = 7;

struct TimeHeader {
    uint32_t W = 5;  // bits of a block's sample width
    uint32_t L = 8;  // bits of a block's sample count (1-8)
    uint32_t Q = 0;  // bits of a quantised range
    uint32_t S = kRawRange;
};

struct TimeBlock {
    bool relative = false;
    uint32_t width = 0;
    uint32_t count = 0;  // as stored: 0 stands for 256 keys' worth of wrap
    float range = 0.0f;  // written raw (S = 7) or as the smallest code not below it
    std::vector<uint32_t> samples;
};

// Header and blocks, field by field.
inline EncodedBytes WriteTimeBlocks(const TimeHeader& h, const std::vector<TimeBlock>& blocks)
{
    uint64_t bits = 13;
    for (const TimeBlock& b : blocks)
        bits += 1 + h.W + h.L + 32 + uint64_t(b.width) * b.samples.size();
    BitBuffer out;
    out.AllocateBits(uint32_t(bits));
    out.WriteBits(h.W, 3);
    out.WriteBits(h.L - 1, 3);
    out.WriteBits(h.Q, 4);
    out.WriteBits(h.S, 3);
    for (const TimeBlock& b : blocks) {
        out.WriteBits(b.relative ? 1 : 0, 1);
        out.WriteBits(b.width, h.W);
        out.WriteBits(b.count, h.L);
        if (b.width != 0) {
            if (h.S == kRawRange)
                out.WriteFloat(b.range);
            else
                out.WriteBits(QuantizeMagnitude(b.range, h.Q, kTimeScales[h.S]), h.Q);
        }
        for (uint32_t q : b.samples)
            out.WriteBits(q, b.width);
    }
    const uint8_t* data = out.GetData();
    return EncodedBytes(data, data + (out.GetBitPosition() + 7) / 8);
}

// The range a block's code stands for, as the header stores it.
inline float StoredRange(const TimeHeader& h, float range)
{
    if (h.S == kRawRange)
        return range;
    return DequantizeMagnitude(QuantizeMagnitude(range, h.Q, kTimeScales[h.S]), h.Q, kTimeScales[h.S]);
}

// Key times as absolute steps of width bits, blocks of at most blockKeys keys, each block's range
// its largest step. Every step is chosen from the times already encoded, so rounding does not
// add up along the track.
inline EncodedBytes EncodeTimes(const std::vector<float>& times, const TimeHeader& h, uint32_t width,
                                uint32_t blockKeys)
{
    std::vector<TimeBlock> blocks;
    const float mask = float((uint64_t(1) << width) - 1);
    float decoded = -0.033333335f;
    float target = decoded;
    for (size_t first = 0; first < times.size(); first += blockKeys) {
        const size_t end = first + blockKeys < times.size() ? first + blockKeys : times.size();
        TimeBlock b;
        b.width = width;
        b.count = uint32_t(end - first) & ((1u << h.L) - 1);
        float largest = 0.0f;
        for (size_t k = first; k < end; ++k) {
            largest = std::fmax(largest, times[k] - target);
            target = times[k];
        }
        // Room for the rounding carried in from the block before.
        b.range = largest * 1.01f + 1e-6f;
        const float range = StoredRange(h, b.range);
        for (size_t k = first; k < end; ++k) {
            const float wanted = range > 0.0f ? (times[k] - decoded) / range * mask : 0.0f;
            const float q = std::fmin(std::fmax(std::round(wanted), 0.0f), mask);
            b.samples.push_back(uint32_t(q));
            decoded += float(uint32_t(q)) / mask * range;
        }
        blocks.push_back(b);
    }
    return WriteTimeBlocks(h, blocks);
}

// A data block as tracks store it: a size byte (255 and a 16-bit size from 255 bytes on), then
// the bytes.
inline EncodedBytes StoredBlock(const EncodedBytes& data)
{
    EncodedBytes out;
    if (data.size() < 255) {
        out.push_back(uint8_t(data.size()));
    } else {
        out.push_back(255);
        out.push_back(uint8_t(data.size()));
        out.push_back(uint8_t(data.size() >> 8));
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

} // namespace animtest
