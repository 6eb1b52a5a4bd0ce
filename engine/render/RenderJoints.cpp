/*
 * Defines the renderer's one joint table and checks that names and slots match in number.
 */
#include "render/RenderJoints.h"

#include <iterator>

RenderJoints RenderJoints::sJoints;
const JointTable RenderJoints::kTable{"RenderJoints", &sJoints, sizeof(RenderJoints), RenderJoints::kNames};
static_assert(sizeof(RenderJoints) == std::size(RenderJoints::kNames) * sizeof(JointTable::Slot));
