/*
 * Explicitly instantiates the keyframed value template for these types, so other sources can link
 * to its members without including the bodies.
 */
#include "animation/KeyframedValueImpl.h"

template class KeyframedValue<bool>;
template class KeyframedValue<int32_t>;
template class KeyframedValue<float>;
template class KeyframedValue<Vector3>;
template class KeyframedValue<Quaternion>;
template class KeyframedValue<Color>;
template class KeyframedValue<String>;
template class KeyframedValue<AnimOrChore>;
template class KeyframedValue<ScriptEnum>;
template class KeyframedValue<PhonemeKey>;
