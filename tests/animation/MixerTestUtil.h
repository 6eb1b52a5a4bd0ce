#pragma once
// Mixers fed by real, playing controllers: values that count their computes, and a bench that
// gives each entry a controller of its own priority.

#include "ControllerTestUtil.h"

#include "animation/AnimationMixer.h"
#include "animation/AnimationMixerValueInfo.h"

#include <memory>
#include <vector>

namespace mixertest {

using controllertest::MakeController;

// A value that answers what it was given, with its own contribution, and counts its computes.
template <class T>
class TestValue : public AnimatedValueInterface<T> {
public:
    explicit TestValue(const T& value, float contribution = 1.0f)
    {
        this->mCurrentValue = value;
        this->mCurrentContribution = contribution;
    }
    ComputedValue ComputeValue(float time, float) override
    {
        ++mComputes;
        mLastTime = time;
        return {&this->mCurrentValue, this->mCurrentContribution};
    }

    int mComputes = 0;
    float mLastTime = -1.0f;
};

// The entries of a mixer, head to tail.
inline std::vector<AnimationMixerValueInfo*> Entries(const AnimationMixerBase::ValueList& list)
{
    std::vector<AnimationMixerValueInfo*> entries;
    for (AnimationMixerValueInfo* e = list.GetHead(); e != nullptr; e = AnimationMixerBase::ValueList::Next(e))
        entries.push_back(e);
    return entries;
}

// Every entry of a mixer, active or not.
inline size_t EntryCount(const AnimationMixerBase& mixer)
{
    return Entries(mixer.mActiveValues).size() + Entries(mixer.mInactiveValues).size();
}

// The controllers of a mixer's entries, head to tail.
inline std::vector<PlaybackController*> Feeders(const AnimationMixerBase::ValueList& list)
{
    std::vector<PlaybackController*> controllers;
    for (AnimationMixerValueInfo* e : Entries(list))
        controllers.push_back(e->mpController.Get());
    return controllers;
}

inline Ptr<PlaybackController> Playing(int32_t priority)
{
    Ptr<PlaybackController> c = MakeController(10.0f);
    c->SetPriority(priority);
    c->Play();
    return c;
}

// One entry: a controller of that priority, playing, feeding the value with that weight.
template <class T>
struct Term {
    int32_t mPriority;
    T mValue;
    float mWeight;
    bool mbDisabled = false;
};

// Owns the values and controllers of its terms; the mixer goes first.
template <class T, int N = 0>
struct MixerBench {
    std::vector<std::unique_ptr<TestValue<T>>> mValues;
    std::vector<Ptr<PlaybackController>> mControllers;
    AnimationMixer<T, N> mMixer;

    TestValue<T>& Add(const Term<T>& term)
    {
        mValues.push_back(std::make_unique<TestValue<T>>(term.mValue));
        TestValue<T>& value = *mValues.back();
        if (term.mbDisabled)
            value.mFlags |= AnimationValueInterfaceBase::eValueDisabled;
        mControllers.push_back(Playing(term.mPriority));
        mMixer.AddValue(mControllers.back().Get(), &value, term.mWeight);
        return value;
    }

    ComputedValue Mix(const std::vector<Term<T>>& terms)
    {
        for (const Term<T>& term : terms)
            Add(term);
        return mMixer.ComputeValue(0.0f, 1.0f);
    }
};

} // namespace mixertest
