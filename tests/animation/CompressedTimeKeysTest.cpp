/*
 * Compares the key-time decoder with a small model of the stored rule. Fixtures turn block headers
 * and samples into bytes, LoadedTimes reads them through a stream into scratch memory, and
 * TimeRule works out the same key times from the same samples. ExpectInterval then compares both
 * sides without a tolerance, so the model has to round as the decoder does. The decoder keeps its
 * place between queries, so the order of the queries in a test matters. Later tests cover backward
 * jumps, long, empty and damaged data, and counting keys from the block headers.
 */
#include "AnimationFixtures.h"

#include "animation/CompressedTimeKeys.h"
#include "animation/LinearAllocator.h"
#include "foundation/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using animtest::EncodedBytes;
using animtest::StoredBlock;
using animtest::TimeBlock;
using animtest::TimeHeader;

// A time track read from a stream whose body is the stored block, with its own scratch block.
struct LoadedTimes {
    // allocator.mpBase points into this buffer, so it must not be resized or moved while the
    // allocator is in use.
    std::vector<uint8_t> scratch;
    LinearAllocator allocator;
    CompressedTimeKeys times;
    // Stays false both when the stream does not open and when Serialize fails.
    bool loaded = false;

    // The default of 70000 bytes is above 65535, the largest sixteen-bit size, so a test runs out
    // of room only when it asks for a smaller block.
    explicit LoadedTimes(const EncodedBytes& stored, int32_t scratchSize = 70000) : scratch(size_t(scratchSize))
    {
        MetaStream in;
        if (!streamtest::OpenBytes(in, animtest::BodyFile(stored)))
            return;
        allocator.mpStream = &in;
        allocator.mpBase = scratch.data();
        allocator.mCapacity = scratchSize;
        loaded = times.Serialize(allocator);
        // The stream is local to this constructor, so the pointer must not survive it.
        allocator.mpStream = nullptr;
    }
};

// The key times the stored rule gives, step by step in single precision: start at -1/30 with a
// step of 1/30; absolute samples set the step, relative ones change it.
struct TimeRule {
    // The starting time and step cancel: a first key that leaves the step alone lands on exactly
    // 0.
    float step = 0.033333335f;
    float time = -0.033333335f;
    std::vector<float> keys;
    void Absolute(uint32_t q, uint32_t width, float range)
    {
        // The shift is done in 64 bits so that width 32 gives the mask 4294967295. Width 0 would
        // divide by zero, so it counts as no step. With width 4 and range 1.5, code 15 is a step
        // of 1.5 and code 1 a step of 0.1.
        step = width == 0 ? 0.0f : float(q) / float((uint64_t(1) << width) - 1) * range;
        keys.push_back(time += step);
    }
    void Relative(uint32_t q, uint32_t width, float range)
    {
        // Codes spread over -range to +range: at width 3 and range 0.2, code 0 changes the step by
        // -0.2, code 7 by +0.2 and code 4 by about +0.029. Width 0 carries no change, so the last
        // step repeats.
        if (width != 0)
            step += float(q) / float((uint64_t(1) << width) - 1) * (2.0f * range) - range;
        keys.push_back(time += step);
    }
};

// What FindInterval answers for time over keys in order (away from the keys' own times).
struct Interval {
    int index;
    float start, end;
};
// Needs at least one key, in ascending order. Before the first key and after the last, both ends
// are that one key.
Interval Expected(const std::vector<float>& keys, float time)
{
    const int n = int(keys.size());
    if (time <= keys[0])
        return {0, keys[0], keys[0]};
    if (time > keys[size_t(n) - 1])
        return {n - 1, keys[size_t(n) - 1], keys[size_t(n) - 1]};
    int j = 1;
    // Needs no bound, because the check above has shown that the last key is not below time. For
    // keys 0, 1, 2 and time 1.5 it stops at j = 2, giving index 1 and the interval 1 to 2.
    while (keys[size_t(j)] < time)
        ++j;
    return {j - 1, keys[size_t(j) - 1], keys[size_t(j)]};
}

