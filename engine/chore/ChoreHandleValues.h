#pragma once
// Handle<PhonemeTable> as an animated value (the phoneme-table tracks of lip-sync animations),
// made once in ChoreHandleValues.cpp.

#include "animation/HandleValues.h"

class PhonemeTable;

extern template class AnimatedValueInterface<Handle<PhonemeTable>>;
extern template class KeyframedValue<Handle<PhonemeTable>>;
extern template class CompressedKeys<Handle<PhonemeTable>>;
extern template class SingleValue<Handle<PhonemeTable>>;
extern template class AnimationMixer<Handle<PhonemeTable>, 0>;
