/*
 * Defines the shared joints and their table, and stops the build when names and joints differ in
 * number.
 */
#include "animation/AnimationJoints.h"

#include <iterator>

AnimationJoints AnimationJoints::sJoints;
const JointTable AnimationJoints::kTable{"AnimationJoints", &sJoints, sizeof(AnimationJoints), AnimationJoints::kNames};
static_assert(sizeof(AnimationJoints) == std::size(AnimationJoints::kNames) * sizeof(JointTable::Slot));
