#include "chore/ChorePerformContext.h"

#include "animation/ChoreResourceBinding.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "scene/Agent.h"

namespace ChorePerformContext {

namespace {

// Every context a chore hands out is its agent instance, seen as the binding the resources know.
ChoreResourceBinding* BindingOf(void* context) { return static_cast<ChoreResourceBinding*>(context); }

ChoreAgentInst* AgentInstOf(void* context)
{
    ChoreResourceBinding* binding = BindingOf(context);
    return binding != nullptr ? dynamic_cast<ChoreAgentInst*>(binding) : nullptr;
}

} // namespace

PlaybackController* GetController(void* context)
{
    ChoreResourceBinding* binding = BindingOf(context);
    return binding != nullptr ? binding->GetResourceController() : nullptr;
}

AnimationValueInterfaceBase* FindAnimatedValue(void* context, Symbol name)
{
    ChoreAgentInst* inst = AgentInstOf(context);
    if (inst == nullptr || inst->mpCurrentResource == nullptr)
        return nullptr;
    // The control animation lives as long as the chore, which its instance keeps locked.
    return inst->mpCurrentResource->mControlAnimation.FindAnimatedValue(name, nullptr, 0).Get();
}

uint32_t GetChoreFlags(void* context)
{
    ChoreResourceBinding* binding = BindingOf(context);
    return binding != nullptr ? uint32_t(binding->GetResourceFlags()) : 0u;
}

String GetChoreName(void* context)
{
    ChoreAgentInst* inst = AgentInstOf(context);
    return inst != nullptr ? inst->GetChoreName() : String();
}

} // namespace ChorePerformContext
