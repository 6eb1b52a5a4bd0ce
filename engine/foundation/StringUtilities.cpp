// The text utilities of String: wildcards, case, trimming, replacing, paths and numbers.

#include "foundation/String.h"

#include "foundation/Crc.h"

#include "os/CaseFold.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// Plain ASCII arithmetic, independent of the locale: 'g' (0x67) becomes 'G' (0x47), and bytes from
// 0x80 up pass unchanged.
inline unsigned char UpperByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

inline unsigned char LowerByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// Replaces every byte for which pred holds by to.
template <typename Pred>
void MapBytes(char* p, uint32_t n, Pred pred, char to)
{
    for (uint32_t i = 0; i < n; ++i)
        if (pred(p[i]))
            p[i] = to;
}

} // namespace

// Walks both texts once, keeping a single restart point at the latest star. Earlier stars need no
// retry, since the latest one can absorb whatever they would have. Pattern "*ab" on "aab": the
// star restarts at "ab", 'b' fails against the second 'a', the star swallows one character, and
// "ab" then matches to the end.
bool WildcardMatch(const char* text, const char* pattern)
{
    if (text == nullptr)
        text = "";
    if (pattern == nullptr)
        pattern = "";
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
    const unsigned char* textRestart = nullptr;
    const unsigned char* patternRestart = nullptr;
    for (;;) {
        // With the text used up, only stars may remain in the pattern, as they alone match
        // nothing. Backtracking could not help: it would leave even less text for the same
        // pattern.
        if (*t == 0) {
            while (*p == '*')
                ++p;
            return *p == 0;
        }
        if (*p == '*') {
            while (*p == '*')
                ++p;
            // A star at the end takes all the rest, full stops included, so there is nothing left
            // to scan.
            if (*p == 0)
                return true;
            textRestart = t;
            patternRestart = p;
            continue;
        }
        if (*p != 0 && ((*p == '?' && *t != '.') || UpperByte(*p) == UpperByte(*t))) {
            ++p;
            ++t;
            continue;
        }
        // Without a star behind it, a mismatch is final; this also rejects text left over after
        // the pattern ends.
        if (textRestart == nullptr)
            return false;
        // Let the last star swallow one more character and try again.
        t = ++textRestart;
        p = patternRestart;
    }
}

// Both sides are passed as C strings, so a zero byte inside either one ends it there.
bool String::MatchesWildcard(const String& text) const
{
    return WildcardMatch(text.CStr(), CStr());
}

bool String::MatchesWildcard(const char* text) const
{
    return WildcardMatch(text, CStr());
}

int String::CompareWildcard(const String& text) const
{
    return MatchesWildcard(text) ? 0 : 1;
}

int String::CompareWildcard(const char* text) const
{
    return MatchesWildcard(text) ? 0 : 1;
}

// ASCII text is lowered in place. The first byte from 0x80 up hands the whole text to FoldCase
// instead; the letters already lowered do no harm.
void String::ToLower()
{
    char* p = Buffer();
    for (uint32_t i = 0; i < mSize; ++i) {
        // Names match without regard to case for every letter: UTF-8 past ASCII is folded.
        if (uint8_t(p[i]) >= 0x80) {
            *this = String(os::FoldCase(View()));
            // The loop must not go on: the assignment may have changed the buffer and the length
            // that p and i refer to.
            return;
        }
        p[i] = char(LowerByte(uint8_t(p[i])));
    }
}

void String::ToUpper()
{
    char* p = Buffer();
    for (uint32_t i = 0; i < mSize; ++i)
        p[i] = char(UpperByte(uint8_t(p[i])));
}

String String::ToLowerCopy() const
{
    String s(*this);
    s.ToLower();
    return s;
}

void String::ForwardToBackSlashes()
{
    MapBytes(Buffer(), mSize, [](char c) { return c == '/'; }, '\\');
}

void String::SpacesToUnderscores()
{
    MapBytes(Buffer(), mSize, [](char c) { return c == ' '; }, '_');
}

void String::MakeFileNameSafe()
{
    // strchr also finds the terminator of its set, so without the test for 0 a zero byte inside
    // the text would become '_'.
    MapBytes(Buffer(), mSize, [](char c) { return c != 0 && std::strchr(":\"<> *?", c) != nullptr; }, '_');
}

void String::RemoveSpaces()
{
    RemoveChars(String(" "));
}

// Marks the unwanted bytes in a table first, then closes the gaps in one pass. Because kept never
// passes i, no byte is overwritten before it is read, and chars may even be this String.
void String::RemoveChars(const String& chars)
{
    bool drop[256] = {};
    // The cast keeps the index within 0 to 255 where char is signed.
    for (char c : chars)
        drop[uint8_t(c)] = true;
    char* p = Buffer();
    uint32_t kept = 0;
    for (uint32_t i = 0; i < mSize; ++i)
        if (!drop[uint8_t(p[i])])
            p[kept++] = p[i];
    mSize = kept;
    p[kept] = '\0';
}

void String::Trim()
{
    constexpr std::string_view blanks(" \t\r\n");
    const std::string_view v = View();
    const size_t first = v.find_first_not_of(blanks);
    // Empty and all-blank texts both end here; past this point first and last are real positions.
    if (first == std::string_view::npos) {
        Clear();
        return;
    }
    const size_t last = v.find_last_not_of(blanks);
    // The tail goes first so that first stays valid. For "  ab ", first is 2 and last is 3:
    // Erase(4) leaves "  ab", then Erase(0, 2) leaves "ab".
    Erase(uint32_t(last + 1));
    Erase(0, uint32_t(first));
}

