/*
 * Scans Lua source once from start to end and collects the quoted strings that hold a backslash
 * escape, with the escapes turned into bytes. Comments and long-bracket strings are stepped over,
 * so a quote inside them opens nothing; Lua undoes no escapes in long brackets. The line count is
 * carried through the helpers and branches that cross line breaks, so each string gets the line of
 * its opening quote.
 */
#include "LuaStrings.h"

namespace {

// The length of the long bracket ("[[", "[==[") at source[at], 0 when there is none; level is its
// count of "=".
size_t LongBracket(std::string_view source, size_t at, size_t& level)
{
    if (at >= source.size() || source[at] != '[')
        return 0;
    size_t i = at + 1;
    while (i < source.size() && source[i] == '=')
        ++i;
    if (i >= source.size() || source[i] != '[')
        return 0;
    // For "[==[" at 0, i stops at 3, so level is 2 and the length 4. On failure level is left
    // untouched.
    level = i - at - 1;
    return i - at + 1;
}

// Past the long bracket's closing ("]]", "]==]"), or the source's end; counts the lines crossed.
size_t PastLongBracket(std::string_view source, size_t at, size_t level, int& line)
{
    // Level 2 makes "====" and then "]==]"; level 0 makes "]]".
    std::string close(level + 2, '=');
    close.front() = close.back() = ']';
    const size_t end = source.find(close, at);
    const size_t stop = end == std::string_view::npos ? source.size() : end + close.size();
    for (size_t i = at; i < stop; ++i)
        line += source[i] == '\n' ? 1 : 0;
    return stop;
}

char Escaped(char c)
{
    switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    default: return c;  // \\ \" \' and the line break, as Lua takes any other
    }
}

}  // namespace

std::vector<LuaString> EscapedLuaStrings(std::string_view source)
{
    std::vector<LuaString> strings;
    int line = 1;
    size_t at = 0;
    while (at < source.size()) {
        const char c = source[at];
        size_t level = 0, opening = 0;
        if (c == '\n') {
            ++line, ++at;
        } else if (c == '-' && source.substr(at, 2) == "--") {
            at += 2;
            // Only a bracket directly after the dashes opens a long comment. Any other comment
            // stops before the line break, which the loop then counts.
            if ((opening = LongBracket(source, at, level)) != 0) {
                at = PastLongBracket(source, at + opening, level, line);
            } else {
                while (at < source.size() && source[at] != '\n')
                    ++at;
            }
        } else if ((opening = LongBracket(source, at, level)) != 0) {
            at = PastLongBracket(source, at + opening, level, line);
        } else if (c == '"' || c == '\'') {
            LuaString string;
            string.mLine = line;
            bool escaped = false;
            ++at;
            // A line break ends an unclosed string and is left for the loop to count.
            while (at < source.size() && source[at] != c && source[at] != '\n') {
                // A backslash that is the source's last character has nothing to escape and is
                // copied as it is.
                if (source[at] != '\\' || at + 1 >= source.size()) {
                    string.mBytes += source[at++];
                    continue;
                }
                escaped = true;
                const char e = source[at + 1];
                at += 2;
                if (e >= '0' && e <= '9') {
                    // Up to three decimal digits, a byte.
                    unsigned value = unsigned(e - '0');
                    // "\195" builds 1, 19, 195; "\1234" is the byte 123 followed by a plain "4".
                    for (int digits = 1; digits < 3 && at < source.size() && source[at] >= '0' && source[at] <= '9'; ++digits)
                        value = value * 10 + unsigned(source[at++] - '0');
                    // A larger value adds no byte, though the string still counts as escaped.
                    if (value <= 255)
                        string.mBytes += char(value);
                } else {
                    line += e == '\n' ? 1 : 0;
                    string.mBytes += Escaped(e);
                }
            }
            if (at < source.size() && source[at] == c)
                ++at;
            // A string without escapes is dropped, since its bytes already stand in the source as
            // they are.
            if (escaped)
                strings.push_back(std::move(string));
        } else {
            ++at;
        }
    }
    return strings;
}