void ExpectInterval(CompressedTimeKeys& times, const std::vector<float>& keys, float time)
{
    float start = -1.0f, end = -1.0f;
    const int index = times.FindInterval(time, int(keys.size()), start, end);
    const Interval want = Expected(keys, time);
    EXPECT_EQ(index, want.index) << "at " << time;
    EXPECT_EQ(start, want.start) << "at " << time;
    EXPECT_EQ(end, want.end) << "at " << time;
}

TEST(CompressedTimeKeys, ARelativeBlockOfWidthZeroGivesThirtyKeysASecond)
{
    LoadedTimes t(StoredBlock(animtest::ThirtyPerSecondTimes()));
    ASSERT_TRUE(t.loaded);
    TimeRule rule;
    for (int k = 0; k < 40; ++k)
        rule.Relative(0, 0, 0.0f);
    // The keys are running sums and drift from k / 30 by rounding, hence the tolerance here; the
    // interval checks below use the sums themselves.
    for (int k = 0; k < 40; ++k)
        EXPECT_NEAR(rule.keys[size_t(k)], float(k) / 30.0f, 1e-5f);
    EXPECT_EQ(rule.keys[0], 0.0f);
    // Key 39 is at about 1.3, so 1.29 falls in the last interval and 1.31 past it.
    for (float time : {-5.0f, 0.0f, 0.02f, 0.05f, 0.51f, 1.2f, 1.29f, 1.31f, 9.0f})
        ExpectInterval(t.times, rule.keys, time);
    EXPECT_FALSE(t.times.HasError());
}

TEST(CompressedTimeKeys, ScaleSevenStoresRawRangesEvenWithAQuantisedRangeWidth)
{
    LoadedTimes t(StoredBlock(animtest::RawRangeTimes()));
    ASSERT_TRUE(t.loaded);
    TimeRule rule;
    for (uint32_t q : animtest::kRawRangeSteps)
        rule.Absolute(q, 4, 1.5f);
    rule.Absolute(0, 0, 0.0f);  // a block of width 0 repeats the time
    rule.Absolute(0, 0, 0.0f);
    // One code is 1.5 / 15 = 0.1 seconds, so key 2 lies sixteen code units after -1/30.
    EXPECT_NEAR(rule.keys[2], 1.56666f, 1e-4f);
    for (float time : {-1.0f, 0.05f, 0.1f, 0.3f, 1.0f, 1.57f, 2.0f, 3.0f, 3.07f, 4.0f})
        ExpectInterval(t.times, rule.keys, time);
    float start, end;
    // The last three keys share one time, yet past the end the answer must name the very last of
    // them.
    EXPECT_EQ(t.times.FindInterval(100.0f, 7, start, end), 6);
    EXPECT_EQ(start, rule.keys[6]);
    EXPECT_EQ(end, rule.keys[6]);
    EXPECT_FALSE(t.times.HasError());
}

TEST(CompressedTimeKeys, QuantisedRangesAndRelativeBlocksFollowTheStoredRule)
{
    TimeHeader h;
    h.W = 4;
    h.L = 4;
    h.Q = 6;
    h.S = 3;  // ranges over 0.5
    TimeBlock first;
    first.relative = true;
    first.width = 3;
    first.count = 4;
    first.range = 0.2f;
    first.samples = {4, 7, 0, 3};
    TimeBlock second;
    // This block is absolute: its first step, 31 / 31 * 0.5 = 0.5 seconds, replaces the step the
    // relative block ended with.
    second.width = 5;
    second.count = 3;
    second.range = 0.5f;  // the top of the scale: the all-ones code
    second.samples = {31, 1, 16};
    LoadedTimes t(StoredBlock(animtest::WriteTimeBlocks(h, {first, second})));
    ASSERT_TRUE(t.loaded);
    // The decoder sees only the quantised range, so the model must use it too, not 0.2. Quantising
    // may widen the range but must not shrink it.
    const float range = DequantizeMagnitude(QuantizeMagnitude(0.2f, 6, 0.5f), 6, 0.5f);
    EXPECT_GE(range, 0.2f);
    TimeRule rule;
    for (uint32_t q : first.samples)
        rule.Relative(q, 3, range);
    for (uint32_t q : second.samples)
        rule.Absolute(q, 5, 0.5f);
    for (float time : {0.0f, 0.02f, 0.1f, 0.2f, 0.3f, 0.5f, 0.7f, 0.9f, 5.0f})
        ExpectInterval(t.times, rule.keys, time);
    EXPECT_FALSE(t.times.HasError());
}

