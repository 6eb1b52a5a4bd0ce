#include "os/QuitSignals.h"

#include <csignal>
#include <ctime>
#include <unistd.h>

namespace os {

namespace {

constexpr time_t kSecondSignalWindow = 5;

volatile sig_atomic_t gQuitSignal = 0;
// Written and read only inside the handler, which blocks both signals while it runs.
timespec gFirstAt{};
QuitSignalHook gHook = nullptr;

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
    return Install(SIGINT, OnQuitSignal) && Install(SIGTERM, OnQuitSignal);
}

void RemoveQuitSignals()
{
    Install(SIGINT, SIG_DFL);
    Install(SIGTERM, SIG_DFL);
    gHook = nullptr;
    gQuitSignal = 0;
}

int GetQuitSignal() { return gQuitSignal; }

void ClearQuitSignal() { gQuitSignal = 0; }

}  // namespace os
