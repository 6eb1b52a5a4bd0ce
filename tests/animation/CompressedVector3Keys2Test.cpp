/*
 * Tests a bit-packed track of three-component vectors by encoding value blocks and key times,
 * loading them as one stored track and sampling it at chosen times. Expected results come from the
 * keys as they decode, not as they were before encoding, so quantising loss stays out of the
 * comparisons. Sample goes through ComputeValue, while DecodedKey looks into the track's window of
 * four recent keys. The track keeps its decoding position between calls, so some tests check that
 * an earlier time starts it again and that the history of queries does not change a result.
 */
#include "BitPackedTrackFixtures.h"

#include "animation/CatmullRomCurve.h"
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using animtest::Between;
using animtest::BlockPlan;
using animtest::EncodedBytes;
using animtest::LoadedTrack;
using animtest::StoredTrack;
using animtest::TrackBlock;
using animtest::TrackHeader;
using Track = LoadedTrack<CompressedVector3Keys2>;

void ExpectVectorNear(const Vector3& got, const Vector3& want, float tolerance, const char* what, size_t k)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what << " " << k;
    EXPECT_NEAR(got.y, want.y, tolerance) << what << " " << k;
    EXPECT_NEAR(got.z, want.z, tolerance) << what << " " << k;
}

// Returns a copy, because the computed value points at mCurrent, which the next sample of the same
// track overwrites.
Vector3 Sample(CompressedVector3Keys2& track, float time)
{
    const ComputedValue v = track.ComputeValue(time, 1.0f);
    EXPECT_EQ(v.mpValue, &track.mCurrent);
    return track.mCurrent;
}

// Key k as the decoder holds it once the track has been sampled after it.
Vector3 DecodedKey(CompressedVector3Keys2& track, const std::vector<float>& times, size_t k)
{
    Sample(track, Between(times, k));
    // The decoder may run ahead of the interval it was asked for, so key k can lie up to three
    // places behind the newest.
    const int back = track.mLastKey - int(k);
    EXPECT_TRUE(back >= 0 && back <= 3) << k;
    // The window is a ring of four and the mask wraps a negative index: at position 1, two keys
    // back is (1 - 2) & 3 = 3.
    return track.mWindow[(track.mWindowPos - back) & 3];
}

// Times 0, 1, 2, ... seconds for n keys: absolute steps of 1 over a raw range of 1.
EncodedBytes WholeSeconds(size_t n)
{
    animtest::TimeHeader h;
    h.W = 2;
    animtest::TimeBlock b;
    b.width = 1;
    b.count = uint32_t(n);
    b.range = 1.0f;
    // Key 0 is one step after -1/30: a step of 1/30 needs a block of its own.
    animtest::TimeBlock first;
    // Relative with no width keeps the starting step of 1/30, which brings key 0 to exactly 0.
    first.relative = true;
    first.count = 1;
    b.count = uint32_t(n - 1);
    // A 1-bit code of 1 over a range of 1 is a step of one second. n must be at least 1, since n -
    // 1 is unsigned.
    b.samples.assign(n - 1, 1);
    return animtest::WriteTimeBlocks(h, {first, b});
}

