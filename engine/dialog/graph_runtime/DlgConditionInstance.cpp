/*
 * Turns each model condition into a run-time instance and answers, frame by frame, whether a whole
 * set of them holds. A set builds its instances through the condition, activates them and owns
 * them; evaluation then asks them in order. Rule instances test the live condition directly, time
 * instances add up scaled clock readings between evaluations, and input instances look up a flag
 * that outside code stores. Two things are shared by all instances: the reading of the current
 * clock pass, and the registry of input states keyed by unique number.
 */
#include "dialog/graph_runtime/DlgConditionInstance.h"

#include "app/FrameClock.h"
#include "chore/Rule.h"
#include "dialog/graph/Dlg.h"
#include "dialog/graph_runtime/DlgContext.h"
#include "dialog/graph_runtime/DlgMissingKeys.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Timer.h"

#include <algorithm>
#include <bit>
#include <typeinfo>

UID::Generator DlgConditionInstanceInput::msInputUIDGenerator;
Map<int32_t, bool> DlgConditionInstanceInput::msInputStates;

// The tests are by dynamic_cast, so a class derived from one of the three kinds gets that kind's
// instance. The caller owns the result.
DlgConditionInstance* DlgConditionInstance::CreateFor(DlgCondition& condition)
{
    if (dynamic_cast<DlgConditionRule*>(&condition) != nullptr)
        return new DlgConditionInstanceRule(&condition);
    if (dynamic_cast<DlgConditionTime*>(&condition) != nullptr)
        return new DlgConditionInstanceTime(&condition);
    if (dynamic_cast<DlgConditionInput*>(&condition) != nullptr)
        return new DlgConditionInstanceInput(&condition);
    return nullptr;
}

// ---- Rule ----

DlgConditionInstanceRule::DlgConditionInstanceRule(DlgCondition* condition)
    : DlgConditionInstance(condition), mpRuleCondition(dynamic_cast<DlgConditionRule*>(condition))
{
}

bool DlgConditionInstanceRule::Evaluate(DlgContext* context)
{
    // The kind was learnt once; the weak pointer says whether the condition still lives.
    DlgConditionRule* condition = mpCondition.Get() != nullptr ? mpRuleCondition : nullptr;
    if (condition == nullptr)
        return false;
    if (condition->mRule.TestConditions())
        return true;
    // A condition on a key the game never made never holds: said once a graph.
    Dlg* dlg = context != nullptr ? context->GetDlg() : nullptr;
    // The search for a missing key runs only after the rule has failed, and stops for good once
    // the graph is marked, so a condition polled each frame doesn't repeat it.
    if (dlg != nullptr && !dlg->mbMissingKeyReported && TestsMissingKey(condition->mRule)) {
        dlg->mbMissingKeyReported = true;
        ConsoleLine(0, nullptr) << "Dialog graph \"" << dlg->mName
                                << "\": a condition tests a game-logic key the game never made, which is neither "
                                   "true nor false, so it never holds. A game makes its keys at its start: "
                                   "PropertyCreate(GameLogicGet(), \"Key\", \"bool\", false)";
    }
    return false;
}

// ---- Time ----

DlgConditionInstanceTime::ClockPass::ClockPass()
{
    // Only the outermost pass reads the clock; one begun inside it shares that reading. Stepping
    // from tick 1000 to 3000 at 0.001 seconds a tick and scale 0.5 gives a stepSeconds of 1.0.
    if (sPassDepth++ == 0) {
        const uint64_t previous = sPass.ticks;
        const float scale = FrameClock::GetTimeScale();
        sPass.ticks = Timer::ReadCycleCounter();
        sPass.secondsPerTick = GetTimer().GetSecondsPerTick();
        sPass.previousTicks = previous;
        // The same maximum that Evaluate keeps, so a clock advanced by the step ends at the same
        // reading as one that was evaluated.
        sPass.stepCountedTicks = std::max(sPass.ticks, previous);
        sPass.stepScaleBits = std::bit_cast<uint32_t>(scale);
        sPass.stepSeconds = ScaledSeconds(sPass.ticks, previous, sPass.secondsPerTick, scale);
    }
}

DlgConditionInstanceTime::ClockPass::~ClockPass()
{
    --sPassDepth;
}

uint64_t DlgConditionInstanceTime::ReadClock()
{
    return sPassDepth > 0 ? sPass.ticks : Timer::ReadCycleCounter();
}

DlgConditionInstanceTime::DlgConditionInstanceTime(DlgCondition* condition)
    : DlgConditionInstance(condition), mLastCycleCount(ReadClock()),
      mpTimeCondition(dynamic_cast<DlgConditionTime*>(condition))
{
    // Unlike the other kinds, a time condition starts inactive and stays false until
    // SetActive(true) starts its clock.
    mbActive = false;
}

void DlgConditionInstanceTime::SetActive(bool active)
{
    mbActive = active;
    // Activating again restarts the count from zero. Deactivating leaves the count as it was, but
    // Evaluate no longer adds to it.
    if (active) {
        mLastCycleCount = ReadClock();
        mElapsedSeconds = 0.0f;
    }
}

