// The object-state checksum's plan: the default walk's members worked out once per type, with the
// described members it would enter taken in place, so that a checksum over many objects folds
// their values one call each instead of walking every type's members again at every object.
#include "meta/MetaMemberPlan.h"

#include "meta/MetaOperations.h"

namespace {

using StateStep = MetaMemberPlan::StateStep;

bool IsDefaultWalk(MetaOperation function)
{
    return function == nullptr || function == &Meta::MetaOperation_ObjectStateDefault;
}

// False when a member's type does not resolve: the walk asks again at the next object.
bool AppendStateSteps(std::vector<StateStep>& steps, MetaClassDescription* description, int32_t base, int depth)
{
    for (MetaMemberDescription* m = description->mpFirstMember; m; m = m->mpNextMember) {
        MetaClassDescription* type = m->GetMemberClassDescription();
        if (type == nullptr)
            return false;
        if ((type->mFlags & MetaFlag_NotInObjectState) || (m->mFlags & MemberFlag_NotInObjectState))
            continue;
        const MetaOperation function = type->GetOperationSpecialization(eMetaOp_ObjectState);
        const int32_t offset = base + int32_t(m->mOffset);
        if (IsDefaultWalk(function) && depth < MetaPlan::kMaxTakeInDepth) {
            if (!AppendStateSteps(steps, type, offset, depth + 1))
                return false;
            continue;
        }
        steps.push_back({offset, IsDefaultWalk(function) ? &Meta::MetaOperation_ObjectStateDefault : function, type, m});
    }
    return true;
}

} // namespace

const std::vector<StateStep>* MetaPlan::GetStateSteps(MetaClassDescription* description)
{
    MetaMemberPlan* plan = GetMemberPlan(description);
    if (plan == nullptr)
        return nullptr;
    if (plan->mStateEpoch != gPlanEpoch) {
        plan->mStateSteps.clear();
        plan->mStateEpoch = 0;
        if (!AppendStateSteps(plan->mStateSteps, description, 0, 0))
            return nullptr;
        plan->mStateEpoch = gPlanEpoch;
    }
    return &plan->mStateSteps;
}
