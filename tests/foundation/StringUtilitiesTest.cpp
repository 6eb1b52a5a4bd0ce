/*
 * Checks String's text utilities: wildcard matching, case conversion, in-place edits, delimiter
 * removal, path splitting and decimal formatting. Apart from case conversion and decimal text, the
 * tests run tables: each row builds its own String, applies the operation and compares the result
 * with the row's expected text or flag. No row depends on another, so rows can be added or
 * reordered freely. EXPECT macros let the loop go on after a failure, and the streamed input tells
 * which row it was.
 */
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

// Some rows need the matcher to go back to an earlier star. In "abcabd" against "*abd" the first
// "ab" is followed by c, so the star must take "abc" and the match start again at the second a. In
// "mississippi" against "m*s*p?i" the last three pattern characters land on "ppi", with ? taking
// the second p.
TEST(StringUtilities, WildcardMatch)
{
    struct Case { const char* text; const char* pattern; bool matches; };
    const Case cases[] = {
        {"", "*", true},          {"x", "", false},          {"", "", true},
        {"", "?", false},         {"Intro.LUA", "*.lua", true}, {"abc", "a?c", true},
        {"a.c", "a?c", false},    {"a.b.c", "*c", true},     {"a.b.c", "a*", true},
        {"abc", "*b*", true},     {"abc", "*d*", false},     {"aXbXc", "a*b*c", true},
        {"ab", "a**b", true},     {"ab", "abc", false},      {"abc", "ab", false},
        {"mississippi", "*sip*", true}, {"mississippi", "m*s*p?i", true}, {"abcabd", "*abd", true},
        {"ABC", "a*c", true},     {"\xC4", "\xE4", false},   {"\xC4x", "\xC4X", true},
        {"x", "?*", true},        {"file.txt", "*.*", true}, {"file", "*.*", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WildcardMatch(c.text, c.pattern), c.matches) << "'" << c.text << "' ~ '" << c.pattern << "'";
        // The method forms are called on the pattern and take the text as argument, the reverse of
        // the free function's order. CompareWildcard answers in the style of strcmp, 0 for a
        // match, and 1 otherwise.
        const String pattern(c.pattern);
        EXPECT_EQ(pattern.MatchesWildcard(String(c.text)), c.matches);
        EXPECT_EQ(pattern.CompareWildcard(c.text), c.matches ? 0 : 1);
    }
}

// Lower case folds every letter of UTF-8 text (names match without regard to case); bytes that
// are not UTF-8 (Latin-1 here) stay, and upper case is ASCII's.
TEST(StringUtilities, CaseConversionFoldsUtf8LettersAndLeavesOtherBytes)
{
    // The last capital sigma becomes the ordinary small sigma, not the special word-final form, so
    // folding a letter does not depend on its place in the word.
    String utf8("ÉCOLE ΟΔΥΣΣΕΥΣ Журнал");
    utf8.ToLower();
    EXPECT_EQ(utf8, "école οδυσσευσ журнал");
    EXPECT_TRUE(String("ÉCOLE.txt").EqualsNoCase("école.TXT"));
    EXPECT_FALSE(String("ÉCOLE.txt").EqualsNoCase("ecole.txt"));
    // The bytes 0xC4 0xE4 are not UTF-8, since a lead byte must be followed by a continuation
    // byte. The characters @ [ ` { sit directly beside the ASCII letter ranges and catch a range
    // check that is off by one.
    String s("MiXeD 09 @[`{ \xC4\xE4");
    s.ToLower();
    EXPECT_EQ(s, "mixed 09 @[`{ \xC4\xE4");
    s.ToUpper();
    EXPECT_EQ(s, "MIXED 09 @[`{ \xC4\xE4");
    const String original("AbC");
    EXPECT_EQ(original.ToLowerCopy(), "abc");
    EXPECT_EQ(original, "AbC");
}

