// The encoder's resampler: its filter for a pair of rates, and what it does to a signal.
#include "EncoderTestEnv.h"

#include "sound/EncoderResampler.h"

#include <gtest/gtest.h>

namespace {

// A constant signal, as many frames as asked.
class Constant : public EncoderSource {
public:
    Constant(int rate, int64_t frames, float value) : mLeft(frames), mValue(value)
    {
        mChannels = 1;
        mRate = rate;
        mTotalFrames = frames;
    }
    long Read(float** buffer, int frames) override
    {
        // The minimum is taken in 64 bits, before narrowing. Once the frames are used up this
        // gives 0, which tells the reader that the signal has ended.
        const long n = long(std::min<int64_t>(frames, mLeft));
        std::fill_n(buffer[0], n, mValue);
        mLeft -= n;
        return n;
    }

private:
    int64_t mLeft;
    float mValue;
};

} // namespace

// The rates are reduced by their greatest common divisor: 44100 and 48000 share 300, giving 147
// and 160. Lowering the rate lengthens the filter and lowers its cutoff by the same ratio: from
// 48000 to 44100, 45 x 160 / 147 = 48.98 is cut to 48 taps. Raising it keeps 45 taps and 0.8.
TEST(EncoderResamplerTest, TheFilterFollowsFromTheTwoRates)
{
    const struct {
        int in, out;
        int inFactor, outFactor, taps;
        double cutoff;
    } cases[] = {
        {44100, 22050, 2, 1, 90, 0.4},
        {22050, 44100, 1, 2, 45, 0.8},
        {44100, 48000, 147, 160, 45, 0.8},
        {48000, 44100, 160, 147, 48, 0.8 * 147 / 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + " to " + std::to_string(c.out));
        ResamplerFilter filter;
        ASSERT_TRUE(MakeResamplerFilter(c.in, c.out, filter));
        EXPECT_EQ(filter.mInFactor, c.inFactor);
        EXPECT_EQ(filter.mOutFactor, c.outFactor);
        EXPECT_EQ(filter.mTaps, c.taps);
        EXPECT_DOUBLE_EQ(filter.mCutoff, c.cutoff);
        // One set of taps for each output phase, such as 45 x 160 = 7200 entries for 44100 to
        // 48000.
        ASSERT_EQ(filter.mTable.size(), size_t(c.taps) * size_t(c.outFactor));
    }
    // An even count: a leading 0, then an odd run symmetric about its peak of gain x cutoff.
    ResamplerFilter half;
    ASSERT_TRUE(MakeResamplerFilter(44100, 22050, half));
    EXPECT_EQ(half.mTable[0], 0.0f);
    EXPECT_FLOAT_EQ(half.mTable[45], 0.4f);
    // Pairs run from 1 and 89 inwards to 44 and 46, around the peak at 45.
    for (size_t i = 0; i < 44; ++i)
        EXPECT_FLOAT_EQ(half.mTable[1 + i], half.mTable[89 - i]) << i;
    EXPECT_LT(half.mTable[1], 1e-4f) << "the window closes at the ends";
}

TEST(EncoderResamplerTest, RatesWithoutAUsableFilterAreRefused)
{
    ResamplerFilter filter;
    // The last pair shares no factor and would need about 966 million taps.
    for (const auto& rates : {std::pair{0, 22050}, std::pair{22050, -1}, std::pair{2147483647, 100}}) {
        SCOPED_TRACE(std::to_string(rates.first) + " to " + std::to_string(rates.second));
        EXPECT_FALSE(MakeResamplerFilter(rates.first, rates.second, filter));
    }
    enctest::CapturedLog log;
    EXPECT_EQ(EncoderResampler::Create(std::make_unique<Constant>(2147483647, 10, 0.0f), 100, log.Log()), nullptr);
    EXPECT_EQ(log.Err(), "Couldn't initialise resampler\n");
}

TEST(EncoderResamplerTest, EveryPhasePassesALevelUnchangedAndTheEndIsDrained)
{
    for (const auto& rates : {std::pair{22050, 44100}, std::pair{44100, 22050}, std::pair{44100, 48000}}) {
        SCOPED_TRACE(std::to_string(rates.first) + " to " + std::to_string(rates.second));
        enctest::CapturedLog log;
        const int64_t frames = 3 * EncoderResampler::kBlock + 100;  // blocks and a rest
        auto resampler = EncoderResampler::Create(std::make_unique<Constant>(rates.first, frames, 0.5f), rates.second,
                                                  log.Log());
        ASSERT_NE(resampler, nullptr);
        EXPECT_EQ(resampler->mRate, rates.second);
        EXPECT_EQ(resampler->mTotalFrames, frames * rates.second / rates.first);
        std::vector<float> out, chunk(1000);
        float* channel[1] = {chunk.data()};
        for (long got; (got = resampler->Read(channel, 1000)) > 0;)
            out.insert(out.end(), chunk.begin(), chunk.begin() + got);
        const ResamplerFilter& filter = resampler->GetFilter();
        // The drain brings out what the filter still held: at least all of the input's length.
        EXPECT_GE(int64_t(out.size()), frames * rates.second / rates.first);
        EXPECT_LE(int64_t(out.size()), (frames + filter.mTaps) * rates.second / rates.first + 1);
        // The filter's length in output frames, plus one: 46 when halving the rate, 91 when
        // doubling it. Nearer the ends the taps reach past the signal and the level is not yet
        // steady.
        const size_t settled = size_t(filter.mTaps) * size_t(filter.mOutFactor) / size_t(filter.mInFactor) + 1;
        // Adding to i avoids an unsigned subtraction that would wrap on a short output.
        for (size_t i = settled; i + 2 * settled < out.size(); ++i)
            ASSERT_NEAR(out[i], 0.5f, 2e-3f) << i;
        EXPECT_EQ(log.Err(), "");
    }
}
