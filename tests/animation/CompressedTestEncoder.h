#pragma once
// Producing compressed key data for tests and fixtures with the engine's bit writer: time tracks
// (a 13-bit header, then blocks of steps quantised over each block's range), the values of
// bit-packed vector, rotation and phoneme tracks, and the stored sizes around them. Written from
// the stored layout, not from the decoder.

#include "foundation/BitBuffer.h"
#include "foundation/Quantize.h"

#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"

#include <array>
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
                                uint32_t blockKeys, std::vector<float>* decodedTimes = nullptr)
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
            if (decodedTimes != nullptr)
                decodedTimes->push_back(decoded);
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

// ---- Bit-packed vector and rotation tracks ----

// Range scales the value header may name (index 0-14); 15 stores each range as a raw float.
constexpr float kVectorScales[15] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.5f, 2.0f,
                                     2.5f, 3.0f, 4.0f, 5.0f, 6.0f, 8.0f, 10.0f};
constexpr float kQuaternionScales[15] = {0.01f, 0.05f, 0.1f, 0.5f, 0.7f, 0.8f, 1.0f, 1.5f,
                                         2.0f,  2.5f,  3.0f, 4.0f, 5.0f, 6.0f, 8.0f};
constexpr uint32_t kRawTrackRange = 15;

using Components = std::array<float, 4>;
using Codes = std::array<uint32_t, 4>;

struct TrackHeader {
    uint32_t keyCount = 0;  // 14 bits
    uint32_t widthBits = 5;  // of every component's width field
    uint32_t Q = 0;
    uint32_t S = kRawTrackRange;
    uint32_t L = 8;     // bits of a block's key count (1-8)
    uint32_t mode = 1;  // the default: knot
    bool blockModes = false;
};

struct TrackBlock {
    bool relative = false;
    Codes widths = {};
    uint32_t count = 0;  // as stored
    float range = 0.0f;  // written raw (S = 15) or as the smallest code not below it
    uint32_t mode = 0;   // written only when the header asks for block modes
    std::vector<Codes> codes;
};

inline float StoredTrackRange(const TrackHeader& h, float range, const float* scales)
{
    if (h.S == kRawTrackRange)
        return range;
    return DequantizeMagnitude(QuantizeMagnitude(range, h.Q, scales[h.S]), h.Q, scales[h.S]);
}

// Header and blocks of components (3: vector, 4: rotation), field by field.
inline EncodedBytes WriteTrackBlocks(const TrackHeader& h, int components, const std::vector<TrackBlock>& blocks,
                                     const float* scales)
{
    uint64_t bits = 28 + 3 * uint64_t(components);
    for (const TrackBlock& b : blocks)
        bits += 1 + uint64_t(components) * h.widthBits + h.L + 32 + 2 + uint64_t(b.codes.size()) * 4 * 32;
    BitBuffer out;
    out.AllocateBits(uint32_t(bits));
    out.WriteBits(h.keyCount, 14);
    for (int c = 0; c < components; ++c)
        out.WriteBits(h.widthBits, 3);
    out.WriteBits(h.Q, 4);
    out.WriteBits(h.S, 4);
    out.WriteBits(h.L - 1, 3);
    out.WriteBits(h.mode, 2);
    out.WriteBits(h.blockModes ? 1 : 0, 1);
    for (const TrackBlock& b : blocks) {
        out.WriteBits(b.relative ? 1 : 0, 1);
        bool coded = false;
        for (int c = 0; c < components; ++c) {
            out.WriteBits(b.widths[size_t(c)], h.widthBits);
            coded = coded || b.widths[size_t(c)] != 0;
        }
        out.WriteBits(b.count, h.L);
        if (coded) {
            if (h.S == kRawTrackRange)
                out.WriteFloat(b.range);
            else
                out.WriteBits(QuantizeMagnitude(b.range, h.Q, scales[h.S]), h.Q);
        }
        if (h.blockModes)
            out.WriteBits(b.mode, 2);
        for (const Codes& key : b.codes) {
            for (int c = 0; c < components; ++c)
                out.WriteBits(key[size_t(c)], b.widths[size_t(c)]);
        }
    }
    const uint8_t* data = out.GetData();
    return EncodedBytes(data, data + (out.GetBitPosition() + 7) / 8);
}

// One block of a track made from keys: how many keys, how it codes them.
struct BlockPlan {
    bool relative = false;
    uint32_t keys = 1;
    Codes widths = {8, 8, 8, 8};
    uint32_t mode = 1;
};

