#pragma once
// A line's lip-sync track as the resource writer, the tests and the demo write it.

#include "animation/KeyframedValue.h"
#include "animation/PhonemeKey.h"

// Fills track as the "Phoneme" property track of one stepped key at time 0 that shows phoneme at
// full contribution: rising over fadeIn seconds, held for hold, falling over fadeOut.
void FillOnePhonemeTrack(KeyframedValue<PhonemeKey>& track, Symbol phoneme, float fadeIn, float hold, float fadeOut);
