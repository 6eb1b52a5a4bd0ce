// The one-pass vertex mix against the mixer's own compute: for each case the same vertices, to the
// bit, and the same contribution, for positions and normals; and the cases it leaves to the
// general mix.
#include "MixerTestUtil.h"
#include "VertexSampleFixtures.h"

#include "animation/ZarnVertexSampleMix.h"
#include "animation/ZarnVertexSampleValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mixertest::MixerBench;
using vertextest::Block;

// Also the default length of a seeded sample, so the one-pass mix and the checks expect the same
// number of vertices.
constexpr int kVertices = 5;

// Controllers played by a test are killed after it.
using OnePassVertexMix = controllertest::ControllerTest;

// One entry: its controller's priority, its weight and the seed of its vertices.
struct MixEntry {
    int32_t mPriority;
    float mWeight;
    float mSeed;
};

template <class D>
ZarnVertexBufferSample<D> Seeded(float seed, int32_t count = kVertices, int32_t vertSize = 12)
{
    // The seed enters each axis differently, so swapped axes or samples change the result: seed 3
    // puts vertex 1 at (4, 5, -2.5).
    return Block<D>(count, [seed](int i) {
        return Vector3(seed + float(i), 2.0f * seed - float(i), 0.5f * float(i) - seed);
    }, vertSize);
}

template <class D>
void ExpectSameAsCompute(const std::vector<MixEntry>& entries)
{
    MixerBench<ZarnVertexBufferSample<D>> bench;
    for (const MixEntry& e : entries)
        bench.Add({e.mPriority, Seeded<D>(e.mSeed), e.mWeight});
    ZarnVertexSampleMix mix;
    // Gather must succeed before Write, which works from what was gathered. Both run before the
    // mixer's own compute, so the one-pass result cannot come from a value the mixer has already
    // stored.
    ASSERT_TRUE(mix.Gather(bench.mMixer));
    ASSERT_EQ(mix.GetVertexCount(), kVertices);
    // The filler of -1 makes a float that Write skips stand out, where a zero could pass for a
    // mixed value.
    std::vector<float> written(kVertices * 3, -1.0f);
    mix.Write(written.data(), kVertices);

    const ComputedValue general = bench.mMixer.ComputeValue(0.0f, 1.0f);
    EXPECT_EQ(mix.GetContribution(), general.mContribution);
    const ZarnVertexSampleDataBase* data = bench.mMixer.mCurrentValue.PeekData();
    ASSERT_NE(data, nullptr);
    for (int v = 0; v < kVertices; ++v) {
        const Vector3 got(written[v * 3], written[v * 3 + 1], written[v * 3 + 2]);
        // Compared without a tolerance: both ways must do the same float operations in the same
        // order, since regrouping a sum can change its last bit.
        EXPECT_EQ(got, vertextest::VertexOf(*data, v)) << "vertex " << v;
    }
}

TEST_F(OnePassVertexMix, WritesWhatTheMixerComputesForEveryLevelArrangement)
{
    // The weights of one level go both ways past one: 0.2 + 0.5 + 0.9 is 1.6, while 0.4 + 0.3 is
    // 0.7 and leaves room for the level below.
    const struct {
        const char* mName;
        std::vector<MixEntry> mEntries;
    } cases[] = {
        {"one sample at half weight", {{0, 0.5f, 1.0f}}},
        {"two of one priority at full weight", {{0, 1.0f, 1.0f}, {0, 1.0f, 3.0f}}},
        {"three of one priority", {{0, 0.2f, 1.0f}, {0, 0.5f, -2.0f}, {0, 0.9f, 4.0f}}},
        {"a partial level over a full one", {{5, 0.4f, 1.0f}, {5, 0.3f, 2.0f}, {0, 1.0f, -3.0f}}},
        {"three partial levels", {{9, 0.25f, 1.0f}, {5, 0.6f, 7.0f}, {0, 0.8f, -1.5f}}},
        {"a full level hides the rest", {{5, 1.0f, 2.0f}, {0, 1.0f, 9.0f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        ExpectSameAsCompute<ZarnPositionSampleData>(c.mEntries);
        ExpectSameAsCompute<ZarnNormalSampleData>(c.mEntries);
    }
}

TEST_F(OnePassVertexMix, NothingWithWeightGathersNothing)
{
    MixerBench<ZarnPositionSample> bench;
    bench.Add({0, Seeded<ZarnPositionSampleData>(1.0f), 1.0f, true});
    ZarnVertexSampleMix mix;
    // Having nothing to mix is still a success with contribution 0; false is kept for input that
    // the general mix has to handle.
    ASSERT_TRUE(mix.Gather(bench.mMixer));
    EXPECT_EQ(mix.GetContribution(), 0.0f);
}

TEST_F(OnePassVertexMix, LeavesUnevenOrUnusualSamplesToTheGeneralMix)
{
    const struct {
        const char* mName;
        int32_t mSecondCount;
        int32_t mVertSize;
        int mExtraSamples;
    } cases[] = {
        {"samples of different lengths", kVertices - 1, 12, 0},
        {"vertices of 16 bytes", kVertices, 16, 0},
        {"an empty sample", 0, 12, 0},
        {"more samples than the plan holds", kVertices, 12, ZarnVertexSampleMix::kMaxSamples},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        MixerBench<ZarnPositionSample> bench;
        bench.Add({0, Seeded<ZarnPositionSampleData>(1.0f), 1.0f});
        // The first sample is a regular one, so the refusal comes from this second one or from the
        // number of samples.
        bench.Add({0, Seeded<ZarnPositionSampleData>(2.0f, c.mSecondCount, c.mVertSize), 1.0f});
        // Together with the two above, kMaxSamples more entries exceed the plan's limit by two,
        // though each sample alone would be accepted.
        for (int i = 0; i < c.mExtraSamples; ++i)
            bench.Add({0, Seeded<ZarnPositionSampleData>(float(i)), 1.0f});
        ZarnVertexSampleMix mix;
        EXPECT_FALSE(mix.Gather(bench.mMixer));
    }
}

} // namespace
