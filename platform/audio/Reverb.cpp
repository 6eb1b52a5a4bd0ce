/*
 * Adds a reverberant tail, made from a mono send, to a stereo mix. SetProperties turns levels and
 * times into gains, feedbacks and delays; Process then takes each sample through the pre-delay, a
 * low-pass, the combs side by side and the allpasses in a row. The delay lines keep their sound
 * between calls, so a tail runs on from one block to the next. Nothing here locks, so the two must
 * not run at the same time.
 */
#include "audio/Reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio {

namespace {

// Comb and allpass lengths in samples at 44.1 kHz; the right side is a little longer, for width.
constexpr int kCombLength[Reverb::kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassLength[Reverb::kAllpasses] = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;
constexpr float kInputGain = 0.015f;
constexpr float kMaxPreDelaySeconds = 0.5f;

// The index delay places before index in a ring of length places (delay < length).
inline size_t Behind(size_t index, size_t delay, size_t length)
{
    // Adding before subtracting keeps the unsigned index from wrapping: index 2, delay 5 and
    // length 10 give 7.
    return index >= delay ? index - delay : index + length - delay;
}

} // namespace

float Reverb::GainOf(int32_t millibels)
{
    // Millibels are hundredths of a decibel, so -2000 gives a gain of 0.1.
    return millibels <= -10000 ? 0.0f : std::pow(10.0f, float(millibels) / 2000.0f);
}

Reverb::Reverb(int32_t rate) : mRate(rate)
{
    const double scale = double(rate) / 44100.0;
    for (int side = 0; side < 2; ++side) {
        // The extra place keeps a line from being empty at low rates. At 44.1 kHz the first comb
        // gets 1117 places on the left and 1140 on the right.
        for (int i = 0; i < kCombs; ++i)
            mCombs[side][i].buffer.assign(size_t((kCombLength[i] + side * kStereoSpread) * scale) + 1, 0.0f);
        for (int i = 0; i < kAllpasses; ++i)
            mAllpasses[side][i].buffer.assign(size_t((kAllpassLength[i] + side * kStereoSpread) * scale) + 1, 0.0f);
    }
    // Two places more than the longest delay, so that Behind's delay stays below the length.
    mPreDelay.assign(size_t(kMaxPreDelaySeconds * float(rate)) + 2, 0.0f);
    mProperties.room = -10000;
}

// Gains, feedbacks and mbActive stay as they are, so a Reset silences the tail without switching
// the reverb off.
void Reverb::Clear()
{
    for (auto& side : mCombs) {
        for (Line& line : side) {
            std::fill(line.buffer.begin(), line.buffer.end(), 0.0f);
            line.store = 0;
            line.index = 0;
        }
    }
    for (auto& side : mAllpasses) {
        for (Line& line : side) {
            std::fill(line.buffer.begin(), line.buffer.end(), 0.0f);
            line.index = 0;
        }
    }
    std::fill(mPreDelay.begin(), mPreDelay.end(), 0.0f);
    mPreIndex = 0;
    mAbsorbState = 0;
}

void Reverb::SetProperties(const ReverbProperties& properties)
{
    // Comparing bytes also finds an unchanged NaN equal, which a comparison of floats would not.
    if (std::memcmp(&properties, &mProperties, sizeof(properties)) == 0)
        return;
    mProperties = properties;
    const bool active = properties.room > -10000;
    // Process leaves the lines alone while inactive, so the old tail has to go before they sound
    // again.
    if (active && !mbActive)
        Clear();
    mbActive = active;
    if (!active)
        return;

    // std::clamp lets a NaN through, so values that are not finite are replaced first.
    auto finite = [](float value, float fallback) { return std::isfinite(value) ? value : fallback; };
    const float decay = std::clamp(finite(properties.decayTime, 1.0f), 0.1f, 20.0f);
    for (auto& side : mCombs) {
        for (Line& line : side) {
            // The feedback that loses 60 dB over the decay time.
            const float seconds = float(line.buffer.size()) / float(mRate);
            // 60 dB is a factor of 0.001: a line of 1117 places at 44.1 kHz lasts 0.0253 s, which
            // for a decay of 1 s gives about 0.84. The cap keeps long decays well below 1, where a
            // comb would never die away.
            line.feedback = std::min(std::pow(10.0f, -3.0f * seconds / decay), 0.98f);
        }
    }
    const float diffusion = std::clamp(finite(properties.envDiffusion, 1.0f), 0.0f, 1.0f);
    for (auto& side : mAllpasses) {
        for (Line& line : side)
            line.feedback = 0.3f + 0.2f * diffusion;
    }
    // A ratio of 0.5 damps by 0.5, and ratios of 1 or more not at all.
    mDamp = std::clamp(1.0f - finite(properties.decayHFRatio, 1.0f), 0.0f, 0.9f);
    mAbsorb = std::clamp(GainOf(std::min(properties.roomHF, 0)), 0.05f, 1.0f);
    const float room = GainOf(std::min(properties.room, 0));
    mEarlyGain = room * GainOf(std::min(properties.reflections, 1000)) * 0.5f;
    mWet = room * GainOf(std::min(properties.reverb, 2000)) * 2.0f;

    const float maxDelay = kMaxPreDelaySeconds * float(mRate);
    const float early = std::clamp(finite(properties.reflectionsDelay, 0.0f) * float(mRate), 1.0f, maxDelay);
    // The late tap counts from the direct sound, so it includes the delay of the reflections.
    const float late = std::clamp((finite(properties.reflectionsDelay, 0.0f) + finite(properties.reverbDelay, 0.0f)) *
                                      float(mRate),
                                  1.0f, maxDelay);
    mEarlyDelay = size_t(early);
    mLateDelay = size_t(late);
}

void Reverb::Process(const float* send, float* stereo, int32_t frames)
{
    if (!mbActive)
        return;
    const size_t preLength = mPreDelay.size();
    const float damp = mDamp;
    for (int32_t i = 0; i < frames; ++i) {
        mPreDelay[mPreIndex] = send[i];
        const float early = mPreDelay[Behind(mPreIndex, mEarlyDelay, preLength)];
        const float late = mPreDelay[Behind(mPreIndex, mLateDelay, preLength)];
        mPreIndex = mPreIndex + 1 == preLength ? 0 : mPreIndex + 1;
        // One-pole low-pass: mAbsorb at 1 lets the late tap through unchanged, smaller values dull
        // it.
        mAbsorbState += mAbsorb * (late - mAbsorbState);
        const float input = mAbsorbState * kInputGain;

        for (int side = 0; side < 2; ++side) {
            float out = 0;
            for (Line& comb : mCombs[side]) {
                const float delayed = comb.buffer[comb.index];
                comb.store = delayed * (1.0f - damp) + comb.store * damp;
                // The slot just read is overwritten, so the line's length is its delay. The
                // low-passed store feeds back, so high tones fade faster with each pass.
                comb.buffer[comb.index] = input + comb.store * comb.feedback;
                if (++comb.index == comb.buffer.size())
                    comb.index = 0;
                out += delayed;
            }
            for (Line& allpass : mAllpasses[side]) {
                const float delayed = allpass.buffer[allpass.index];
                // The line has to take the incoming out before it is replaced below.
                allpass.buffer[allpass.index] = out + delayed * allpass.feedback;
                if (++allpass.index == allpass.buffer.size())
                    allpass.index = 0;
                out = delayed - out;
            }
            stereo[2 * i + side] += out * mWet + early * mEarlyGain;
        }
    }
}

} // namespace audio
