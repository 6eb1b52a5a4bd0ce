// The mixer of input map handles.
#include "animation/HandleValueFamily.h"
#include "app/InputMapper.h"
#include "app/InputMapperMeta.h"

namespace {

HandleMixerRegistration<InputMapper> sInputMapperMixer;

} // namespace
