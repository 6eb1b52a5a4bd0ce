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

// No console yet: nothing would keep the line, so every level reaches the debugger output.
void WriteWithoutConsole(int level, const char* channel, const char* text)
{
    char piece[ConsoleLine::kMaxChars + 1];
    const char* at = text;
    for (;;) {
        const char* newline = std::strchr(at, '\n');
        size_t length = newline != nullptr ? size_t(newline - at) : std::strlen(at);
        if (length > ConsoleLine::kMaxChars)
            length = ConsoleLine::kMaxChars;
        std::memcpy(piece, at, length);
        piece[length] = '\0';
        DebugOutputString(piece);
        DebugOutputString("\n");
        ConsoleListener::NotifyAll(level, channel, piece);
        if (newline == nullptr)
            break;
        at = newline + 1;
        if (*at == '\0')
            break;
    }
}
}

void ConsoleWriteLine(int level, const char* channel, const char* text)
{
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
    console->PrintString(text);
    const size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] != '\n')
        console->PrintString("\n");
    console->SetLevel(oldLevel);
    console->SetChannel(oldChannel);
}

void ConsolePrintf(int level, const char* channel, const char* format, ...)
{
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
{
    mText[0] = '\0';
}

ConsoleLine::~ConsoleLine()
{
    ConsoleWriteLine(mLevel, mpChannel, mText);
}

ConsoleLine& ConsoleLine::Append(const char* chars, size_t count)
{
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
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return Append(digits, size_t(result.ptr - digits));
}

ConsoleLine& ConsoleLine::AppendUnsigned(unsigned long long value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return Append(digits, size_t(result.ptr - digits));
}

ConsoleLine& ConsoleLine::operator<<(double value)
{
    // The same text the console's stream gives a double by default.
    char digits[32];
    const int n = std::snprintf(digits, sizeof digits, "%g", value);
    return Append(digits, n > 0 ? size_t(n) : 0);
}

ConsoleLine& ConsoleLine::operator<<(const void* pointer)
{
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%p", pointer);
    return Append(digits, n > 0 ? size_t(n) : 0);
}
