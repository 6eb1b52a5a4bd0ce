#pragma once
// The global environmental reverb: a pre-delay with an early-reflection tap, then eight parallel
// damped combs and four allpass diffusers per side (the classic Schroeder-Moorer arrangement).
// Decay time sets the combs' feedback, the HF ratio their damping, the room, reflections and
// reverb levels the output. A room level of -10000 mB switches it off: nothing is added and its
// memory is cleared.

#include "audio/AudioTypes.h"

#include <cstddef>
#include <vector>

namespace audio {

class Reverb {
public:
    static constexpr int kCombs = 8;
    static constexpr int kAllpasses = 4;

    explicit Reverb(int32_t rate);

    // The linear gain of a level in millibels; -10000 and below are silence.
    static float GainOf(int32_t millibels);

    // Cheap when the properties are the ones already in force (they are set every frame).
    void SetProperties(const ReverbProperties& properties);
    const ReverbProperties& GetProperties() const { return mProperties; }
    bool IsActive() const { return mbActive; }
    // Adds the reverb of the mono send to the interleaved stereo mix.
    void Process(const float* send, float* stereo, int32_t frames);
    // The tail still ringing is dropped.
    void Reset() { Clear(); }

private:
    struct Line {
        std::vector<float> buffer;
        size_t index = 0;
        float feedback = 0;
        float store = 0;
    };

    void Clear();

    int32_t mRate;
    ReverbProperties mProperties{};
    bool mbActive = false;
    Line mCombs[2][kCombs];
    Line mAllpasses[2][kAllpasses];
    std::vector<float> mPreDelay;
    size_t mPreIndex = 0;
    size_t mEarlyDelay = 1;
    size_t mLateDelay = 1;
    float mDamp = 0;
    float mEarlyGain = 0;
    float mWet = 0;
    float mAbsorb = 1;
    float mAbsorbState = 0;
};

} // namespace audio
