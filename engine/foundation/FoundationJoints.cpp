/*
 * Defines the one joint table; the assert stops the build when joints and names differ in number.
 */
#include "foundation/FoundationJoints.h"

#include <iterator>

FoundationJoints FoundationJoints::sJoints;
const JointTable FoundationJoints::kTable{"FoundationJoints", &sJoints, sizeof(FoundationJoints), FoundationJoints::kNames};
static_assert(sizeof(FoundationJoints) == std::size(FoundationJoints::kNames) * sizeof(JointTable::Slot));