void String::TrimTrailingNewlines()
{
    const char* p = Buffer();
    uint32_t n = mSize;
    while (n > 0 && (p[n - 1] == '\r' || p[n - 1] == '\n'))
        --n;
    Erase(n);
}

bool String::StartsWith(std::string_view text) const
{
    return View().starts_with(text);
}

bool String::EndsWith(std::string_view text) const
{
    return View().ends_with(text);
}

bool String::Contains(std::string_view text) const
{
    return View().find(text) != std::string_view::npos;
}

bool String::EqualsNoCase(std::string_view text) const
{
    return os::EqualsFolded(View(), text);
}

bool String::ContainsNoCase(std::string_view text) const
{
    String needle(text);
    needle.ToLower();
    return ToLowerCopy().Contains(needle);
}

// The result is built aside and this String stays untouched until the end, so v, search and
// replacement remain readable even if they view its own text.
void String::ReplaceAll(std::string_view search, std::string_view replacement)
{
    if (search.empty())
        return;
    const std::string_view v = View();
    size_t at = v.find(search);
    if (at == std::string_view::npos)
        return;
    String result;
    size_t from = 0;
    for (; at != std::string_view::npos; at = v.find(search, from)) {
        result.Append(v.substr(from, at - from));
        result.Append(replacement);
        // Resuming after the match in the old text means a replacement is never searched again:
        // "aa" to "b" turns "aaa" into "ba".
        from = at + search.size();
    }
    result.Append(v.substr(from));
    // Through AssignChars so that this String keeps its buffer when it is large enough.
    AssignChars(result.CStr(), result.Length());
}

void String::RemoveDelimited(std::string_view open, std::string_view close, bool tidySpaces)
{
    if (open.empty() || close.empty())
        return;
    // Each pass searches from the start with a fresh view, because Erase moves the text. For the
    // same reason open and close must not point into this String.
    for (;;) {
        const std::string_view v = View();
        const size_t b = v.find(open);
        if (b == std::string_view::npos)
            return;
        // Starting past the opening delimiter lets open and close be the same text. An opening
        // without a closing one is left alone.
        const size_t e = v.find(close, b + open.size());
        if (e == std::string_view::npos)
            return;
        size_t first = b;
        size_t last = e + close.size();  // one past the closing delimiter
        if (tidySpaces) {
            size_t j = 0;
            while (j < b && v[b - j - 1] == ' ')
                ++j;
            const bool sentenceEnd = j < b && v[b - j - 1] == '.';
            size_t k = 0;
            while (last + k < v.size() && v[last + k] == ' ')
                ++k;
            // Keep one space between the neighbours, or none after a full stop's own.
            const long surplus = long(j + k) - 1 - (sentenceEnd ? 1 : 0);
            // The count is signed: with no spaces around the run it is -1, and nothing extra is
            // cut.
            if (surplus > 0) {
                // Spaces before the run go first, then those after it. In "a  [x] b", j is 2 and k
                // is 1, so surplus is 2: both leading spaces go and "a b" remains.
                const size_t m = std::min(j, size_t(surplus));
                first -= m;
                last += std::min(k, size_t(surplus) - m);
            }
        }
        Erase(uint32_t(first), uint32_t(last - first));
    }
}

void String::EscapeBackslashes()
{
    ReplaceAll("\\", "\\\\");
}

bool String::HasPathSeparator() const
{
    return FindFirstOf("\\/") != npos;
}

// Any backslash outranks every '/', even a later one: "a\b/c" gives "b/c". FilePath splits at the
// same place, so path plus name is the whole text.
String String::FileName() const
{
    uint32_t at = RFind('\\');
    if (at == npos)
        at = RFind('/');
    return at == npos ? *this : Substr(at + 1);
}

String String::FilePath() const
{
    uint32_t at = RFind('\\');
    if (at == npos)
        at = RFind('/');
    return at == npos ? String() : Substr(0, at + 1);
}

String String::Extension() const
{
    const uint32_t at = RFind('.');
    return at == npos ? String() : Substr(at + 1);
}

void String::RemoveExtension()
{
    const uint32_t at = RFind('.');
    if (at != npos)
        Erase(at);
}

// The last dot is kept and only what follows is replaced: "a.txt" with "bin" is cut to "a." and
// becomes "a.bin". A null extension leaves the dot at the end.
void String::SetExtension(const char* extension)
{
    const uint32_t at = RFind('.');
    if (at != npos)
        Erase(at + 1);
    else
        Append('.');
    Append(extension);
}

// to_chars writes no terminator, so the length comes from end. The longest value, "-2147483648",
// takes 11 of the 16 bytes.
String String::ConstructFromInt(int32_t value)
{
    char text[16];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? String(text, uint32_t(end - text)) : String();
}

String String::ConstructFromUnsigned(uint32_t value)
{
    char text[16];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? String(text, uint32_t(end - text)) : String();
}

String String::ConstructFromUInt64(uint64_t value)
{
    // The largest 64-bit value has 20 digits.
    char text[24];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? String(text, uint32_t(end - text)) : String();
}

uint32_t String::Crc32(bool caseSensitive) const
{
    if (mSize == 0)
        return 0;
    return caseSensitive ? CRC32(0, Buffer(), mSize) : CRC32CaseInsensitive(0, Buffer(), mSize);
}
