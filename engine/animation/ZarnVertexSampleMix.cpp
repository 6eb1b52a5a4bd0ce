/*
 * Mixes weighted vertex samples directly into a caller's floats in two stages. Gathering walks the
 * mixer's active entries, turns each run of equal controller priority into a level and records a
 * data pointer and a share for each sample; writing sums the samples within a level and blends the
 * levels from the last gathered up to the first. The plan holds plain pointers without taking
 * references, so the sample blocks must stay alive and unchanged until the write is done. After a
 * gather that answers false the plan is only partly filled and must not be written.
 */
#include "animation/ZarnVertexSampleMix.h"

#include "animation/AnimationMixerValueInfo.h"
#include "animation/ZarnVertexSampleDataBase.h"

#include <cmath>

namespace {

// A level that carries more than this hides every level beneath it (as the general mix).
constexpr float kFullWeight = 0.99999f;

inline void Renormalise(float& x, float& y, float& z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length >= 1e-20f) {
        const float inverse = 1.0f / length;
        x *= inverse;
        y *= inverse;
        z *= inverse;
    }
}

} // namespace

bool ZarnVertexSampleMix::CloseLevel(float sum, float weight)
{
    // Each sample's share of its level, as the general mix scales it.
    const float inverseSum = 1.0f / sum;
    Level& level = mLevels[mLevelCount - 1];
    for (int32_t i = level.mFirst; i < level.mFirst + level.mCount; ++i)
        mShares[i] *= inverseSum;
    level.mWeight = weight;
    if (weight > mTop)
        mTop = weight;
    return weight > kFullWeight;
}

// The mixer's contribution is set here only when the plan succeeds; otherwise that is left to the
// general mix.
bool ZarnVertexSampleMix::GatherEntries(AnimationMixerBase& mixer, bool normals)
{
    const bool simple = GatherLevels(mixer, normals);
    if (simple)
        mixer.mCurrentContribution = mTop;
    return simple;
}

bool ZarnVertexSampleMix::GatherLevels(AnimationMixerBase& mixer, bool normals)
{
    mSampleCount = mLevelCount = 0;
    mVertexCount = -1;
    mTop = 0.0f;
    mbNormals = normals;
    int32_t priority = 0;
    float sum = 0.0f, weight = 0.0f;
    bool levelOpen = false;
    for (AnimationMixerValueInfo* entry = mixer.mActiveValues.GetHead(); entry != nullptr;
         entry = AnimationMixerBase::ValueList::Next(entry)) {
        PlaybackController* controller = entry->mpController.Get();
        // Levels are found by comparing neighbours, so this relies on entries of equal priority
        // standing together in the list.
        if (entry != mixer.mActiveValues.GetHead() && controller->mPriority != priority) {
            // Stopping here also means that the hidden entries' values are never computed.
            if (levelOpen && CloseLevel(sum, weight))
                return true;
            levelOpen = false;
            sum = weight = 0.0f;
        }
        priority = controller->mPriority;
        AnimationValueInterfaceBase* value = entry->mpValue.Get();
        if (value == nullptr || (value->mFlags & AnimationValueInterfaceBase::eValueDisabled) != 0)
            continue;
        const float c = controller->mMixerContribution;
        const ComputedValue computed = value->ComputeValue(controller->mSyncTime, c);
        // A computed contribution of 1, an entry contribution of 0.5 and a controller contribution
        // of 0.8 give a weight of 0.4.
        const float w = computed.mContribution * (entry->mEntryContribution * c);
        // Weightless entries are dropped before the data is examined, so a sample of another size
        // that contributes nothing does not force the general mix.
        if (!AnimationMixerValueInfo::IsActiveWeight(w) || computed.mpValue == nullptr)
            continue;
        // Both sample kinds are one pointer to a shared block.
        const ZarnVertexSampleDataBase* data =
            static_cast<const ZarnVertexBufferSample<ZarnPositionSampleData>*>(computed.mpValue)->PeekData();
        // The first accepted sample fixes the vertex count; -1 means none yet. A level opens only
        // with a sample in it, so the limit on samples also keeps mLevels within its bounds.
        if (data == nullptr || data->mpData == nullptr || data->mVertSize != ZarnVertexSampleDataBase::kVertexSize ||
            data->mNumVerts <= 0 || (mVertexCount >= 0 && data->mNumVerts != mVertexCount) ||
            mSampleCount == kMaxSamples)
            return false;
        mVertexCount = data->mNumVerts;
        if (!levelOpen) {
            mLevels[mLevelCount++] = Level{mSampleCount, 0, 0.0f};
            levelOpen = true;
        }
        mpSamples[mSampleCount] = reinterpret_cast<const float*>(data->mpData);
        mShares[mSampleCount++] = w;
        ++mLevels[mLevelCount - 1].mCount;
        sum += w;
        if (w > weight)
            weight = w;
    }
    if (levelOpen)
        CloseLevel(sum, weight);
    return true;
}

