#pragma once
// The one place where foundation containers and pools write a diagnostic line: one finished
// console line at level 0 (ConsoleLine.h), so it is safe before start-up and from any thread.

// channel may be null; the text is printf-formatted and is one line.
void ConsoleReport(const char* channel, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
