#pragma once
// Bit-packed vector, rotation and phoneme tracks for the tests and for the corpus of the
// bitpacked_track fuzz harness: each made by the test encoder from a list of keys, then loaded
// through the track's own Serialize from a stream over the stored bytes.

#include "AnimationFixtures.h"

#include "foundation/ConsoleCapture.h"

#include <gtest/gtest.h>

#include "animation/CompressedPhonemeKeys.h"
#include "animation/CompressedQuaternionKeys2.h"
#include "animation/CompressedVector3Keys2.h"
#include "animation/LinearAllocator.h"
#include "meta/MetaStream.h"

#include <cmath>
#include <vector>

namespace animtest {

// A track read from a stream whose body is the stored bytes, with a scratch block of its own.
template <class Track>
struct LoadedTrack {
    std::vector<uint8_t> scratch;
    LinearAllocator allocator;
    Track track;
    bool loaded = false;
    bool streamFailed = false;

    explicit LoadedTrack(const EncodedBytes& stored, int32_t scratchSize = 70000) : scratch(size_t(scratchSize))
    {
        MetaStream in;
        if (!streamtest::OpenBytes(in, BodyFile(stored)))
            return;
        allocator.mpStream = &in;
        allocator.mpBase = scratch.data();
        allocator.mCapacity = scratchSize;
        loaded = track.Serialize(allocator, 0);
        streamFailed = in.IsFailed();
        allocator.mpStream = nullptr;
    }
};

// Value data whose header counts count keys (the 14 bits at its start).
inline EncodedBytes WithKeyCount(EncodedBytes values, uint32_t count)
{
    BitBuffer bits;
    bits.SetBuffer(values.data(), uint32_t(values.size()));
    bits.WriteBits(count, 14);
    return values;
}

// Knot keys at the given times unless a plan says otherwise: times as absolute 12-bit steps over
// raw ranges, in one block, and what the time data decodes to.
inline EncodedBytes EncodeKeyTimes(const std::vector<float>& times, std::vector<float>* decoded)
{
    TimeHeader h;
    h.W = 4;
    h.L = 8;
    return EncodeTimes(times, h, 12, 255, decoded);
}

// The vector fixture: eight keys at uneven times, a relative block of four stepped keys and an
// absolute block of four knot keys (modes per block; the header's default is smooth).
struct VectorFixture {
    std::vector<Vector3> keys = {{0.0f, 1.0f, -1.0f},  {0.5f, 1.2f, -0.8f}, {1.1f, 1.3f, -0.5f},
                                 {1.8f, 1.3f, -0.1f},  {2.0f, 0.0f, 0.0f},  {2.0f, -0.5f, 0.25f},
                                 {1.5f, -0.75f, 0.5f}, {1.0f, -1.0f, 1.0f}};
    std::vector<float> times = {0.0f, 0.1f, 0.25f, 0.4f, 0.5f, 0.7f, 0.8f, 1.0f};
    std::vector<Vector3> decoded;
    std::vector<float> decodedTimes;
    EncodedBytes values;
    EncodedBytes timeData;

    VectorFixture()
    {
        TrackHeader h;
        h.L = 3;
        h.mode = 2;
        h.blockModes = true;
        values = EncodeVectorKeys(keys, h, {{true, 4, {10, 10, 10, 0}, 0}, {false, 4, {10, 10, 10, 0}, 1}}, &decoded);
        timeData = EncodeKeyTimes(times, &decodedTimes);
    }
    EncodedBytes Stored() const { return StoredTrack(values, timeData); }
};

// The rotation fixture: three knot keys about one axis, the second stored with its sign flipped
// (the same rotation as its negation), so that the track must blend on the shorter arc.
struct QuaternionFixture {
    std::vector<Quaternion> keys;
    std::vector<float> times = {0.0f, 0.5f, 1.0f};
    std::vector<Quaternion> decoded;
    std::vector<float> decodedTimes;
    EncodedBytes values;
    EncodedBytes timeData;

