#include "scene/AgentSeams.h"

AgentSeams& AgentSeams::Get()
{
    static AgentSeams sSeams;
    return sSeams;
}

AgentModuleSeams& AgentModuleSeams::Get()
{
    static AgentModuleSeams sSeams;
    return sSeams;
}

void ResetAgentSeams()
{
    AgentSeams::Get() = AgentSeams();
    AgentModuleSeams::Get() = AgentModuleSeams();
}
