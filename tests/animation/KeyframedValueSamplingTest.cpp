/*
 * Checks what a KeyframedValue track answers when sampled at a given time, for numeric, boolean,
 * vector, colour, quaternion, text and phoneme values. Rows in a per-type table hold keys, a time
 * and the expected value; Fill turns the keys into samples, and Sample runs ComputeValue on a new
 * track and returns the result to the suite's assertion. ComputeValue writes its answer into the
 * track and returns a pointer to it, so a track carries state from one call to the next. The
 * standalone tests cover that state, along with unsorted keys, the length of blended quaternions
 * and the contribution.
 */
#include "animation/KeyframedValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace {

// One key in a table row. It is an aggregate filled by position, so the order time, value, mode is
// relied on by each brace list below.
template <class T>
struct SampleKey {
    float time;
    T value;
    int32_t mode;
};

// A track as the reader leaves it: reciprocal gaps from the times, 1 for the last sample.
template <class T>
void Fill(KeyframedValue<T>& track, const std::vector<SampleKey<T>>& keys)
{
    // Samples are appended and the track is not cleared first, so a track that already has keys
    // would keep them in front.
    for (size_t i = 0; i < keys.size(); ++i) {
        KeyframedValueSample<T> s;
        s.mTime = keys[i].time;
        s.mValue = keys[i].value;
        s.mTangentMode = keys[i].mode;
        // The last sample has no next key, so its reciprocal stays as the sample's constructor
        // left it.
        if (i + 1 < keys.size()) {
            const float gap = keys[i + 1].time - keys[i].time;
            // Keys at 0 and 0.5 store 2. A gap of 0.0001 or less stores 0 instead of dividing,
            // which covers two keys at one time and also times that go backwards.
            s.mRecipTimeToNextSample = gap > 0.0001f ? 1.0f / gap : 0.0f;
        }
        track.mSamples.AppendElement(s);
    }
}

// One table row, also filled by position. The contribution comes last and has a default, so a row
// gives it only when it wants something other than 1.
template <class T>
struct SampleCase {
    const char* name;
    std::vector<SampleKey<T>> keys;
    float time;
    T expected;
    float contribution = 1.0f;  // the argument, which changes nothing
};

// GoogleTest finds this through the argument's namespace and prints a failing row by name and
// time. It has to stay in the same namespace as SampleCase for that lookup to work.
template <class T>
std::ostream& operator<<(std::ostream& out, const SampleCase<T>& c)
{
    return out << c.name << " at " << c.time;
}

// Samples the case's track and checks the answer's address and contribution; the value comes back.
template <class T>
T Sample(const SampleCase<T>& c)
{
    KeyframedValue<T> track;
    Fill(track, c.keys);
    // This call must come before the checks below: it sets both the track's current value and the
    // contribution that GetCurrentContribution reports.
    const ComputedValue r = track.ComputeValue(c.time, c.contribution);
    // The answer points into the track and is not a separate object. The track is local, so the
    // value is returned as a copy and the pointer is never passed on.
    EXPECT_EQ(r.mpValue, &track.mCurrentValue);
    // An empty track contributes 0; one with keys contributes a full 1, even when the row passes
    // 0.3.
    const float contribution = c.keys.empty() ? 0.0f : 1.0f;
    EXPECT_EQ(r.mContribution, contribution);
    EXPECT_EQ(track.GetCurrentContribution(1.0f), contribution);
    return track.mCurrentValue;
}

// Short forms of the tangent modes keep the tables readable. They are int32_t to match the mode
// field of SampleKey.
constexpr int32_t U = eTangentUnknown, S = eTangentStepped, K = eTangentKnot, M = eTangentSmooth, F = eTangentFlat;

// ---- float ----

using FloatCase = SampleCase<float>;
// Each value type has its own fixture because the parameter type is part of the fixture's base
// class.
class FloatSampling : public ::testing::TestWithParam<FloatCase> {};

// Ten at time 0 and twenty at time 1, so a straight line reads 10 + 10t and any departure from it
// comes from the two modes.
std::vector<SampleKey<float>> TenTwenty(int32_t lo, int32_t hi)
{
    return {{0.0f, 10.0f, lo}, {1.0f, 20.0f, hi}};
}

