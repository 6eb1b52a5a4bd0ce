/*
 * Instantiates SingleValue once for each listed type; the matching extern declarations in the
 * header stop other files from instantiating it implicitly.
 */
#include "animation/SingleValueImpl.h"

template class SingleValue<bool>;
template class SingleValue<int32_t>;
template class SingleValue<float>;
template class SingleValue<Vector3>;
template class SingleValue<Quaternion>;
template class SingleValue<Color>;
template class SingleValue<String>;
template class SingleValue<AnimOrChore>;
template class SingleValue<ScriptEnum>;
template class SingleValue<PhonemeKey>;
