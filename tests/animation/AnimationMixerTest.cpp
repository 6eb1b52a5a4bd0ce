// Typed mixing: levels of equal priority reduced to a value and the weight of their strongest
// entry, combined from the lowest up; one table of cases per value type.

#include "MixerTestUtil.h"

#include "foundation/ThreadScratch.h"

#include <cmath>

namespace mixertest {
namespace {

// One row of a table: the terms to add, then the value and the contribution that mixing them must
// give. The order of the terms matters, since later ones stand ahead of earlier ones of equal
// priority.
template <class T>
struct LevelCase {
    const char* mName;
    std::vector<Term<T>> mTerms;  // in the order they are added
    T mExpected;
    float mContribution;
};

bool Near(float a, float b)
{
    return std::fabs(a - b) <= 1e-5f;
}
bool Near(const Vector3& a, const Vector3& b)
{
    return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z);
}
// Compares component by component, so a quaternion and its negative differ here although they are
// the same rotation. The cases rely on this to pin down the sign of the result.
bool Near(const Quaternion& a, const Quaternion& b)
{
    return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z) && Near(a.w, b.w);
}
bool Near(const Color& a, const Color& b)
{
    return Near(a.r, b.r) && Near(a.g, b.g) && Near(a.b, b.b) && Near(a.a, b.a);
}
// Types without an overload above, such as int32_t, bool and String, land here and must match
// exactly. An int32_t does so too, because the template fits it without the conversion to float
// that the first overload needs.
template <class T>
bool Near(const T& a, const T& b)
{
    return a == b;
}

// Runs one row through a fresh mixer, so no value or entry carries over between cases.
template <class T, int N = 0>
class Levels : public controllertest::ControllerTest, public ::testing::WithParamInterface<LevelCase<T>> {
protected:
    void Run()
    {
        const LevelCase<T>& c = this->GetParam();
        MixerBench<T, N> bench;
        const ComputedValue result = bench.Mix(c.mTerms);
        // The result must point at the mixer's own current value. This is asserted first because
        // the checks below read that member, not the pointer.
        ASSERT_EQ(result.mpValue, &bench.mMixer.mCurrentValue);
        EXPECT_TRUE(Near(bench.mMixer.mCurrentValue, c.mExpected));
        EXPECT_FLOAT_EQ(result.mContribution, c.mContribution);
        // The contribution is also kept in the mixer, where it can be asked for after the mix.
        EXPECT_FLOAT_EQ(bench.mMixer.GetCurrentContribution(1.0f), c.mContribution);
    }
};

// googletest accepts only letters, digits and underscores in these names and wants them unique
// within a suite, which binds every mName in the tables.
template <class T>
std::string CaseName(const ::testing::TestParamInfo<LevelCase<T>>& info)
{
    return info.param.mName;
}

// TEST_P builds class names from the suite's name, so it needs a plain identifier. The alias
// supplies one for the template instance.
#define ZARN_LEVEL_TABLE(Suite, T, cases)                                                                              \
    using Suite = Levels<T>;                                                                                           \
    TEST_P(Suite, MixesAsComputedByHand) { Run(); }                                                                    \
    INSTANTIATE_TEST_SUITE_P(Mixer, Suite, ::testing::ValuesIn(cases), &CaseName<T>)

