/*
 * Instantiates the typed value layer once for each of the ten value types that the header declares
 * extern, so other sources link to these copies instead of compiling their own.
 */
#include "animation/AnimatedValueInterfaceImpl.h"

template class AnimatedValueInterface<bool>;
template class AnimatedValueInterface<int32_t>;
template class AnimatedValueInterface<float>;
template class AnimatedValueInterface<Vector3>;
template class AnimatedValueInterface<Quaternion>;
template class AnimatedValueInterface<Color>;
template class AnimatedValueInterface<String>;
template class AnimatedValueInterface<AnimOrChore>;
template class AnimatedValueInterface<ScriptEnum>;
template class AnimatedValueInterface<PhonemeKey>;
