#pragma once
// The waiting frames of runs that wait on time alone, inline: the executor's frame loop takes
// them without a call, a held reference or a virtual update, with the same effects as Update.

#include "app/FrameClock.h"
#include "dialog/graph/DlgCondition.h"
#include "dialog/graph_runtime/DlgConditionInstance.h"
#include "dialog/graph_runtime/DlgFlowNodeInstances.h"
#include "dialog/graph_runtime/DlgInstance.h"

#include <algorithm>
#include <bit>

inline bool DlgConditionInstanceTime::CountWhileFalse(const PassReading& pass)
{
    // Made over a time condition: while that lives, it is mpTimeCondition. Evaluate answers false
    // and counts nothing when it is gone, when inactive, or when it waits indefinitely.
    if (mpCondition.Get() == nullptr || !mbActive || mpTimeCondition->mDurationClass == DlgConditionTime::eIndefinitely)
        return true;
    const float scale = FrameClock::GetTimeScale();
    float elapsed;
    uint64_t counted;
    // Counted at the last pass, at the scale the pass's step was worked out at: that step is
    // exactly what Evaluate would add.
    if (mLastCycleCount == pass.previousTicks && std::bit_cast<uint32_t>(scale) == pass.stepScaleBits) {
        elapsed = mElapsedSeconds + pass.stepSeconds;
        counted = pass.stepCountedTicks;
    } else {
        elapsed = ElapsedAt(pass.ticks, pass.secondsPerTick, scale);
        counted = std::max(pass.ticks, mLastCycleCount);
    }
    if (elapsed >= mpTimeCondition->mSeconds)
        return false;
    mElapsedSeconds = elapsed;
    mLastCycleCount = counted;
    return true;
}

inline bool DlgInstance::UpdateStillWaiting(const DlgConditionInstanceTime::PassReading& pass)
{
    if (!mbVisitorsRun || mbEndRequested)
        return false;
    DlgNodeInstance* node = mpCurrent.Get();
    if (node == nullptr || node->mpTimedWait == nullptr)
        return false;
    DlgConditionInstanceTime* time = static_cast<DlgNodeInstanceWait*>(node)->GetTimeAtWork();
    if (time == nullptr || !time->CountWhileFalse(pass))
        return false;
    mpChosenVisible = nullptr;
    mLastUpdateResult = eResultWaiting;
    return true;
}
