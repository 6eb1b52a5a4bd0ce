#pragma once
// The run-time side of the conditions a wait node or a choice waits on: one instance per model
// condition, holding what the test needs between frames (a running clock, an input number). The
// model conditions are shared, read-only graph data reached by weak pointer; a condition that has
// been destroyed makes its instance false.

#include "dialog/graph/DlgCondition.h"
#include "foundation/DCArray.h"
#include "foundation/Map.h"
#include "foundation/WeakPtr.h"
#include "resources/UID.h"

#include <cstdint>

class DlgContext;

class DlgConditionInstance {
public:
    explicit DlgConditionInstance(DlgCondition* condition) : mpCondition(condition) {}
    DlgConditionInstance(const DlgConditionInstance&) = delete;
    DlgConditionInstance& operator=(const DlgConditionInstance&) = delete;
    virtual ~DlgConditionInstance() = default;

    // The context is accepted by every kind and used by none.
    virtual bool Evaluate(DlgContext* context) = 0;
    virtual void SetActive(bool active) { mbActive = active; }

    // The instance of the condition's own kind; null for a kind the runtime does not know.
    static DlgConditionInstance* CreateFor(DlgCondition& condition);

    bool mbActive = true;
    WeakPtr<DlgCondition> mpCondition;
};

class DlgConditionInstanceRule : public DlgConditionInstance {
public:
    explicit DlgConditionInstanceRule(DlgCondition* condition);
    // The rule's conditions; false for a condition of another kind or one that is gone.
    bool Evaluate(DlgContext* context) override;

private:
    DlgConditionRule* mpRuleCondition;  // the condition as its kind (null: another kind), while it lives
};

// Counts scaled seconds only while it is evaluated: the time between two evaluations is added at
// the second, scaled by the time scale of that moment. The clock starts at SetActive(true).
class DlgConditionInstanceTime : public DlgConditionInstance {
public:
    // The clock reading of a pass over the runs, and what it adds to a clock last counted at the
    // reading of the pass before (a run that waited through that pass), at the time scale then.
    struct PassReading {
        uint64_t ticks;
        double secondsPerTick;
        uint64_t previousTicks;
        uint64_t stepCountedTicks;  // what such a clock keeps as its last reading
        uint32_t stepScaleBits;
        float stepSeconds;
    };

    // While one lives, every time condition reads the clock as it was when the first began: an
    // executor's pass over its runs reads it once, not once a condition.
    class ClockPass {
    public:
        ClockPass();
        ~ClockPass();
        ClockPass(const ClockPass&) = delete;
        ClockPass& operator=(const ClockPass&) = delete;
        const PassReading& GetReading() const { return sPass; }
    };

    explicit DlgConditionInstanceTime(DlgCondition* condition);
    bool Evaluate(DlgContext* context) override;
    void SetActive(bool active) override;

    // For an instance made over a time condition (IsOverTimeCondition), in the pass of that
    // reading: when Evaluate would answer false, does what Evaluate does and answers true;
    // otherwise (the time has come) does nothing and answers false. Inline for the executor's
    // frame loop (DlgTimedWait.h).
    inline bool CountWhileFalse(const PassReading& pass);
    bool IsOverTimeCondition() const { return mpTimeCondition != nullptr; }

    uint64_t mLastCycleCount = 0;
    float mElapsedSeconds = 0.0f;

private:
    static uint64_t ReadClock();
    // The seconds between two readings, scaled; none when the later one is not later.
    static float ScaledSeconds(uint64_t now, uint64_t last, double secondsPerTick, float timeScale)
    {
        // A pass's reading may predate a clock started during that pass: no time has gone by then.
        const uint64_t delta = now > last ? now - last : 0;
        float seconds = float(double(delta) * secondsPerTick);
        seconds *= timeScale;
        return seconds;
    }
    // The seconds counted at the reading now.
    float ElapsedAt(uint64_t now, double secondsPerTick, float timeScale) const
    {
        return mElapsedSeconds + ScaledSeconds(now, mLastCycleCount, secondsPerTick, timeScale);
    }

    // The reading of the pass that lives (of the last one outside a pass); all 0 before the first.
    static inline PassReading sPass{};
    static inline int sPassDepth = 0;

    DlgConditionTime* mpTimeCondition;  // the condition as its kind (null: another kind), while it lives
};

// An input the player gives: its number and state live in a registry for as long as the
// instance does, and whoever handles the input stores the state there.
class DlgConditionInstanceInput : public DlgConditionInstance, public UID::Owner {
public:
    explicit DlgConditionInstanceInput(DlgCondition* condition);
    ~DlgConditionInstanceInput() override;
    bool Evaluate(DlgContext* context) override;

    // The stored state of a live input, or null (nothing stored) for a number without entry.
    static bool* SetInputState(int32_t uid, bool state);
    static bool RemoveInputState(int32_t uid);
    // The numbers whose state equals the given one, ascending.
    static void CollectInputUIDs(DCArray<int32_t>& out, bool state);

    static UID::Generator msInputUIDGenerator;
    static Map<int32_t, bool> msInputStates;
};

// The instances of a condition set, in the set's order, all active; they all must hold.
class DlgConditionSetInstance {
public:
    explicit DlgConditionSetInstance(DlgConditionSet* conditions);
    DlgConditionSetInstance(const DlgConditionSetInstance&) = delete;
    DlgConditionSetInstance& operator=(const DlgConditionSetInstance&) = delete;
    virtual ~DlgConditionSetInstance();

    // True for an empty set; stops at the first false.
    bool EvaluateConditions(DlgContext* context)
    {
        if (mpOnly != nullptr && mConditionInstances.GetSize() == 1)
            return mpOnly->Evaluate(context);
        return EvaluateEach(context);
    }
    // The number of the set's input instance (the last one, with a warning, when there are
    // several); false and -1 without one.
    bool GetInputUID(int32_t& uid) const;
    // How many input conditions the set holds.
    int GetInputCount() const { return mInputCount; }

    // The set's one condition while that is a time condition (of that very class), else null.
    DlgConditionInstanceTime* GetOnlyTime() const
    {
        return mpOnlyTime != nullptr && mConditionInstances.GetSize() == 1 ? mpOnlyTime : nullptr;
    }

    DCArray<DlgConditionInstance*> mConditionInstances;  // owned

private:
    bool EvaluateEach(DlgContext* context);

    int mInputCount = 0;
    // The instance of a set of one condition, the common case, reached without the array.
    DlgConditionInstance* mpOnly = nullptr;
    // The same while it is a time condition made over a time condition: its frames need no
    // virtual call.
    DlgConditionInstanceTime* mpOnlyTime = nullptr;
};
