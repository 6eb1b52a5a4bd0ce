/*
 * Formats into a stack buffer, cutting text beyond kMaxChars, and hands it to ConsoleWriteLine at
 * level 0.
 */
#include "foundation/ConsoleReport.h"

#include "foundation/ConsoleLine.h"

#include <cstdarg>
#include <cstdio>

void ConsoleReport(const char* channel, const char* format, ...)
{
    char line[ConsoleLine::kMaxChars + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    ConsoleWriteLine(0, channel, line);
}
