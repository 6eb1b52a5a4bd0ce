/*
 * Defines the shared joint table and stops the build when its slots and names differ in number.
 */
#include "script/ScriptJoints.h"

#include <iterator>

ScriptJoints ScriptJoints::sJoints;
const JointTable ScriptJoints::kTable{"ScriptJoints", &sJoints, sizeof(ScriptJoints), ScriptJoints::kNames};
static_assert(sizeof(ScriptJoints) == std::size(ScriptJoints::kNames) * sizeof(JointTable::Slot));
