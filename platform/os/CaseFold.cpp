#include "os/CaseFold.h"

#include <algorithm>

namespace os {

namespace {

constexpr char LowerAsciiChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The code point of a well-formed sequence at text[at], and its length; 0 for none.
size_t DecodeAt(std::string_view text, size_t at, char32_t& c)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    size_t length;
    char32_t min;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (byte(i) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

void Encode(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

char32_t FoldCodePoint(char32_t c)
{
    if (c < 0x80)
        return char32_t(LowerAsciiChar(char(c)));
    const CaseFoldPair* end = kCaseFoldPairs + kCaseFoldPairCount;
    const CaseFoldPair* found =
        std::lower_bound(kCaseFoldPairs, end, c, [](const CaseFoldPair& pair, char32_t value) { return pair.from < value; });
    return found != end && found->from == c ? found->to : c;
}

namespace {

std::string Fold(std::string_view text, bool ascii)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const char b = text[at];
        if (static_cast<unsigned char>(b) < 0x80) {
            out += ascii ? LowerAsciiChar(b) : b;
            ++at;
            continue;
        }
        char32_t c = 0;
        const size_t length = DecodeAt(text, at, c);
        if (length == 0) {
            out += b;  // not UTF-8: kept as it is
            ++at;
            continue;
        }
        Encode(FoldCodePoint(c), out);
        at += length;
    }
    return out;
}

} // namespace

std::string FoldCase(std::string_view text) { return Fold(text, true); }

std::string FoldCasePastAscii(std::string_view text) { return Fold(text, false); }

void FoldCaseInPlace(std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            text = FoldCase(text);
            return;
        }
        text[i] = LowerAsciiChar(text[i]);
    }
}

bool EqualsFolded(std::string_view a, std::string_view b)
{
    if (a.size() == b.size()) {
        // ASCII alike byte for byte: no folding needed.
        size_t i = 0;
        for (; i < a.size(); ++i) {
            if (static_cast<unsigned char>(a[i]) >= 0x80 || static_cast<unsigned char>(b[i]) >= 0x80)
                break;
            if (LowerAsciiChar(a[i]) != LowerAsciiChar(b[i]))
                return false;
        }
        if (i == a.size())
            return true;
    }
    return FoldCase(a) == FoldCase(b);
}

}  // namespace os
