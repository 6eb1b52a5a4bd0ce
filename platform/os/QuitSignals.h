#pragma once
// SIGINT and SIGTERM as a request to end the program the ordinary way. The first one is recorded
// for the main loop to see and passed to a hook that runs inside the handler; a second one within
// five seconds ends the process at once (exit code 128 + the signal), for a program that does not
// end by itself. A signal more than five seconds after the last counts as a first one again.
// Whatever the main thread is doing (blocked in a system call, a long shutdown), a request not
// taken back ends the process kEndWithinMs after it came, with a line on the standard error and
// the same exit code.

namespace os {

// Runs inside the signal handler: only async-signal-safe work (setting flags).
using QuitSignalHook = void (*)();

constexpr long kEndWithinMs = 1500;

// Installs the handlers (again, with the new hook, when called twice). False when the system
// refuses them.
bool InstallQuitSignals(QuitSignalHook hook);
// Puts the default handlers back and forgets any request.
void RemoveQuitSignals();

// The signal that asked the program to end, or 0 when none has.
int GetQuitSignal();
// Takes the request back: the process is not ended for it.
void ClearQuitSignal();

}  // namespace os