// Terms are {priority, value, weight[, disabled]}.
const LevelCase<float> kMixerFloatCases[] = {
    {"OneEntry", {{0, 7.0f, 0.4f}}, 7.0f, 0.4f},
    {"HalfOverFull", {{0, 0.0f, 1.0f}, {10, 10.0f, 0.5f}}, 5.0f, 1.0f},
    {"RelativeToTheStrongestLevel", {{0, 0.0f, 0.6f}, {10, 10.0f, 0.3f}}, 5.0f, 0.6f},
    {"FullLevelHidesLower", {{0, 0.0f, 1.0f}, {10, 10.0f, 1.0f}}, 10.0f, 1.0f},
    {"LevelWeightIsItsStrongestEntry", {{0, 0.0f, 0.25f}, {0, 10.0f, 0.75f}}, 7.5f, 0.75f},
    {"ThreeLevels", {{0, 0.0f, 1.0f}, {10, 8.0f, 0.5f}, {20, 10.0f, 0.5f}}, 7.0f, 1.0f},
    // The disabled entry sits between the two others of its level and does not split it.
    {"DisabledKeepsItsLevel",
     {{0, 0.0f, 1.0f}, {10, 20.0f, 0.5f}, {10, 100.0f, 1.0f, true}, {10, 10.0f, 0.5f}},
     7.5f,
     1.0f},
    {"EverythingBelowTheThreshold", {{0, 5.0f, 0.000009f}}, 0.0f, 0.0f},
};
// "RelativeToTheStrongestLevel" scales 0.3 by 0.6 to get 0.5, so the result lies halfway from 0 to
// 10. "ThreeLevels" goes from 0 to 4 and then halfway to 10, giving 7. In "DisabledKeepsItsLevel"
// the upper level averages 20 and 10 to 15 and half of that is 7.5; split in two by the disabled
// entry, it would give 10 instead.
ZARN_LEVEL_TABLE(FloatLevels, float, kMixerFloatCases);

// Fractions are cut toward zero: the mean of 3 and 4 gives 3, that of -3 and -4 gives -3 and not
// -4, and 5.5 gives 5. In the last row the distance between the two values does not fit in 32
// bits, so the blend must not be computed as an int32_t difference.
const LevelCase<int32_t> kMixerIntCases[] = {
    {"TermsTruncatedBeforeAdding", {{0, 3, 0.5f}, {0, 4, 0.5f}}, 3, 0.5f},
    {"NegativeTermsTruncateTowardZero", {{0, -3, 0.5f}, {0, -4, 0.5f}}, -3, 0.5f},
    {"CombinedThenTruncated", {{0, 0, 1.0f}, {10, 10, 0.55f}}, 5, 1.0f},
    {"ExtremesDoNotWrap", {{0, INT32_MIN, 1.0f}, {10, INT32_MAX, 0.5f}}, 0, 1.0f},
};
ZARN_LEVEL_TABLE(IntLevels, int32_t, kMixerIntCases);

// A bool has no mean, so the higher level takes over once its relative weight reaches 0.5. Within
// a level weight does not count at all: the entry with 0.2 decides the value, while the reported
// contribution is still the strongest one, 0.9.
const LevelCase<bool> kMixerBoolCases[] = {
    {"SwitchesAtHalf", {{0, false, 1.0f}, {10, true, 0.5f}}, true, 1.0f},
    {"HoldsBelowHalf", {{0, false, 1.0f}, {10, true, 0.49f}}, false, 1.0f},
    // Newest first within a level: the last sample is the entry that became active first.
    {"LevelTakesItsEarliestEntry", {{0, true, 0.2f}, {0, false, 0.9f}}, true, 0.9f},
};
ZARN_LEVEL_TABLE(BoolLevels, bool, kMixerBoolCases);

// The axes mix independently. In the second row x is 4 * 0.25 = 1, y is 4 * 0.75 = 3 and z is 8 *
// 0.75 = 6.
const LevelCase<Vector3> kMixerVector3Cases[] = {
    {"EachAxisAsFloat", {{0, {0, 4, 2}, 1.0f}, {10, {10, 0, -2}, 0.5f}}, {5, 2, 0}, 1.0f},
    {"WeightedMean", {{0, {4, 0, 0}, 0.25f}, {0, {0, 4, 8}, 0.75f}}, {1, 3, 6}, 0.75f},
};
ZARN_LEVEL_TABLE(Vector3Levels, Vector3, kMixerVector3Cases);

// These must stay above the table that uses them: they are set at run time, in the order they are
// written.
const Quaternion kQuarterTurn = Quaternion::FromAxisAngle(Vector3(0, 0, 1), 1.5707964f);
const Quaternion kEighthTurn = Quaternion::FromAxisAngle(Vector3(0, 0, 1), 0.7853982f);
const Quaternion kTurn = Quaternion::FromAxisAngle(Vector3(0, 1, 0), 1.0f);

