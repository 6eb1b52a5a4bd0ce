#pragma once
// What the mixer lets out for a sound: kLateSamples late (the limiter's look-ahead), and, after
// its end, its last frame fading out over kFadeSamples.

#include "audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>

// Interleaved stereo samples.
constexpr size_t kLateSamples = 2 * size_t(audio::Limiter::kLookAheadFrames);
constexpr size_t kFadeSamples = 2 * size_t(audio::AudioMixer::kRampFrames);

// The output of a sound of the given channels (1 or 2) played once at volume 1 at its own rate,
// from the mix's first frame, to the end of its fade.
inline std::vector<int16_t> AsHeard(const std::vector<int16_t>& pcm, int channels)
{
    std::vector<int16_t> out(kLateSamples, 0);
    const size_t frames = pcm.size() / size_t(channels);
    for (size_t i = 0; i < frames; ++i) {
        out.push_back(pcm[i * size_t(channels)]);
        out.push_back(pcm[i * size_t(channels) + size_t(channels) - 1]);
    }
    if (frames == 0)
        return out;
    const float left = float(pcm[(frames - 1) * size_t(channels)]);
    const float right = float(pcm[frames * size_t(channels) - 1]);
    constexpr int32_t ramp = audio::AudioMixer::kRampFrames;
    for (int32_t i = 0; i < ramp; ++i) {
        const float w = float(ramp - 1 - i) * (1.0f / float(ramp));
        out.push_back(int16_t(std::lrint(left * w)));
        out.push_back(int16_t(std::lrint(right * w)));
    }
    return out;
}

// The largest change from one frame to the next on one side (0 left, 1 right) of interleaved
// stereo, over the frames [fromFrame, toFrame).
inline int LargestStep(const std::vector<int16_t>& stereo, int side, size_t fromFrame = 0, size_t toFrame = ~size_t(0))
{
    int largest = 0;
    for (size_t i = fromFrame + 1; i < toFrame && 2 * i + 1 < stereo.size(); ++i)
        largest = std::max(largest, std::abs(int(stereo[2 * i + size_t(side)]) - int(stereo[2 * i - 2 + size_t(side)])));
    return largest;
}

// The largest step on either side.
inline int LargestStep(const std::vector<int16_t>& stereo)
{
    return std::max(LargestStep(stereo, 0), LargestStep(stereo, 1));
}

// The level (peak amplitude) of one pitch in the left side of [from, to) seconds of 44.1 kHz
// interleaved stereo, through a Hann window so that tones a few hertz apart leave nothing in it.
inline double LevelOfPitch(const std::vector<int16_t>& stereo, double hz, double from, double to)
{
    constexpr double rate = audio::AudioMixer::kRate;
    const size_t first = size_t(from * rate);
    const size_t last = std::min(size_t(to * rate), stereo.size() / 2);
    if (last <= first + 1)
        return 0.0;
    const double w = 2.0 * M_PI * hz / rate;
    const double span = double(last - first - 1);
    double re = 0.0, im = 0.0, weights = 0.0;
    for (size_t i = first; i < last; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i - first) / span);
        re += hann * stereo[2 * i] * std::cos(w * double(i));
        im -= hann * stereo[2 * i] * std::sin(w * double(i));
        weights += hann;
    }
    return 2.0 * std::hypot(re, im) / weights;
}
