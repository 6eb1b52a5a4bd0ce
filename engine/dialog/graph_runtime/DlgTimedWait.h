#pragma once
// The waiting frames of runs that wait on time alone, inline: the executor's frame loop takes
// them without a call, a held reference or a virtual update, with the same effects as Update.

#include "app/GameEngine.h"
#include "dialog/graph/DlgCondition.h"
#include "dialog/graph_runtime/DlgConditionInstance.h"
#include "dialog/graph_runtime/DlgFlowNodeInstances.h"
#include "dialog/graph_runtime/DlgInstance.h"

#include <algorithm>

inline bool DlgConditionInstanceTime::CountWhileFalseInPass()
{
    if (sPassDepth <= 0)
        return false;
    DlgConditionTime* condition = mpCondition.Get() != nullptr ? mpTimeCondition : nullptr;
    // Evaluate answers false and counts nothing.
    if (!mbActive || condition == nullptr || condition->mDurationClass == DlgConditionTime::eIndefinitely)
        return true;
    const float elapsed = ElapsedAt(sPassTicks, sPassSecondsPerTick, GameEngine::GetTimeScale());
    if (elapsed >= condition->mSeconds)
        return false;
    mElapsedSeconds = elapsed;
    mLastCycleCount = std::max(sPassTicks, mLastCycleCount);
    return true;
}

inline bool DlgInstance::UpdateStillWaiting()
{
    if (!mbVisitorsRun || mbEndRequested)
        return false;
    DlgNodeInstance* node = mpCurrent.Get();
    if (node == nullptr || node->mpTimedWait == nullptr)
        return false;
    DlgConditionInstanceTime* time = static_cast<DlgNodeInstanceWait*>(node)->GetTimeAtWork();
    if (time == nullptr || !time->CountWhileFalseInPass())
        return false;
    mpChosenVisible = nullptr;
    mLastUpdateResult = eResultWaiting;
    return true;
}