const LevelCase<Quaternion> kMixerQuaternionCases[] = {
    {"OppositeSignsAddUp", {{0, kTurn, 0.5f}, {0, -kTurn, 0.5f}}, -kTurn, 0.5f},
    {"SlerpedTowardsTheHigherLevel", {{0, Quaternion(), 1.0f}, {10, kQuarterTurn, 0.5f}}, kEighthTurn, 1.0f},
    {"OneLevelSumsAndNormalises", {{0, Quaternion(), 0.5f}, {0, kQuarterTurn, 0.5f}}, kEighthTurn, 0.5f},
    {"OneLowLevelIsNormalisedToo", {{0, Quaternion(0, 0, 0, 2), 0.3f}}, Quaternion(), 0.3f},
};
ZARN_LEVEL_TABLE(QuaternionLevels, Quaternion, kMixerQuaternionCases);

// Alpha is mixed like the other channels: 1 * 0.25 + 0 * 0.75 = 0.25.
const LevelCase<Color> kMixerColorCases[] = {
    {"EachChannelAsFloat", {{0, {1, 0, 0, 1}, 0.25f}, {0, {0, 1, 0, 0}, 0.75f}}, {0.25f, 0.75f, 0, 0.25f}, 0.75f},
    {"LevelsBlend", {{0, {0, 0, 0, 0}, 1.0f}, {10, {1, 1, 1, 1}, 0.5f}}, {0.5f, 0.5f, 0.5f, 0.5f}, 1.0f},
};
ZARN_LEVEL_TABLE(ColorLevels, Color, kMixerColorCases);

// Strings switch at half as bools do. With equal weights in one level, the entry added first wins.
const LevelCase<String> kMixerStringCases[] = {
    {"SwitchesAtHalf", {{0, "low", 1.0f}, {10, "high", 0.5f}}, "high", 1.0f},
    {"HoldsBelowHalf", {{0, "low", 1.0f}, {10, "high", 0.49f}}, "low", 1.0f},
    {"LevelTakesItsEarliestEntry", {{0, "first, and longer than the inline buffer", 0.5f}, {0, "second", 0.5f}},
     "first, and longer than the inline buffer", 0.5f},
};
ZARN_LEVEL_TABLE(StringLevels, String, kMixerStringCases);

const LevelCase<ScriptEnum> kMixerScriptEnumCases[] = {
    {"SwitchesAtHalf", {{0, {"Low"}, 1.0f}, {10, {"High"}, 0.5f}}, {"High"}, 1.0f},
    {"HoldsBelowHalf", {{0, {"Low"}, 1.0f}, {10, {"High"}, 0.49f}}, {"Low"}, 1.0f},
};
ZARN_LEVEL_TABLE(ScriptEnumLevels, ScriptEnum, kMixerScriptEnumCases);

PhonemeKey Key(const char* name, float hold)
{
    PhonemeKey key;
    key.mPhoneme = Symbol(name);
    key.mHoldTime = hold;
    return key;
}

// Phoneme keys do not switch at half. Levels are visited from the highest down and each overwrites
// the key, so the lowest one reached wins. A full higher level ends the walk, and its own key is
// then the last recorded.
const LevelCase<PhonemeKey> kMixerPhonemeCases[] = {
    {"TheLastRecordedLevelWins", {{0, Key("low", 1), 1.0f}, {10, Key("high", 2), 0.5f}}, Key("low", 1), 1.0f},
    {"AFullHigherLevelIsTheLastRecorded", {{0, Key("low", 1), 1.0f}, {10, Key("high", 2), 1.0f}}, Key("high", 2),
     1.0f},
    {"LevelTakesItsEarliestEntry", {{0, Key("a", 1), 0.5f}, {0, Key("b", 2), 0.5f}}, Key("a", 1), 0.5f},
};
ZARN_LEVEL_TABLE(PhonemeKeyLevels, PhonemeKey, kMixerPhonemeCases);

// ---- Across the types ----

using Mixing = controllertest::ControllerTest;

