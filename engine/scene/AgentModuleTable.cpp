/*
 * Defines the single module table and the description by which its rows are checked for being
 * filled.
 */
#include "scene/AgentModuleTable.h"

#include <iterator>

namespace {

bool AgentModuleRowFilled(const void* row) { return static_cast<const AgentModuleDescription*>(row)->IsFilled(); }

} // namespace

AgentModuleTable AgentModuleTable::sJoints;
const JointTable AgentModuleTable::kTable{"AgentModuleTable", &sJoints, sizeof(AgentModuleTable),
                                          AgentModuleTable::kNames, sizeof(AgentModuleDescription), &AgentModuleRowFilled};
// A row added without its name in kNames, or the reverse, stops compilation here.
static_assert(sizeof(AgentModuleTable) == std::size(AgentModuleTable::kNames) * sizeof(AgentModuleDescription));
