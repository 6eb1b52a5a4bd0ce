/*
 * Defines the one shared AppJoints and its table, with one name per slot.
 */
#include "app/AppJoints.h"

AppJoints AppJoints::sJoints;
const JointTable AppJoints::kTable{"AppJoints", &sJoints, sizeof(AppJoints), AppJoints::kNames};
static_assert(sizeof(AppJoints) == std::size(AppJoints::kNames) * sizeof(JointTable::Slot));
