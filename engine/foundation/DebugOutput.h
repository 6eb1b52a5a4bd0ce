#pragma once
// The debugger output of the host: every text handed to it goes to stderr (unless muted) and to
// each listener, piece by piece exactly as it was handed over. The console sends each line of
// level 0 or below here as two pieces, the text and then "\n".

class DebugOutputListener {
public:
    DebugOutputListener();
    virtual ~DebugOutputListener();
    DebugOutputListener(const DebugOutputListener&) = delete;
    DebugOutputListener& operator=(const DebugOutputListener&) = delete;

    virtual void OnDebugOutput(const char* text) = 0;

private:
    friend void DebugOutputString(const char* text);
    DebugOutputListener* mpNextListener = nullptr;
};

void DebugOutputString(const char* text);

// Tests that provoke failures on purpose may keep stderr quiet; listeners still hear everything.
void DebugOutputSetEcho(bool toStderr);
bool DebugOutputGetEcho();