void ZarnVertexSampleMix::Write(float* out, int32_t count) const
{
    // Leaves out untouched when there is nothing to mix or count exceeds what the samples hold.
    if (mLevelCount == 0 || count <= 0 || count > mVertexCount)
        return;
    const float inverseTop = 1.0f / mTop;
    const Level& lowest = mLevels[mLevelCount - 1];
    if (mLevelCount == 1 && !mbNormals) {
        // The usual case: one level of plain positions, a weighted sum of its samples.
        const float* const* samples = mpSamples + lowest.mFirst;
        const float* shares = mShares + lowest.mFirst;
        const size_t floats = size_t(count) * 3;
        // Two samples are summed in a single pass instead of going over out twice.
        if (lowest.mCount == 2) {
            const float* a = samples[0];
            const float* b = samples[1];
            const float sa = shares[0], sb = shares[1];
            for (size_t i = 0; i < floats; ++i)
                out[i] = a[i] * sa + b[i] * sb;
            return;
        }
        const float* a = samples[0];
        const float sa = shares[0];
        // The first sample assigns, so out need not be cleared beforehand. It must not overlap the
        // data of later samples, which are read after this loop has written.
        for (size_t i = 0; i < floats; ++i)
            out[i] = a[i] * sa;
        for (int32_t k = 1; k < lowest.mCount; ++k) {
            const float* b = samples[k];
            const float sb = shares[k];
            for (size_t i = 0; i < floats; ++i)
                out[i] += b[i] * sb;
        }
        return;
    }
    // Levels blended from the lowest up, each vertex at once; normals renormalised after every
    // step, as the general mix does.
    for (int32_t v = 0; v < count; ++v) {
        const size_t o = size_t(v) * 3;
        float r[3] = {};
        for (int32_t l = mLevelCount - 1; l >= 0; --l) {
            const Level& level = mLevels[l];
            float x = 0.0f, y = 0.0f, z = 0.0f;
            for (int32_t k = level.mFirst; k < level.mFirst + level.mCount; ++k) {
                const float* q = mpSamples[k] + o;
                const float s = mShares[k];
                x += q[0] * s;
                y += q[1] * s;
                z += q[2] * s;
                // Normalising after every sample makes the result depend on the order in which
                // samples were gathered.
                if (mbNormals)
                    Renormalise(x, y, z);
            }
            // The lowest level has nothing beneath it, so it is taken whole, whatever its weight.
            if (l == mLevelCount - 1) {
                r[0] = x, r[1] = y, r[2] = z;
                continue;
            }
            // Weights count relative to the strongest level. With 0.8 at the bottom and 0.4 above,
            // t is 0.5, and a coordinate of 2 below and 6 above gives 4. The strongest level gets
            // a t of about 1, so it replaces what lies beneath.
            const float t = level.mWeight * inverseTop;
            r[0] += (x - r[0]) * t;
            r[1] += (y - r[1]) * t;
            r[2] += (z - r[2]) * t;
            if (mbNormals)
                Renormalise(r[0], r[1], r[2]);
        }
        out[o] = r[0];
        out[o + 1] = r[1];
        out[o + 2] = r[2];
    }
}
