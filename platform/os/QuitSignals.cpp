#include "os/QuitSignals.h"

#include <csignal>
#include <ctime>
#include <time.h>
#include <unistd.h>

namespace os {

namespace {

constexpr time_t kSecondSignalWindow = 5;

volatile sig_atomic_t gQuitSignal = 0;
// Written and read only inside the handler, which blocks both signals while it runs.
timespec gFirstAt{};
// ZARN_NOT_A_SEAM(gHook, "a platform callback replaced only by a test's, or the process's own signal handling")
QuitSignalHook gHook = nullptr;

// The end that a request sets going: a one-shot timer whose signal ends the process. Made while
// the handlers are installed, armed only from the handler (timer_settime is safe there).
timer_t gEndTimer{};
bool gbEndTimerMade = false;

void SetEndTimer(long ms)
{
    if (!gbEndTimerMade)
        return;
    itimerspec when{};
    when.it_value.tv_sec = ms / 1000;
    when.it_value.tv_nsec = (ms % 1000) * 1000000L;
    timer_settime(gEndTimer, 0, &when, nullptr);
}

void OnEndTimer(int)
{
    static const char kLine[] = "zarn: still running well after being asked to quit; ending now\n";
    const ssize_t written = write(STDERR_FILENO, kLine, sizeof kLine - 1);
    (void)written;
    _exit(128 + (gQuitSignal != 0 ? gQuitSignal : SIGTERM));
}

bool WithinWindow(const timespec& earlier, const timespec& now)
{
    const time_t seconds = now.tv_sec - earlier.tv_sec;
    return seconds < kSecondSignalWindow ||
           (seconds == kSecondSignalWindow && now.tv_nsec < earlier.tv_nsec);
}

void OnQuitSignal(int signal)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (gQuitSignal != 0 && WithinWindow(gFirstAt, now))
        _exit(128 + signal);
    gFirstAt = now;
    gQuitSignal = signal;
    SetEndTimer(kEndWithinMs);
    if (QuitSignalHook hook = gHook)
        hook();
}

bool Install(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    // Waits in the main loop go on after the handler; the loop looks at the request itself.
    action.sa_flags = SA_RESTART;
    return sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

bool InstallQuitSignals(QuitSignalHook hook)
{
    gHook = hook;
    if (!gbEndTimerMade && Install(SIGALRM, OnEndTimer)) {
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGALRM;
        gbEndTimerMade = timer_create(CLOCK_MONOTONIC, &event, &gEndTimer) == 0;
    }
    // Without the timer a request still ends the run through the shutdown, only unbounded.
    return Install(SIGINT, OnQuitSignal) && Install(SIGTERM, OnQuitSignal);
}

void RemoveQuitSignals()
{
    Install(SIGINT, SIG_DFL);
    Install(SIGTERM, SIG_DFL);
    if (gbEndTimerMade) {
        timer_delete(gEndTimer);
        gbEndTimerMade = false;
    }
    Install(SIGALRM, SIG_DFL);
    gHook = nullptr;
    gQuitSignal = 0;
}

int GetQuitSignal() { return gQuitSignal; }

void ClearQuitSignal()
{
    SetEndTimer(0);
    gQuitSignal = 0;
}

}  // namespace os
