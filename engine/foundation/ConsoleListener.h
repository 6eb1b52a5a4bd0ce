#pragma once
// Hears every console line as it ends, whatever its level: the engine's own console windows and
// tests that check what was reported. Listeners link themselves in on construction and out on
// destruction; the newest hears first.

class ConsoleListener {
public:
    ConsoleListener();
    virtual ~ConsoleListener();
    ConsoleListener(const ConsoleListener&) = delete;
    ConsoleListener& operator=(const ConsoleListener&) = delete;

    // channel may be null; text has no newline and lives only for the call.
    virtual void OnConsoleLine(int level, const char* channel, const char* text) = 0;

    static void NotifyAll(int level, const char* channel, const char* text);
    // Whether any listener is linked in: while one is, every line is made for it.
    static bool AnyListening();

private:
    ConsoleListener* mpNextListener = nullptr;
};
