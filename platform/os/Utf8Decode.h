#pragma once
// Text read byte by byte as UTF-8, where bytes that make no well-formed sequence (a name or a text
// in an older single-byte code page) stand for themselves.

#include <cstddef>
#include <string_view>

namespace os {

// The code point of a well-formed sequence of two to four bytes at text[at] (no overlong forms, no
// surrogates, at most U+10FFFF), and its length; 0 for none, an ASCII byte included. at < size.
inline size_t DecodeUtf8At(std::string_view text, size_t at, char32_t& c)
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

// Past the last code point: a byte that starts no well-formed sequence rides along as this plus
// its value, so it comes out again unchanged.
constexpr char32_t kRawByte = 0x110000;

// The code point at text[at], or kRawByte plus the byte there when no sequence starts at it; the
// number of bytes taken (at least one). at < size.
inline size_t DecodeUtf8OrRawAt(std::string_view text, size_t at, char32_t& c)
{
    c = static_cast<unsigned char>(text[at]);
    if (c < 0x80)
        return 1;
    const size_t length = DecodeUtf8At(text, at, c);
    if (length != 0)
        return length;
    c = kRawByte + static_cast<unsigned char>(text[at]);
    return 1;
}

}  // namespace os
