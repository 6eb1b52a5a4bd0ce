#include "foundation/ConsoleLine.h"

#include "foundation/ConsoleBase.h"
#include "foundation/ConsoleListener.h"
#include "foundation/DebugOutput.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
std::recursive_mutex& LineMutex()
{
    // Never destroyed: exit-time destructors of other globals may still report.
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}

// How much of a line's text goes into one piece of at most `most` bytes: all of it when it fits,
// else a cut that does not fall inside a UTF-8 sequence.
size_t PieceLength(const char* text, size_t length, size_t most)
{
    if (length <= most)
        return length;
    size_t cut = most;
    for (int back = 0; back < 3 && cut > 1 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    return (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80 ? most : cut;
}

// Hands each line of text to `write` in pieces of at most `most` bytes, so that a line longer than
// the console keeps is shown whole, over several lines, instead of cut short.
template <class Write>
void ForEachPiece(const char* text, size_t most, Write write)
{
    const char* at = text;
    for (;;) {
        const char* newline = std::strchr(at, '\n');
        size_t length = newline != nullptr ? size_t(newline - at) : std::strlen(at);
        do {
            const size_t piece = PieceLength(at, length, most);
            write(at, piece);
            at += piece;
            length -= piece;
        } while (length > 0);
        if (newline == nullptr)
            break;
        at = newline + 1;
        if (*at == '\0')
            break;
    }
}

// No console yet: nothing would keep the line, so every level reaches the debugger output.
void WriteWithoutConsole(int level, const char* channel, const char* text)
{
    char piece[ConsoleLine::kMaxChars + 1];
    ForEachPiece(text, ConsoleLine::kMaxChars, [&](const char* at, size_t length) {
        std::memcpy(piece, at, length);
        piece[length] = '\0';
        DebugOutputString(piece);
        DebugOutputString("\n");
        ConsoleListener::NotifyAll(level, channel, piece);
    });
}
}

bool ConsoleKeeps(int level)
{
    const ConsoleBase* console = GetConsole();
    return console == nullptr || level <= console->GetDebugThreshold() || ConsoleListener::AnyListening();
}

void ConsoleWriteLine(int level, const char* channel, const char* text)
{
    if (!ConsoleKeeps(level))
        return;
    if (text == nullptr)
        text = "";
    std::lock_guard<std::recursive_mutex> lock(LineMutex());
    ConsoleBase* console = GetConsole();
    if (console == nullptr) {
        WriteWithoutConsole(level, channel, text);
        return;
    }
    // Writers on the game thread set level and channel before each message of their own, but a
    // report slipped in between should not change what they set.
    const int oldLevel = console->GetLevel();
    const char* oldChannel = console->GetChannel();
    console->SetLevel(level);
    console->SetChannel(channel);
    const uint32_t most = console->GetLineBuffer().GetMaxLineLength();
    if (most == 0) {
        console->PrintString(text);
        const size_t length = std::strlen(text);
        if (length == 0 || text[length - 1] != '\n')
            console->PrintString("\n");
    } else {
        ForEachPiece(text, most, [console](const char* at, size_t length) {
            console->write(at, std::streamsize(length));
            console->PrintString("\n");
        });
    }
    console->SetLevel(oldLevel);
    console->SetChannel(oldChannel);
}

void ConsolePrintf(int level, const char* channel, const char* format, ...)
{
    if (!ConsoleKeeps(level))
        return;
    char text[ConsoleLine::kMaxChars + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ConsoleWriteLine(level, channel, text);
}

ConsoleLine::ConsoleLine(int level, const char* channel)
    : mLevel(level)
    , mpChannel(channel)
    , mbKept(ConsoleKeeps(level))
{
    mText[0] = '\0';
}

ConsoleLine::~ConsoleLine()
{
    if (mbKept)
        ConsoleWriteLine(mLevel, mpChannel, mText);
}

ConsoleLine& ConsoleLine::Append(const char* chars, size_t count)
{
    if (!mbKept)
        return *this;
    const size_t room = kMaxChars - mLength;
    if (count > room)
        count = room;
    std::memcpy(mText + mLength, chars, count);
    mLength += count;
    mText[mLength] = '\0';
    return *this;
}

ConsoleLine& ConsoleLine::operator<<(const char* text)
{
    if (!mbKept)
        return *this;
    if (text == nullptr)
        return Append("(null)", 6);
    return Append(text, std::strlen(text));
}

ConsoleLine& ConsoleLine::operator<<(std::string_view text)
{
    return Append(text.data(), text.size());
}

ConsoleLine& ConsoleLine::operator<<(char c)
{
    return Append(&c, 1);
}

ConsoleLine& ConsoleLine::operator<<(bool value)
{
    return value ? Append("true", 4) : Append("false", 5);
}

ConsoleLine& ConsoleLine::AppendSigned(long long value)
{
    if (!mbKept)
        return *this;
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return Append(digits, size_t(result.ptr - digits));
}

ConsoleLine& ConsoleLine::AppendUnsigned(unsigned long long value)
{
    if (!mbKept)
        return *this;
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return Append(digits, size_t(result.ptr - digits));
}

ConsoleLine& ConsoleLine::operator<<(double value)
{
    if (!mbKept)
        return *this;
    // The same text the console's stream gives a double by default.
    char digits[32];
    const int n = std::snprintf(digits, sizeof digits, "%g", value);
    return Append(digits, n > 0 ? size_t(n) : 0);
}

ConsoleLine& ConsoleLine::operator<<(const void* pointer)
{
    if (!mbKept)
        return *this;
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%p", pointer);
    return Append(digits, n > 0 ? size_t(n) : 0);
}
