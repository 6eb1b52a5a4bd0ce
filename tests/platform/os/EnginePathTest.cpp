/*
 * Tables of names and expected results pin down how engine paths are converted, checked and split,
 * and how wildcards match. Both separators count as one wherever a name is checked or split.
 */
#include "os/EnginePath.h"
#include "os/Wildcard.h"

#include <gtest/gtest.h>

using os::OsError;

TEST(EnginePath, SeparatorsConvertBothWays)
{
    EXPECT_EQ(os::ToHostSeparators("pack\\Default\\a.prop"), "pack/Default/a.prop");
    EXPECT_EQ(os::ToEngineSeparators("/home/user/game/"), "\\home\\user\\game\\");
    EXPECT_EQ(os::LowerAscii("Pack\\DATA\xC4.Prop"), "pack\\data\xC4.prop");  // high bytes stay
}

TEST(EnginePath, ContainedNamesRefuseEverythingThatCouldLeaveTheFolder)
{
    // A rooted name, a drive prefix, an empty name or a line break gives BadName, while a part
    // that is exactly two dots gives OutsideFolder. That holds even for "sub\..", which only leads
    // back to the folder itself. A colon is accepted further in, as in the chapter title.
    struct Case {
        const char* name;
        OsError expected;
    } cases[] = {
        {"a.prop", OsError::Ok},
        {"sub\\deeper/a.prop", OsError::Ok},
        {"..a\\b..", OsError::Ok},  // dots inside a name are only dots
        {"", OsError::BadName},
        {"\\etc\\passwd", OsError::BadName},
        {"/etc/passwd", OsError::BadName},
        {"c:\\system\\a.ini", OsError::BadName},
        {"C:a.ini", OsError::BadName},
        {"Chapter 1: The Shore", OsError::Ok},
        {"tab\tseparated", OsError::Ok},
        {"line\nbreak", OsError::BadName},
        {"..", OsError::OutsideFolder},
        {"..\\secret", OsError::OutsideFolder},
        {"sub/../../secret", OsError::OutsideFolder},
        {"sub\\..", OsError::OutsideFolder},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::CheckContainedName(c.name), c.expected) << c.name;
}

TEST(EnginePath, NameAndFolderPartsSplitAtEitherSeparator)
{
    // The folder part keeps its last separator, so both parts joined give the input back
    // unchanged.
    EXPECT_EQ(os::FileNamePart("a\\b/c.txt"), "c.txt");
    EXPECT_EQ(os::FolderPart("a\\b/c.txt"), "a\\b/");
    EXPECT_EQ(os::FileNamePart("c.txt"), "c.txt");
    EXPECT_EQ(os::FolderPart("c.txt"), "");
}

TEST(Wildcard, MatchesLikeTheEnginesFolderSearches)
{
    // The pattern must cover the whole name, and case is ignored. "*.*" also takes names without a
    // dot, and "*." takes only those.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "readme", true},
        {"*.*", "a.b.c", true},
        {"*", ".hidden", true},
        {"*.prop", "Prefs.PROP", true},
        {"*.prop", "prefs.prop.bak", false},
        {"prefs_*", "prefs_gamewindow.prop", true},
        {"prefs_*", "prefs.prop", false},
        {"global*.kzarch", "GLOBAL_01.kzarch", true},
        {"?.lua", "a.lua", true},
        {"?.lua", "ab.lua", false},
        {"*.", "noext", true},
        {"*.", "has.ext", false},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"", "", true},
        {"", "a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(Wildcard, ManyStarsOnALongNameStayFast)
{
    // With no b to find, a matcher that retries every star would face over 10^24 ways to place the
    // eight a's. Nothing is timed here: such a matcher would simply not return.
    std::string name(4000, 'a');
    EXPECT_FALSE(os::MatchWildcard("*a*a*a*a*a*a*a*a*b", name));
}
