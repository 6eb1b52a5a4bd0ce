/*
 * Defines the one joint record and its table, whose slots and names must match in number.
 */
#include "scene/SceneJoints.h"

#include <iterator>

SceneJoints SceneJoints::sJoints;
const JointTable SceneJoints::kTable{"SceneJoints", &sJoints, sizeof(SceneJoints), SceneJoints::kNames};
static_assert(sizeof(SceneJoints) == std::size(SceneJoints::kNames) * sizeof(JointTable::Slot));
