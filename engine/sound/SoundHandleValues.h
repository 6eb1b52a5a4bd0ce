#pragma once
// Handle<SoundData> as an animated value (sound tracks of animations), made once in
// SoundHandleValues.cpp.

#include "animation/HandleValues.h"

class SoundData;

extern template class AnimatedValueInterface<Handle<SoundData>>;
extern template class KeyframedValue<Handle<SoundData>>;
extern template class CompressedKeys<Handle<SoundData>>;
extern template class SingleValue<Handle<SoundData>>;
extern template class AnimationMixer<Handle<SoundData>, 0>;
