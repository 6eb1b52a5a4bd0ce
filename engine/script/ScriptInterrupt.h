#pragma once
// Stops every running script from outside the script frame. A quit request raises it, so that a
// script that never returns (a loop that keeps calling functions, which the instruction watchdog
// lets run) fails with a script error, the frame ends and the engine can shut down normally. While
// raised, every script fails at its next instruction, including one that catches the error.
//
// A quit that arrives as a window message cannot reach a handler while a script holds the frame,
// so a watch thread notices a frame that has not ended for a while and has the running script
// call a check on the main thread, which looks for such a message and may raise the interrupt.

#include <cstdint>

namespace ScriptInterrupt {

// Both are safe to call from a signal handler.
void Raise();
void Lower();
bool IsRaised();

// Starts the watch: once the main loop has not noted progress for stuckMs, the running script
// calls check (on its own thread) at its next instruction, and again every stuckMs while stuck.
using Check = void (*)();
void StartWatch(Check check, uint32_t stuckMs);
void StopWatch();
// The main loop is moving (once per pass of the pump, and while it waits for messages).
void NoteProgress();

// A time budget for scripts that run where nothing else would stop them (the finalisers of a
// closing state): once ms have passed the interrupt is raised, so the scripts still running fail
// at their next instruction. Its end lowers the interrupt again if the budget raised it.
class Budget {
public:
    explicit Budget(uint32_t ms);
    ~Budget();
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;
    // Whether the time ran out before the end.
    bool Spent() const;

private:
    struct Timer;
    Timer* mpTimer;
};

}  // namespace ScriptInterrupt