TEST(CompressedVector3Keys2, DequantizeVectorSpreadsCodesOverTheRange)
{
    const struct {
        float range;
        // A width of zero or less makes the component 0 whatever its field holds, as with 12345
        // and 77 below.
        int32_t bits[3];
        // Bits above the width are ignored: at 8 bits, 0x1FF reads as 255, 0x100 as 0 and 0x17F as
        // 127.
        uint32_t fields[3];
        // A component is -range + 2 * range * code / mask: with 2 bits and range 1.5, code 1 gives
        // -1.5 + 3 / 3 = -0.5.
        Vector3 want;
    } cases[] = {
        {2.0f, {8, 8, 0}, {0, 255, 12345}, {-2.0f, 2.0f, 0.0f}},
        {1.5f, {2, 2, 2}, {0, 1, 3}, {-1.5f, -0.5f, 1.5f}},
        {2.0f, {8, 8, 8}, {0x1FF, 0x100, 0x17F}, {2.0f, -2.0f, -2.0f + 4.0f * (127.0f / 255.0f)}},
        // Widths of 32 and beyond take the whole field; none shifts past the mask's 64 bits.
        {1.0f, {32, 40, -3}, {0xFFFFFFFFu, 0, 77}, {1.0f, -1.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        const Vector3 got = CompressedVector3Keys2::DequantizeVector(c.fields, c.bits, c.range);
        EXPECT_EQ(got, c.want) << c.range << " " << c.bits[0];
    }
}

// The decoder inverts each block's masks once; every code must still give DequantizeVector's
// component, bit for bit.
TEST(CompressedVector3Keys2, TheDecodersCodeFractionsAreDequantizeVectorsComponents)
{
    std::mt19937 rng(5);
    const float range = 1.37f;
    for (uint32_t width = 1; width <= 31; ++width) {
        const uint32_t mask = uint32_t((uint64_t(1) << width) - 1);
        const double inverse = PackedDeltaKeys::InverseMask(width);
        std::uniform_int_distribution<uint32_t> anyCode(0, mask);
        // Up to 16 bits there are at most 65536 codes, so each one is tried; wider codes are
        // sampled at random from a fixed seed.
        const bool every = width <= 16;
        const uint32_t tries = every ? mask + 1 : 200000;
        for (uint32_t i = 0; i < tries; ++i) {
            const uint32_t code = every ? i : anyCode(rng);
            const uint32_t fields[3] = {code, 0, 0};
            const int32_t bits[3] = {int32_t(width), 0, 0};
            const float want = CompressedVector3Keys2::DequantizeVector(fields, bits, range).x;
            const float got = -range + 2.0f * range * PackedDeltaKeys::CodeFraction(code, width, inverse);
            ASSERT_EQ(got, want) << width << " " << code;
        }
    }
}

TEST(CompressedVector3Keys2, DecodesTheKeysOfARelativeAndAnAbsoluteBlockWithinTheirStep)
{
    const animtest::VectorFixture f;
    Track t(f.Stored());
    ASSERT_TRUE(t.loaded);
    EXPECT_EQ(t.track.mKeyCount, 8);
    EXPECT_EQ(t.track.GetCurrentContribution(0.0f), 1.0f);
    for (size_t k = 0; k < f.keys.size(); ++k) {
        const Vector3 key = DecodedKey(t.track, f.decodedTimes, k);
        // This exact check covers the decoding; the one with a tolerance also takes in the
        // quantising loss, at most about 4 / 1023 = 0.0039 per component.
        EXPECT_EQ(key, f.decoded[k]) << k;
        // Ranges below 2 and 10-bit codes: a step under 0.004.
        ExpectVectorNear(key, f.keys[k], 0.004f, "key", k);
    }
    EXPECT_FALSE(t.track.mValues.HasError());
}

TEST(CompressedVector3Keys2, EachBlockBringsItsOwnMode)
{
    const animtest::VectorFixture f;
    Track t(f.Stored());
    ASSERT_TRUE(t.loaded);
    const std::vector<Vector3>& k = f.decoded;
    const std::vector<float>& times = f.decodedTimes;
    // The first block is stepped: each key holds until the next, into the second block.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Sample(t.track, Between(times, i)), k[i]) << i;
    // This interval starts in the stepped block and ends in the knot block. The mode of its
    // starting key decides, so a millisecond before key 4 nothing of key 4 shows yet.
    EXPECT_EQ(Sample(t.track, times[4] - 0.001f), k[3]);
    // The second is knot: straight between its keys.
    for (size_t i = 4; i < 7; ++i)
        ExpectVectorNear(Sample(t.track, Between(times, i)), (k[i] + k[i + 1]) * 0.5f, 1e-5f, "middle", i);
}

TEST(CompressedVector3Keys2, BeforeTheFirstKeyIsKeyZeroAndAfterTheLastTheLastKeyHolds)
{
    const animtest::VectorFixture f;
    Track t(f.Stored());
    ASSERT_TRUE(t.loaded);
    EXPECT_EQ(Sample(t.track, -3.0f), f.decoded[0]);
    EXPECT_EQ(Sample(t.track, 50.0f), f.decoded[7]);
    // Earlier than the 50 asked for just before, but still past the last key, so stepping back
    // must give that key again.
    EXPECT_EQ(Sample(t.track, 1.7f), f.decoded[7]);
    // Any other order of the same times gives the same.
    EXPECT_EQ(Sample(t.track, -3.0f), f.decoded[0]);
}

// Three or four keys in one block of the given mode, at whole seconds.
struct ModeTrack {
    std::vector<Vector3> keys;
    // What the 16-bit codes give back. Tests compare with these because the loss from quantising
    // could exceed their tolerance of 1e-5.
    std::vector<Vector3> decoded;
    std::vector<float> times;
    EncodedBytes stored;

    ModeTrack(std::vector<Vector3> k, uint32_t mode) : keys(std::move(k))
    {
        TrackHeader h;
        h.mode = mode;
        // One block holds all the keys, so no interval crosses into another mode. The call also
        // fills decoded.
        const EncodedBytes values = animtest::EncodeVectorKeys(keys, h, {{false, uint32_t(keys.size()), {16, 16, 16, 0}, mode}}, &decoded);
        for (size_t i = 0; i < keys.size(); ++i)
            times.push_back(float(i));
        stored = StoredTrack(values, WholeSeconds(keys.size()));
    }
};

TEST(CompressedVector3Keys2, KnotKeysBlendStraightAndASteppedKeyHolds)
{
    const std::vector<Vector3> keys = {{0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, -4.0f}, {3.0f, 0.0f, 0.0f}};
    ModeTrack knot(keys, 1);
    Track k(knot.stored);
    ASSERT_TRUE(k.loaded);
    const std::vector<Vector3>& d = knot.decoded;
    ExpectVectorNear(Sample(k.track, 0.25f), d[0] + (d[1] - d[0]) * 0.25f, 1e-5f, "knot", 0);
    ExpectVectorNear(Sample(k.track, 1.5f), (d[1] + d[2]) * 0.5f, 1e-5f, "knot", 1);

    ModeTrack stepped(keys, 0);
    Track s(stepped.stored);
    ASSERT_TRUE(s.loaded);
    for (float time : {0.0f, 0.25f, 0.99f})
        EXPECT_EQ(Sample(s.track, time), stepped.decoded[0]) << time;
    // Asked just after the key's time, so the result does not depend on which interval owns time 1
    // itself.
    EXPECT_EQ(Sample(s.track, 1.01f), stepped.decoded[1]);
}

TEST(CompressedVector3Keys2, SmoothKeysReachKeyZeroBeforeTheStartAndTheLastKeyAfterTheEnd)
{
    const std::vector<Vector3> keys = {{0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 0.0f}, {3.0f, 1.0f, -1.0f}, {4.0f, 0.0f, 2.0f}};
    ModeTrack smooth(keys, 2);
    Track t(smooth.stored);
    ASSERT_TRUE(t.loaded);
    const std::vector<Vector3>& d = smooth.decoded;
    // At key 0 the control point before it is key 0 itself.
    ExpectVectorNear(Sample(t.track, 0.5f), CatmullRomCurve<Vector3>(d[0], d[0], d[1], d[2]).Evaluate(0.5f), 1e-5f,
                     "first", 0);
    ExpectVectorNear(Sample(t.track, 1.25f), CatmullRomCurve<Vector3>(d[0], d[1], d[2], d[3]).Evaluate(0.25f), 1e-5f,
                     "inner", 1);
    // Before the last key the control point after it is the last key.
    ExpectVectorNear(Sample(t.track, 2.5f), CatmullRomCurve<Vector3>(d[1], d[2], d[3], d[3]).Evaluate(0.5f), 1e-5f,
                     "last", 2);
    // Past the last key, u is the seconds since it, up to one: a smooth key curves back to itself.
    const Vector3 past = Sample(t.track, 3.5f);
    ExpectVectorNear(past, CatmullRomCurve<Vector3>(d[2], d[3], d[3], d[3]).Evaluate(0.5f), 1e-5f, "past", 3);
    // Shows that the curve really leaves the last key. At u = 0.5 the uniform Catmull-Rom weights
    // are -1/16, 9/16, 9/16 and -1/16, so three equal points give d[3] + (d[3] - d[2]) / 16, about
    // (0.06, -0.06, 0.19) away from it.
    EXPECT_FALSE(past == d[3]);
    // With u held at one, the curve has reached its third control point, which is the last key.
    ExpectVectorNear(Sample(t.track, 9.0f), d[3], 1e-5f, "long past", 3);

    // Stepped, knot and flat last keys give the last key past the end.
    for (uint32_t mode : {0u, 1u, 3u}) {
        ModeTrack other(keys, mode);
        Track o(other.stored);
        ASSERT_TRUE(o.loaded);
        ExpectVectorNear(Sample(o.track, 3.5f), other.decoded[3], 1e-5f, "mode", mode);
    }
}

// Codes of 2 bits over a raw range of 3 stand for -3, -1, 1 and 3.
TEST(CompressedVector3Keys2, ABlockOfNoWidthsRepeatsTheRunningDeltaAndReadsNoRange)
{
    TrackHeader h;
    h.keyCount = 7;
    h.widthBits = 2;
    h.L = 2;
    TrackBlock a;
    a.widths = {2, 2, 2, 0};
    a.count = 2;
    a.range = 3.0f;
    a.codes = {{2, 1, 3, 0}, {2, 2, 2, 0}};
    // No widths, but relative: the delta (1, 1, 1) of the key before is applied again for two
    // keys.
    TrackBlock relative;
    relative.relative = true;
    relative.count = 2;
    // No widths and absolute: the delta becomes zero, so both keys repeat the value before them.
    TrackBlock absolute;
    absolute.count = 2;
    // Codes follow again here, so bits wrongly taken as a range in either block without widths
    // would spoil key 6.
    TrackBlock last = a;
    last.count = 1;
    last.codes = {{0, 3, 1, 0}};
    const EncodedBytes values = animtest::WriteTrackBlocks(h, 3, {a, relative, absolute, last}, animtest::kVectorScales);
    Track t(StoredTrack(values, WholeSeconds(7)));
    ASSERT_TRUE(t.loaded);
    // Each key adds its delta to the key before. Codes 2, 1, 3 give (1, -1, 3), codes 2, 2, 2 add
    // 1 to each component, and at the end codes 0, 3, 1 add (-3, 3, -1) to (4, 2, 6), giving (1,
    // 5, 5).
    const Vector3 want[7] = {{1, -1, 3}, {2, 0, 4}, {3, 1, 5}, {4, 2, 6}, {4, 2, 6}, {4, 2, 6}, {1, 5, 5}};
    std::vector<float> times;
    for (int i = 0; i < 7; ++i)
        times.push_back(float(i));
    for (size_t k = 0; k < 7; ++k)
        EXPECT_EQ(DecodedKey(t.track, times, k), want[k]) << k;
    EXPECT_FALSE(t.track.mValues.HasError());
}

TEST(CompressedVector3Keys2, ARangeIsARawFloatAtScaleFifteenAndATableEntryWithoutCodeBits)
{
    const struct {
        uint32_t S, Q;
        float range;  // what the block asks for
        // Without code bits the requested range has nowhere to go: 0.1 at entry 3 reads back as
        // 0.8, and 0 at entry 14 as 10.
        float want;   // the range it reads back
    } cases[] = {
        {15, 0, 0.37f, 0.37f},
        {15, 9, 0.37f, 0.37f},
        {3, 0, 0.1f, 0.8f},
        {14, 0, 0.0f, 10.0f},
        {7, 4, 1.0f, DequantizeMagnitude(QuantizeMagnitude(1.0f, 4, 2.0f), 4, 2.0f)},
    };
    for (const auto& c : cases) {
        TrackHeader h;
        h.keyCount = 1;
        h.S = c.S;
        h.Q = c.Q;
        TrackBlock b;
        b.widths = {2, 2, 2, 0};
        b.count = 1;
        b.range = c.range;
        b.codes = {{3, 0, 2, 0}};  // +range, -range, range / 3
        const EncodedBytes values = animtest::WriteTrackBlocks(h, 3, {b}, animtest::kVectorScales);
        Track t(StoredTrack(values, WholeSeconds(1)));
        ASSERT_TRUE(t.loaded) << c.S;
        // The first key starts from the zero vector, so it equals its own delta, and x and y show
        // the range with both signs.
        const Vector3 key = Sample(t.track, 0.0f);
        EXPECT_EQ(key.x, c.want) << c.S << " " << c.Q;
        EXPECT_EQ(key.y, -c.want) << c.S << " " << c.Q;
        EXPECT_EQ(t.track.mRange, c.want);
    }
}

TEST(CompressedVector3Keys2, ATrackWithoutKeysIsTheZeroVectorWithNoContribution)
{
    TrackHeader h;
    const EncodedBytes noKeys = animtest::WriteTrackBlocks(h, 3, {}, animtest::kVectorScales);
    // Two kinds of empty track: a header that announces no keys, and no value bytes at all.
    for (const EncodedBytes& stored : {StoredTrack(noKeys, {}), StoredTrack({}, {})}) {
        Track t(stored);
        ASSERT_TRUE(t.loaded);
        // Spoilt on purpose, so that the zero vector checked below must have been written by
        // ComputeValue.
        t.track.mCurrent = Vector3(1.0f, 2.0f, 3.0f);
        const ComputedValue v = t.track.ComputeValue(0.5f, 1.0f);
        EXPECT_EQ(v.mpValue, &t.track.mCurrent);
        EXPECT_EQ(v.mContribution, 0.0f);
        EXPECT_EQ(t.track.mCurrent, Vector3());
        EXPECT_EQ(t.track.GetCurrentContribution(1.0f), 0.0f);
    }
    // A track that was never loaded must behave like an empty one.
    CompressedVector3Keys2 fresh;
    EXPECT_EQ(fresh.GetCurrentContribution(1.0f), 0.0f);
    EXPECT_EQ(fresh.ComputeValue(1.0f, 1.0f).mContribution, 0.0f);
}

// 60 keys in blocks of 7 of every mode, relative and absolute, at uneven times.
struct LongTrack {
    std::vector<Vector3> keys;
    std::vector<float> times;
    std::vector<float> decodedTimes;
    EncodedBytes stored;

    LongTrack()
    {
        // The seed is fixed, so each LongTrack holds the same keys and times.
        std::mt19937 rng(9);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        std::uniform_real_distribution<float> gap(0.02f, 0.1f);
        float time = 0.0f;
        for (int i = 0; i < 60; ++i) {
            keys.push_back({value(rng), value(rng), value(rng)});
            times.push_back(time);
            time += gap(rng);
        }
        std::vector<BlockPlan> plan;
        // b runs from 0 to 8, and nine blocks of seven have three places more than the 60 keys
        // need. The flag alternates while the mode cycles through four, so the flag is set with
        // modes 1 and 3 and clear with 0 and 2.
        for (uint32_t b = 0; b * 7 < 60; ++b)
            plan.push_back({b % 2 == 1, 7, {12, 12, 12, 0}, b % 4});
        TrackHeader h;
        h.L = 3;
        h.blockModes = true;
        stored = StoredTrack(animtest::EncodeVectorKeys(keys, h, plan), animtest::EncodeKeyTimes(times, &decodedTimes));
    }
};

TEST(CompressedVector3Keys2, AnyOrderOfTimesGivesWhatAFreshTrackGives)
{
    const LongTrack l;
    Track played(l.stored);
    ASSERT_TRUE(played.loaded);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> anyTime(-0.5f, 5.0f);
    // Starts with a forward, a backward and another forward move before the random times, some of
    // which fall before the first key.
    std::vector<float> sequence = {1.0f, 0.2f, 1.0f};
    for (int i = 0; i < 200; ++i)
        sequence.push_back(anyTime(rng));
    for (float time : sequence) {
        // A new track for each time has no history, so exact equality shows that earlier queries
        // leave no trace in the result.
        Track fresh(l.stored);
        EXPECT_EQ(Sample(played.track, time), Sample(fresh.track, time)) << time;
    }
    EXPECT_FALSE(played.track.mValues.HasError());
    EXPECT_FALSE(played.track.mTimes.HasError());
}

TEST(CompressedVector3Keys2, AForwardSweepDecodesEachKeyOnceAndABackwardJumpStartsAgain)
{
    const LongTrack l;
    Track t(l.stored);
    ASSERT_TRUE(t.loaded);
    int decodedBefore = t.track.mLastKey;
    // Gaps are at most about 0.1, so the last of the 60 keys is no later than about 5.9 and a
    // sweep to 6.0 passes it.
    for (int step = 0; step <= 600; ++step) {
        Sample(t.track, float(step) * 0.01f);
        // Never back: no key decoded twice.
        EXPECT_GE(t.track.mLastKey, decodedBefore);
        decodedBefore = t.track.mLastKey;
    }
    EXPECT_EQ(t.track.mLastKey, 61);  // two past the last key, which repeat it
    Sample(t.track, 0.05f);
    // Gaps are at least 0.02, so at 0.05 the interval starts at key 2 or earlier; with two keys
    // decoded ahead, the newest is at most key 4.
    EXPECT_LE(t.track.mLastKey, 4);

    // A copy shares the data and carries on from the same point.
    CompressedVector3Keys2 copy(t.track);
    EXPECT_EQ(copy.mValues.GetData(), t.track.mValues.GetData());
    // The copy does not own the bytes, so the memory behind the first track has to outlive it.
    EXPECT_FALSE(copy.mValues.IsOwned());
    // Both tracks get the same times, including a jump back to 0.1, and each keeps its own
    // position over the shared data.
    for (float time : {0.3f, 0.9f, 0.1f, 4.0f})
        EXPECT_EQ(Sample(copy, time), Sample(t.track, time)) << time;
}

TEST(CompressedVector3Keys2, WritingStoresTheValueAndTimeDataAsTheyAreRead)
{
    streamtest::ScratchFolder folder;
    const animtest::VectorFixture f;
    MetaStream out;
    ASSERT_TRUE(out.Open(String("c:\\save\\track.bin"), MetaStream::eMode_Write));
    ASSERT_TRUE(animtest::WriteTrack<CompressedVector3Keys2>(out, f.values, f.timeData));
    ASSERT_TRUE(out.Close());
    const animtest::Bytes file = animtest::PlainCopy("c:\\save\\track.bin");
    const EncodedBytes stored = f.Stored();
    // Guards the iterator arithmetic below, which would step before the start of a shorter file.
    ASSERT_GE(file.size(), stored.size());
    // Only the tail is compared, because the stream may put bytes of its own before the track's
    // data.
    EXPECT_EQ(EncodedBytes(file.end() - long(stored.size()), file.end()), stored);
}

TEST(CompressedVector3Keys2, DataThatCannotHoldItsKeysFailsItsLoadWithOneLine)
{
    const animtest::VectorFixture f;
    EncodedBytes cut = f.Stored();
    cut.pop_back();
    TrackHeader wide;
    wide.keyCount = 1;
    // Five bits reach only 31, so storing a width of 32 takes six.
    wide.widthBits = 6;
    TrackBlock block;
    block.widths = {32, 0, 0, 0};
    block.count = 1;
    block.range = 1.0f;
    block.codes = {{5, 0, 0, 0}};
    const EncodedBytes tooWide = animtest::WriteTrackBlocks(wide, 3, {block}, animtest::kVectorScales);
    // Each row gives a label, the stored bytes and a piece of the expected message; the last row
    // adds a scratch size of 16 bytes, too small for otherwise sound data.
    animtest::ExpectLoadFailures<CompressedVector3Keys2>({
        {"a stream cut by one byte", cut, "a read goes past the end"},
        {"a key count one too high", StoredTrack(animtest::WithKeyCount(f.values, 9), f.timeData),
         "the values of 9 keys"},
        {"key times for fewer keys", StoredTrack(f.values, animtest::EncodeKeyTimes({0.0f, 0.5f}, nullptr)),
         "do not hold 8 keys"},
        {"values that end inside their header", StoredTrack({0x08, 0, 0}, f.timeData), "end inside their header"},
        {"a code wider than 31 bits", StoredTrack(tooWide, WholeSeconds(1)), "wider than 31 bits"},
        {"a scratch block without room", f.Stored(), "has no room for", 16},
    });
}

} // namespace