// A component of code over [-range, range], as stored.
inline float CodeValue(uint32_t code, uint32_t width, float range)
{
    if (width == 0)
        return 0.0f;
    const float mask = float((uint64_t(1) << width) - 1);
    return -range + 2.0f * range * (float(code) / mask);
}

// Keys as components, coded block by block: each key's delta (absolute blocks) or the change of
// the running delta (relative blocks) is chosen from the keys already coded, as they decode, so
// rounding does not add up. Each block's range covers its largest change with room to spare.
// Rotations (4 components) are normalised after every key. decoded receives what the data
// stands for.
inline EncodedBytes EncodeTrackComponents(const std::vector<Components>& keys, TrackHeader h, int components,
                                          const std::vector<BlockPlan>& plan, const float* scales,
                                          std::vector<Components>* decoded)
{
    h.keyCount = uint32_t(keys.size());
    const bool rotation = components == 4;
    Components previous = {0.0f, 0.0f, 0.0f, rotation ? 1.0f : 0.0f};
    Components delta = {};
    // The change each key needs if coding were exact, for choosing ranges.
    Components previousTarget = previous;
    Components targetDelta = {};
    std::vector<TrackBlock> blocks;
    size_t k = 0;
    for (const BlockPlan& p : plan) {
        TrackBlock b;
        b.relative = p.relative;
        b.widths = p.widths;
        b.count = p.keys & ((1u << h.L) - 1);
        b.mode = p.mode;
        const size_t end = k + p.keys < keys.size() ? k + p.keys : keys.size();
        float largest = 0.0f;
        for (size_t j = k; j < end; ++j) {
            for (int c = 0; c < components; ++c) {
                const float step = keys[j][size_t(c)] - previousTarget[size_t(c)];
                const float wanted = p.relative ? step - targetDelta[size_t(c)] : step;
                largest = std::fmax(largest, std::fabs(wanted));
                targetDelta[size_t(c)] = step;
            }
            previousTarget = keys[j];
        }
        b.range = largest * 1.1f + 1e-3f;
        const float range = StoredTrackRange(h, b.range, scales);
        for (; k < end; ++k) {
            Codes code = {};
            Components value = previous;
            for (int c = 0; c < components; ++c) {
                const uint32_t width = p.widths[size_t(c)];
                const float step = keys[k][size_t(c)] - previous[size_t(c)];
                const float wanted = p.relative ? step - delta[size_t(c)] : step;
                if (width != 0) {
                    const float mask = float((uint64_t(1) << width) - 1);
                    const float q = std::round((wanted + range) / (2.0f * range) * mask);
                    code[size_t(c)] = uint32_t(std::fmin(std::fmax(q, 0.0f), mask));
                }
                const float change = CodeValue(code[size_t(c)], width, range);
                delta[size_t(c)] = p.relative ? delta[size_t(c)] + change : change;
                value[size_t(c)] += delta[size_t(c)];
            }
            if (rotation) {
                Quaternion q(value[0], value[1], value[2], value[3]);
                q.Normalize();
                value = {q.x, q.y, q.z, q.w};
            }
            previous = value;
            if (decoded != nullptr)
                decoded->push_back(value);
            b.codes.push_back(code);
        }
        blocks.push_back(b);
    }
    return WriteTrackBlocks(h, components, blocks, scales);
}

inline EncodedBytes EncodeVectorKeys(const std::vector<Vector3>& keys, const TrackHeader& h,
                                     const std::vector<BlockPlan>& plan, std::vector<Vector3>* decoded = nullptr)
{
    std::vector<Components> in;
    for (const Vector3& v : keys)
        in.push_back({v.x, v.y, v.z, 0.0f});
    std::vector<Components> out;
    const EncodedBytes data = EncodeTrackComponents(in, h, 3, plan, kVectorScales, &out);
    if (decoded != nullptr) {
        for (const Components& c : out)
            decoded->push_back({c[0], c[1], c[2]});
    }
    return data;
}

inline EncodedBytes EncodeQuaternionKeys(const std::vector<Quaternion>& keys, const TrackHeader& h,
                                         const std::vector<BlockPlan>& plan,
                                         std::vector<Quaternion>* decoded = nullptr)
{
    std::vector<Components> in;
    for (const Quaternion& q : keys)
        in.push_back({q.x, q.y, q.z, q.w});
    std::vector<Components> out;
    const EncodedBytes data = EncodeTrackComponents(in, h, 4, plan, kQuaternionScales, &out);
    if (decoded != nullptr) {
        for (const Components& c : out)
            decoded->push_back({c[0], c[1], c[2], c[3]});
    }
    return data;
}

