/*
 * Fades an output's first samples after a gap up from zero, and words the notices of the gap.
 * Standing may run many times while a gap lasts and Ended once it is over; the flag they share,
 * mbTold, keeps the first notice single and lets Ended answer a gap that was announced.
 */
#include "audio/OutputGap.h"

#include "audio/AudioMixer.h"

#include <algorithm>
#include <cstdio>

namespace audio {

void GapFadeIn::Apply(int16_t* samples, int32_t frames)
{
    const int32_t left = mLeft.load(std::memory_order_relaxed);
    if (left <= 0)
        return;
    const int32_t ramp = std::min(left, frames);
    for (int32_t i = 0; i < ramp; ++i) {
        // The ramp carries on across calls: with 76 of 176 frames left, the next frame gets a gain
        // of 100/176.
        const float gain = float(kFrames - left + i) / float(kFrames);
        samples[2 * i] = int16_t(float(samples[2 * i]) * gain);
        samples[2 * i + 1] = int16_t(float(samples[2 * i + 1]) * gain);
    }
    // A Begin meanwhile wins: the fade starts again with the next samples.
    int32_t expected = left;
    mLeft.compare_exchange_strong(expected, left - ramp, std::memory_order_relaxed);
}

std::string GapNotices::Length(float seconds)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f s", double(seconds));
    return text;
}

void GapNotices::Standing(float seconds, const std::string& output, Notices& notices, bool heard)
{
    // The negated comparison makes a NaN length count as too short.
    if (mbTold || !heard || !(seconds >= kNamedSeconds))
        return;
    mbTold = true;
    notices.emplace_back("the sound output (" + output + ") has played nothing for " + Length(seconds) +
                             "; the sound waits for it",
                         true);
}

void GapNotices::Ended(float seconds, const std::string& output, Notices& notices, bool heard)
{
    const bool told = mbTold;
    mbTold = false;
    // A gap already announced gets its end told whatever its length and heard say now.
    if (!told && (!heard || !(seconds >= kNamedSeconds)))
        return;
    notices.emplace_back("the sound output (" + output + ") plays again after " + Length(seconds) + " of nothing",
                         false);
}

void ResumeFromSilence(AudioMixer& mixer, GapFadeIn& fadeIn)
{
    mixer.DropHeldMix();
    fadeIn.Begin();
}

} // namespace audio
