/*
 * Loads bit-packed rotation tracks built by the test encoder and checks the decoded keys, the
 * blends between them and the handling of empty or damaged data. The encoder also reports what its
 * rounded codes stand for, so the tests can tell decoding errors from rounding. Sample drives a
 * track to a time and returns its current rotation; tracks carry state between calls, so tests use
 * a fresh one where earlier sampling would matter.
 */
#include "BitPackedTrackFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using animtest::Between;
using animtest::EncodedBytes;
using animtest::LoadedTrack;
using animtest::QuaternionFixture;
using animtest::StoredTrack;
using animtest::TrackBlock;
using animtest::TrackHeader;
using QuaternionTrack = LoadedTrack<CompressedQuaternionKeys2>;

Quaternion Sample(CompressedQuaternionKeys2& track, float time)
{
    const ComputedValue v = track.ComputeValue(time, 1.0f);
    EXPECT_EQ(v.mpValue, &track.mCurrent);
    EXPECT_EQ(v.mContribution, 1.0f);
    return track.mCurrent;
}

// Compares component by component, so a key and its negation count as different although they are
// the same rotation.
void ExpectQuaternionNear(const Quaternion& got, const Quaternion& want, float tolerance, size_t k)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << k;
    EXPECT_NEAR(got.y, want.y, tolerance) << k;
    EXPECT_NEAR(got.z, want.z, tolerance) << k;
    EXPECT_NEAR(got.w, want.w, tolerance) << k;
}

// Whether two rotations are the same, whichever sign each is stored with.
float Agreement(const Quaternion& a, const Quaternion& b)
{
    // For unit quaternions this is the cosine of half the angle between the rotations, so a result
    // above 0.99999 means they lie within about half a degree.
    return std::fabs(Dot(a, b));
}

TEST(CompressedQuaternionKeys2, DecodesNormalisedKeysThroughASignFlip)
{
    const QuaternionFixture f;
    QuaternionTrack t(f.Stored());
    ASSERT_TRUE(t.loaded);
    ASSERT_EQ(t.track.mKeyCount, 3);
    for (size_t k = 0; k < f.keys.size(); ++k) {
        // Called for its effect on the window; the blended result is not needed here.
        Sample(t.track, Between(f.decodedTimes, k));
        // The window is a ring of four slots, and the mask wraps the index: position 1 gives slot
        // 3. Once the track is between key k and the next, the slot two behind the position must
        // hold key k.
        const Quaternion key = t.track.mWindow[(t.track.mWindowPos - 2) & 3];
        EXPECT_EQ(key, f.decoded[k]) << k;
        // Ranges near 2 in 12 bits: a step of 0.001 before normalising.
        ExpectQuaternionNear(key, f.keys[k], 0.002f, k);
        EXPECT_NEAR(key.LengthSquared(), 1.0f, 1e-5f) << k;
    }
    EXPECT_LT(f.decoded[0].w * f.decoded[1].w, 0.0f);  // the flip is stored

    // Between the keys the blend takes the shorter arc: 35 degrees halfway, up to sign.
    QuaternionTrack fresh(f.Stored());
    // The first track has already played to its last key, so the blends are taken from a new one.
    ASSERT_TRUE(fresh.loaded);
    const Quaternion halfway = Sample(fresh.track, Between(f.decodedTimes, 0));
    EXPECT_GT(Agreement(halfway, QuaternionFixture::AboutY(35.0f)), 0.99999f);
    const Quaternion later = Sample(fresh.track, Between(f.decodedTimes, 1));
    EXPECT_GT(Agreement(later, QuaternionFixture::AboutY(45.0f)), 0.99999f);
    // The knot blend is not normalised, but a slerp of unit keys stays unit.
    EXPECT_NEAR(halfway.LengthSquared(), 1.0f, 1e-4f);
}

TEST(CompressedQuaternionKeys2, SmoothKeysFollowTheNormalisedRotationCubic)
{
    const std::vector<Quaternion> keys = {QuaternionFixture::AboutY(0.0f), QuaternionFixture::AboutY(20.0f),
                                          Quaternion::FromAxisAngle({1.0f, 0.0f, 0.0f}, 0.6f),
                                          QuaternionFixture::AboutY(-30.0f)};
    TrackHeader h;
    // Block modes are off, so this header field selects the blend; the mode in the block plan
    // below is not written.
    h.mode = 2;
    std::vector<Quaternion> d;
    // The control points come from the decoded keys in d, so the tolerance below need not cover
    // the rounding to 14 bits.
    const EncodedBytes values = animtest::EncodeQuaternionKeys(keys, h, {{false, 4, {14, 14, 14, 14}, 2}}, &d);
    std::vector<float> times;
    QuaternionTrack t(StoredTrack(values, animtest::EncodeKeyTimes({0.0f, 0.5f, 1.0f, 1.5f}, &times)));
    ASSERT_TRUE(t.loaded);
    const struct {
        float u;
        int first;
        Quaternion controls[4];
    } cases[] = {
        {0.3f, 0, {d[0], d[0], d[1], d[2]}},  // key 0 is its own control point before it
        {0.6f, 1, {d[0], d[1], d[2], d[3]}},
        {0.5f, 2, {d[1], d[2], d[3], d[3]}},  // and the last key the one after the end
    };
    for (const auto& c : cases) {
        const float start = times[size_t(c.first)];
        // Places u within the span using decoded key times: with u = 0.3 between about 0 and 0.5,
        // the time is about 0.15.
        const float time = start + c.u * (times[size_t(c.first) + 1] - start);
        Quaternion want = Quaternion::CatmullRom(c.controls, c.u);
        // A cubic through unit quaternions is not itself of unit length, so the expected value
        // needs normalising like the track's.
        want.Normalize();
        ExpectQuaternionNear(Sample(t.track, time), want, 1e-4f, size_t(c.first));
    }
}

