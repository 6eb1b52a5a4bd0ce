#include "dialog/scripted/LineTextHelpers.h"

#include <cstring>

namespace {

constexpr char kQuote = '"';

// Where the last cut stopped (the delimiter overwritten with zero); null when it ran out.
char* gTokenEnd = nullptr;

} // namespace

char* TokenizeByChar(char* text, char delimiter)
{
    // strchr would find the terminator itself and walk past the text's end on the next call.
    if (delimiter == '\0')
        return nullptr;
    char* start = text;
    if (start == nullptr) {
        if (gTokenEnd == nullptr)
            return nullptr;
        start = gTokenEnd + 1;
    }
    gTokenEnd = std::strchr(start, delimiter);
    if (gTokenEnd != nullptr)
        *gTokenEnd = '\0';
    return start;
}

bool IsQuotedText(const char* text)
{
    if (text == nullptr)
        return false;
    const size_t length = std::strlen(text);
    if (length == 2 && text[0] == kQuote && text[1] == kQuote)
        return true;
    const bool closed = length >= 3 && text[length - 1] == kQuote;
    if (closed && text[0] == kQuote && text[1] != kQuote)
        return true;
    return closed && length >= 5 && text[0] == kQuote && text[1] == kQuote && text[2] == kQuote && text[3] != kQuote;
}
