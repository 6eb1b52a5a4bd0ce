#pragma once
// Member definitions and the description of AnimationMixer<T,N> (see AnimationMixer.h).

#include "animation/AnimatedValueMeta.h"
#include "animation/AnimationMixer.h"
#include "animation/AnimationMixerTraits.h"
#include "animation/AnimationMixerValueInfo.h"
#include "meta/ScratchBuffer.h"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

// A level or a sample of one compute: a value and its weight.
template <class T>
struct AnimationMixRecord {
    T mValue;
    float mWeight;
};

// The working state of one compute over records from the thread's scratch (or the heap when the
// scratch is short): one level per active entry and, for weighted types, room for the samples
// of the level being gathered.
template <class T, int N>
class AnimationMixerCompute {
public:
    using Traits = AnimationMixerTraits<T>;
    using Record = AnimationMixRecord<T>;

    // A level that carries more than this hides every level beneath it.
    static constexpr float kFullWeight = 0.99999f;

    explicit AnimationMixerCompute(int32_t entries) : mCapacity(entries)
    {
        // Most mixers hold a few entries: their records fit in place and need no scratch.
        const uint32_t size = BlockSize(entries);
        void* block = mInline;
        size_t space = sizeof mInline;
        if (size == 0 || size > sizeof mInline) {
            mScratch.emplace(size);
            block = mScratch->Get();
            space = mScratch->GetSize();
        }
        if (block != nullptr && space != 0 && std::align(alignof(Record), space - alignof(Record), block, space)) {
            mpLevels = static_cast<Record*>(block);
            mpSamples = mpLevels + entries;
        }
    }
    ~AnimationMixerCompute()
    {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (int32_t i = 0; i < mLevelCount; ++i)
                mpLevels[i].mValue.~T();
        }
    }
    AnimationMixerCompute(const AnimationMixerCompute&) = delete;
    AnimationMixerCompute& operator=(const AnimationMixerCompute&) = delete;

    bool IsReady() const { return mpLevels != nullptr; }

    // Walks the active entries, highest priority first; false when nothing had weight.
    bool Gather(const AnimationMixerBase::ValueList& active)
    {
        int32_t priority = 0;
        int32_t visited = 0;
        // Records were taken for the entries the list held when the compute began.
        for (AnimationMixerValueInfo* entry = active.GetHead(); entry != nullptr && visited < mCapacity;
             entry = AnimationMixerBase::ValueList::Next(entry), ++visited) {
            PlaybackController* controller = entry->mpController.Get();
            if (entry != active.GetHead() && controller->mPriority != priority) {
                if (mbLevelHasSample && CloseLevel() > kFullWeight)
                    return true;
                mbLevelHasSample = false;
                mLevelSum = 0.0f;
                mLevelWeight = 0.0f;
                mSampleCount = 0;
            }
            priority = controller->mPriority;
            Sample(*entry, *controller);
        }
        if (mbLevelHasSample)
            CloseLevel();
        return mLevelCount > 0;
    }

    // The levels combined from the lowest up; only after Gather found weight.
    void Combine(T& out, float& contribution) const
    {
        if constexpr (requires { Traits::kFirstLevelWins; }) {
            // Every level would replace the one beneath it: the highest stands.
            out = mpLevels[0].mValue;
            contribution = mTop;
            return;
        }
        T result(mpLevels[mLevelCount - 1].mValue);
        const float inverseTop = 1.0f / mTop;
        for (int32_t i = mLevelCount - 2; i >= 0; --i)
            Traits::Combine(result, mpLevels[i].mValue, mpLevels[i].mWeight * inverseTop);
        Traits::Finish(result);
        out = std::move(result);
        contribution = mTop;
    }

    // One active entry: what Gather and Combine make of it, step for step, without the working
    // records. False when it had no weight.
    static bool MixSingle(const AnimationMixerValueInfo& entry, T& out, float& contribution)
    {
        float w = 0.0f;
        const T* sample = Evaluate(entry, *entry.mpController.Get(), w);
        if (sample == nullptr)
            return false;
        const T& v = *sample;
        // The level's sum and weight are this one sample's (w is above zero).
        T level = [&] {
            if constexpr (Traits::kWeighted) {
                T sum(Traits::Zero());
                Traits::AddScaled(sum, v, w * (1.0f / w));
                return sum;
            } else {
                return T(v);
            }
        }();
        if constexpr (!requires { Traits::kFirstLevelWins; })
            Traits::Finish(level);
        out = std::move(level);
        contribution = w;
        return true;
    }

