#include "os/CaseFold.h"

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

}  // namespace
