/*
 * Folds names to one spelling so that they can be compared without regard to case. Pure ASCII is
 * lowered byte by byte; other text is decoded, decomposed, folded through a sorted table, then
 * reordered, composed and encoded again. The public functions differ in whether ASCII capitals are
 * folded and in how early they can avoid that longer path.
 */
#include "os/CaseFold.h"
#include "os/NormalForm.h"
#include "os/Utf8Decode.h"
#include "os/Utf8Encode.h"

#include <algorithm>

namespace os {

namespace {

constexpr char LowerAsciiChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

void Encode(char32_t c, std::string& out) { AppendUtf8(c, out); }

} // namespace

// Binary search, so the table must stay sorted by from. A code point without an entry folds to
// itself.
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
    // ASCII text has nothing to compose or reorder, so it can skip the normalising steps.
    if (std::all_of(text.begin(), text.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; })) {
        for (char b : text)
            out += ascii ? LowerAsciiChar(b) : b;
        return out;
    }
    // Canonically equivalent spellings fold to one: decomposed, each part folded (a folded letter
    // may decompose again), marks ordered, then composed.
    std::u32string decomposed;
    std::u32string parts;
    decomposed.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t c;
        at += DecodeUtf8OrRawAt(text, at, c);
        // A malformed byte travels as kRawByte plus its value, past folding, and is turned back
        // into the same byte at the end.
        if (c >= kRawByte) {
            decomposed += c;
            continue;
        }
        if (c < 0x80 && !ascii) {
            decomposed += c;
            continue;
        }
        parts.clear();
        AppendDecomposed(c, parts);
        for (char32_t part : parts)
            AppendDecomposed(FoldCodePoint(part), decomposed);
    }
    // Composition expects marks in canonical order, so this step comes first.
    OrderMarks(decomposed);
    Compose(decomposed);
    for (char32_t c : decomposed) {
        if (c >= kRawByte)
            out += char(c - kRawByte);
        else
            Encode(c, out);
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
            // The part already lowered does no harm, as folding it again changes nothing.
            text = FoldCase(text);
            return;
        }
        text[i] = LowerAsciiChar(text[i]);
    }
}

bool EqualsFolded(std::string_view a, std::string_view b)
{
    // Different lengths prove nothing: a composed "é" takes two bytes, "e" with a combining accent
    // three.
    if (a.size() == b.size()) {
        // ASCII alike byte for byte: no folding needed.
        size_t i = 0;
        for (; i < a.size(); ++i) {
            if (static_cast<unsigned char>(a[i]) >= 0x80 || static_cast<unsigned char>(b[i]) >= 0x80)
                break;
            // Both texts are ASCII up to this byte, so differing letters settle the answer without
            // a full fold.
            if (LowerAsciiChar(a[i]) != LowerAsciiChar(b[i]))
                return false;
        }
        if (i == a.size())
            return true;
    }
    return FoldCase(a) == FoldCase(b);
}

}  // namespace os