TEST(StringUtilities, CharacterMapsAndRemovals)
{
    using Edit = std::function<void(String&)>;
    struct Case { const char* text; Edit edit; const char* expected; };
    // RemoveChars takes its argument as a set, not a word: "lo" removes each l and each o, which
    // turns "hello world" into "he wrd". MakeFileNameSafe puts one underscore for each replaced
    // character without merging runs, so the six characters between x and y give six underscores,
    // while the comma stays. TrimTrailingNewlines stops at the first character from the end that
    // is not a line break, so a final space protects the newline before it.
    const Case cases[] = {
        {"a/b\\c/", [](String& s) { s.ForwardToBackSlashes(); }, "a\\b\\c\\"},
        {" a b  ", [](String& s) { s.SpacesToUnderscores(); }, "_a_b__"},
        {"class Map<int,\"x\"> *?:y", [](String& s) { s.MakeFileNameSafe(); }, "class_Map_int,_x______y"},
        {" a b  c ", [](String& s) { s.RemoveSpaces(); }, "abc"},
        {"hello world", [](String& s) { s.RemoveChars(String("lo")); }, "he wrd"},
        {"abc", [](String& s) { s.RemoveChars(String()); }, "abc"},
        {"a\\b\\\\c", [](String& s) { s.EscapeBackslashes(); }, "a\\\\b\\\\\\\\c"},
        {"  a b \t\r\n", [](String& s) { s.Trim(); }, "a b"},
        {" \t\r\n \n", [](String& s) { s.Trim(); }, ""},
        {"", [](String& s) { s.Trim(); }, ""},
        {"\n\nx", [](String& s) { s.Trim(); }, "x"},
        {"a\r\n\n\r", [](String& s) { s.TrimTrailingNewlines(); }, "a"},
        {"a\n b ", [](String& s) { s.TrimTrailingNewlines(); }, "a\n b "},
        {"\r\n", [](String& s) { s.TrimTrailingNewlines(); }, ""},
    };
    for (const Case& c : cases) {
        String s(c.text);
        c.edit(s);
        EXPECT_EQ(s, c.expected) << "from '" << c.text << "'";
    }
}

TEST(StringUtilities, StartsEndsAndContains)
{
    struct Case { const char* text; const char* arg; bool starts; bool ends; bool contains; };
    // An empty argument is a prefix, a suffix and a part of any text, even an empty one. "xab" is
    // longer than "ab", so EndsWith must compare the lengths before it steps back from the end.
    const Case cases[] = {
        {"ab", "xab", false, false, false}, {"ab", "", true, true, true},   {"", "", true, true, true},
        {"abcab", "ab", true, true, true},  {"abc", "bc", false, true, true}, {"abc", "b", false, false, true},
        {"abc", "ABC", false, false, false},
    };
    for (const Case& c : cases) {
        const String s(c.text);
        EXPECT_EQ(s.StartsWith(c.arg), c.starts) << c.text << " / " << c.arg;
        EXPECT_EQ(s.EndsWith(c.arg), c.ends) << c.text << " / " << c.arg;
        EXPECT_EQ(s.Contains(c.arg), c.contains) << c.text << " / " << c.arg;
    }
    EXPECT_TRUE(String("Hello World").EqualsNoCase("hELLO wORLD"));
    EXPECT_FALSE(String("Hello").EqualsNoCase("Hello "));
    EXPECT_FALSE(String("\xC4").EqualsNoCase("\xE4"));
    EXPECT_TRUE(String("Some Long Resource Name").ContainsNoCase("RESOURCE"));
    EXPECT_FALSE(String("abc").ContainsNoCase("abd"));
    EXPECT_TRUE(String("abc").ContainsNoCase(""));
}

TEST(StringUtilities, ReplaceAllReplacesEachOccurrenceOnce)
{
    struct Case { const char* text; const char* search; const char* replacement; const char* expected; };
    // The search goes from left to right and continues behind each replaced piece. "aaa" with "aa"
    // to "b" therefore gives "ba": the first two characters are used up and the single a left over
    // no longer matches.
    const Case cases[] = {
        {"a\\b\\c", "\\", "/", "a/b/c"},
        {"hello", "l", "", "heo"},
        {"aaa", "aa", "b", "ba"},
        {"abc", "x", "y", "abc"},
        {"", "a", "b", ""},
        // An empty search text changes nothing (it would otherwise never finish).
        {"abc", "", "x", "abc"},
        // The replacement may contain the search text: each original occurrence is replaced once.
        {"aa", "a", "aa", "aaaa"},
        {"xyx", "x", "xx", "xxyxx"},
        {"path/to", "/", "//", "path//to"},
    };
    for (const Case& c : cases) {
        String s(c.text);
        s.ReplaceAll(c.search, c.replacement);
        EXPECT_EQ(s, c.expected) << c.text << " : " << c.search << " -> " << c.replacement;
    }
    // Ten x's become 16 characters each and the nine dashes stay, so 19 characters grow to 169 and
    // the text outgrows the buffer it started in.
    String grown("x-x-x-x-x-x-x-x-x-x");
    grown.ReplaceAll("x", "long replacement");
    EXPECT_EQ(grown.Length(), 10 * 16 + 9u);
}

