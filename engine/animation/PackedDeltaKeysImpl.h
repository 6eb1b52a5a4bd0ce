#pragma once
// The decoding that the bit-packed vector and rotation tracks share, written once over the
// track's members (see PackedDeltaKeys.h for the layout). Keys are decoded in order into a ring
// of the last four, with the 2-bit interpolation mode of each in a history word, so that a
// segment can reach the key before it and the key after its end without decoding again. Each
// key adds the running delta to the key before it; an absolute block stores the delta itself, a
// relative block its change.
//
// Included by CompressedVector3Keys2.cpp and CompressedQuaternionKeys2.cpp only.

#include "animation/AnimatedValueTraits.h"
#include "animation/AnimationValueInterfaceBase.h"
#include "animation/LinearAllocator.h"
#include "animation/PackedDeltaKeys.h"
#include "animation/PackedTrackData.h"
#include "foundation/ByteOrder.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"
#include "meta/MetaStream.h"

#include <cstdint>

namespace PackedDeltaKeys {

// How each value type is stored: its components, where a reset starts, and what follows a key.
template <class T>
struct Value;

template <>
struct Value<Vector3> {
    static constexpr int kComponents = 3;
    static constexpr float kScales[15] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.5f, 2.0f,
                                          2.5f, 3.0f, 4.0f, 5.0f, 6.0f, 8.0f, 10.0f};
    static Vector3 Start() { return Vector3(); }
    static Vector3 DeltaStart() { return Vector3(); }
    static void Load(const Vector3& v, float out[3])
    {
        out[0] = v.x;
        out[1] = v.y;
        out[2] = v.z;
    }
    static Vector3 Make(const float in[3]) { return {in[0], in[1], in[2]}; }
    static void Finish(Vector3&) {}
};

template <>
struct Value<Quaternion> {
    static constexpr int kComponents = 4;
    static constexpr float kScales[15] = {0.01f, 0.05f, 0.1f, 0.5f, 0.7f, 0.8f, 1.0f, 1.5f,
                                          2.0f,  2.5f,  3.0f, 4.0f, 5.0f, 6.0f, 8.0f};
    static Quaternion Start() { return Quaternion(); }
    // Unlike the keys, the delta starts at no change in all four components.
    static Quaternion DeltaStart() { return Quaternion(0.0f, 0.0f, 0.0f, 0.0f); }
    static void Load(const Quaternion& q, float out[4])
    {
        out[0] = q.x;
        out[1] = q.y;
        out[2] = q.z;
        out[3] = q.w;
    }
    static Quaternion Make(const float in[4]) { return {in[0], in[1], in[2], in[3]}; }
    static void Finish(Quaternion& q) { q.Normalize(); }
};

template <class Track>
using ValueOf = Value<decltype(Track::mCurrent)>;

template <class Track>
void Reset(Track& t)
{
    using V = ValueOf<Track>;
    t.mMode = t.mHeader.mDefaultMode;
    t.mLastKey = -1;
    t.mValues.SetBitPosition(HeaderBits(V::kComponents));
    for (auto& slot : t.mWindow) {
        slot = V::Start();
        t.mModeHistory = (t.mModeHistory << 2) | t.mMode;
    }
    t.mDelta = V::DeltaStart();
    t.mBlockCount = 0;
    t.mBlockSize = 1;
    t.mWindowPos = 0;
}

template <class Track>
void ReadBlockHeader(Track& t)
{
    using V = ValueOf<Track>;
    BitBuffer& in = t.mValues;
    t.mbRelative = in.ReadBits(1) != 0;
    bool coded = false;
    for (int c = 0; c < V::kComponents; ++c) {
        t.mWidths[c] = uint8_t(in.ReadBits(t.mHeader.mWidthBits[c]));
        coded = coded || t.mWidths[c] != 0;
    }
    t.mBlockSize = uint8_t(in.ReadBits(t.mHeader.mCountBits));
    t.mRange = coded ? ReadRange(in, t.mHeader, V::kScales) : 0.0f;
    if (t.mHeader.mbBlockModes)
        t.mMode = uint8_t(in.ReadBits(2));
    // Both ends of the range are rounded to single precision before use.
    const float low = -t.mRange;
    const float span = 2.0f * t.mRange;
    t.mScale.mKeyBits = 0;
    for (int c = 0; c < V::kComponents; ++c) {
        t.mScale.mKeyBits += t.mWidths[c];
        const bool bits = t.mWidths[c] != 0;
        t.mScale.mInverseMasks[c] = InverseMask(t.mWidths[c]);
        t.mScale.mLows[c] = bits ? low : 0.0f;
        t.mScale.mSpans[c] = bits ? span : 0.0f;
    }
}

