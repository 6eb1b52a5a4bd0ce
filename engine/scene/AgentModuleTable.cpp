#include "scene/AgentModuleTable.h"

AgentModuleTable AgentModuleTable::sJoints;