private:
    // Room for the records and their alignment; 0 when no request could hold them.
    static uint32_t BlockSize(int32_t entries)
    {
        const uint64_t bytes = uint64_t(entries) * (Traits::kWeighted ? 2u : 1u) * sizeof(Record) + alignof(Record);
        return bytes <= UINT32_MAX ? uint32_t(bytes) : 0u;
    }

    static bool IsPaused(const PlaybackController* controller)
    {
        while (controller->mpParent)
            controller = controller->mpParent.Get();
        return controller->HasAny(PlaybackController::ePaused);
    }

    // The entry's value this frame and its weight; null when it gives nothing (disabled, paused
    // where pausing counts, or no weight).
    static const T* Evaluate(const AnimationMixerValueInfo& entry, const PlaybackController& controller, float& w)
    {
        AnimationValueInterfaceBase* value = entry.mpValue.Get();
        if (value == nullptr || (value->mFlags & AnimationValueInterfaceBase::eValueDisabled) != 0)
            return nullptr;
        if constexpr (N == 1) {
            if (IsPaused(&controller))
                return nullptr;
        }
        const float c = controller.mMixerContribution;
        const ComputedValue computed = value->ComputeValue(controller.mSyncTime, c);
        w = computed.mContribution * (entry.mEntryContribution * c);
        // Read only what passes: a value with nothing to give answers no address.
        if (!AnimationMixerValueInfo::IsActiveWeight(w) || computed.mpValue == nullptr)
            return nullptr;
        return static_cast<const T*>(computed.mpValue);
    }

    void Sample(const AnimationMixerValueInfo& entry, const PlaybackController& controller)
    {
        float w = 0.0f;
        const T* sample = Evaluate(entry, controller, w);
        if (sample == nullptr)
            return;
        const T& v = *sample;
        mLevelSum += w;
        if (w > mLevelWeight)
            mLevelWeight = w;
        if constexpr (Traits::kWeighted) {
            ::new (static_cast<void*>(&mpSamples[mSampleCount].mValue)) T(v);
            mpSamples[mSampleCount].mWeight = w;
            ++mSampleCount;
        } else if (mbLevelHasSample) {
            mpLevels[mLevelCount].mValue = v;
        } else {
            ::new (static_cast<void*>(&mpLevels[mLevelCount].mValue)) T(v);
        }
        mbLevelHasSample = true;
    }

    // Records the level being gathered; its weight is that of its strongest sample.
    float CloseLevel()
    {
        Record& level = mpLevels[mLevelCount];
        if constexpr (Traits::kWeighted) {
            const float inverseSum = 1.0f / mLevelSum;
            ::new (static_cast<void*>(&level.mValue)) T(Traits::Zero());
            for (int32_t i = 0; i < mSampleCount; ++i) {
                Traits::AddScaled(level.mValue, mpSamples[i].mValue, mpSamples[i].mWeight * inverseSum);
                if constexpr (!std::is_trivially_destructible_v<T>)
                    mpSamples[i].mValue.~T();
            }
        }
        level.mWeight = mLevelWeight;
        if (mLevelWeight > mTop)
            mTop = mLevelWeight;
        ++mLevelCount;
        return mLevelWeight;
    }

    static constexpr size_t kInlineBytes = 256;
    alignas(Record) unsigned char mInline[kInlineBytes];
    std::optional<ScratchBuffer> mScratch;
    int32_t mCapacity;
    Record* mpLevels = nullptr;
    Record* mpSamples = nullptr;
    int32_t mLevelCount = 0;
    int32_t mSampleCount = 0;
    float mLevelSum = 0.0f;
    float mLevelWeight = 0.0f;
    float mTop = 0.0f;
    bool mbLevelHasSample = false;
};

template <class T, int N>
ComputedValue AnimationMixer<T, N>::ComputeValue(float, float)
{
    mCurrentContribution = 0.0f;
    const int32_t entries = mActiveValues.GetCount();
    if (entries == 1) {
        // Most targets are fed by one entry.
        AnimationMixerCompute<T, N>::MixSingle(*mActiveValues.GetHead(), mCurrentValue, mCurrentContribution);
    } else if (entries > 0) {
        AnimationMixerCompute<T, N> compute(entries);
        if (compute.IsReady() && compute.Gather(mActiveValues))
            compute.Combine(mCurrentValue, mCurrentContribution);
    }
    return {&mCurrentValue, mCurrentContribution};
}

template <class T, int N>
MetaClassDescription* AnimationMixer<T, N>::GetValueClassDescription() const
{
    return ::GetMetaClassDescription<T>();
}

template <class T, int N>
MetaClassDescription* AnimationMixer<T, N>::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<AnimationMixer<T, N>>();
}

// Named "AnimationMixer<float,0>" and so on; one base-class member and no serialize operation,
// so a mixer stored anywhere keeps only its name and flags.
template <class T, int N>
struct MetaType<AnimationMixer<T, N>> {
    using Class = AnimationMixer<T, N>;
    static_assert(N == 0 || N == 1);
    static const char* TypeInfoName()
    {
        return Meta::TemplateTypeName("class AnimationMixer", {MetaType<T>::TypeInfoName(), N == 0 ? "0" : "1"});
    }
    static const MetaClassOperations* GetObjectOperations() { return AnimatedValueMeta::ValueOperations<Class>(); }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription sBase;
        AnimatedValueMeta::AddBase(d, sBase, "Baseclass_AnimationValueInterfaceBase", 0,
                                   &AnimatedValueMeta::BaseDescription);
    }
};
