#pragma once
// Turns the mix into 16-bit samples that never pass the limit, without a step of its own: the mix
// is heard kLookAheadFrames late, so the level can be brought down over those frames before a
// loud frame reaches the output (both sides alike), and it comes back smoothly once the loud part
// has passed. Below the limit, and once the level is back, a frame leaves as it came in.

#include <cstdint>
#include <vector>

namespace audio {

class Limiter {
public:
    // The loudest sample let out, and how fast the level comes back: what is left of its cut after
    // a frame (it falls to 1/e in a tenth of a second at 44.1 kHz).
    static constexpr float kLimit = 31000.0f;
    static constexpr float kRelease = 0.99977325f;
    // Five milliseconds at 44.1 kHz: the longest a cut takes to come in.
    static constexpr int32_t kLookAheadFrames = 220;

    Limiter();

    // Takes frames of interleaved stereo in and lets as many out, kLookAheadFrames later.
    void Process(const float* mix, int16_t* out, int32_t frames);
    // As made: nothing on its way, the level at unity.
    void Reset();

private:
    // A frame still to come out that needs the level cut at least this far below unity.
    struct Need {
        uint64_t frame;
        float cut;
    };
    static constexpr int32_t kNeedCapacity = kLookAheadFrames + 2;

    void PushNeed(uint64_t frame, float cut);

    std::vector<float> mDelay;  // the frames on their way, interleaved, a ring
    int32_t mDelayIndex = 0;
    // Needs of the frames on their way, each louder than every later one (the largest first).
    Need mNeeds[kNeedCapacity];
    int32_t mNeedFirst = 0;
    int32_t mNeedCount = 0;
    uint64_t mFrame = kLookAheadFrames;  // the number of the next frame in
    // Kept as the cut below unity, which a float holds finely near 0 (a gain near 1 would stall
    // short of it).
    float mCut = 0.0f;
    bool mbAttacking = false;
    float mAttackTarget = 0.0f;
    float mAttackStep = 0.0f;
};

} // namespace audio
