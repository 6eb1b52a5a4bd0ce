// The mixer of input map handles.
#include "animation/HandleValueFamily.h"
#include "app/input/InputMapper.h"
#include "app/input/InputMapperMeta.h"

namespace {

HandleMixerRegistration<InputMapper> sInputMapperMixer;

} // namespace