// Flat ends follow 3t² - 2t³: at 0.25 that is 0.15625, giving 11.5625. Unknown ends act as if
// mirrored keys of 0 and 30 lay outside, so both slopes are 10 and the line stays straight. In the
// smooth row the middle key's neighbours are equal, so its slope is 0 while the first key's is 5,
// and 5 + 0.125 × 5 = 5.625. Stepped holds only when it is on the segment's starting key.
const FloatCase kFloatCases[] = {
    {"no samples", {}, 3.0f, 0.0f},
    {"one sample before", {{2.0f, 7.0f, K}}, -5.0f, 7.0f},
    {"one sample after", {{2.0f, 7.0f, F}}, 9.0f, 7.0f},
    {"knots", TenTwenty(K, K), 0.25f, 12.5f},
    {"knots, weighed by 0.3", TenTwenty(K, K), 0.25f, 12.5f, 0.3f},
    {"knots before the first", TenTwenty(K, K), -1.0f, 10.0f},
    {"knots at the first", TenTwenty(K, K), 0.0f, 10.0f},
    {"knots at the last", TenTwenty(K, K), 1.0f, 20.0f},
    {"knots after the last", TenTwenty(K, K), 5.0f, 20.0f},
    {"unknown ends mirror to a straight line", TenTwenty(U, U), 0.25f, 12.5f},
    {"knot then stepped is straight", TenTwenty(K, S), 0.75f, 17.5f},
    {"flat ends", TenTwenty(F, F), 0.5f, 15.0f},
    {"flat ends ease", TenTwenty(F, F), 0.25f, 11.5625f},
    {"stepped holds", TenTwenty(S, K), 0.0f, 10.0f},
    {"stepped holds inside", TenTwenty(S, K), 0.5f, 10.0f},
    {"stepped holds to the end", TenTwenty(S, F), 0.999f, 10.0f},
    {"stepped gives way at the next key", TenTwenty(S, K), 1.0f, 20.0f},
    {"smooth takes the neighbours", {{0, 0, M}, {1, 10, M}, {2, 0, M}}, 0.5f, 5.625f},
    {"smooth at both ends of the track", {{0, 0, M}, {1, 10, M}}, 0.5f, 5.0f},
    {"two keys at one time: the second", {{0, 10, K}, {0, 30, K}, {1, 20, K}}, 0.0f, 30.0f},
    {"two keys at one time: then from the second", {{0, 10, K}, {0, 30, K}, {1, 20, K}}, 0.5f, 25.0f},
    {"a key's time starts its segment", {{0, 0, K}, {1, 10, S}, {2, 50, K}}, 1.0f, 10.0f},
    {"binary search over many keys", {{0, 0, K}, {1, 1, K}, {2, 4, K}, {3, 9, K}, {4, 16, K}, {5, 25, K}}, 3.5f, 12.5f},
};

TEST_P(FloatSampling, GivesTheCurvesValue)
{
    // Exact comparison works because the expected results are sums of powers of two, which a float
    // holds without rounding.
    EXPECT_EQ(Sample(GetParam()), GetParam().expected);
}

// Registers one test for each row, so a new row in the table needs no other change.
INSTANTIATE_TEST_SUITE_P(Cases, FloatSampling, ::testing::ValuesIn(kFloatCases));

TEST(KeyframedSampling, SamplesOutOfOrderStayInsideTheTrack)
{
    // Whatever the order, a time lands on some segment of the array.
    KeyframedValue<float> stepped;
    // Both tracks share times and values and differ only in mode. Stepped returns a stored value
    // untouched, so the result must be one of the six; knots blend, so only finiteness is checked.
    Fill(stepped, {{3, 1, S}, {0, 2, S}, {2, 3, S}, {1, 4, S}, {5, 5, S}, {4, 6, S}});
    KeyframedValue<float> knots;
    Fill(knots, {{3, 1, K}, {0, 2, K}, {2, 3, K}, {1, 4, K}, {5, 5, K}, {4, 6, K}});
    // A step of 0.125 is exact in binary, so the loop lands on each whole-number key time and does
    // reach 6. It also covers times before the first and after the last.
    for (float t = -1.0f; t <= 6.0f; t += 0.125f) {
        const float v = *static_cast<float*>(stepped.ComputeValue(t, 1.0f).mpValue);
        EXPECT_TRUE(v == 1 || v == 2 || v == 3 || v == 4 || v == 5 || v == 6) << t << " gave " << v;
        EXPECT_TRUE(std::isfinite(*static_cast<float*>(knots.ComputeValue(t, 1.0f).mpValue))) << t;
    }
    // A time that is not a number holds the first value.
    EXPECT_EQ(*static_cast<float*>(knots.ComputeValue(std::nanf(""), 1.0f).mpValue), 1.0f);
}