template <class Track>
void DecodeKey(Track& t)
{
    using V = ValueOf<Track>;
    constexpr int N = V::kComponents;
    // State is read into locals and written back once: the byte-sized members would otherwise
    // make every store reload the others.
    const int previous = t.mWindowPos;
    const int current = (previous + 1) & 3;
    const int key = t.mLastKey + 1;
    uint32_t history = t.mModeHistory << 2;
    int blockCount = t.mBlockCount + 1;
    t.mWindowPos = int8_t(current);
    t.mLastKey = int16_t(key);
    // Keys past the end repeat the last one.
    if (key >= int(t.mKeyCount)) [[unlikely]] {
        t.mWindow[current] = t.mWindow[previous];
        t.mModeHistory = history | t.mMode;
        t.mBlockCount = uint8_t(blockCount);
        return;
    }
    if (blockCount >= int(t.mBlockSize)) [[unlikely]] {
        t.ReadBlockHeader();
        blockCount = 0;
    }
    t.mBlockCount = uint8_t(blockCount);
    const PackedDeltaBlockScale scale = t.mScale;
    uint8_t widths[N];
    for (int c = 0; c < N; ++c)
        widths[c] = t.mWidths[c];
    uint32_t codes[N];
    BitBuffer& in = t.mValues;
    const uint32_t pos = in.mBitPos;
    const uint32_t byte = pos >> 3;
    // Load checked the widths: a key's codes usually lie in the eight bytes at its position.
    if (scale.mKeyBits <= 57 && in.mSize >= 8 && byte <= in.mSize - 8) [[likely]] {
        uint64_t bits = LoadU64LE(in.mpData + byte) >> (pos & 7);
        for (int c = 0; c < N; ++c) {
            codes[c] = uint32_t(bits & ((uint64_t(1) << widths[c]) - 1));
            bits >>= widths[c];
        }
        in.mBitPos = pos + scale.mKeyBits;
    } else {
        in.mBitPos = in.ReadFields(pos, codes, widths, N);
    }
    const bool relative = t.mbRelative;
    float delta[N];
    float value[N];
    V::Load(t.mDelta, delta);
    V::Load(t.mWindow[previous], value);
    for (int c = 0; c < N; ++c) {
        // What DequantizeVector gives, with the block's masks inverted once.
        const float change = scale.mLows[c] + scale.mSpans[c] * CodeFraction(codes[c], widths[c], scale.mInverseMasks[c]);
        delta[c] = relative ? delta[c] + change : change;
        value[c] += delta[c];
    }
    auto slot = V::Make(value);
    V::Finish(slot);
    const uint8_t mode = t.mMode;
    t.mDelta = V::Make(delta);
    t.mWindow[current] = slot;
    history |= mode;
    // The keys before key 0 read as key 0.
    if (key == 0) [[unlikely]] {
        for (auto& other : t.mWindow) {
            other = slot;
            history = (history << 2) | mode;
        }
    }
    t.mModeHistory = history;
}

template <class Track>
ComputedValue ComputeValue(Track& t, float time)
{
    using V = ValueOf<Track>;
    if (t.mKeyCount == 0) {
        t.mCurrent = V::Start();
        return {&t.mCurrent, 0.0f};
    }
    float start = 0.0f;
    float end = 0.0f;
    const int i = t.mTimes.FindInterval(time, t.mKeyCount, start, end);
    if (t.mLastKey > i + 2)
        t.Reset();
    while (t.mLastKey < i + 2)
        t.DecodeKey();
    // Past the last key the interval has no length: u counts seconds, up to one.
    const float past = time - start;
    float u = past > 0.0f ? past : 0.0f;
    if (end == start)
        u = u < 1.0f ? u : 1.0f;
    else
        u = u / (end - start);
    // The ring now holds keys i - 1, i, i + 1 and i + 2, the newest at mWindowPos.
    const int newest = t.mWindowPos;
    const int modeA = int(t.mModeHistory >> 4) & 3;
    const int modeB = int(t.mModeHistory >> 2) & 3;
    // Stored modes are the tangent modes less one.
    InterpolateKeySegment(t.mCurrent, t.mWindow[(newest - 2) & 3], t.mWindow[(newest - 1) & 3],
                          &t.mWindow[(newest - 3) & 3], &t.mWindow[newest], modeA + 1, modeB + 1, u);
    return {&t.mCurrent, 1.0f};
}

template <class Track>
bool Serialize(Track& t, LinearAllocator& context, const char* owner)
{
    if (context.mpStream == nullptr)
        return false;
    if (context.mpStream->GetMode() != MetaStream::eMode_Read)
        return WritePackedTrackData(*context.mpStream, t.mValues) && t.mTimes.Serialize(context);
    const bool loaded =
        Load(context, t.mValues, t.mTimes, ValueOf<Track>::kComponents, owner, t.mHeader, t.mKeyCount);
    t.Reset();
    return loaded;
}

} // namespace PackedDeltaKeys
