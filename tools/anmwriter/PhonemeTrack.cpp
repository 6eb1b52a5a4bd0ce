/*
 * Names and flags the given track and appends one key to its samples, so a track that already
 * holds keys keeps them and ends up with more than one.
 */
#include "PhonemeTrack.h"

#include "animation/AnimationValueInterfaceBase.h"

void FillOnePhonemeTrack(KeyframedValue<PhonemeKey>& track, Symbol phoneme, float fadeIn, float hold, float fadeOut)
{
    track.mName = Symbol("Phoneme");
    track.mFlags = AnimationValueInterfaceBase::eValueProperty;
    KeyframedValueSample<PhonemeKey> key;
    key.mTime = 0.0f;
    key.mValue.mPhoneme = phoneme;
    key.mValue.mFadeInTime = fadeIn;
    key.mValue.mHoldTime = hold;
    key.mValue.mFadeOutTime = fadeOut;
    key.mValue.mTargetContribution = 1.0f;
    key.mTangentMode = eTangentStepped;
    track.mSamples.AppendElement(key);
}
