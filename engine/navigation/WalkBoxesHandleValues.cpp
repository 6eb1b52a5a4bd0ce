// The mixer of walk-box handles.
#include "animation/HandleValueFamily.h"
#include "navigation/WalkBoxes.h"

namespace {

HandleMixerRegistration<WalkBoxes> sWalkBoxesMixer;

} // namespace
