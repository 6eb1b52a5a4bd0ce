#include "foundation/String.h"

#include <gtest/gtest.h>

TEST(StringFindFirstOf, LooksOnlyAtTheFirstCountCharactersOfTheSetFromTheStart)
{
    struct Case { const char* text; const char* set; uint32_t pos; uint32_t count; uint32_t found; };
    const Case cases[] = {
        {"a b\tc", " \t", 0, 2, 1},
        {"a b\tc", " \t", 2, 2, 3},
        {"a b\tc", " \t", 1, 2, 1},         // the start itself counts
        {"a b\tc", " \t", 0, 1, 1},
        {"a\tb c", " \t", 0, 1, 3},         // the tab is past the count
        {"abc", "xyz", 0, 3, String::npos},
        {"abc", "c", 0, 0, String::npos},   // a count of 0 finds nothing
        {"abc", "a", 3, 1, String::npos},   // a start at the end
        {"abc", "a", 9, 1, String::npos},   // or past it
        {"", " ", 0, 1, String::npos},
        {"abc", "c", 0, 99, 2},             // a count past the set is the whole set
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.text).FindFirstOf(c.set, c.pos, c.count), c.found)
            << "'" << c.text << "' in '" << c.set << "' from " << c.pos << " count " << c.count;
    EXPECT_EQ(int32_t(String("abc").FindFirstOf("a", 5, 1)), -1);
}
