#include "sound/EncoderResampler.h"

#include "sound/EncoderOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

int BinaryGcd(uint32_t a, uint32_t b)
{
    if (a == 0)
        return int(b);
    if (b == 0)
        return int(a);
    int shift = 0;
    while (((a | b) & 1) == 0) {
        a >>= 1;
        b >>= 1;
        ++shift;
    }
    while ((a & 1) == 0)
        a >>= 1;
    do {
        while ((b & 1) == 0)
            b >>= 1;
        if (a > b) {
            const uint32_t t = a;
            a = b;
            b = t;
        }
        b -= a;
    } while (b != 0);
    return int(a << shift);
}

double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    const double half = x / 2.0;
    for (int k = 1;; ++k) {
        term *= (half / k) * (half / k);
        sum += term;
        if (term <= 1e-21 * sum)
            return sum;
    }
}

// Past this the table would take more memory than any sensible pair of rates needs.
constexpr int64_t kMaxCoefficients = int64_t(1) << 22;

} // namespace

bool MakeResamplerFilter(int inRate, int outRate, ResamplerFilter& filter)
{
    if (inRate <= 0 || outRate <= 0)
        return false;
    const int gcd = BinaryGcd(uint32_t(inRate), uint32_t(outRate));
    filter.mInFactor = inRate / gcd;
    filter.mOutFactor = outRate / gcd;
    int64_t taps = 45;
    double cutoff = 0.8;
    constexpr double kBeta = 16.0, kGain = 1.0;
    if (filter.mOutFactor < filter.mInFactor) {
        taps = taps * filter.mInFactor / filter.mOutFactor;
        cutoff = cutoff * filter.mOutFactor / filter.mInFactor;
    }
    const int64_t count = taps * filter.mOutFactor;
    if (count > kMaxCoefficients)
        return false;
    filter.mTaps = int(taps);
    filter.mCutoff = cutoff;
    filter.mTable.assign(size_t(count), 0.0f);
    // An even count leaves the first coefficient 0 and centres an odd run on the rest.
    const int64_t run = count % 2 == 0 ? count - 1 : count;
    const int64_t first = count - run;
    const int64_t half = run / 2;
    const double window = BesselI0(kBeta);
    for (int64_t i = 0; i < run; ++i) {
        const double j = double(i - half);
        const double x = M_PI * cutoff * j / filter.mOutFactor;
        const double sinc = j == 0 ? kGain * cutoff : kGain * cutoff * std::sin(x) / x;
        const double r = j / double(half + 1);
        filter.mTable[size_t(first + i)] = float(sinc * BesselI0(kBeta * std::sqrt(1.0 - r * r)) / window);
    }
    return true;
}

ResamplerChannelLoop::ResamplerChannelLoop(const ResamplerFilter& filter) : mFilter(filter)
{
    const int taps = filter.mTaps, phases = filter.mOutFactor;
    mPhases.resize(size_t(taps) * size_t(phases));
    for (int p = 0; p < phases; ++p)
        for (int t = 0; t < taps; ++t)
            mPhases[size_t(p) * size_t(taps) + size_t(taps - 1 - t)] = filter.mTable[size_t(p) + size_t(t) * size_t(phases)];
    mBuffer.assign(size_t(taps), 0.0f);
}

int ResamplerChannelLoop::Process(const float* in, int count, float* out)
{
    const int taps = mFilter.mTaps;
    const int up = mFilter.mOutFactor, down = mFilter.mInFactor;
    mBuffer.resize(size_t(taps) + size_t(count));
    std::copy(in, in + count, mBuffer.begin() + taps);
    int made = 0;
    while (mNext < count) {
        // Input mNext is the newest sample under the filter; it sits at mBuffer[taps + mNext].
        const float* x = mBuffer.data() + mNext + 1;
        const float* h = mPhases.data() + size_t(mPhase) * size_t(taps);
        float sum = 0.0f;
        for (int u = 0; u < taps; ++u)
            sum += h[u] * x[u];
        out[made++] = sum;
        mPhase += down;
        mNext += mPhase / up;
        mPhase %= up;
    }
    mNext -= count;
    std::copy(mBuffer.end() - taps, mBuffer.end(), mBuffer.begin());
    mBuffer.resize(size_t(taps));
    return made;
}

std::unique_ptr<EncoderResampler> EncoderResampler::Create(std::unique_ptr<EncoderSource> input, int outRate,
                                                           EncoderLog& log)
{
    std::unique_ptr<EncoderResampler> resampler(new EncoderResampler(std::move(input), log));
    if (!MakeResamplerFilter(resampler->mpInput->mRate, outRate, resampler->mFilter)) {
        log.Err("Couldn't initialise resampler\n");
        return nullptr;
    }
    const EncoderSource& source = *resampler->mpInput;
    resampler->mChannels = source.mChannels;
    resampler->mRate = outRate;
    resampler->mTotalFrames = int64_t(double(source.mTotalFrames) * outRate / source.mRate);
    for (int c = 0; c < source.mChannels; ++c) {
        resampler->mLoops.push_back(std::make_unique<ResamplerChannelLoop>(resampler->mFilter));
        resampler->mIn.emplace_back(size_t(kBlock));
        resampler->mOut.emplace_back();
    }
    return resampler;
}

// Filters one more block of input, or the drain once the input has ended; false when there is
// nothing more to make.
bool EncoderResampler::Refill()
{
    if (mbDrained)
        return false;
    std::vector<float*> in(mIn.size());
    for (size_t c = 0; c < mIn.size(); ++c)
        in[c] = mIn[c].data();
    // Up to a block of input, fewer when upsampling by a large factor, so that what one call
    // makes stays near a block too.
    const long want = long(std::clamp<int64_t>(int64_t(kBlock) * mFilter.mInFactor / mFilter.mOutFactor, 1, kBlock));
    long count = mDrainLeft < 0 ? mpInput->Read(in.data(), int(want)) : 0;
    if (count <= 0) {
        // Enough silence to bring the filter's delayed samples out, a block at a time.
        if (mDrainLeft < 0)
            mDrainLeft = mFilter.mTaps / 2 + 1;
        count = std::min(mDrainLeft, want);
        mDrainLeft -= count;
        for (std::vector<float>& block : mIn)
            std::fill(block.begin(), block.begin() + count, 0.0f);
        mbDrained = mDrainLeft == 0;
    }
    const size_t room = size_t(int64_t(count) * mFilter.mOutFactor / mFilter.mInFactor + 2);
    int made = 0;
    for (size_t c = 0; c < mLoops.size(); ++c) {
        std::vector<float>& out = mOut[c];
        out.erase(out.begin(), out.begin() + long(mOutStart));
        const size_t had = out.size();
        out.resize(had + room);
        made = mLoops[c]->Process(mIn[c].data(), int(count), out.data() + had);
        out.resize(had + size_t(made));
    }
    mOutStart = 0;
    if (made == 0 && mDrainLeft < 0)
        mLog.Err("BUG: Got zero samples from resampler: your file will be truncated. Please report this.\n");
    return true;
}

long EncoderResampler::Read(float** buffer, int frames)
{
    while (!mOut.empty() && mOut[0].size() - mOutStart < size_t(frames) && Refill()) {
    }
    if (mOut.empty())
        return 0;
    const size_t take = std::min(size_t(frames), mOut[0].size() - mOutStart);
    for (size_t c = 0; c < mOut.size(); ++c)
        std::copy_n(mOut[c].begin() + long(mOutStart), take, buffer[c]);
    mOutStart += take;
    return long(take);
}