// A level at full weight leaves nothing for those below, so the walk down stops there and their
// values are not computed. A value must not count on being evaluated just because its entry is
// active.
TEST_F(Mixing, AFullLevelLeavesTheLevelsBeneathItUnevaluated)
{
    MixerBench<float> bench;
    TestValue<float>& low = bench.Add({0, 0.0f, 1.0f});
    TestValue<float>& high = bench.Add({10, 10.0f, 1.0f});
    bench.mMixer.ComputeValue(0.0f, 1.0f);
    EXPECT_EQ(high.mComputes, 1);
    EXPECT_EQ(low.mComputes, 0);
    // Just short of full, it is mixed with what lies beneath.
    bench.mControllers[1]->SetContribution(0.9999f);
    bench.mMixer.ComputeValue(0.0f, 1.0f);
    EXPECT_EQ(low.mComputes, 1);
}

// The time passed to the mixer, 9.0, does not reach the value, which is computed at its
// controller's 2.5. The weight is the product of the entry, the controller and the value: 0.5 *
// 0.5 * 0.5 = 0.125.
TEST_F(Mixing, EachValueIsComputedAtItsControllersTimeAndContribution)
{
    MixerBench<float> bench;
    TestValue<float>& value = bench.Add({0, 4.0f, 0.5f});
    PlaybackController& c = *bench.mControllers[0];
    c.SetTime(2.5f);
    c.SetContribution(0.5f);
    // The value's own contribution is a third factor.
    value.mCurrentContribution = 0.5f;
    const ComputedValue result = bench.mMixer.ComputeValue(9.0f, 1.0f);
    EXPECT_FLOAT_EQ(value.mLastTime, 2.5f);
    EXPECT_FLOAT_EQ(result.mContribution, 0.125f);
}

TEST_F(Mixing, NothingToMixKeepsTheLastValueAndReportsZero)
{
    MixerBench<float> bench;
    TestValue<float>& value = bench.Add({0, 3.0f, 1.0f});
    EXPECT_FLOAT_EQ(bench.mMixer.ComputeValue(0.0f, 1.0f).mContribution, 1.0f);
    value.mCurrentValue = 8.0f;
    // The controller still plays, but the value's own contribution is now just under the
    // threshold. The mixer must not take over the 8, and callers must read a contribution of zero
    // as no new result, since the old 3 stays in place.
    value.mCurrentContribution = 0.0000099f;
    const ComputedValue result = bench.mMixer.ComputeValue(0.0f, 1.0f);
    EXPECT_EQ(result.mContribution, 0.0f);
    EXPECT_EQ(bench.mMixer.mCurrentValue, 3.0f);
    // With no active entry at all, the same.
    bench.mControllers[0]->Stop();
    EXPECT_EQ(bench.mMixer.ComputeValue(0.0f, 1.0f).mContribution, 0.0f);
    EXPECT_EQ(bench.mMixer.mCurrentValue, 3.0f);
}

// The entry still counts as active, because the lists go by the controller and the entry's weight
// and not by what the value can deliver. The mix has to check for an address before it reads a
// String.
TEST_F(Mixing, AValueWithNoAddressIsNeverRead)
{
    // The bare typed layer answers no address and no contribution.
    AnimatedValueInterface<String> bare;
    AnimationMixer<String> mixer;
    Ptr<PlaybackController> c = Playing(0);
    mixer.AddValue(c.Get(), &bare);
    EXPECT_EQ(mixer.mActiveValues.GetCount(), 1);
    EXPECT_EQ(mixer.ComputeValue(0.0f, 1.0f).mContribution, 0.0f);
    EXPECT_EQ(mixer.mCurrentValue, "");
}

