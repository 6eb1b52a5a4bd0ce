#pragma once
// Texts are UTF-8: a character beyond ASCII is a sequence of two to four bytes, and a font keeps
// its glyph under the character's code. Bytes that make no such sequence (a text in an older
// single-byte code page) stand for themselves, as they always have.

#include "os/Utf8Decode.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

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
    char32_t code = 0;
    size = int(os::DecodeUtf8At(std::string_view(reinterpret_cast<const char*>(text), length), at, code));
    return size != 0 ? int32_t(code) : 0;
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

// The soft hyphen: a place where a word may break, shown as a hyphen only where a line ends.
constexpr int32_t kSoftHyphen = 0xAD;

// Characters that only steer how others are drawn or joined, or where lines may break: joiners,
// direction marks and embeddings, the word joiner, a byte-order mark inside a text. They take no
// room and draw nothing, with or without a glyph in the font.
constexpr bool IsFormatCharacter(int32_t code)
{
    return code == 0x034F || code == 0x061C || code == 0x180E || (code >= 0x200B && code <= 0x200F) ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2060 && code <= 0x2064) ||
           (code >= 0x2066 && code <= 0x206F) || code == 0xFEFF;
}

}  // namespace utf8
