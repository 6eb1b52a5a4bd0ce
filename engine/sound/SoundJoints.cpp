/*
 * Defines the table of sound joints, whose size must match its list of names.
 */
#include "sound/SoundJoints.h"

#include <iterator>

SoundJoints SoundJoints::sJoints;
const JointTable SoundJoints::kTable{"SoundJoints", &sJoints, sizeof(SoundJoints), SoundJoints::kNames};
static_assert(sizeof(SoundJoints) == std::size(SoundJoints::kNames) * sizeof(JointTable::Slot));
