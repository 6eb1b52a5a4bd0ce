#pragma once
// SIGINT, SIGTERM and SIGHUP (a closed terminal) as a request to end the program the ordinary way. The first one is recorded
// for the main loop to see and passed to a hook that runs inside the handler; a second one within
// five seconds ends the process at once (exit code 128 + the signal), for a program that does not
// end by itself. A signal more than five seconds after the last counts as a first one again.
//
// A request not taken back ends the process, with a line on the standard error and the same exit
// code, once the program is stuck on its way out rather than slow: when it has used stuckCpuMs of
// processor time without noting progress (a loop that never ends), or at the latest endWithinMs
// after the request, whatever it did (a wait for something that never comes). Processor time is
// what a loaded machine hands out slowly, so a shutdown that keeps moving there is not cut short.
//
// A request also starts the ending's deadline (os/EndingDeadline.h) at once: every wait that keeps
// to it ends within waitsWithinMs of the request, however late the shutdown itself begins.

namespace os {

// Runs inside the signal handler: only async-signal-safe work (setting flags).
using QuitSignalHook = void (*)();

struct QuitEndBounds {
    long stuckCpuMs = 5000;
    long endWithinMs = 60000;
    long waitsWithinMs = 1500;
};

// Installs the handlers (again, with the new hook and bounds, when called twice). False when the
// system refuses them.
bool InstallQuitSignals(QuitSignalHook hook, QuitEndBounds bounds = {});
// Puts the default handlers back and forgets any request.
void RemoveQuitSignals();

// The signal that asked the program to end, or 0 when none has.
int GetQuitSignal();
// Takes the request back: the process is not ended for it.
void ClearQuitSignal();

// Sleeps the time unless a quit is asked (or was already): false when a quit cut it short. For
// waits the program could do without, such as holding a picture on the screen.
bool SleepUnlessQuit(unsigned milliseconds);

// The program moved on towards its end (a frame ran, a step of the shutdown is done). Safe from
// any thread and inside a signal handler.
void NoteQuitProgress();

}  // namespace os
