#include "foundation/ConsoleReport.h"

#include <cstdarg>
#include <cstdio>

void ConsoleReport(const char* channel, const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (channel != nullptr)
        std::fprintf(stderr, "[%s] %s\n", channel, line);
    else
        std::fprintf(stderr, "%s\n", line);
}