TEST(CompressedTimeKeys, RangeScalesAreTheTablesSevenMagnitudes)
{
    const float scales[7] = {0.1f, 0.16666667f, 0.33333334f, 0.5f, 0.6666667f, 1.0f, 2.0f};
    for (uint32_t scale = 0; scale < 7; ++scale) {
        TimeHeader h;
        h.Q = 3;
        h.S = scale;
        TimeBlock block;  // one full step: the block's range itself, the all-ones code of the scale
        block.width = 1;
        block.count = 1;
        // Far above each scale in the table, so the range has to come back as the scale itself.
        block.range = 1000.0f;
        block.samples = {1};
        LoadedTimes t(StoredBlock(animtest::WriteTimeBlocks(h, {block})));
        ASSERT_TRUE(t.loaded);
        // Loading has already decoded key 0, so its range and time can be read without a query.
        // For scale 3 the time is -1/30 + 0.5.
        EXPECT_EQ(t.times.mRange, scales[scale]) << scale;
        EXPECT_EQ(t.times.mNextTime, -0.033333335f + scales[scale]) << scale;
    }
}

TEST(CompressedTimeKeys, SamplesOfEveryWidthAreTheirCodeOverTheMaskInSinglePrecision)
{
    std::mt19937 rng(24);
    for (uint32_t width = 1; width <= 32; ++width) {
        const uint64_t mask = (uint64_t(1) << width) - 1;
        TimeHeader h;
        h.W = 6;
        TimeBlock block;
        block.width = width;
        block.range = 1.0f;
        TimeRule rule;
        // Code 0 is left out, so time never steps backwards. Narrow widths are covered in full:
        // for width 7 the codes run from 1 to 80, then from 127 down to 81.
        for (uint32_t k = 0; k < 250 && k < mask; ++k) {
            // Small codes, codes near the mask, and codes anywhere.
            const uint32_t q = k < 80 ? k + 1 : (k < 160 ? uint32_t(mask - (k - 80)) : uint32_t(1 + rng() % mask));
            block.samples.push_back(q);
            rule.Absolute(q, width, 1.0f);
        }
        block.count = uint32_t(block.samples.size());
        LoadedTimes t(StoredBlock(animtest::WriteTimeBlocks(h, {block})));
        ASSERT_TRUE(t.loaded) << width;
        for (size_t k = 0; k + 1 < rule.keys.size(); ++k) {
            // Steps below a float step of the time leave nothing between two keys to ask for;
            // every time decoded later still carries them.
            const float mid = rule.keys[k] + (rule.keys[k + 1] - rule.keys[k]) * 0.5f;
            if (!(rule.keys[k] < mid && mid < rule.keys[k + 1]))
                continue;
            float start, end;
            t.times.FindInterval(mid, int(rule.keys.size()), start, end);
            ASSERT_EQ(start, rule.keys[k]) << "width " << width << " key " << k;
            ASSERT_EQ(end, rule.keys[k + 1]) << "width " << width << " key " << k;
        }
    }
}

