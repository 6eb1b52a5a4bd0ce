/*
 * Loads bit-packed phoneme tracks built by the test encoder and checks which key is current at a
 * given time and how its values decode. A fixture turns keys and times into stored bytes,
 * LoadedTrack loads them, and Sample returns the key the track settles on. Tracks carry state from
 * call to call, so the order of sampled times matters, and jumping back has its own test.
 */
#include "BitPackedTrackFixtures.h"

#include "animation/PhonemeNameTable.h"
#include <gtest/gtest.h>

#include <vector>

namespace {

using animtest::Between;
using animtest::EncodedBytes;
using animtest::LoadedTrack;
using animtest::PhonemeFixture;
using animtest::StoredTrack;
using PhonemeTrack = LoadedTrack<CompressedPhonemeKeys>;

// Returns a copy, since the next ComputeValue overwrites mCurrent. The 0.25 passed in must not
// show up in the contribution, which stays 1.
PhonemeKey Sample(CompressedPhonemeKeys& track, float time)
{
    const ComputedValue v = track.ComputeValue(time, 0.25f);
    EXPECT_EQ(v.mpValue, &track.mCurrent);
    EXPECT_EQ(v.mContribution, 1.0f);
    return track.mCurrent;
}

TEST(CompressedPhonemeKeys, BlocksOfNoWidthsGiveTheWholeRangeToFadesAndFullStrength)
{
    const PhonemeFixture f = PhonemeFixture::ZeroWidths();
    PhonemeTrack t(f.Stored());
    ASSERT_TRUE(t.loaded);
    EXPECT_EQ(t.track.GetKeyCount(), 3);
    // Blocks of two keys: the ranges are the largest times of 0 and 1, and of 2.
    const float ranges[3] = {0.3f, 0.3f, 0.25f};
    for (size_t k = 0; k < 3; ++k) {
        const PhonemeKey key = Sample(t.track, Between(f.decodedTimes, k));
        EXPECT_EQ(key.mPhoneme, PhonemeNameTable::GetPhoneme(int(f.keys[k].index))) << k;
        // Compared exactly: the range is stored as a raw float and no code scales it.
        EXPECT_EQ(key.mFadeInTime, ranges[k]) << k;
        EXPECT_EQ(key.mHoldTime, 0.0f) << k;
        EXPECT_EQ(key.mFadeOutTime, ranges[k]) << k;
        EXPECT_EQ(key.mTargetContribution, 1.0f) << k;
    }
    EXPECT_FALSE(t.track.mValues.HasError());
}

TEST(CompressedPhonemeKeys, KeysHoldFromTheirTimeUntilTheNextWithinTheirStep)
{
    const PhonemeFixture f = PhonemeFixture::EndingInNeutral();
    PhonemeTrack t(f.Stored());
    ASSERT_TRUE(t.loaded);
    const std::vector<float>& times = f.decodedTimes;
    const struct {
        float time;
        size_t key;
    } cases[] = {
        {-1.0f, 0}, {0.0f, 0}, {times[1] - 0.01f, 0}, {times[1] + 0.01f, 1}, {Between(times, 2), 2},
        {times[3] - 0.01f, 2}, {times[3] + 0.01f, 3}, {40.0f, 3},
    };
    // The times rise from row to row, so one track plays forward through the table. A time before
    // the first key gives key 0, and one past the end stays on the last key.
    for (const auto& c : cases) {
        const PhonemeKey key = Sample(t.track, c.time);
        const animtest::PhonemeValues& want = f.keys[c.key];
        EXPECT_EQ(key.mPhoneme, PhonemeNameTable::GetPhoneme(int(want.index))) << c.time;
        // Ranges up to 0.3 s in 8 bits; the contribution in 8 bits of 1.
        const float step = 0.3f / 255.0f;
        // The encoder rounds to the nearest code, so the error is about half a step, 0.0006 s; a
        // whole step leaves room.
        EXPECT_NEAR(key.mFadeInTime, want.fadeIn, step) << c.time;
        EXPECT_NEAR(key.mHoldTime, want.hold, step) << c.time;
        EXPECT_NEAR(key.mFadeOutTime, want.fadeOut, step) << c.time;
        EXPECT_NEAR(key.mTargetContribution, want.contribution, 1.0f / 255.0f) << c.time;
    }
    EXPECT_EQ(Sample(t.track, 40.0f).mPhoneme, Symbol("Neutral"));
}

TEST(CompressedPhonemeKeys, AnIndexPastTheTableNamesTheDefaultShape)
{
    PhonemeFixture f;
    // Indices 13 and 15 fit the 4-bit index field but have no table entry; the load must still
    // succeed.
    f.keys = {{12, 0.1f, 0.0f, 0.1f, 1.0f}, {13, 0.1f, 0.0f, 0.1f, 1.0f}, {15, 0.1f, 0.0f, 0.1f, 1.0f}};
    f.times = {0.0f, 1.0f, 2.0f};
    f.Encode(4, 3);
    PhonemeTrack t(f.Stored());
    ASSERT_TRUE(t.loaded);
    EXPECT_EQ(Sample(t.track, 0.5f).mPhoneme, Symbol("Neutral"));
    EXPECT_EQ(Sample(t.track, 1.5f).mPhoneme, Symbol("Default"));
    const PhonemeKey last = Sample(t.track, 2.5f);
    EXPECT_EQ(last.mPhoneme, Symbol("Default"));
    // 0.1 is the largest time in its block and so equals the range: its code is full scale and
    // loses nothing to rounding.
    EXPECT_NEAR(last.mFadeInTime, 0.1f, 1e-6f);  // the rest of the key as stored
}

TEST(CompressedPhonemeKeys, ATrackWithoutKeysIsTheDefaultKeyWithNoContribution)
{
    animtest::PhonemeHeader h;
    PhonemeTrack t(StoredTrack(animtest::WritePhonemeBlocks(h, {}), {}));
    ASSERT_TRUE(t.loaded);
    // Spoils the current key, so the check below proves that ComputeValue resets it.
    t.track.mCurrent.mHoldTime = 3.0f;
    const ComputedValue v = t.track.ComputeValue(1.0f, 1.0f);
    EXPECT_EQ(v.mContribution, 0.0f);
    EXPECT_EQ(t.track.mCurrent, PhonemeKey::GetDefault());
    EXPECT_EQ(t.track.GetCurrentContribution(1.0f), 0.0f);
    EXPECT_EQ(CompressedPhonemeKeys().mCurrent, PhonemeKey::GetDefault());
}

TEST(CompressedPhonemeKeys, ABackwardJumpGivesWhatAFreshTrackGives)
{
    const PhonemeFixture f = PhonemeFixture::EndingInNeutral();
    PhonemeTrack played(f.Stored());
    ASSERT_TRUE(played.loaded);
    // Key times are stored as steps from key to key, so going back from 1.0 to 0.2 cannot simply
    // read on. The fresh track gets there in one forward pass.
    for (float time : {1.0f, 0.2f, 1.0f, 0.3f, 0.26f, 5.0f, -2.0f, 0.6f}) {
        PhonemeTrack fresh(f.Stored());
        EXPECT_EQ(Sample(played.track, time), Sample(fresh.track, time)) << time;
    }
}

TEST(CompressedPhonemeKeys, DataThatCannotHoldItsKeysFailsItsLoadWithOneLine)
{
    const PhonemeFixture f = PhonemeFixture::EndingInNeutral();
    EncodedBytes cut = f.Stored();
    // The lost byte is time data, which StoredTrack puts last; its size byte still promises the
    // full length.
    cut.pop_back();
    animtest::PhonemeHeader wide;
    wide.keyCount = 1;
    // A 5-bit width field stops at 31, so writing a width of 40 takes 6 bits.
    wide.widthBits = 6;
    animtest::PhonemeBlock block;
    block.widths = {0, 40, 0, 0};
    block.count = 1;
    block.keys = {{1, {0, 0, 0, 0}}};
    // The header takes 14 + 4 * 3 + 3 + 3 = 32 bits, so three bytes end inside it.
    animtest::ExpectLoadFailures<CompressedPhonemeKeys>({
        {"a stream cut by one byte", cut, "a read goes past the end"},
        {"a key count one too high", StoredTrack(animtest::WithKeyCount(f.values, 5), f.timeData),
         "end before the blocks of their keys"},
        {"values that end inside their header", StoredTrack({1, 0, 0}, f.timeData), "end inside their header"},
        {"a code wider than 31 bits", StoredTrack(animtest::WritePhonemeBlocks(wide, {block}), f.timeData),
         "wider than 31 bits"},
    });
}

} // namespace