    static Quaternion AboutY(float degrees) { return Quaternion::FromAxisAngle({0.0f, 1.0f, 0.0f}, degrees * 0.017453292f); }

    QuaternionFixture()
    {
        keys = {AboutY(30.0f), -AboutY(40.0f), -AboutY(50.0f)};
        TrackHeader h;
        h.L = 2;
        values = EncodeQuaternionKeys(keys, h, {{false, 3, {12, 12, 12, 12}, 1}}, &decoded);
        timeData = EncodeKeyTimes(times, &decodedTimes);
    }
    EncodedBytes Stored() const { return StoredTrack(values, timeData); }
};

// The phoneme fixtures: three keys whose blocks code nothing (widths 0), and four keys of 8-bit
// codes ending in index 12.
struct PhonemeFixture {
    std::vector<PhonemeValues> keys;
    std::vector<float> times;
    std::vector<float> decodedTimes;
    EncodedBytes values;
    EncodedBytes timeData;

    static PhonemeFixture ZeroWidths()
    {
        PhonemeFixture f;
        f.keys = {{0, 0.2f, 0.0f, 0.1f, 1.0f}, {5, 0.3f, 0.0f, 0.3f, 1.0f}, {11, 0.25f, 0.0f, 0.25f, 1.0f}};
        f.times = {0.0f, 0.4f, 0.9f};
        f.Encode(0, 2);
        return f;
    }
    static PhonemeFixture EndingInNeutral()
    {
        PhonemeFixture f;
        f.keys = {{1, 0.1f, 0.2f, 0.1f, 0.75f},
                  {6, 0.05f, 0.0f, 0.15f, 0.5f},
                  {10, 0.2f, 0.1f, 0.05f, 1.0f},
                  {12, 0.3f, 0.3f, 0.3f, 0.25f}};
        f.times = {0.0f, 0.25f, 0.5f, 1.5f};
        f.Encode(8, 3);
        return f;
    }
    void Encode(uint32_t width, uint32_t blockKeys)
    {
        PhonemeHeader h;
        h.L = 3;
        values = EncodePhonemeKeys(keys, h, width, blockKeys);
        timeData = EncodeKeyTimes(times, &decodedTimes);
    }
    EncodedBytes Stored() const { return StoredTrack(values, timeData); }
};

// A time in the middle of key k's interval, or half a second past the last key.
inline float Between(const std::vector<float>& times, size_t k)
{
    return k + 1 < times.size() ? 0.5f * (times[k] + times[k + 1]) : times[k] + 0.5f;
}

// Writes a track of the given value and time data through its own Serialize.
template <class Track>
bool WriteTrack(MetaStream& out, EncodedBytes values, EncodedBytes times)
{
    Track track;
    track.mValues.SetBuffer(values.data(), uint32_t(values.size()));
    track.mTimes.mBits.SetBuffer(times.data(), uint32_t(times.size()));
    LinearAllocator context;
    context.mpStream = &out;
    return track.Serialize(context, 0);
}

// A stored track that must fail to load, and what the one console line about it says.
struct LoadFailure {
    const char* what;
    EncodedBytes stored;
    const char* console;
    int32_t scratch = 70000;
};

// Each case fails its load with one console line, marks the stream unusable and leaves a track
// that contributes nothing.
template <class Track>
void ExpectLoadFailures(const std::vector<LoadFailure>& cases)
{
    for (const LoadFailure& c : cases) {
        ConsoleCapture console;
        LoadedTrack<Track> t(c.stored, c.scratch);
        EXPECT_FALSE(t.loaded) << c.what;
        EXPECT_TRUE(t.streamFailed) << c.what;
        EXPECT_EQ(console.Lines().size(), 1u) << c.what;
        EXPECT_TRUE(console.Contains(c.console)) << c.what;
        EXPECT_EQ(t.track.GetCurrentContribution(1.0f), 0.0f) << c.what;
        EXPECT_EQ(t.track.ComputeValue(0.5f, 1.0f).mContribution, 0.0f) << c.what;
    }
}

} // namespace animtest
