#pragma once
// A named profiling counter. Every counter sits in one global list in construction order, and
// the roots of the counter trees (the "top" counter) are also kept in a root array. The engine
// makes its counters at start-up and keeps them to process exit; it records no timings in them.

#include "foundation/LinkedList.h"
#include "foundation/Map.h"
#include "foundation/String.h"

#include <cstdint>

class PerfCounter : public ListNode<PerfCounter, 0> {
public:
    struct ChildCallInfo {
        ChildCallInfo();  // stamps the cycle count of its creation
        uint64_t mStartTicks;
        int32_t mCalls = 0;
        int32_t mTicks = 0;
    };
    using ChildCallMap = Map<PerfCounter*, ChildCallInfo>;

    explicit PerfCounter(const String& name);
    ~PerfCounter();
    PerfCounter(const PerfCounter&) = delete;
    PerfCounter& operator=(const PerfCounter&) = delete;

    const String& GetName() const { return mName; }
    const ChildCallMap& GetChildCalls() const { return mChildCalls; }

    static const LinkedList<PerfCounter, 0>& GetList();

    // The root counters, in the order they were added; the array starts with room for 8 and
    // doubles. A counter leaves it when it is destroyed.
    static void AddRoot(PerfCounter* counter);
    static uint32_t GetRootCount();
    static PerfCounter* GetRoot(uint32_t index);

    // "top", the root of the engine's counters, made and added to the roots on first use.
    static PerfCounter& GetTop();

private:
    static void RemoveRoot(PerfCounter* counter);

    // Kept in the counter's layout, always 0: the engine records no timings.
    [[maybe_unused]] int32_t mCalls = 0;
    String mName;
    [[maybe_unused]] int32_t mTicks = 0;
    [[maybe_unused]] int32_t mChildTicks = 0;
    ChildCallMap mChildCalls;
};