bool DlgConditionInstanceTime::Evaluate(DlgContext* /*context*/)
{
    DlgConditionTime* condition = mpCondition.Get() != nullptr ? mpTimeCondition : nullptr;
    if (!mbActive || condition == nullptr || condition->mDurationClass == DlgConditionTime::eIndefinitely)
        return false;
    const uint64_t now = ReadClock();
    const double secondsPerTick = sPassDepth > 0 ? sPass.secondsPerTick : GetTimer().GetSecondsPerTick();
    // The whole gap takes the scale of this moment. With 1.5 seconds counted, a gap of 1 second at
    // scale 0.5 gives 2.0, which meets an mSeconds of 2.0.
    mElapsedSeconds = ElapsedAt(now, secondsPerTick, FrameClock::GetTimeScale());
    // The last reading never moves back, or a span would be counted twice: with last 500 and now
    // 400, storing 400 would make a reading of 600 add 200 ticks instead of 100.
    mLastCycleCount = std::max(now, mLastCycleCount);
    return mElapsedSeconds >= condition->mSeconds;
}

// ---- Input ----

DlgConditionInstanceInput::DlgConditionInstanceInput(DlgCondition* condition) : DlgConditionInstance(condition)
{
    // The number must be taken before the registry entry is made, since it is the entry's key.
    TakeUniqueID(msInputUIDGenerator);
    msInputStates[miUniqueID] = false;
}

DlgConditionInstanceInput::~DlgConditionInstanceInput()
{
    msInputStates.erase(miUniqueID);
}

bool DlgConditionInstanceInput::Evaluate(DlgContext* /*context*/)
{
    if (!mbActive)
        return false;
    // A lookup by find adds nothing, so an input whose entry was removed stays false instead of
    // coming back into the registry.
    const auto found = msInputStates.find(miUniqueID);
    return found != msInputStates.end() && found->second;
}

bool* DlgConditionInstanceInput::SetInputState(int32_t uid, bool state)
{
    const auto found = msInputStates.find(uid);
    if (found == msInputStates.end())
        return nullptr;
    found->second = state;
    // The pointer leads into the registry entry and must not be used once that entry is erased.
    return &found->second;
}

bool DlgConditionInstanceInput::RemoveInputState(int32_t uid)
{
    return msInputStates.erase(uid) != 0;
}

void DlgConditionInstanceInput::CollectInputUIDs(DCArray<int32_t>& out, bool state)
{
    out.ClearElements();
    for (const auto& entry : msInputStates) {
        if (entry.second == state)
            out.AppendElement(entry.first);
    }
}

// ---- Sets ----

DlgConditionSetInstance::DlgConditionSetInstance(DlgConditionSet* conditions)
{
    if (conditions == nullptr)
        return;
    for (int i = 0; i < conditions->GetNumConditions(); ++i) {
        DlgCondition* condition = conditions->GetCondition(i);
        DlgConditionInstance* instance = condition != nullptr ? condition->CreateInstance() : nullptr;
        // Null conditions and unknown kinds are left out and don't block the set; if nothing
        // remains, the set holds.
        if (instance == nullptr)
            continue;
        instance->SetActive(true);
        const int before = mConditionInstances.GetSize();
        mConditionInstances.AppendElement(instance);
        if (mConditionInstances.GetSize() == before)
            delete instance;  // no room: the condition is left out rather than leaked
        else if (dynamic_cast<DlgConditionInstanceInput*>(instance) != nullptr)
            ++mInputCount;
    }
    // Counted after the skips, so a set of three conditions with two left out takes the short path
    // too. The exact typeid matters: a derived class could override Evaluate, which a caller using
    // mpOnlyTime would bypass.
    if (mConditionInstances.GetSize() == 1) {
        mpOnly = mConditionInstances[0];
        if (typeid(*mpOnly) == typeid(DlgConditionInstanceTime) &&
            static_cast<DlgConditionInstanceTime*>(mpOnly)->IsOverTimeCondition())
            mpOnlyTime = static_cast<DlgConditionInstanceTime*>(mpOnly);
    }
}

DlgConditionSetInstance::~DlgConditionSetInstance()
{
    for (int i = 0; i < mConditionInstances.GetSize(); ++i)
        delete mConditionInstances[i];
    mConditionInstances.ClearElements();
    // Both pointers alias an array element that was just deleted, so they are only cleared.
    mpOnly = nullptr;
    mpOnlyTime = nullptr;
}

bool DlgConditionSetInstance::EvaluateEach(DlgContext* context)
{
    // A time condition behind a false one isn't asked, but loses no time: its next evaluation
    // covers the whole gap since its last reading, at the scale of that later moment.
    for (int i = 0; i < mConditionInstances.GetSize(); ++i) {
        if (!mConditionInstances[i]->Evaluate(context))
            return false;
    }
    return true;
}

bool DlgConditionSetInstance::GetInputUID(int32_t& uid) const
{
    uid = -1;
    for (int i = 0; i < mConditionInstances.GetSize(); ++i) {
        const auto* input = dynamic_cast<const DlgConditionInstanceInput*>(mConditionInstances[i]);
        if (input == nullptr)
            continue;
        // The scan goes on after a find, so inputs 4 and 7 give one warning and the answer 7.
        if (uid != -1)
            ConsoleLine(0, nullptr) << "Warning, DlgConditionSetInstance has > 1 input instances...";
        uid = input->miUniqueID;
    }
    return uid != -1;
}
