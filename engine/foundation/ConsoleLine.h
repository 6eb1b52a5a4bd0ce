#pragma once
// The one-line way to report through the console:
//
//     ConsoleLine(0, "FileSystem") << "Cannot open \"" << name << "\"";
//
// The pieces are collected in the object (no allocation, so it is safe while memory is short)
// and written as one finished line, with the given level and channel, when the statement ends.
// A line that nothing would take (ConsoleKeeps below) is decided on when the object is made: its
// pieces are not formatted and nothing is written.
// Whole lines from different threads never interleave, and the console's own level and channel
// are left as they were (text a game-thread writer has not yet ended joins the line). Until start-up publishes the process
// console (GetConsole), and after shutdown, lines go straight to the debugger output and to the
// console listeners, so early failures are never lost.
//
// Other types join by declaring `ConsoleLine& operator<<(ConsoleLine&, const T&)`; anything
// with c_str() is taken as text already.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>

class ConsoleLine {
public:
    static constexpr size_t kMaxChars = 2000;

    // channel may be null; it must outlive the line (channels are literals).
    ConsoleLine(int level, const char* channel);
    ~ConsoleLine();
    ConsoleLine(const ConsoleLine&) = delete;
    ConsoleLine& operator=(const ConsoleLine&) = delete;

    ConsoleLine& operator<<(const char* text);
    ConsoleLine& operator<<(std::string_view text);
    ConsoleLine& operator<<(char c);
    ConsoleLine& operator<<(bool value);
    ConsoleLine& operator<<(int value) { return AppendSigned(value); }
    ConsoleLine& operator<<(long value) { return AppendSigned(value); }
    ConsoleLine& operator<<(long long value) { return AppendSigned(value); }
    ConsoleLine& operator<<(unsigned value) { return AppendUnsigned(value); }
    ConsoleLine& operator<<(unsigned long value) { return AppendUnsigned(value); }
    ConsoleLine& operator<<(unsigned long long value) { return AppendUnsigned(value); }
    ConsoleLine& operator<<(double value);
    ConsoleLine& operator<<(const void* pointer);
    template <class S>
        requires requires(const S& s) {
            { s.c_str() } -> std::convertible_to<const char*>;
        }
    ConsoleLine& operator<<(const S& text)
    {
        return mbKept ? *this << static_cast<const char*>(text.c_str()) : *this;
    }

    ConsoleLine& Append(const char* chars, size_t count);
    const char* GetText() const { return mText; }
    // False for a line that nothing would take: its pieces are dropped unformatted.
    bool IsKept() const { return mbKept; }

private:
    ConsoleLine& AppendSigned(long long value);
    ConsoleLine& AppendUnsigned(unsigned long long value);

    int mLevel;
    const char* mpChannel;
    bool mbKept;
    size_t mLength = 0;
    char mText[kMaxChars + 1];
};

// Lets a temporary take pieces through the free operators other types declare.
template <class T>
ConsoleLine& operator<<(ConsoleLine&& line, const T& value)
{
    return line << value;
}

// The level of the engine's detail lines: what it looked for and traced on the way, for whoever
// debugs a game. A run shows them only when asked to (zarn --verbose); level 0 is what a player
// or author is told.
constexpr int kConsoleDetail = 1;

// Whether a line of this level reaches anything: the debugger output (the published console's
// threshold shows the level), a console listener, or, before start-up publishes a console, the
// debugger output whatever the level. The console keeps no line that none of them takes.
bool ConsoleKeeps(int level);

// Writes text as one or more finished lines (it is split at each '\n').
void ConsoleWriteLine(int level, const char* channel, const char* text);

// printf-style form of ConsoleLine.
void ConsolePrintf(int level, const char* channel, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
