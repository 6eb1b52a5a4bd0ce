#pragma once
// The engine console: every subsystem writes warnings, errors and script output to it. A writer
// sets the level and channel, then streams text ending in "\n"; each finished line is kept in a
// small ring (the line buffer), handed to every ConsoleListener, and, when its level is at or
// below the debug-output threshold, sent to the debugger output (DebugOutput.h).
//
// The raw stream is for the game thread. Code that may run elsewhere, or before start-up has
// published a console, reports through ConsoleLine (ConsoleLine.h).

#include "foundation/String.h"
#include "foundation/TextBuffer.h"

#include <cstdint>
#include <ostream>
#include <streambuf>

class ConsoleBase : public std::ostream {
public:
    // Collects characters in a put area inside the console and hands them over on every flush
    // (the stream is unit-buffered) or when the area fills.
    class ConsoleStreamBuf : public std::streambuf {
    public:
        static constexpr int kPutAreaChars = 3712;

        explicit ConsoleStreamBuf(ConsoleBase* console);

    protected:
        int_type overflow(int_type c) override;
        int sync() override;

    private:
        void PassOn();

        char mPutArea[kPutAreaChars];
        ConsoleBase* mpConsole;
    };

    static constexpr uint32_t kLineBufferBytes = 2048;

    ConsoleBase();
    ~ConsoleBase() override;
    ConsoleBase(const ConsoleBase&) = delete;
    ConsoleBase& operator=(const ConsoleBase&) = delete;

    // Each write does nothing while output is off; each returns the console for chaining. Any
    // other value goes through the standard stream operators.
    ConsoleBase& PrintString(const char* text);
    ConsoleBase& WriteInt(int value);
    ConsoleBase& WriteString(const String& text);

    // Level and channel apply to whatever line ends next and keep their values until changed.
    // The channel text must outlive the lines stamped with it (channels are literals).
    void SetLevel(int level) { mLevel = level; }
    int GetLevel() const { return mLevel; }
    void SetChannel(const char* channel) { mpChannel = channel; }
    const char* GetChannel() const { return mpChannel; }

    void SetDebugThreshold(int threshold) { mDebugThreshold = threshold; }
    int GetDebugThreshold() const { return mDebugThreshold; }

    // While off, everything written is dropped, standard stream output included.
    void SetOutputEnabled(bool enabled) { mbOutputEnabled = enabled; }
    bool IsOutputEnabled() const { return mbOutputEnabled; }

    const char* GetName() const { return mName.c_str(); }
    void SetName(const char* name);

    const TextBuffer& GetLineBuffer() const { return mLineBuffer; }

private:
    void TakeChars(const char* chars, size_t count);
    void EndLine();

    ConsoleStreamBuf mStreamBuf;
    TextBuffer mLineBuffer;
    String mName;
    int mDebugThreshold = 0;
    int mLevel = 0;
    const char* mpChannel = nullptr;
    bool mbOutputEnabled = true;
};

// The process console through which every subsystem writes; null until start-up publishes the
// engine's console and again after shutdown.
ConsoleBase* GetConsole();
void SetConsole(ConsoleBase* console);