TEST(KeyframedSampling, AnswersDoNotDependOnWhatWasSampledBefore)
{
    // The keys use all five modes and put two keys at 0.5 and two at 3, where picking the wrong
    // twin would change the answer.
    const std::vector<SampleKey<float>> keys = {{0, 1, K}, {0.5f, 4, F}, {0.5f, 2, M}, {1, 8, U}, {2, 3, S},
                                          {2.5f, 9, K}, {3, 5, K}, {3, 6, K}, {4, 0, M}};
    KeyframedValue<float> played;
    Fill(played, keys);
    // Forward, backward, jumps, and every key's own time.
    const float times[] = {0.0f, 0.1f, 0.5f, 0.7f, 1.0f, 2.2f, 2.9f, 3.0f, 3.5f, 4.0f, 3.9f, 0.2f, 3.0f,
                           2.5f, 0.5f, 0.49f, 1.5f, 1.6f, 2.0f, -1.0f, 9.0f, 0.75f, 0.8f};
    for (const float t : times) {
        // A new track in each pass has no earlier call to lean on, so its answer is the reference
        // for the track that has been played through all the previous times.
        KeyframedValue<float> fresh;
        Fill(fresh, keys);
        const float expected = *static_cast<float*>(fresh.ComputeValue(t, 1.0f).mpValue);
        EXPECT_EQ(*static_cast<float*>(played.ComputeValue(t, 1.0f).mpValue), expected) << t;
    }
    // Edits that shrink the track leave no stale segment behind.
    played.ComputeValue(3.5f, 1.0f);
    // The call at 3.5 used the segment from the eighth key to the ninth, which no longer exists
    // once two samples remain. The time 0.25 lies in the first segment, whose reciprocal is 2 in
    // both tracks, so they must agree.
    played.mSamples.Resize(2);
    KeyframedValue<float> shorter;
    Fill(shorter, {keys[0], keys[1]});
    EXPECT_EQ(*static_cast<float*>(played.ComputeValue(0.25f, 1.0f).mpValue),
              *static_cast<float*>(shorter.ComputeValue(0.25f, 1.0f).mpValue));
}

// ---- int ----

using IntCase = SampleCase<int32_t>;
class IntSampling : public ::testing::TestWithParam<IntCase> {};

// Results are cut toward zero, not rounded: 1.5 gives 1, -1.5 gives -1 and the flat 1.5625 gives
// 1. The widest ends differ by more than an int32_t can hold, and their midpoint of -0.5 becomes
// 0. In the last row the mirrored key past the end would be twice INT32_MAX and is held at
// INT32_MAX, so the end slope is half the start slope and the result is 0.5625 × INT32_MAX, cut to
// 1207959551.
const IntCase kIntCases[] = {
    {"no samples", {}, 0.5f, 0},
    {"knots truncate toward zero", {{0, 0, K}, {1, 3, K}}, 0.5f, 1},
    {"knots truncate toward zero below it", {{0, 0, K}, {1, -3, K}}, 0.5f, -1},
    {"the difference of the widest ends", {{0, INT32_MIN, K}, {1, INT32_MAX, K}}, 0.5f, 0},
    {"flat ends truncate", {{0, 0, F}, {1, 10, F}}, 0.25f, 1},
    {"stepped", {{0, 4, S}, {1, 8, K}}, 0.9f, 4},
    {"mirrored ends saturate", {{0, 0, U}, {1, INT32_MAX, U}}, 0.5f, 1207959551},
};

