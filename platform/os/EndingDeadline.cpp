#include "os/EndingDeadline.h"

#include <algorithm>
#include <atomic>

namespace os {

namespace {

using Clock = std::chrono::steady_clock;

// The deadline as ticks of the steady clock; kNone while no ending runs.
constexpr Clock::rep kNone = Clock::duration::max().count();
std::atomic<Clock::rep> gDeadline{kNone};
// A quit's deadline, kept apart from the scopes so that neither undoes the other.
std::atomic<Clock::rep> gQuitDeadline{kNone};
static_assert(std::atomic<Clock::rep>::is_always_lock_free, "set from a signal handler");

Clock::time_point Current()
{
    return Clock::time_point(Clock::duration(gDeadline.load(std::memory_order_acquire)));
}

} // namespace

Ending::Ending(std::chrono::milliseconds within) : mOuter(Current()), mbOuter(IsEnding())
{
    const Clock::time_point mine = Clock::now() + within;
    gDeadline.store((mbOuter ? std::min(mine, mOuter) : mine).time_since_epoch().count(), std::memory_order_release);
}

Ending::~Ending()
{
    gDeadline.store(mbOuter ? mOuter.time_since_epoch().count() : kNone, std::memory_order_release);
}

bool IsEnding()
{
    return gDeadline.load(std::memory_order_acquire) != kNone || gQuitDeadline.load(std::memory_order_acquire) != kNone;
}

Clock::time_point Bound(Clock::time_point own)
{
    const Clock::rep quit = gQuitDeadline.load(std::memory_order_acquire);
    if (quit != kNone)
        own = std::min(own, Clock::time_point(Clock::duration(quit)));
    return gDeadline.load(std::memory_order_acquire) != kNone ? std::min(own, Current()) : own;
}

void StartQuitDeadline(long long nowNs, long withinMs)
{
    const auto at = std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nowNs) +
                                                                std::chrono::milliseconds(withinMs));
    gQuitDeadline.store(at.count(), std::memory_order_release);
}

void ClearQuitDeadline() { gQuitDeadline.store(kNone, std::memory_order_release); }

Clock::time_point BoundFromNow(std::chrono::nanoseconds own)
{
    const Clock::time_point now = Clock::now();
    // A wait so long that the clock would overflow is as good as one without end.
    const Clock::time_point mine =
        own >= Clock::time_point::max() - now ? Clock::time_point::max() : now + std::chrono::duration_cast<Clock::duration>(own);
    return Bound(mine);
}

} // namespace os
