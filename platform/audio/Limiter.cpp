#include "audio/Limiter.h"

#include <algorithm>
#include <cmath>

namespace audio {

Limiter::Limiter() : mDelay(2 * kLookAheadFrames, 0.0f) {}

void Limiter::Reset()
{
    std::fill(mDelay.begin(), mDelay.end(), 0.0f);
    mDelayIndex = 0;
    mNeedFirst = mNeedCount = 0;
    mFrame = kLookAheadFrames;
    mCut = 0.0f;
    mbAttacking = false;
    mAttackTarget = mAttackStep = 0.0f;
}

void Limiter::PushNeed(uint64_t frame, float cut)
{
    // An earlier need no larger than this one never decides the level again.
    while (mNeedCount > 0 && mNeeds[(mNeedFirst + mNeedCount - 1) % kNeedCapacity].cut <= cut)
        --mNeedCount;
    mNeeds[(mNeedFirst + mNeedCount) % kNeedCapacity] = {frame, cut};
    ++mNeedCount;
}

void Limiter::Process(const float* mix, int16_t* out, int32_t frames)
{
    float cut = mCut;
    for (int32_t i = 0; i < frames; ++i) {
        float left = mix[2 * i];
        float right = mix[2 * i + 1];
        float peak = std::max(std::fabs(left), std::fabs(right));
        // A sum that is no finite number (nothing the mixer makes gives one) is silence.
        if (!(peak <= 1e30f))
            peak = left = right = 0.0f;

        const uint64_t frame = mFrame++;
        const uint64_t leaving = frame - kLookAheadFrames;
        while (mNeedCount > 0 && mNeeds[mNeedFirst].frame < leaving) {
            mNeedFirst = (mNeedFirst + 1) % kNeedCapacity;
            --mNeedCount;
        }
        if (peak > kLimit) {
            const float need = 1.0f - kLimit / peak;
            PushNeed(frame, need);
            if (need > (mbAttacking ? mAttackTarget : cut)) {
                // Reached when this frame leaves, kLookAheadFrames + 1 steps on (this one
                // included); a steeper cut already under way is kept, so it meets its own frame.
                const float step = (need - cut) / float(kLookAheadFrames + 1);
                mAttackStep = mbAttacking ? std::max(mAttackStep, step) : step;
                mAttackTarget = need;
                mbAttacking = true;
            }
        }
        if (mbAttacking) {
            cut += mAttackStep;
            if (cut >= mAttackTarget) {
                cut = mAttackTarget;
                mbAttacking = false;
            }
        } else if (cut > 0.0f) {
            // Back towards unity, but never below what a frame still on its way needs.
            const float floor = mNeedCount > 0 ? mNeeds[mNeedFirst].cut : 0.0f;
            cut = std::max(cut * kRelease, floor);
            if (cut < 1e-6f)
                cut = 0.0f;
        }

        float* delayed = &mDelay[2 * size_t(mDelayIndex)];
        float outLeft = delayed[0];
        float outRight = delayed[1];
        delayed[0] = left;
        delayed[1] = right;
        if (++mDelayIndex == kLookAheadFrames)
            mDelayIndex = 0;
        if (cut > 0.0f) {
            outLeft *= 1.0f - cut;
            outRight *= 1.0f - cut;
        }
        out[2 * i] = int16_t(std::lrint(std::clamp(outLeft, -kLimit, kLimit)));
        out[2 * i + 1] = int16_t(std::lrint(std::clamp(outRight, -kLimit, kLimit)));
    }
    mCut = cut;
}

} // namespace audio
