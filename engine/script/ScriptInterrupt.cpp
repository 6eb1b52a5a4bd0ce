/*
 * Makes running scripts fail from outside through Lua's interrupt, and runs the threads that
 * decide when. The main loop bumps a counter through NoteProgress, and the watch thread asks for
 * an interrupt check when that counter stands still too long. A Budget has its own timer thread,
 * which raises the interrupt when the time runs out. Both threads sleep on a condition variable
 * and are joined before the state they share is deleted.
 */
#include "script/ScriptInterrupt.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>

extern "C" {
#include "lua.h"
}

namespace ScriptInterrupt {

namespace {

// A signal handler may write this, hence the volatile sig_atomic_t.
volatile sig_atomic_t gRaised = 0;
std::atomic<uint64_t> gProgress{0};

struct Watch {
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
    bool bStop = false;
};
// Never freed when the process ends without StopWatch (exit from a fatal report): the thread
// may still be waiting on it then.
Watch* gpWatch = nullptr;

void RunWatch(Watch* watch, uint32_t stuckMs)
{
    using Clock = std::chrono::steady_clock;
    const std::chrono::milliseconds stuck(stuckMs);
    // Looks four times per stuck period but at most every 10 ms: 2000 gives 500, 20 gives 10.
    const std::chrono::milliseconds tick(stuckMs / 4 > 10 ? stuckMs / 4 : 10);
    uint64_t seen = gProgress.load(std::memory_order_relaxed);
    Clock::time_point movedAt = Clock::now();
    Clock::time_point askedAt = movedAt;
    std::unique_lock<std::mutex> lock(watch->mutex);
    while (!watch->wake.wait_for(lock, tick, [watch] { return watch->bStop; })) {
        const uint64_t progress = gProgress.load(std::memory_order_relaxed);
        const Clock::time_point now = Clock::now();
        if (progress != seen) {
            seen = progress;
            movedAt = now;
        } else if (now - movedAt >= stuck && now - askedAt >= stuck) {
            askedAt = now;
            lua_requestinterruptcheck();
        }
    }
}

}  // namespace

void Raise()
{
    gRaised = 1;
    lua_interrupt(1);
}

void Lower()
{
    // The reverse order of Raise, so IsRaised holds for as long as the Lua interrupt is on.
    lua_interrupt(0);
    gRaised = 0;
}

bool IsRaised() { return gRaised != 0; }

void StartWatch(Check check, uint32_t stuckMs)
{
    if (gpWatch != nullptr || check == nullptr)
        return;
    // Installed before the thread starts, so its first request already finds the check.
    lua_setinterruptcheck(check);
    NoteProgress();
    gpWatch = new Watch;
    gpWatch->thread = std::thread(RunWatch, gpWatch, stuckMs);
}

void StopWatch()
{
    if (gpWatch == nullptr)
        return;
    {
        // Setting the flag under the mutex keeps the thread from missing the wake-up between
        // testing bStop and going to sleep.
        std::lock_guard<std::mutex> lock(gpWatch->mutex);
        gpWatch->bStop = true;
    }
    gpWatch->wake.notify_all();
    gpWatch->thread.join();
    delete gpWatch;
    gpWatch = nullptr;
    lua_setinterruptcheck(nullptr);
}

void NoteProgress() { gProgress.fetch_add(1, std::memory_order_relaxed); }

struct Budget::Timer {
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
    bool bEnded = false;
    std::atomic<bool> bSpent{false};
};

Budget::Budget(uint32_t ms) : mpTimer(new Timer)
{
    Timer* timer = mpTimer;
    auto run = [timer, ms] {
        std::unique_lock<std::mutex> lock(timer->mutex);
        if (!timer->wake.wait_for(lock, std::chrono::milliseconds(ms), [timer] { return timer->bEnded; })) {
            // A quit that raised it first keeps it raised: nothing of the budget's to lower then.
            if (!IsRaised()) {
                // Set before Raise, so whoever meets the interrupt already sees Spent() as true.
                timer->bSpent = true;
                Raise();
            }
        }
    };
    // Without a thread to time it, the work runs unbudgeted, as it did before budgets.
    try {
        timer->thread = std::thread(run);
    } catch (const std::system_error&) {
    }
}

Budget::~Budget()
{
    {
        std::lock_guard<std::mutex> lock(mpTimer->mutex);
        mpTimer->bEnded = true;
    }
    mpTimer->wake.notify_all();
    // Not joinable when the constructor could not start the thread. After the join bSpent can no
    // longer change, so the test below is final.
    if (mpTimer->thread.joinable())
        mpTimer->thread.join();
    if (mpTimer->bSpent)
        Lower();
    delete mpTimer;
}

bool Budget::Spent() const { return mpTimer->bSpent; }

}  // namespace ScriptInterrupt