TEST(CompressedQuaternionKeys2, ARangeTableEntryWithoutCodeBitsIsTheRotationScale)
{
    // The rotation table, not the vector one (whose entries 6, 3 and 0 are 1.5, 0.8 and 0.5).
    for (const auto& c : {std::pair<uint32_t, float>{6, 1.0f}, {3, 0.5f}, {0, 0.01f}}) {
        TrackHeader h;
        h.keyCount = 1;
        // Q stays 0, so no range bits are written and the block's range has to come from the table
        // entry alone.
        h.S = c.first;
        TrackBlock b;
        b.widths = {2, 2, 2, 2};
        b.count = 1;
        b.codes = {{3, 0, 3, 3}};  // +R, -R, +R, +R added to the identity
        const EncodedBytes values = animtest::WriteTrackBlocks(h, 4, {b}, animtest::kQuaternionScales);
        std::vector<float> times;
        QuaternionTrack t(StoredTrack(values, animtest::EncodeKeyTimes({0.0f}, &times)));
        ASSERT_TRUE(t.loaded);
        // For R = 0.5 the sum is (0.5, -0.5, 0.5, 1.5) with length sqrt(3), which normalises to
        // about (0.289, -0.289, 0.289, 0.866).
        Quaternion want(c.second, -c.second, c.second, 1.0f + c.second);
        want.Normalize();
        EXPECT_EQ(Sample(t.track, 0.0f), want) << c.first;
        EXPECT_EQ(t.track.mRange, c.second);
    }
}

TEST(CompressedQuaternionKeys2, ATrackWithoutKeysIsTheIdentityWithNoContribution)
{
    TrackHeader h;
    QuaternionTrack t(StoredTrack(animtest::WriteTrackBlocks(h, 4, {}, animtest::kQuaternionScales), {}));
    ASSERT_TRUE(t.loaded);
    // A rotation other than the identity, so the check below proves that ComputeValue resets it.
    t.track.mCurrent = Quaternion(0.0f, 1.0f, 0.0f, 0.0f);
    const ComputedValue v = t.track.ComputeValue(2.0f, 1.0f);
    EXPECT_EQ(v.mContribution, 0.0f);
    EXPECT_EQ(t.track.mCurrent, Quaternion());
    EXPECT_EQ(t.track.GetCurrentContribution(1.0f), 0.0f);
    // A new track starts at the identity, its delta too.
    CompressedQuaternionKeys2 fresh;
    EXPECT_EQ(fresh.mCurrent, Quaternion());
    EXPECT_EQ(fresh.mDelta, Quaternion());
}

TEST(CompressedQuaternionKeys2, ABackwardJumpGivesWhatAFreshTrackGives)
{
    const QuaternionFixture f;
    QuaternionTrack played(f.Stored());
    ASSERT_TRUE(played.loaded);
    // Each key is stored as a change from the one before, so an earlier key cannot be read on its
    // own after a step back such as 1.0 to 0.2. The result must match a single forward pass
    // exactly, with nothing left over from later keys.
    for (float time : {1.0f, 0.2f, 1.0f, 0.7f, 0.1f, 3.0f, -1.0f}) {
        QuaternionTrack fresh(f.Stored());
        EXPECT_EQ(Sample(played.track, time), Sample(fresh.track, time)) << time;
    }
}

TEST(CompressedQuaternionKeys2, DataThatCannotHoldItsKeysFailsItsLoadWithOneLine)
{
    const QuaternionFixture f;
    EncodedBytes cut = f.Stored();
    cut.pop_back();
    // The header takes 14 + 4 * 3 + 4 + 4 + 3 + 2 + 1 = 40 bits, so four bytes end inside it. The
    // fixture has 3 keys, which makes a count of 4 one too high.
    animtest::ExpectLoadFailures<CompressedQuaternionKeys2>({
        {"a stream cut by one byte", cut, "a read goes past the end"},
        {"a key count one too high", StoredTrack(animtest::WithKeyCount(f.values, 4), f.timeData),
         "the values of 4 keys"},
        {"values that end inside their header", StoredTrack({1, 2, 3, 4}, f.timeData), "end inside their header"},
    });
    // The track is left at the identity.
    QuaternionTrack t(cut);
    // Sampling after a failed load must still be possible and must not expose a partly decoded
    // key.
    t.track.ComputeValue(0.5f, 1.0f);
    EXPECT_EQ(t.track.mCurrent, Quaternion());
}

} // namespace
