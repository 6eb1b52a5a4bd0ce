/*
 * Keeps two registries of counters: a linked list that each counter joins on construction and
 * leaves on destruction, and a growable array of roots filled through AddRoot. Neither is locked
 * here.
 */
#include "foundation/PerfCounter.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "foundation/Timer.h"

#include <cstring>

namespace {
// Constant initialization makes the list usable by counters constructed during the static
// initialization of other files.
constinit LinkedList<PerfCounter, 0> sCounters;

constinit PerfCounter** sRoots = nullptr;
constinit uint32_t sRootCount = 0;
constinit uint32_t sRootCapacity = 0;
}

PerfCounter::ChildCallInfo::ChildCallInfo()
    : mStartTicks(Timer::ReadCycleCounter())
{
}

PerfCounter::PerfCounter(const String& name)
    : mName(name)
{
    sCounters.PushBack(this);
}

PerfCounter::~PerfCounter()
{
    sCounters.Remove(this);
    // Does nothing for a counter that is not a root, since the search finds no match.
    RemoveRoot(this);
}

const LinkedList<PerfCounter, 0>& PerfCounter::GetList()
{
    return sCounters;
}

void PerfCounter::AddRoot(PerfCounter* counter)
{
    if (sRootCount == sRootCapacity) {
        const uint32_t capacity = sRootCapacity == 0 ? 8 : sRootCapacity * 2;
        void* grown = GetHeap().Realloc(sRoots, uint32_t(capacity * sizeof(PerfCounter*)));
        // sRoots and its capacity change only after this test, so a failed growth leaves out just
        // the new counter.
        if (grown == nullptr) {
            ConsoleLine(0, nullptr) << "PerfCounter: no room to add root counter \"" << counter->GetName() << "\"";
            return;
        }
        sRoots = static_cast<PerfCounter**>(grown);
        sRootCapacity = capacity;
    }
    sRoots[sRootCount++] = counter;
}

void PerfCounter::RemoveRoot(PerfCounter* counter)
{
    for (uint32_t i = 0; i < sRootCount; ++i) {
        if (sRoots[i] == counter) {
            // Closes the gap and keeps the order: removing index 1 of 4 moves two pointers down.
            // The ranges overlap, hence memmove.
            std::memmove(sRoots + i, sRoots + i + 1, (sRootCount - i - 1) * sizeof(PerfCounter*));
            --sRootCount;
            return;
        }
    }
}

uint32_t PerfCounter::GetRootCount()
{
    return sRootCount;
}

PerfCounter* PerfCounter::GetRoot(uint32_t index)
{
    return index < sRootCount ? sRoots[index] : nullptr;
}

PerfCounter& PerfCounter::GetTop()
{
    static PerfCounter top(String("top"));
    // A static initializer runs once, so later calls do not add the root again.
    static const bool added = (AddRoot(&top), true);
    (void)added;
    return top;
}