TEST(CompressedTimeKeys, GoingBackRestartsFromKeyZero)
{
    std::vector<float> targets;
    for (int k = 0; k < 120; ++k)
        targets.push_back(0.04f * float(k) + (k % 3 == 0 ? 0.01f : 0.0f));
    TimeHeader h;
    const EncodedBytes stored = StoredBlock(animtest::EncodeTimes(targets, h, 12, 50));
    LoadedTimes fresh(stored);
    LoadedTimes swept(stored);
    ASSERT_TRUE(fresh.loaded && swept.loaded);
    float freshStart, freshEnd, start, end;
    const int freshIndex = fresh.times.FindInterval(0.5f, 120, freshStart, freshEnd);
    // Key 49 is at 1.96 and key 50 at 2.0, the time asked for, so rounding decides between them
    // and only a lower bound is checked.
    EXPECT_GE(swept.times.FindInterval(2.0f, 120, start, end), 49);
    EXPECT_EQ(swept.times.FindInterval(0.5f, 120, start, end), freshIndex);
    EXPECT_EQ(start, freshStart);
    EXPECT_EQ(end, freshEnd);
    // Key 12 is at 0.04 * 12 + 0.01 = 0.49 and key 13 at 0.52, so 0.5 falls between them.
    EXPECT_EQ(freshIndex, 12);
    EXPECT_NEAR(freshStart, targets[12], 0.001f);
    EXPECT_NEAR(freshEnd, targets[13], 0.001f);
}

TEST(CompressedTimeKeys, LongTracksTakeASixteenBitSizeAndStayCloseToTheirTimes)
{
    std::vector<float> targets;
    float t = 0.0f;
    for (int k = 0; k < 600; ++k) {
        targets.push_back(t);
        t += 0.01f + 0.05f * float((k * 7) % 11) / 11.0f;
    }
    TimeHeader h;
    h.Q = 10;
    h.S = 6;  // ranges over 2.0
    const EncodedBytes data = animtest::EncodeTimes(targets, h, 10, 200);
    ASSERT_GT(data.size(), 255u);
    const EncodedBytes stored = StoredBlock(data);
    // A first byte of 255 announces that the size follows in sixteen bits.
    EXPECT_EQ(stored[0], 255);
    LoadedTimes loaded(stored);
    ASSERT_TRUE(loaded.loaded);
    // The allocator hands out whole groups of four bytes: 257 bytes of data would use 260.
    EXPECT_EQ(loaded.allocator.mUsed, int32_t((data.size() + 3) / 4 * 4));
    for (size_t k = 0; k + 1 < targets.size(); ++k) {
        float start, end;
        // Gaps are at least 0.01, so a midpoint is about 0.005 or more from either key, ten times
        // the tolerance, and its index is not in doubt.
        const float mid = 0.5f * (targets[k] + targets[k + 1]);
        EXPECT_EQ(loaded.times.FindInterval(mid, 600, start, end), int(k));
        EXPECT_NEAR(start, targets[k], 0.0005f);
        EXPECT_NEAR(end, targets[k + 1], 0.0005f);
    }
}

TEST(CompressedTimeKeys, ABlockCountOfZeroCoversTheNext255KeysWithoutAHeader)
{
    TimeHeader h;
    h.W = 1;
    h.L = 8;
    TimeBlock wrapped;
    wrapped.relative = true;
    wrapped.count = 0;
    TimeBlock hold;  // absolute, width 0: repeats the time
    hold.count = 4;
    LoadedTimes t(StoredBlock(animtest::WriteTimeBlocks(h, {wrapped, hold})));
    ASSERT_TRUE(t.loaded);
    TimeRule rule;
    for (int k = 0; k < 256; ++k)
        rule.Relative(0, 0, 0.0f);
    for (int k = 0; k < 4; ++k)
        rule.Absolute(0, 0, 0.0f);
    // Key 255 is at 255 / 30 = 8.5 and the four held keys repeat it, so 8.49 lies between keys 254
    // and 255 and the later times give key 259. Reading the second header too early would make the
    // final time smaller.
    for (float time : {8.49f, 8.51f, 8.6f, 9.0f})
        ExpectInterval(t.times, rule.keys, time);
    EXPECT_FALSE(t.times.HasError());
}

