#pragma once
// Canonical equivalence for names: "é" written as one code point (as most systems write it) and as
// "e" with a combining accent (as macOS writes names into folders and zips) are one name. Text is
// brought to Unicode's composed form (NFC) on code points; values above U+10FFFF stand for bytes
// that were not UTF-8, which neither compose nor move.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace os {

struct Decomposition {
    char32_t from;
    char32_t to[4];  // the full canonical decomposition, zero-padded
};
struct CombiningClass {
    char32_t c;
    uint8_t klass;
};
struct Composition {
    char32_t first;
    char32_t second;
    char32_t composite;
};
// Sorted (NormalFormTable.cpp, generated; Hangul syllables are done by arithmetic).
extern const Decomposition kDecompositions[];
extern const size_t kDecompositionCount;
extern const CombiningClass kCombiningClasses[];
extern const size_t kCombiningClassCount;
extern const Composition kCompositions[];
extern const size_t kCompositionCount;

uint8_t GetCombiningClass(char32_t c);
// Appends c's full canonical decomposition (c itself when it has none).
void AppendDecomposed(char32_t c, std::u32string& out);
// Puts each run of marks into the canonical order (stable by combining class).
void OrderMarks(std::u32string& text);
// Composes a decomposed, ordered text in place, as NFC does.
void Compose(std::u32string& text);

// UTF-8 text in the composed form (NFC): a letter followed by combining marks becomes the one
// letter that holds them wherever Unicode has it. Bytes that are not UTF-8 stay as they are.
// ASCII text comes back unchanged without being looked at twice.
std::string ComposeUtf8(std::string_view text);

}  // namespace os
