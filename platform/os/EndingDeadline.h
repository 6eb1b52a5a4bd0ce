#pragma once
// One deadline for every wait of the program's ending. A shut-down waits for several things that
// run beside it (conversions, a device's threads, movies let go of, sound); each of them has a
// deadline of its own, and waited out one after another they would add up. While an Ending lives,
// every wait that asks Bound waits until its own deadline or the ending's, whichever comes first,
// so that the sum of them is bounded, not each of them; a wait past the ending's deadline does not
// wait at all. Without an Ending each wait keeps its own deadline.
//
// A quit asked from outside starts the same kind of deadline at once (StartQuitDeadline), from the
// moment it was asked rather than from the shut-down's start: whatever the program was doing when
// the quit came, the waits after it end within one span of it.
//
// Main thread for the scope; Bound may be asked from any thread.

#include <chrono>

namespace os {

class Ending {
public:
    // The waits from here on end at most `within` from now. Scopes do not nest: an inner one
    // keeps the outer's deadline when that is earlier.
    explicit Ending(std::chrono::milliseconds within);
    ~Ending();
    Ending(const Ending&) = delete;
    Ending& operator=(const Ending&) = delete;

private:
    std::chrono::steady_clock::time_point mOuter;
    bool mbOuter;
};

// The deadline a wait that would wait until `own` keeps to.
std::chrono::steady_clock::time_point Bound(std::chrono::steady_clock::time_point own);
// The same for a wait of `own` from now.
std::chrono::steady_clock::time_point BoundFromNow(std::chrono::nanoseconds own);
// Whether an Ending lives.
bool IsEnding();

// The waits from here on end at most `withinMs` after `nowNs` (steady clock ticks), until taken
// back. Async-signal-safe: a quit's signal handler starts it.
void StartQuitDeadline(long long nowNs, long withinMs);
void ClearQuitDeadline();

} // namespace os
