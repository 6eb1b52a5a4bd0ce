#pragma once
// The one place where foundation containers and pools write a diagnostic line. It goes to the
// engine console once that exists; until then to the standard error stream.

// channel may be null; the text is printf-formatted and gets a newline appended.
void ConsoleReport(const char* channel, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