TEST_F(Mixing, TheMoverMixerLeavesOutEntriesWhoseTreeIsPaused)
{
    MixerBench<Vector3, 1> bench;
    bench.Add({0, {1, 2, 3}, 1.0f});
    // A higher, full entry whose root, not the controller itself, is paused.
    Ptr<PlaybackController> root = Playing(0);
    Ptr<PlaybackController> child = MakeController(10.0f);
    child->SetPriority(10);
    // The child is not played itself; it is active through its playing root.
    child->SetParent(root);
    TestValue<Vector3> high(Vector3(10, 10, 10));
    bench.mMixer.AddValue(child.Get(), &high);
    EXPECT_TRUE(Near(*static_cast<Vector3*>(bench.mMixer.ComputeValue(0, 1).mpValue), Vector3(10, 10, 10)));

    // Pausing the root leaves the child active, so its entry does not change lists. This mixer has
    // to look at the controller's tree at each mix, and it drops the entry before computing its
    // value, which is why the count stays at 1.
    root->Pause();
    EXPECT_TRUE(child->IsActive());
    EXPECT_TRUE(Near(*static_cast<Vector3*>(bench.mMixer.ComputeValue(0, 1).mpValue), Vector3(1, 2, 3)));
    EXPECT_EQ(high.mComputes, 1);

    // The plain Vector3 mixer mixes it all the same.
    AnimationMixer<Vector3> plain;
    plain.AddValue(child.Get(), &high);
    EXPECT_TRUE(Near(*static_cast<Vector3*>(plain.ComputeValue(0, 1).mpValue), Vector3(10, 10, 10)));
    // The high value was declared after the bench and is destroyed before it, so its entry is
    // taken out while the value still exists.
    bench.mMixer.RemoveValue(child.Get());
}

// ---- Many entries: past the small scratch, and with no scratch at all ----

struct ManyCase {
    const char* mName;
    bool mbScratchLocked;
};

// Holding the scratch lock for the whole test forces the mix to manage without the thread's
// scratch. The lock is released before the base fixture tears down.
class ManyEntries : public controllertest::ControllerTest, public ::testing::WithParamInterface<ManyCase> {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        if (GetParam().mbScratchLocked) {
            ASSERT_NE(TempBufferLock(), nullptr);
        }
    }
    void TearDown() override
    {
        if (GetParam().mbScratchLocked)
            TempBufferUnlock();
        ControllerTest::TearDown();
    }
};

// All 2000 entries share one controller and so form a single level. Each digit from 0 to 9 occurs
// 200 times at equal weight, which gives a mean of 4.5. The contribution is the strongest entry's
// 0.5 and not a sum.
TEST_P(ManyEntries, TwoThousandEntriesMixAsComputedByHand)
{
    constexpr int kEntries = 2000;
    Ptr<PlaybackController> c = Playing(0);
    // The mixers are given bare addresses, so each value is allocated separately and stays put
    // while the vector grows. Both vectors are declared before the mixers and outlive them.
    std::vector<std::unique_ptr<TestValue<float>>> numbers;
    std::vector<std::unique_ptr<TestValue<String>>> names;
    AnimationMixer<float> mixer;
    AnimationMixer<String> named;
    for (int i = 0; i < kEntries; ++i) {
        numbers.push_back(std::make_unique<TestValue<float>>(float(i % 10)));
        mixer.AddValue(c.Get(), numbers.back().get(), 0.5f);
        names.push_back(std::make_unique<TestValue<String>>(String(i == 0 ? "the first of a long line" : "later")));
        named.AddValue(c.Get(), names.back().get(), 0.5f);
    }
    const uint32_t mark = TempBufferGetMark();
    const ComputedValue result = mixer.ComputeValue(0.0f, 1.0f);
    // The tolerance is wider than elsewhere because rounding errors add up over 2000 terms.
    EXPECT_NEAR(*static_cast<float*>(result.mpValue), 4.5f, 1e-3f);
    EXPECT_FLOAT_EQ(result.mContribution, 0.5f);
    EXPECT_EQ(named.ComputeValue(0.0f, 1.0f).mContribution, 0.5f);
    EXPECT_EQ(named.mCurrentValue, "the first of a long line");
    // The mixes must give back all the scratch they took, or the mark would creep upward with
    // every mix.
    EXPECT_EQ(TempBufferGetMark(), mark);
    // One call per mixer removes all 2000 of its entries, bringing the count from 4001 back to the
    // local Ptr's 1.
    mixer.RemoveValue(c.Get());
    named.RemoveValue(c.Get());
    EXPECT_EQ(c->mRefCount, 1);
}

INSTANTIATE_TEST_SUITE_P(Mixer, ManyEntries,
                         ::testing::Values(ManyCase{"InTheScratch", false}, ManyCase{"OnTheHeap", true}),
                         [](const ::testing::TestParamInfo<ManyCase>& info) { return info.param.mName; });

} // namespace
} // namespace mixertest
