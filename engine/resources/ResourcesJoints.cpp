/*
 * Defines the one shared joints object and the table that describes its slots by name.
 */
#include "resources/ResourcesJoints.h"

#include <iterator>

ResourcesJoints ResourcesJoints::sJoints;
const JointTable ResourcesJoints::kTable{"ResourcesJoints", &sJoints, sizeof(ResourcesJoints), ResourcesJoints::kNames};
// Stops the build when the number of joints and the number of names differ.
static_assert(sizeof(ResourcesJoints) == std::size(ResourcesJoints::kNames) * sizeof(JointTable::Slot));