// ---- Bit-packed phoneme tracks ----

struct PhonemeHeader {
    uint32_t keyCount = 0;
    uint32_t widthBits = 5;  // of each of the four width fields
    uint32_t L = 8;
    uint32_t P = 4;  // bits of a phoneme index
};

struct PhonemeKeyCodes {
    uint32_t index = 0;
    Codes codes = {};  // fade-in, hold, fade-out, target contribution
};

struct PhonemeBlock {
    Codes widths = {};
    uint32_t count = 0;
    float range = 0.0f;  // always raw
    std::vector<PhonemeKeyCodes> keys;
};

inline EncodedBytes WritePhonemeBlocks(const PhonemeHeader& h, const std::vector<PhonemeBlock>& blocks)
{
    uint64_t bits = 32;
    for (const PhonemeBlock& b : blocks)
        bits += 4 * uint64_t(h.widthBits) + h.L + 32 + uint64_t(b.keys.size()) * (h.P + 4 * 32);
    BitBuffer out;
    out.AllocateBits(uint32_t(bits));
    out.WriteBits(h.keyCount, 14);
    for (int f = 0; f < 4; ++f)
        out.WriteBits(h.widthBits, 3);
    out.WriteBits(h.L - 1, 3);
    out.WriteBits(h.P, 3);
    for (const PhonemeBlock& b : blocks) {
        for (int f = 0; f < 4; ++f)
            out.WriteBits(b.widths[size_t(f)], h.widthBits);
        out.WriteBits(b.count, h.L);
        out.WriteFloat(b.range);
        for (const PhonemeKeyCodes& key : b.keys) {
            out.WriteBits(key.index, h.P);
            for (int f = 0; f < 4; ++f)
                out.WriteBits(key.codes[size_t(f)], b.widths[size_t(f)]);
        }
    }
    const uint8_t* data = out.GetData();
    return EncodedBytes(data, data + (out.GetBitPosition() + 7) / 8);
}

// A phoneme key to code: its index in the phoneme table and its four values.
struct PhonemeValues {
    uint32_t index = 0;
    float fadeIn = 0.0f;
    float hold = 0.0f;
    float fadeOut = 0.0f;
    float contribution = 1.0f;
};

// Keys in blocks of at most blockKeys, every code width bits wide, each block's range the
// largest of its times.
inline EncodedBytes EncodePhonemeKeys(const std::vector<PhonemeValues>& keys, PhonemeHeader h, uint32_t width,
                                      uint32_t blockKeys)
{
    h.keyCount = uint32_t(keys.size());
    const float mask = float((uint64_t(1) << width) - 1);
    auto code = [&](float value, float range) {
        const float q = range > 0.0f ? std::round(value / range * mask) : 0.0f;
        return uint32_t(std::fmin(std::fmax(q, 0.0f), mask));
    };
    std::vector<PhonemeBlock> blocks;
    for (size_t first = 0; first < keys.size(); first += blockKeys) {
        const size_t end = first + blockKeys < keys.size() ? first + blockKeys : keys.size();
        PhonemeBlock b;
        b.widths = {width, width, width, width};
        b.count = uint32_t(end - first) & ((1u << h.L) - 1);
        for (size_t k = first; k < end; ++k)
            b.range = std::fmax(b.range, std::fmax(keys[k].fadeIn, std::fmax(keys[k].hold, keys[k].fadeOut)));
        for (size_t k = first; k < end; ++k) {
            const PhonemeValues& v = keys[k];
            b.keys.push_back({v.index,
                              {code(v.fadeIn, b.range), code(v.hold, b.range), code(v.fadeOut, b.range),
                               code(v.contribution, 1.0f)}});
        }
        blocks.push_back(b);
    }
    return WritePhonemeBlocks(h, blocks);
}

// A bit-packed track as an animation stores it: its value data, then its time data.
inline EncodedBytes StoredTrack(const EncodedBytes& values, const EncodedBytes& times)
{
    EncodedBytes out = StoredBlock(values);
    const EncodedBytes t = StoredBlock(times);
    out.insert(out.end(), t.begin(), t.end());
    return out;
}

} // namespace animtest
