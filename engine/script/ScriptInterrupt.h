#pragma once
// Stops every running script from outside the script frame. A quit request raises it, so that a
// script that never returns (a loop that keeps calling functions, which the instruction watchdog
// lets run) fails with a script error, the frame ends and the engine can shut down normally. While
// raised, every script fails at its next instruction, including one that catches the error.

namespace ScriptInterrupt {

// Both are safe to call from a signal handler.
void Raise();
void Lower();
bool IsRaised();

}  // namespace ScriptInterrupt
