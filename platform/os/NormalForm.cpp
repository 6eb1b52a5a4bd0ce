/*
 * Brings UTF-8 text to one composed spelling in three passes over code points: take letters apart,
 * sort the marks behind each letter, join them again. The order matters, since composing relies on
 * sorted marks and sorting relies on fully decomposed text. Bytes that did not decode travel
 * through as values from kRawByte up and are turned back into the same bytes at the end. Lookups
 * are binary searches, so the tables must stay sorted by the keys compared here.
 */
#include "os/NormalForm.h"
#include "os/Utf8Decode.h"
#include "os/Utf8Encode.h"

#include <algorithm>

namespace os {

namespace {

// Hangul syllables decompose and compose by arithmetic, not by table.
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28, kNCount = kVCount * kTCount,
                   kSCount = kLCount * kNCount;

// Gives the single code point for a pair, or 0 when there is none. Hangul goes by arithmetic in
// two steps: U+1112 with U+1161 gives U+AC00 + 18 * 21 * 28 = U+D558, and that with U+11AB adds 4
// to give U+D55C.
char32_t ComposePair(char32_t first, char32_t second)
{
    if (first >= kLBase && first < kLBase + kLCount && second >= kVBase && second < kVBase + kVCount)
        return kSBase + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
    // Only a syllable without a final consonant, one at a multiple of 28, can take one. The
    // comparison with kTBase is strict because offset 0 means "no final".
    if (first >= kSBase && first < kSBase + kSCount && (first - kSBase) % kTCount == 0 && second > kTBase &&
        second < kTBase + kTCount)
        return first + (second - kTBase);
    const Composition* end = kCompositions + kCompositionCount;
    const Composition* found = std::lower_bound(kCompositions, end, Composition{first, second, 0},
                                                [](const Composition& a, const Composition& b) {
                                                    return a.first != b.first ? a.first < b.first : a.second < b.second;
                                                });
    return found != end && found->first == first && found->second == second ? found->composite : 0;
}

} // namespace

uint8_t GetCombiningClass(char32_t c)
{
    if (c < 0x300)
        return 0;
    const CombiningClass* end = kCombiningClasses + kCombiningClassCount;
    const CombiningClass* found = std::lower_bound(kCombiningClasses, end, c,
                                                   [](const CombiningClass& entry, char32_t value) { return entry.c < value; });
    return found != end && found->c == c ? found->klass : 0;
}

void AppendDecomposed(char32_t c, std::u32string& out)
{
    // The reverse of the arithmetic in ComposePair: U+D55C has index 10588, which is 18 * 588 + 4,
    // so it gives U+1112, U+1161 and U+11AB.
    if (c >= kSBase && c < kSBase + kSCount) {
        const char32_t index = c - kSBase;
        out += kLBase + index / kNCount;
        out += kVBase + index % kNCount / kTCount;
        if (index % kTCount != 0)
            out += kTBase + index % kTCount;
        return;
    }
    if (c >= 0xC0) {
        const Decomposition* end = kDecompositions + kDecompositionCount;
        const Decomposition* found = std::lower_bound(kDecompositions, end, c,
                                                      [](const Decomposition& entry, char32_t value) { return entry.from < value; });
        if (found != end && found->from == c) {
            for (char32_t part : found->to) {
                if (part != 0)
                    out += part;
            }
            return;
        }
    }
    out += c;
}

void OrderMarks(std::u32string& text)
{
    for (size_t at = 0; at < text.size();) {
        if (GetCombiningClass(text[at]) == 0) {
            ++at;
            continue;
        }
        // A run of marks ends at the next character of class 0, and marks never move across one.
        // Equal classes keep their order, because swapping them would change the meaning of the
        // text.
        size_t end = at + 1;
        while (end < text.size() && GetCombiningClass(text[end]) != 0)
            ++end;
        std::stable_sort(text.begin() + std::ptrdiff_t(at), text.begin() + std::ptrdiff_t(end),
                         [](char32_t a, char32_t b) { return GetCombiningClass(a) < GetCombiningClass(b); });
        at = end;
    }
}

void Compose(std::u32string& text)
{
    if (text.empty())
        return;
    size_t starter = 0;
    // A text that opens with a mark has no starter to compose with until one comes.
    int lastClass = GetCombiningClass(text[0]) == 0 ? 0 : 256;
    // The text is compacted in place: kept is where the next surviving character goes, and it
    // never passes at, so nothing unread is overwritten.
    size_t kept = 1;
    for (size_t at = 1; at < text.size(); ++at) {
        const char32_t c = text[at];
        const int klass = GetCombiningClass(c);
        const char32_t composite = lastClass == 256 ? 0 : ComposePair(text[starter], c);
        // A mark composes unless a mark of its class or a starter stands between it and its starter.
        if (composite != 0 && (lastClass < klass || lastClass == 0)) {
            // lastClass stays as it was, since the absorbed mark no longer stands in between. So
            // "e", U+0323, U+0302 becomes U+1EB9 and then U+1EC7.
            text[starter] = composite;
            continue;
        }
        // Taken before kept advances, so starter is the place c is about to be written to, not its
        // place in the input.
        if (klass == 0)
            starter = kept;
        lastClass = klass;
        text[kept++] = c;
    }
    text.resize(kept);
}

std::string ComposeUtf8(std::string_view text)
{
    // ASCII has no decompositions and no marks, so such text is already composed.
    if (std::all_of(text.begin(), text.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; }))
        return std::string(text);
    std::u32string decomposed;
    decomposed.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t c;
        at += DecodeUtf8OrRawAt(text, at, c);
        // A raw byte is not a character and must not reach the decomposition lookup.
        if (c >= kRawByte)
            decomposed += c;
        else
            AppendDecomposed(c, decomposed);
    }
    OrderMarks(decomposed);
    Compose(decomposed);
    std::string out;
    out.reserve(text.size());
    for (char32_t c : decomposed) {
        if (c >= kRawByte)
            out += char(c - kRawByte);
        else
            AppendUtf8(c, out);
    }
    return out;
}

}  // namespace os
