/*
 * Checks a keyframed track in memory, without streams. Tracks are filled through the sample array
 * and then looked at from three sides: the typed track, the untyped KeyframedValueInterface and
 * the generic container interface of the samples. The tests fix what an empty track answers, what
 * defaults new samples carry, and that container edits leave order and reciprocals alone. The last
 * one checks that copies share no storage and can be deleted through a base pointer.
 */
#include "animation/KeyframedValue.h"
#include "meta/MetaFoundationTypes.h"

#include <gtest/gtest.h>

namespace {

// The reciprocal is taken as given and not derived from the times, so a test can choose a value
// that would reveal a recomputation. The interpolation flag keeps its default, true.
template <class T>
KeyframedValueSample<T> MakeSample(float time, const T& value, int32_t mode = eTangentKnot, float recip = 1.0f)
{
    KeyframedValueSample<T> s;
    s.mTime = time;
    s.mRecipTimeToNextSample = recip;
    s.mTangentMode = mode;
    s.mValue = value;
    return s;
}

TEST(KeyframedValue, TheUntypedViewSitsAtTheStartOfTheTrack)
{
    KeyframedValue<Vector3> value;
    KeyframedValueInterface* view = &value;
    // Compared as untyped pointers on purpose. Comparing the typed ones would convert the track
    // pointer to the base first, and the test would pass at any offset.
    EXPECT_EQ(static_cast<void*>(view), static_cast<void*>(&value));
    EXPECT_EQ(value.GetConcreteObject(), static_cast<void*>(&value));
    AnimationValueInterfaceBase* root = &value;
    EXPECT_EQ(root->GetConcreteObject(), static_cast<void*>(&value));
    EXPECT_EQ(view->GetMetaClassDescription(), root->GetMetaClassDescription());
    EXPECT_EQ(view->GetValueClassDescription(), GetMetaClassDescription<Vector3>());
    EXPECT_EQ(root->GetValueClassDescription(), GetMetaClassDescription<Vector3>());
}

TEST(KeyframedValue, WithoutSamplesItIsConstantAndEmpty)
{
    KeyframedValue<float> value;
    // Without samples the first key time lies above the last one, so the two do not form a usable
    // range. Code that needs one has to ask IsEmpty first.
    EXPECT_EQ(value.GetFirstKeyTime(), 1000000.0f);
    EXPECT_EQ(value.GetLastKeyTime(), 0.0f);
    EXPECT_TRUE(value.IsConstant());
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(value.GetNumSamples(), 0);
    EXPECT_EQ(value.mCurrentContribution, 1.0f);
    EXPECT_EQ(value.mCurrentValue, 0.0f);
    EXPECT_EQ(value.mMinVal, 0.0f);
    EXPECT_EQ(value.mMaxVal, 0.0f);
    EXPECT_TRUE(value.GetName().IsEmpty());
    // The default depends on the value type: a quaternion starts as the identity, not as four
    // zeros.
    EXPECT_EQ(KeyframedValue<Quaternion>().mMinVal, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(KeyframedValue<PhonemeKey>().mMaxVal, PhonemeKey::GetDefault());
}

TEST(KeyframedValue, OneSampleGivesItsTimeAtBothEnds)
{
    KeyframedValue<float> value;
    value.mSamples.AppendElement(MakeSample(2.5f, 1.0f));
    EXPECT_EQ(value.GetFirstKeyTime(), 2.5f);
    EXPECT_EQ(value.GetLastKeyTime(), 2.5f);
    // Constant and empty are different answers: one sample is constant but not empty, and the
    // second sample, with another value, ends that.
    EXPECT_TRUE(value.IsConstant());
    EXPECT_FALSE(value.IsEmpty());
    value.mSamples.AppendElement(MakeSample(4.0f, 2.0f));
    EXPECT_EQ(value.GetLastKeyTime(), 4.0f);
    EXPECT_FALSE(value.IsConstant());
}

TEST(KeyframedValue, TheUntypedViewReadsNameFlagsAndSamples)
{
    KeyframedValue<int32_t> value;
    value.mName = Symbol("Visible Count");
    value.mFlags = int32_t(0xFF000020u);
    value.mSamples.AppendElement(MakeSample<int32_t>(0.5f, 7, eTangentFlat, 2.0f));
    value.mSamples.AppendElement(MakeSample<int32_t>(1.0f, 9, eTangentStepped));
    KeyframedValueInterface& view = value;
    EXPECT_EQ(view.GetName(), Symbol("Visible Count"));
    EXPECT_EQ(view.GetNumSamples(), 2);
    EXPECT_EQ(view.GetValueKind(), -1);
    EXPECT_TRUE(view.TestFlags(0x20));
    // One shared bit is enough. The mask 0x01000001 meets 0xFF000020 only in bit 24, as bit 0 is
    // clear in the flags, and the answer is still true. A mask of 0 shares no bit and gives false.
    EXPECT_TRUE(view.TestFlags(0x01000001));
    EXPECT_FALSE(view.TestFlags(0x10));
    EXPECT_FALSE(view.TestFlags(0));
    KeyframedValueInterface::SampleBase* second = view.GetSample(1);
    EXPECT_EQ(second->mTime, 1.0f);
    EXPECT_EQ(second->mTangentMode, eTangentStepped);
    EXPECT_EQ(view.GetSample(0)->mRecipTimeToNextSample, 2.0f);
    // The value comes back as an untyped pointer, so the cast must name the track's own value
    // type.
    EXPECT_EQ(*static_cast<int32_t*>(view.GetSampleValue(1)), 9);
    // Writes through the view reach the track.
    view.GetSample(0)->mTime = 0.25f;
    // The first key time follows the write from 0.5 to 0.25 at once, so it is read from the sample
    // and not from a stored copy.
    EXPECT_EQ(value.GetFirstKeyTime(), 0.25f);

    // The untyped interface on its own has no samples or value type. Its defaults answer with null
    // and zero, even for index 0.
    KeyframedValueInterface bare;
    EXPECT_TRUE(bare.GetName().IsEmpty());
    EXPECT_EQ(bare.GetNumSamples(), 0);
    EXPECT_EQ(bare.GetSample(0), nullptr);
    EXPECT_EQ(bare.GetSampleValue(0), nullptr);
    EXPECT_EQ(bare.GetValueClassDescription(), nullptr);
    EXPECT_EQ(bare.GetValueKind(), 0);
    EXPECT_FALSE(bare.TestFlags(0xFFFFFFFFu));
    EXPECT_EQ(bare.GetConcreteObject(), &bare);
}

TEST(KeyframedValue, ANewSampleIsTheDefaultSample)
{
    const KeyframedValueSample<float> s;
    EXPECT_EQ(s.mTime, 0.0f);
    EXPECT_EQ(s.mRecipTimeToNextSample, 1.0f);
    EXPECT_TRUE(s.mbInterpolateToNextKey);
    EXPECT_EQ(s.mTangentMode, eTangentUnknown);
    EXPECT_EQ(s.mValue, 0.0f);
    EXPECT_EQ(KeyframedValueSample<Quaternion>().mValue, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(KeyframedValueSample<Color>().mValue, Color(0, 0, 0, 1));
    EXPECT_EQ(KeyframedValueSample<PhonemeKey>().mValue, PhonemeKey::GetDefault());
}

TEST(KeyframedValue, AddingAtZeroWithoutAValueInsertsTheDefaultAndKeepsTheOthersReciprocals)
{
    KeyframedValue<float> value;
    value.mSamples.AppendElement(MakeSample(1.0f, 10.0f, eTangentFlat, 0.5f));
    value.mSamples.AppendElement(MakeSample(3.0f, 20.0f, eTangentSmooth, 1.0f));
    ContainerInterface& samples = value.mSamples;
    // With no value given, a default sample goes in at the front and the two existing ones move up
    // by one.
    samples.AddElement(0, nullptr, nullptr, nullptr);
    ASSERT_EQ(value.GetNumSamples(), 3);
    const auto& first = value.mSamples[0];
    EXPECT_EQ(first.mTime, 0.0f);
    EXPECT_EQ(first.mRecipTimeToNextSample, 1.0f);
    EXPECT_TRUE(first.mbInterpolateToNextKey);
    EXPECT_EQ(first.mTangentMode, eTangentUnknown);
    // Still the 0.5 given at the start, which is 1 / (3 - 1). The insertion moved this sample
    // without touching its reciprocal.
    EXPECT_EQ(value.mSamples[1].mRecipTimeToNextSample, 0.5f);
    EXPECT_EQ(value.mSamples[1].mValue, 10.0f);
    EXPECT_EQ(value.mSamples[2].mRecipTimeToNextSample, 1.0f);
    EXPECT_EQ(value.mSamples[2].mTangentMode, eTangentSmooth);

    // Replacing and removing neither sorts nor recomputes.
    const KeyframedValueSample<float> late = MakeSample(9.0f, 5.0f, eTangentKnot, 0.125f);
    // Puts time 9 between times 0 and 3, so the samples are now out of order, and the reciprocal
    // 0.125 matches no gap. Both stay as given, so whoever edits samples this way must restore the
    // order and the reciprocals.
    samples.SetElement(1, nullptr, &late, nullptr);
    EXPECT_EQ(value.mSamples[1].mTime, 9.0f);
    EXPECT_EQ(value.mSamples[1].mRecipTimeToNextSample, 0.125f);
    samples.RemoveElement(0);
    ASSERT_EQ(value.GetNumSamples(), 2);
    EXPECT_EQ(value.mSamples[0].mTime, 9.0f);
    EXPECT_EQ(value.mSamples[1].mTime, 3.0f);
}

TEST(KeyframedValue, CopiesAreDeep)
{
    KeyframedValue<String> value;
    value.mName = Symbol("Subtitle");
    value.mFlags = 0x1000;
    value.mCurrentContribution = 0.5f;
    value.mCurrentValue = "the current line of some length";
    value.mMinVal = "a";
    value.mMaxVal = "z";
    for (int i = 0; i < 3; ++i)
        value.mSamples.AppendElement(MakeSample(float(i), String("sample text long enough for the heap")));
    // Allocated on the heap because the end of the test deletes it through a base pointer.
    auto* copy = new KeyframedValue<String>(value);
    EXPECT_EQ(copy->mSamples.mCapacity, value.mSamples.mCapacity);
    EXPECT_NE(copy->mSamples.mpStorage, value.mSamples.mpStorage);
    // The original is changed after the copy was made, so any storage shared by the two would show
    // up in the checks that follow.
    value.mSamples[1].mValue = "changed";
    value.mCurrentValue = "";
    EXPECT_EQ(copy->mName, Symbol("Subtitle"));
    EXPECT_EQ(copy->mFlags, 0x1000);
    EXPECT_EQ(copy->mCurrentContribution, 0.5f);
    EXPECT_EQ(copy->mCurrentValue, "the current line of some length");
    EXPECT_EQ(copy->mMinVal, "a");
    EXPECT_EQ(copy->mMaxVal, "z");
    ASSERT_EQ(copy->GetNumSamples(), 3);
    EXPECT_EQ(copy->mSamples[1].mValue, "sample text long enough for the heap");
    EXPECT_EQ(copy->mSamples[2].mTime, 2.0f);
    // Deleting through the typed part frees the whole copy.
    AnimatedValueInterface<String>* typed = copy;
    // This relies on a virtual destructor in the typed base; without one, deleting the track
    // through this pointer would be undefined.
    delete typed;
}

} // namespace
