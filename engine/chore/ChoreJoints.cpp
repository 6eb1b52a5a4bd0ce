/*
 * Defines the shared joint table and checks that its slots match its names in number.
 */
#include "chore/ChoreJoints.h"

#include <iterator>

ChoreJoints ChoreJoints::sJoints;
const JointTable ChoreJoints::kTable{"ChoreJoints", &sJoints, sizeof(ChoreJoints), ChoreJoints::kNames};
static_assert(sizeof(ChoreJoints) == std::size(ChoreJoints::kNames) * sizeof(JointTable::Slot));