TEST(CompressedTimeKeys, EmptyOrDamagedTimeDataFailsWithoutReadingOutside)
{
    {
        // No bytes: nothing is decoded, and asking for keys only raises the error flag.
        LoadedTimes empty(StoredBlock({}));
        ASSERT_TRUE(empty.loaded);
        EXPECT_EQ(empty.times.mIndex, 0);
        EXPECT_EQ(empty.allocator.mUsed, 0);
        EXPECT_FALSE(empty.times.HasError());
        float start, end;
        EXPECT_EQ(empty.times.FindInterval(1.0f, 0, start, end), 0);
        EXPECT_FALSE(empty.times.HasError());
        empty.times.FindInterval(1.0f, 3, start, end);
        EXPECT_TRUE(empty.times.HasError());
    }
    const EncodedBytes data = animtest::RawRangeTimes();
    EncodedBytes cutStream = StoredBlock(data);
    cutStream.pop_back();
    const struct {
        const char* what;
        EncodedBytes stored;
        // 70000 bytes have room for the claimed 65535, so that case fails on the read; 8 bytes
        // fail on the room.
        int32_t scratch;
        const char* console;
    } cases[] = {
        {"a header without its first block", StoredBlock({data[0], data[1]}), 64, "end before their first key"},
        {"a stream cut by one byte", cutStream, 64, "a read goes past the end"},
        {"a size of 0xFFFF", {255, 0xFF, 0xFF, 1, 2, 3}, 70000, "a read goes past the end"},
        {"a scratch block without room", StoredBlock(data), 8, "has no room for"},
    };
    for (const auto& c : cases) {
        ConsoleCapture console;
        LoadedTimes t(c.stored, c.scratch);
        EXPECT_FALSE(t.loaded) << c.what;
        EXPECT_TRUE(console.Contains(c.console)) << c.what;
    }

    // Data that ends inside a later block: the keys it holds decode, the rest raise the flag.
    EncodedBytes firstBlockOnly(data.begin(), data.begin() + 8);  // the first three keys
    // The stored size matches the shortened data, so loading succeeds and the lack shows only when
    // a query needs a key after the first three.
    LoadedTimes partial(StoredBlock(firstBlockOnly));
    ASSERT_TRUE(partial.loaded);
    float start, end;
    partial.times.FindInterval(0.3f, 7, start, end);
    EXPECT_FALSE(partial.times.HasError());
    partial.times.FindInterval(10.0f, 7, start, end);
    EXPECT_TRUE(partial.times.HasError());
}

} // namespace

namespace {

TEST(CompressedTimeKeys, HoldsKeysWalksTheBlockHeadersAsTheDecoderMeetsThem)
{
    TimeHeader h;
    h.W = 6;
    h.L = 2;
    TimeBlock wrap;  // a count of 0: 256 keys, one header
    wrap.relative = true;
    TimeBlock one;  // key 0 alone, which loading decodes
    one.relative = true;
    one.count = 1;
    TimeBlock wide;
    // The unreadable sample sits in the second block because loading decodes key 0 and has to
    // succeed first.
    wide.width = 33;
    wide.count = 1;
    wide.range = 1.0f;
    wide.samples = {0};
    const struct {
        const char* what;
        EncodedBytes data;
        int holds;  // keys it holds; one more it does not
    } cases[] = {
        {"a raw-range track", animtest::RawRangeTimes(), 7},
        {"thirty keys a second", animtest::ThirtyPerSecondTimes(), 40},
        {"a block whose count wraps", animtest::WriteTimeBlocks(h, {wrap}), 256},
        {"a sample wider than 32 bits", animtest::WriteTimeBlocks(h, {one, wide}), 1},
    };
    for (const auto& c : cases) {
        LoadedTimes t(StoredBlock(c.data));
        EXPECT_TRUE(t.times.HoldsKeys(c.holds)) << c.what;
        EXPECT_FALSE(t.times.HoldsKeys(c.holds + 1)) << c.what;
        EXPECT_FALSE(t.times.HasError()) << c.what;  // the walk leaves the track's reader alone
    }
    LoadedTimes none(StoredBlock({}));
    EXPECT_TRUE(none.times.HoldsKeys(0));
    EXPECT_FALSE(none.times.HoldsKeys(1));
}

} // namespace
