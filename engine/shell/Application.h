#pragma once
// The process-wide application set-up and the message pump. Each pump pass runs one engine frame,
// polls the exit actions and then dispatches every waiting message, so frames and window messages
// take turns on the main thread.

#include "window/MessagePump.h"

class Application {
public:
    static bool Initialize();
    // Pumps until a quit message is seen.
    static int Run();
    static int Idle();
    static void PumpMessages();
    static void Shutdown();
    // SetCursorVisible stays with the rest of this interface, though nothing in the engine calls it.
    static void SetCursorVisible(bool visible);
    // Over the active window, the system's pointer shows while the window asks for it or the
    // engine's cursor draws nothing; elsewhere it keeps its state. Once a frame.
    static void UpdateSystemCursor();
    // Called from inside a script that has held the frame for long: a window's close or a quit
    // waiting in the queue interrupts it, so the frame ends and the pump can take the request.
    static void CheckQuitWhileStuck();
    // A quit asked by a signal (SIGINT, SIGTERM) is taken once, at the first look after it came:
    // said on the console, a restart called off and the run asked to end. True while one is asked,
    // for the work between two looks (a start-up, a frame) to stop where it stands.
    static bool TakeQuitSignal();

    static bool IsInitialized() { return sbInitialized; }
    // Frees the pump after the last run (the final shutdown does it).
    static void ReleasePump();

private:
    static void ApplyCursor(bool visible);

    static bool sbInitialized;
    static bool sbShutDown;
    static bool sbQuitSeen;
    static bool sbCursorShown;
};