TEST_P(IntSampling, GivesTheCurvesValue)
{
    EXPECT_EQ(Sample(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IntSampling, ::testing::ValuesIn(kIntCases));

// ---- bool ----

using BoolCase = SampleCase<bool>;
class BoolSampling : public ::testing::TestWithParam<BoolCase> {};

// Knots switch at the halfway point, while unknown and flat ends blend 0 and 1 and read any
// non-zero result as true. That is why flat at 0.25, a blend of 0.15625, is already true, and why
// a falling pair is still true at 0.9.
const BoolCase kBoolCases[] = {
    {"no samples", {}, 0.5f, false},
    {"knots: before the middle", {{0, false, K}, {1, true, K}}, 0.49f, false},
    {"knots: from the middle", {{0, false, K}, {1, true, K}}, 0.5f, true},
    {"knots falling: from the middle", {{0, true, K}, {1, false, K}}, 0.5f, false},
    {"unknown: the first instant", {{0, false, U}, {1, true, U}}, 0.0f, false},
    {"unknown: just after", {{0, false, U}, {1, true, U}}, 0.001f, true},
    {"unknown: falling stays true inside", {{0, true, U}, {1, false, U}}, 0.9f, true},
    {"unknown: all false", {{0, false, U}, {1, false, U}}, 0.5f, false},
    {"flat", {{0, false, F}, {1, true, F}}, 0.25f, true},
    {"stepped", {{0, false, S}, {1, true, K}}, 0.9f, false},
};

TEST_P(BoolSampling, GivesTheCurvesValue)
{
    EXPECT_EQ(Sample(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoolSampling, ::testing::ValuesIn(kBoolCases));

// ---- Vector3 ----

using Vector3Case = SampleCase<Vector3>;
class Vector3Sampling : public ::testing::TestWithParam<Vector3Case> {};

// Namespace-scope objects in one file are initialised from top to bottom, so these values must
// stay above the table that copies them.
const Vector3 kV0(0, 0, 0), kV1(10, 20, -30);
const Vector3Case kVector3Cases[] = {
    {"no samples", {}, 0.5f, Vector3()},
    {"knots per component", {{0, kV0, K}, {1, kV1, K}}, 0.25f, Vector3(2.5f, 5.0f, -7.5f)},
    {"flat per component", {{0, kV0, F}, {1, kV1, F}}, 0.25f, Vector3(1.5625f, 3.125f, -4.6875f)},
    {"unknown per component", {{0, kV0, U}, {1, kV1, U}}, 0.5f, Vector3(5, 10, -15)},
    {"stepped", {{0, kV1, S}, {1, kV0, K}}, 0.5f, kV1},
};

TEST_P(Vector3Sampling, GivesTheCurvesValue)
{
    EXPECT_EQ(Sample(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Vector3Sampling, ::testing::ValuesIn(kVector3Cases));

// ---- Color ----

using ColorCase = SampleCase<Color>;
class ColorSampling : public ::testing::TestWithParam<ColorCase> {};

const Color kC0(0, 0, 0, 1), kC1(1, 0.5f, 0.25f, 0);
const ColorCase kColorCases[] = {
    {"no samples: transparent black", {}, 0.5f, Color(0, 0, 0, 0)},
    {"knots per channel", {{0, kC0, K}, {1, kC1, K}}, 0.5f, Color(0.5f, 0.25f, 0.125f, 0.5f)},
    {"flat per channel", {{0, kC0, F}, {1, kC1, F}}, 0.25f, Color(0.15625f, 0.078125f, 0.0390625f, 0.84375f)},
    {"after the last", {{0, kC0, K}, {1, kC1, K}}, 2.0f, kC1},
};

TEST_P(ColorSampling, GivesTheCurvesValue)
{
    EXPECT_EQ(Sample(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColorSampling, ::testing::ValuesIn(kColorCases));

// ---- Quaternion ----

using QuaternionCase = SampleCase<Quaternion>;
class QuaternionSampling : public ::testing::TestWithParam<QuaternionCase> {};

const Quaternion kIdentity(0, 0, 0, 1);
// A quaternion stores the sine and cosine of half the angle, so a quarter turn about Y uses 45
// degrees, where both are the square root of one half.
const Quaternion kQuarterY(0, std::sqrt(0.5f), 0, std::sqrt(0.5f));
// Half of that turn is 45 degrees, so the half angle is 22.5 degrees, or 0.3926991 radians.
const Quaternion kEighthY(0, std::sin(0.3926991f), 0, std::cos(0.3926991f));
// A quaternion and its negation are the same rotation. The negated rows therefore expect the same
// answer as the plain ones, which requires one end's sign to be flipped before blending; otherwise
// the identity and its negation would cancel out at the middle.
const QuaternionCase kQuaternionCases[] = {
    {"no samples: no rotation at all", {}, 0.5f, Quaternion(0, 0, 0, 0)},
    {"knots slerp", {{0, kIdentity, K}, {1, kQuarterY, K}}, 0.5f, kEighthY},
    {"knots take the shorter arc", {{0, kIdentity, K}, {1, -kQuarterY, K}}, 0.5f, kEighthY},
    {"the identity and its negation", {{0, kIdentity, K}, {1, -kIdentity, K}}, 0.5f, kIdentity},
    {"unknown ends run the cubic along the arc", {{0, kIdentity, U}, {1, kQuarterY, U}}, 0.5f, kEighthY},
    {"flat ends meet in the middle", {{0, kIdentity, F}, {1, kQuarterY, F}}, 0.5f, kEighthY},
    {"stepped", {{0, kQuarterY, S}, {1, kIdentity, K}}, 0.5f, kQuarterY},
};

TEST_P(QuaternionSampling, GivesTheCurvesValue)
{
    const Quaternion q = Sample(GetParam());
    const Quaternion& e = GetParam().expected;
    // Sines and square roots round, so a tolerance replaces exact equality. Components are
    // compared one by one, so a result with the opposite sign fails although it is the same
    // rotation.
    EXPECT_NEAR(q.x, e.x, 1e-5f);
    EXPECT_NEAR(q.y, e.y, 1e-5f);
    EXPECT_NEAR(q.z, e.z, 1e-5f);
    EXPECT_NEAR(q.w, e.w, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuaternionSampling, ::testing::ValuesIn(kQuaternionCases));

TEST(KeyframedSampling, TheQuaternionCubicIsNormalised)
{
    KeyframedValue<Quaternion> track;
    // Its squared length is 0.999329, off from 1 by more than the tolerance below, so blends near
    // this key pass only if the result is normalised.
    const Quaternion tilted(0.3f, -0.2f, 0.1f, 0.927f);
    Fill(track, {{0, kIdentity, M}, {1, kQuarterY, F}, {2, tilted, M}, {3, kIdentity, U}});
    // Between the keys, where every segment here runs the cubic.
    for (int k = 0; k < 30; ++k) {
        // Times run from 0.05 to 2.95 in steps of 0.1 and so never land on a key.
        const float t = 0.05f + 0.1f * float(k);
        const Quaternion q = *static_cast<Quaternion*>(track.ComputeValue(t, 1.0f).mpValue);
        EXPECT_NEAR(q.LengthSquared(), 1.0f, 1e-5f) << t;
    }
}

// ---- String and ScriptEnum ----

using StringCase = SampleCase<String>;
class StringSampling : public ::testing::TestWithParam<StringCase> {};

// Text cannot be blended, so the nearer key is chosen, with the exact middle going to the later
// one. The cubic modes follow the same rule, unlike bool: flat at 0.25 still gives the first text.
// Stepped keeps the first throughout the segment.
const StringCase kStringCases[] = {
    {"no samples", {}, 0.5f, String()},
    {"knots before the middle", {{0, "first", K}, {1, "second", K}}, 0.49f, "first"},
    {"knots from the middle", {{0, "first", K}, {1, "second", K}}, 0.5f, "second"},
    {"unknown switches in the middle", {{0, "first", U}, {1, "second", F}}, 0.75f, "second"},
    {"flat before the middle", {{0, "first", F}, {1, "second", F}}, 0.25f, "first"},
    {"stepped holds", {{0, "first", S}, {1, "second", K}}, 0.75f, "first"},
};

TEST_P(StringSampling, SwitchesHalfway)
{
    EXPECT_EQ(Sample(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringSampling, ::testing::ValuesIn(kStringCases));

ScriptEnum Enum(const char* text)
{
    return ScriptEnum{String(text)};
}

using ScriptEnumCase = SampleCase<ScriptEnum>;
class ScriptEnumSampling : public ::testing::TestWithParam<ScriptEnumCase> {};

const ScriptEnumCase kScriptEnumCases[] = {
    {"no samples", {}, 0.5f, Enum("")},
    {"knots from the middle", {{0, Enum("Happy"), K}, {1, Enum("Sad"), K}}, 0.5f, Enum("Sad")},
    {"smooth before the middle", {{0, Enum("Happy"), M}, {1, Enum("Sad"), M}}, 0.3f, Enum("Happy")},
    {"stepped holds", {{0, Enum("Happy"), S}, {1, Enum("Sad"), K}}, 0.9f, Enum("Happy")},
};

TEST_P(ScriptEnumSampling, SwitchesHalfway)
{
    // Only mCurValue is compared, so a difference in any other part of the ScriptEnum would not
    // fail here.
    EXPECT_EQ(Sample(GetParam()).mCurValue, GetParam().expected.mCurValue);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptEnumSampling, ::testing::ValuesIn(kScriptEnumCases));

// ---- PhonemeKey ----

PhonemeKey Phoneme(const char* name, float hold)
{
    PhonemeKey key;
    key.mPhoneme = Symbol(name);
    key.mHoldTime = hold;
    return key;
}

using PhonemeCase = SampleCase<PhonemeKey>;
class PhonemeSampling : public ::testing::TestWithParam<PhonemeCase> {};

const PhonemeKey kAA = Phoneme("AA", 0.2f), kMM = Phoneme("MM", 0.4f);
// Phoneme keys are never mixed. Knots and stepped keep the earlier key right up to the next, with
// no switch at the middle, while unknown and flat segments give a default key instead of either
// end. Outside the track the nearest key is returned whole, hold time included.
const PhonemeCase kPhonemeCases[] = {
    {"no samples", {}, 0.5f, PhonemeKey()},
    {"before the first", {{1, kAA, K}, {2, kMM, K}}, 0.0f, kAA},
    {"after the last", {{1, kAA, K}, {2, kMM, K}}, 3.0f, kMM},
    {"knots keep the earlier key", {{0, kAA, K}, {1, kMM, K}}, 0.9f, kAA},
    {"stepped keeps the earlier key", {{0, kAA, S}, {1, kMM, F}}, 0.9f, kAA},
    {"unknown gives the default key", {{0, kAA, U}, {1, kMM, U}}, 0.1f, PhonemeKey()},
    {"flat gives the default key", {{0, kAA, F}, {1, kMM, K}}, 0.5f, PhonemeKey()},
};

TEST_P(PhonemeSampling, GivesAKeyOrTheDefault)
{
    EXPECT_TRUE(Sample(GetParam()) == GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PhonemeSampling, ::testing::ValuesIn(kPhonemeCases));

TEST(KeyframedSampling, WithoutSamplesTheContributionReadsZeroAfterwards)
{
    KeyframedValue<Quaternion> track;
    // Before any sampling the track reports 1; it drops to 0 only once ComputeValue has found no
    // samples.
    EXPECT_EQ(track.GetCurrentContribution(1.0f), 1.0f);
    track.ComputeValue(0.0f, 1.0f);
    EXPECT_EQ(track.GetCurrentContribution(1.0f), 0.0f);
    // Adding a key to the same track shows that the 0 does not stick: the next ComputeValue brings
    // the contribution back to 1, even though 0.5 is passed in.
    Fill(track, {{0, kQuarterY, K}});
    track.ComputeValue(0.0f, 0.5f);
    EXPECT_EQ(track.GetCurrentContribution(1.0f), 1.0f);
    EXPECT_EQ(track.mCurrentValue, kQuarterY);
}

} // namespace
