/*
 * Defines the shared joints and the table describing them.
 */
#include "meta/MetaJoints.h"

#include <iterator>

MetaJoints MetaJoints::sJoints;
const JointTable MetaJoints::kTable{"MetaJoints", &sJoints, sizeof(MetaJoints), MetaJoints::kNames};
// Adding a joint without its name fails here.
static_assert(sizeof(MetaJoints) == std::size(MetaJoints::kNames) * sizeof(JointTable::Slot));
