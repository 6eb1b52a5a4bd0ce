#pragma once
// Mixing a vertex-sample mixer's entries straight into a caller's vertices in one pass: the
// levels and weights of AnimationMixer::ComputeValue, with each vertex's level sums and the
// blends between levels done in the same order and arithmetic, but no block made for a level or
// for the result. The mixer's own current sample is left as it was.
//
// Only the common case takes this road: every sample that carries weight holds the same number of
// 12-byte vertices, and the entries fit the plan's room; otherwise Gather says no and the caller
// mixes through ComputeValue.

#include "animation/AnimationMixer.h"
#include "animation/ZarnVertexBufferSample.h"

#include <cstdint>

class ZarnVertexSampleMix {
public:
    static constexpr int32_t kMaxSamples = 16;

    // Reads the mixer's active entries (their values answer for their controllers' times). False
    // when the general mix is needed; true otherwise, with GetContribution 0 when nothing has
    // weight.
    template <class D>
    bool Gather(AnimationMixer<ZarnVertexBufferSample<D>, 0>& mixer)
    {
        return GatherEntries(mixer, D::kNormals);
    }

    // The mixed contribution (the strongest level's weight), as ComputeValue gives it.
    float GetContribution() const { return mTop; }
    // Vertices in every gathered sample.
    int32_t GetVertexCount() const { return mVertexCount; }
    // Writes the first count vertices (three floats each) of the mix into out; only after a
    // Gather that found weight, with count at most GetVertexCount.
    void Write(float* out, int32_t count) const;

private:
    struct Level {
        int32_t mFirst;  // its samples: [mFirst, mFirst + mCount)
        int32_t mCount;
        float mWeight;
    };

    bool GatherEntries(AnimationMixerBase& mixer, bool normals);
    bool GatherLevels(AnimationMixerBase& mixer, bool normals);
    bool CloseLevel(float sum, float weight);

    const float* mpSamples[kMaxSamples] = {};
    float mShares[kMaxSamples] = {};
    Level mLevels[kMaxSamples] = {};
    int32_t mSampleCount = 0;
    int32_t mLevelCount = 0;
    int32_t mVertexCount = -1;
    float mTop = 0.0f;
    bool mbNormals = false;
};
