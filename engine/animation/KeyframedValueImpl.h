#pragma once
// Member definitions of KeyframedValue<T> (see KeyframedValue.h), sampling among them.

#include "animation/AnimatedValueInterfaceImpl.h"
#include "animation/AnimatedValueTraits.h"

template <class T>
MetaClassDescription* KeyframedValue<T>::GetSampleClassDescription() const
{
    return ::GetMetaClassDescription<Sample>();
}

template <class T>
MetaClassDescription* KeyframedValue<T>::GetValueClassDescription() const
{
    return ::GetMetaClassDescription<T>();
}

template <class T>
MetaClassDescription* KeyframedValue<T>::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<KeyframedValue<T>>();
}

template <class T>
int KeyframedValue<T>::FindSegment(const Sample* s, int n, float time)
{
    int lo = 0;
    int hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) >> 1;
        if (s[mid].mTime > time)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

template <class T>
ComputedValue KeyframedValue<T>::ComputeValue(float time, float /*contribution*/)
{
    T& out = this->mCurrentValue;
    const int n = mSamples.mSize;
    if (n == 0) {
        AnimatedValueTraits<T>::SetEmpty(out);
        this->mCurrentContribution = 0.0f;
        return {&out, 0.0f};
    }
    this->mCurrentContribution = 1.0f;
    const Sample* s = mSamples.mpStorage;
    // Before the first key (or at a time that is not a number) the first value holds.
    if (n == 1 || !(time >= s[0].mTime)) {
        out = s[0].mValue;
        return {&out, 1.0f};
    }
    if (time >= s[n - 1].mTime) {
        out = s[n - 1].mValue;
        return {&out, 1.0f};
    }
    // A time on a key falls into the segment that begins there (the last of keys sharing it).
    // With keys in order that segment is the only one whose ends enclose the time, so the one
    // sampled last, or the next, is taken when it does: a playing track moves a key at a time.
    int lo = mSegmentHint;
    if (!(lo < n - 1 && s[lo].mTime <= time && time < s[lo + 1].mTime)) {
        ++lo;
        if (!(lo < n - 1 && s[lo].mTime <= time && time < s[lo + 1].mTime))
            lo = FindSegment(s, n, time);
    }
    mSegmentHint = lo;
    const int hi = lo + 1;
    const float u = (time - s[lo].mTime) * s[lo].mRecipTimeToNextSample;
    InterpolateKeySegment(out, s[lo].mValue, s[hi].mValue, lo > 0 ? &s[lo - 1].mValue : nullptr,
                          hi + 1 < n ? &s[hi + 1].mValue : nullptr, s[lo].mTangentMode, s[hi].mTangentMode, u);
    return {&out, 1.0f};
}
