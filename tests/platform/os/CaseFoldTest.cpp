#include "os/CaseFold.h"
#include "os/NormalForm.h"

#include <gtest/gtest.h>

namespace {

// Letters of every script fold to one form; text that is not UTF-8 is kept byte for byte.
TEST(CaseFold, EveryLetterFoldsAndOtherBytesStay)
{
    const struct {
        const char* text;
        const char* folded;
    } cases[] = {
        {"MiXeD 09 @[`{", "mixed 09 @[`{"},
        {"ÉCOLE.txt", "école.txt"},
        {"ÀÉÎÕÜÇÑÅÆØ", "àéîõüçñåæø"},
        {"ΟΔΥΣΣΕΥΣ", "οδυσσευσ"},
        {"οδυσσευς", "οδυσσευσ"},  // final sigma
        {"ЖУРНАЛ Ёлка", "журнал ёлка"},
        {"ŁÓDŹ ĞÜŞ", "łódź ğüş"},
        {"ԱՐԱՄ", "արամ"},
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret, four bytes
        {"\xE1\xBA\x9E", "\xC3\x9F"},              // capital sharp s to sharp s, three bytes to two
        {"\xE2\x84\xAA", "k"},                     // the Kelvin sign
        {"straße", "straße"},                      // one for one: sharp s stays
        {"\xC4\xE4 A", "\xC4\xE4 a"},              // Latin-1, not UTF-8
        {"\xC0\xAF\xED\xA0\x80\xC3", "\xC0\xAF\xED\xA0\x80\xC3"},  // overlong, surrogate, cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(os::FoldCase(c.text), c.folded);
        std::string inPlace = c.text;
        os::FoldCaseInPlace(inPlace);
        EXPECT_EQ(inPlace, c.folded);
        EXPECT_TRUE(os::EqualsFolded(c.text, c.folded));
    }
    EXPECT_FALSE(os::EqualsFolded("école", "ecole"));
    EXPECT_FALSE(os::EqualsFolded("ÉCOLE", "ÉCOLES"));
    EXPECT_TRUE(os::EqualsFolded("ẞ", "ß"));
}

std::string Utf8(std::u32string_view text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18), out += char(0x80 | (c >> 12 & 0x3F)), out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A name spelled composed (as most systems write it) and decomposed (as macOS writes names into
// folders and zips) folds to one composed key, whatever the order of its marks.
TEST(CaseFold, CanonicallyEquivalentSpellingsFoldToOneComposedName)
{
    const struct {
        std::u32string text;
        std::u32string folded;
    } cases[] = {
        {U"E\u0301cole.txt", U"\u00E9cole.txt"},                  // decomposed capital
        {U"e\u0301cole.txt", U"\u00E9cole.txt"},
        {U"\u00C9COLE", U"\u00E9cole"},
        {U"A\u030A", U"\u00E5"},                                  // ring above
        {U"\u212B", U"\u00E5"},                                   // the angstrom sign, a singleton
        {U"o\u0328\u0304", U"\u01ED"},                            // ogonek then macron
        {U"o\u0304\u0328", U"\u01ED"},                            // the same marks in the other order
        {U"\u1100\u1161\u11A8", U"\uAC01"},                       // Hangul jamo compose by arithmetic
        {U"\uAC01", U"\uAC01"},
        {U"\u0391\u0301", U"\u03AC"},                             // Greek capital alpha with tonos
        {U"\u0301e", U"\u0301e"},                                 // a mark with nothing before it stays
        {U"a\u0323\u0302", U"\u1EAD"},                            // dot below and circumflex
        {U"\u0915\u093C", U"\u0915\u093C"},                       // an excluded composition stays apart
        {U"\u0958", U"\u0915\u093C"},
    };
    for (const auto& c : cases) {
        const std::string text = Utf8(c.text), folded = Utf8(c.folded);
        SCOPED_TRACE(text);
        EXPECT_EQ(os::FoldCase(text), folded);
        EXPECT_TRUE(os::EqualsFolded(text, folded));
    }
    EXPECT_FALSE(os::EqualsFolded(Utf8(U"e\u0301cole"), "ecole"));
    // Bytes that are not UTF-8 stay where they are, marks around them too.
    EXPECT_EQ(os::FoldCase("\xC4" "E\xCC\x81" "\xFF"), "\xC4\xC3\xA9\xFF");
    // Names stored lower-cased by ASCII's rules alone: a letter past ASCII folds whole.
    EXPECT_EQ(os::FoldCasePastAscii(Utf8(U"\u00C9COLE")), Utf8(U"\u00E9COLE"));
}

// Every character that decomposes folds to the key of its decomposition, and in capitals too.
TEST(CaseFold, EveryDecomposableCharacterMatchesItsDecomposition)
{
    size_t checked = 0;
    for (size_t i = 0; i < os::kDecompositionCount; ++i) {
        const os::Decomposition& d = os::kDecompositions[i];
        std::u32string parts;
        for (char32_t part : d.to) {
            if (part != 0)
                parts += part;
        }
        const std::string whole = Utf8(std::u32string(1, d.from)), decomposed = Utf8(parts);
        ASSERT_EQ(os::FoldCase(whole), os::FoldCase(decomposed)) << std::hex << uint32_t(d.from);
        ++checked;
    }
    for (char32_t s = 0xAC00; s <= 0xD7A3; ++s) {
        std::u32string parts;
        os::AppendDecomposed(s, parts);
        ASSERT_EQ(os::FoldCase(Utf8(parts)), Utf8(std::u32string(1, s))) << std::hex << uint32_t(s);
    }
    EXPECT_GT(checked, 2000u);
}

}  // namespace
