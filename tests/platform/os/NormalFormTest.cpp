// Text brought to the composed form: a letter and its marks become the letter that holds them
// where Unicode has one; what has none, and bytes that are not UTF-8, stay as written.
#include "os/NormalForm.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* mName;
    const char* mText;
    const char* mComposed;
};

const Case kCases[] = {
    {"ASCII", "Monter la lanterne", "Monter la lanterne"},
    {"e and an acute", "e\xCC\x81t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    {"capitals of the URW test line", "E\xCC\x81" "A\xCC\x8AN\xCC\x83O\xCC\x88Y\xCC\x88",
     "\xC3\x89\xC3\x85\xC3\x91\xC3\x96\xC5\xB8"},
    {"two marks in either order", "a\xCC\xA3\xCC\x82 a\xCC\x82\xCC\xA3", "\xE1\xBA\xAD \xE1\xBA\xAD"},
    {"a mark with no letter that holds it", "q\xCC\x83", "q\xCC\x83"},
    {"a mark opening the text", "\xCC\x81" "a", "\xCC\x81" "a"},
    {"Hangul jamo", "\xE1\x84\x80\xE1\x85\xA1", "\xEA\xB0\x80"},
    {"bytes that are not UTF-8 stay", "\xE9t\xE9 e\xCC\x81", "\xE9t\xE9 \xC3\xA9"},
    {"an already composed text", "\xC3\xA7" "a", "\xC3\xA7" "a"},
};

TEST(NormalForm, ComposedTextHoldsEachLetterWithItsMarksWhereUnicodeHasIt)
{
    for (const Case& c : kCases)
        EXPECT_EQ(os::ComposeUtf8(c.mText), std::string(c.mComposed)) << c.mName;
}

} // namespace
