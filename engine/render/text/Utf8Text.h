#pragma once
// Texts are UTF-8: a character beyond ASCII is a sequence of two to four bytes, and a font keeps
// its glyph under the character's code. Bytes that make no such sequence (a text in an older
// single-byte code page) stand for themselves, as they always have.

#include <cstddef>
#include <cstdint>

namespace utf8 {

// What a byte position holds: a lead byte's character code, or kInside for the later bytes of a
// character, which take no glyph of their own.
constexpr int32_t kInside = -1;

// The character a well-formed sequence at the position makes (no overlong forms, no surrogates,
// at most U+10FFFF), with its length; 0 when there is none there.
inline int32_t Decode(const uint8_t* text, size_t length, size_t at, int& size)
{
    size = 0;
    if (at >= length)
        return 0;
    const uint8_t lead = text[at];
    int count = 0;
    int32_t code = 0;
    int32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 1, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 2, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 3, code = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (length - at <= size_t(count))
        return 0;
    for (int k = 1; k <= count; ++k) {
        const uint8_t next = text[at + size_t(k)];
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    size = count + 1;
    return code;
}

// The code a byte position stands for when the text is drawn: the byte itself below 0x80 and
// where no well-formed sequence holds it; a sequence's character at its lead byte; kInside at the
// sequence's later bytes.
inline int32_t CodeAt(const uint8_t* text, size_t length, size_t at)
{
    const uint8_t byte = text[at];
    if (byte < 0x80)
        return byte;
    int size = 0;
    if ((byte & 0xC0) != 0x80) {
        const int32_t code = Decode(text, length, at, size);
        return size != 0 ? code : byte;
    }
    for (size_t back = 1; back <= 3 && back <= at; ++back) {
        if ((text[at - back] & 0xC0) == 0x80)
            continue;
        Decode(text, length, at - back, size);
        return size > int(back) ? kInside : byte;
    }
    return byte;
}

}  // namespace utf8
