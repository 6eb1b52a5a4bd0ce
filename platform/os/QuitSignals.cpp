#include "os/QuitSignals.h"

#include "os/EndingDeadline.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <time.h>
#include <unistd.h>

namespace os {

namespace {

constexpr time_t kSecondSignalWindow = 5;
// How often the forced end looks at the program once a request came.
constexpr long kWatchEveryMs = 250;

volatile sig_atomic_t gQuitSignal = 0;
// Written and read only inside the handler, which blocks both signals while it runs.
timespec gFirstAt{};
QuitSignalHook gHook = nullptr;
QuitEndBounds gBounds;

std::atomic<unsigned long> gProgress{0};
static_assert(std::atomic<unsigned long>::is_always_lock_free, "noted from signal handlers");

// The forced end's watch: set by the request's handler before it starts the timer, then read and
// written only in the timer's handler.
timespec gRequestAt{};
unsigned long gSeenProgress = 0;
timespec gStillSinceCpu{};  // the process's processor time at the last progress the watch saw

// A repeating timer made while the handlers are installed, started only from the quit handler
// (timer_settime is safe there).
timer_t gEndTimer{};
bool gbEndTimerMade = false;

timespec Now(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now;
}

long MsBetween(const timespec& earlier, const timespec& later)
{
    return long(later.tv_sec - earlier.tv_sec) * 1000 + (later.tv_nsec - earlier.tv_nsec) / 1000000;
}

void SetEndTimer(long everyMs)
{
    if (!gbEndTimerMade)
        return;
    itimerspec when{};
    when.it_value.tv_sec = everyMs / 1000;
    when.it_value.tv_nsec = (everyMs % 1000) * 1000000L;
    when.it_interval = when.it_value;
    timer_settime(gEndTimer, 0, &when, nullptr);
}

template <size_t N>
[[noreturn]] void EndNow(const char (&line)[N])
{
    const ssize_t written = write(STDERR_FILENO, line, N - 1);
    (void)written;
    _exit(128 + (gQuitSignal != 0 ? gQuitSignal : SIGTERM));
}

void OnEndTimer(int)
{
    if (gQuitSignal == 0)
        return;  // a tick already on its way when the request was taken back
    const timespec cpu = Now(CLOCK_PROCESS_CPUTIME_ID);
    const unsigned long progress = gProgress.load(std::memory_order_relaxed);
    if (progress != gSeenProgress) {
        gSeenProgress = progress;
        gStillSinceCpu = cpu;
    }
    if (MsBetween(gRequestAt, Now(CLOCK_MONOTONIC)) >= gBounds.endWithinMs)
        EndNow("zarn: still running long after being asked to quit; ending now\n");
    if (MsBetween(gStillSinceCpu, cpu) >= gBounds.stuckCpuMs)
        EndNow("zarn: making no progress after being asked to quit; ending now\n");
}

bool WithinWindow(const timespec& earlier, const timespec& now)
{
    const time_t seconds = now.tv_sec - earlier.tv_sec;
    return seconds < kSecondSignalWindow ||
           (seconds == kSecondSignalWindow && now.tv_nsec < earlier.tv_nsec);
}

void OnQuitSignal(int signal)
{
    const timespec now = Now(CLOCK_MONOTONIC);
    if (gQuitSignal != 0 && WithinWindow(gFirstAt, now))
        _exit(128 + signal);
    if (gQuitSignal == 0) {
        gRequestAt = now;
        gSeenProgress = gProgress.load(std::memory_order_relaxed);
        gStillSinceCpu = Now(CLOCK_PROCESS_CPUTIME_ID);
        StartQuitDeadline(static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, gBounds.waitsWithinMs);
    }
    gFirstAt = now;
    gQuitSignal = signal;
    SetEndTimer(kWatchEveryMs);
    if (QuitSignalHook hook = gHook)
        hook();
}

bool Install(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    // No handler of these runs inside another on the same thread.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    sigaddset(&action.sa_mask, SIGALRM);
    // Waits in the main loop go on after the handler; the loop looks at the request itself.
    action.sa_flags = SA_RESTART;
    return sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

bool InstallQuitSignals(QuitSignalHook hook, QuitEndBounds bounds)
{
    gHook = hook;
    gBounds = bounds;
    if (!gbEndTimerMade && Install(SIGALRM, OnEndTimer)) {
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGALRM;
        gbEndTimerMade = timer_create(CLOCK_MONOTONIC, &event, &gEndTimer) == 0;
    }
    // Without the timer a request still ends the run through the shutdown, only unbounded.
    // A closed terminal (SIGHUP) asks as the others do: the run still keeps its preferences.
    return Install(SIGINT, OnQuitSignal) && Install(SIGTERM, OnQuitSignal) && Install(SIGHUP, OnQuitSignal);
}

void RemoveQuitSignals()
{
    Install(SIGINT, SIG_DFL);
    Install(SIGTERM, SIG_DFL);
    Install(SIGHUP, SIG_DFL);
    if (gbEndTimerMade) {
        timer_delete(gEndTimer);
        gbEndTimerMade = false;
    }
    Install(SIGALRM, SIG_DFL);
    gHook = nullptr;
    gQuitSignal = 0;
    ClearQuitDeadline();
}

int GetQuitSignal() { return gQuitSignal; }

void ClearQuitSignal()
{
    SetEndTimer(0);
    gQuitSignal = 0;
    ClearQuitDeadline();
}

bool SleepUnlessQuit(unsigned milliseconds)
{
    // In slices: the signal may be handled on another thread, which leaves this one asleep.
    constexpr long kSliceMs = 10;
    timespec end = Now(CLOCK_MONOTONIC);
    end.tv_sec += time_t(milliseconds / 1000);
    end.tv_nsec += long(milliseconds % 1000) * 1000000L;
    if (end.tv_nsec >= 1000000000L)
        end.tv_sec += 1, end.tv_nsec -= 1000000000L;
    for (;;) {
        if (gQuitSignal != 0)
            return false;
        const long left = MsBetween(Now(CLOCK_MONOTONIC), end);
        if (left <= 0)
            return true;
        const long slice = left < kSliceMs ? left : kSliceMs;
        timespec step{0, slice * 1000000L};
        nanosleep(&step, nullptr);
    }
}

void NoteQuitProgress() { gProgress.fetch_add(1, std::memory_order_relaxed); }

}  // namespace os
