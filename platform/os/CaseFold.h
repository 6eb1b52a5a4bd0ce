#pragma once
// Names compared without regard to case, for every letter: UTF-8 text folded by Unicode's simple
// case folding (one code point for one), so that "ÉCOLE.txt" and "école.txt" are one name. ASCII
// text takes a fast path. Canonically equivalent spellings are one name too: the folded text is in
// the composed form (NFC), so "é" and "e" with a combining accent (macOS's spelling) match. Bytes that are not well-formed UTF-8 are kept as they are, so a name in
// another encoding still matches itself and its ASCII letters fold as before.

#include <cstddef>
#include <string>
#include <string_view>

namespace os {

struct CaseFoldPair {
    char32_t from;
    char32_t to;
};
// Sorted by from (CaseFoldTable.cpp, generated).
extern const CaseFoldPair kCaseFoldPairs[];
extern const size_t kCaseFoldPairCount;

char32_t FoldCodePoint(char32_t c);

// The text folded; its length may change (a few letters fold to a code point of another width).
std::string FoldCase(std::string_view text);
// Only the letters past ASCII folded: for names stored lower-cased by ASCII's rules alone, whose
// ASCII capitals are kept as they stand (a letter past ASCII folds whole, its base letter too).
std::string FoldCasePastAscii(std::string_view text);
// Folds text in place.
void FoldCaseInPlace(std::string& text);
bool EqualsFolded(std::string_view a, std::string_view b);

}  // namespace os
