#pragma once
// A gap: a stretch in which an output plays nothing although it should. A device lost until one
// is opened again; one that stands still (a sound card or a sound server that stops taking the
// mix, then takes it again); a pull starved of the machine, or kept waiting on the mixer by a long
// frame. Every output treats every gap alike: what the mix held before it is never heard after
// it, and the output takes the mix again from silence (the mixer's held frames dropped, the first
// samples faded in). A gap of kNamedSeconds or more is told when it is seen, and once more, with
// its length, when it ends.

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace audio {

class AudioMixer;

// The fade-in of an output's first samples after a gap.
class GapFadeIn {
public:
    static constexpr int32_t kFrames = 176;  // 4 ms

    // Any thread: the next samples the output takes fade in over kFrames.
    void Begin() { mLeft.store(kFrames, std::memory_order_relaxed); }
    // The output's thread, after each mix: interleaved stereo.
    void Apply(int16_t* samples, int32_t frames);

private:
    std::atomic<int32_t> mLeft{0};
};

// What an output tells of its gaps, as its notices: the text and whether the output went (else it
// plays again).
class GapNotices {
public:
    using Notices = std::vector<std::pair<std::string, bool>>;

    static constexpr float kNamedSeconds = 0.5f;

    // Each update while it plays nothing: for how long so far. Told once, as it reaches kNamedSeconds.
    // A gap in silence (the mix held no sound as it began) is no gap anyone hears: never told.
    void Standing(float seconds, const std::string& output, Notices& notices, bool heard = true);
    // The gap ended after the given seconds: told when it was, or was long enough to be and heard.
    void Ended(float seconds, const std::string& output, Notices& notices, bool heard = true);
    // A gap told is now told otherwise (the device was lost): its end is not told again.
    void Forget() { mbTold = false; }

    // Seconds as the lines give them.
    static std::string Length(float seconds);

private:
    bool mbTold = false;
};

// The mixer starts its next frames from silence, and the output fades them in.
void ResumeFromSilence(AudioMixer& mixer, GapFadeIn& fadeIn);

} // namespace audio