TEST(StringUtilities, RemoveDelimited)
{
    struct Case { const char* text; const char* open; const char* close; bool tidy; const char* expected; };
    // Cutting "[aside]" leaves the spaces from both sides, and tidy merges them into one, even
    // three and three as in "a   [x]   b". After a full stop the spaces are kept: "Hi. [x] there"
    // still has two, and "end. [x]" keeps its trailing one. Without a closing delimiter, or with
    // an empty opening one, the text stays as it was.
    const Case cases[] = {
        {"Hello [aside] world", "[", "]", true, "Hello world"},
        {"Hello [aside] world", "[", "]", false, "Hello  world"},
        {"Hi. [x] there", "[", "]", true, "Hi.  there"},
        {"a {x} b {y} c", "{", "}", true, "a b c"},
        {"a   [x]   b", "[", "]", true, "a b"},
        {"end. [x]", "[", "]", true, "end. "},
        {"[x]", "[", "]", true, ""},
        {"a [b", "[", "]", true, "a [b"},
        {"a ] b", "[", "]", true, "a ] b"},
        // A closing delimiter before the first opening one does not stop the removal.
        {"x] [y] z", "[", "]", true, "x] z"},
        // The whole closing delimiter goes, not just its first character.
        {"a <<x>> b", "<<", ">>", true, "a b"},
        {"abc", "", "]", true, "abc"},
    };
    for (const Case& c : cases) {
        String s(c.text);
        s.RemoveDelimited(c.open, c.close, c.tidy);
        EXPECT_EQ(s, c.expected) << "'" << c.text << "' tidy " << c.tidy;
    }
}

TEST(StringUtilities, PathsAndExtensions)
{
    struct Case { const char* path; const char* fileName; const char* filePath; const char* extension; const char* noExtension; };
    // A backslash takes precedence over a slash as the place to split: "dir\sub/name.lua" gives
    // the file name "sub/name.lua", though the slash comes later. The extension starts after the
    // last dot of the whole path, directories included, so "data.old/file" has the extension
    // "old/file" and is cut to "data".
    const Case cases[] = {
        {"file.txt", "file.txt", "", "txt", "file"},
        {"dir/sub\\name", "name", "dir/sub\\", "", "dir/sub\\name"},
        {"dir\\sub/name.lua", "sub/name.lua", "dir\\", "lua", "dir\\sub/name"},
        {"a/b/c.d.e", "c.d.e", "a/b/", "e", "a/b/c.d"},
        {"data.old/file", "file", "data.old/", "old/file", "data"},
        {"noext", "noext", "", "", "noext"},
        {"dir\\", "", "dir\\", "", "dir\\"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const String s(c.path);
        EXPECT_EQ(s.FileName(), c.fileName) << c.path;
        EXPECT_EQ(s.FilePath(), c.filePath) << c.path;
        EXPECT_EQ(s.Extension(), c.extension) << c.path;
        // RemoveExtension edits in place, so it works on a copy and leaves s for the separator
        // check below.
        String cut(s);
        cut.RemoveExtension();
        EXPECT_EQ(cut, c.noExtension) << c.path;
        EXPECT_EQ(s.HasPathSeparator(), std::string(c.path).find_first_of("/\\") != std::string::npos);
    }

    struct Ext { const char* path; const char* extension; const char* expected; };
    // The text after the last dot is replaced, and a name without a dot gets one. A null or empty
    // extension still leaves the dot, giving "name.".
    const Ext extensions[] = {
        {"name", "lua", "name.lua"}, {"name.old", "lua", "name.lua"}, {"a.b.c", "d", "a.b.d"},
        {"name", nullptr, "name."},  {"name.old", "", "name."},
    };
    for (const Ext& e : extensions) {
        String s(e.path);
        s.SetExtension(e.extension);
        EXPECT_EQ(s, e.expected) << e.path;
    }
}

TEST(StringUtilities, DecimalText)
{
    EXPECT_EQ(String::ConstructFromInt(-5), "-5");
    EXPECT_EQ(String::ConstructFromInt(0), "0");
    // INT_MIN has no positive counterpart in int, so a conversion that simply negates its argument
    // would overflow here. The unsigned rows use the largest values of their types, which also
    // need the most digits: 10 and 20.
    EXPECT_EQ(String::ConstructFromInt(INT_MIN), "-2147483648");
    EXPECT_EQ(String::ConstructFromUnsigned(4294967295u), "4294967295");
    EXPECT_EQ(String::ConstructFromUInt64(18446744073709551615ull), "18446744073709551615");
}
