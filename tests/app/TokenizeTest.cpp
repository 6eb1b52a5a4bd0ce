// Command texts split into words, and the include/exclude name filter.
#include "app/preferences/Tokenize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// A null delimiters pointer is passed on as it is and selects Tokenize's own set, which splits at
// blanks, tabs and line ends.
Words Split(const char* text, const String* delimiters = nullptr)
{
    DCArray<String> tokens;
    Tokenize(String(text), tokens, delimiters);
    Words words;
    for (const String& t : tokens)
        words.emplace_back(t.c_str(), t.Length());
    return words;
}

}  // namespace

TEST(Tokenize, SplitsAtDelimitersAndKeepsQuotedWordsWhole)
{
    struct Case { const char* text; Words words; };
    // The two quote marks differ when nothing is left between them: '' gives no word, "" gives an
    // empty one. A quote that is never closed stays in its word, and the blanks after it no longer
    // split, so the rest of the text is one word, trimmed at its end.
    const Case cases[] = {
        {"", {}},
        {" \t\r\n ", {}},
        {"Run", {"Run"}},
        {"  LoadScript   scripts/start.lua  ", {"LoadScript", "scripts/start.lua"}},
        {"a\tb\nc\rd", {"a", "b", "c", "d"}},
        {"LoadScript \"my scripts/start.lua\"", {"LoadScript", "my scripts/start.lua"}},
        {"SetLanguageDatabase \"\"", {"SetLanguageDatabase", ""}},
        {"'' Run", {"Run"}},
        {"' \t ' Run", {"Run"}},                         // blanks only: trimmed to nothing, dropped
        {"\"  \" Run", {"", "Run"}},                     // double quotes keep it, trimmed
        {"'one two' three", {"one two", "three"}},
        {"\" padded \"", {"padded"}},
        {"a \"b c\"d", {"a", "b c", "d"}},               // scanning goes on right after the quote
        {"a \"b c\"\"\"", {"a", "b c", ""}},
        {"Load \"never closed", {"Load", "\"never closed"}},
        {"Load \"never closed  ", {"Load", "\"never closed"}},
        {"Load 'never closed", {"Load", "'never closed"}},
        {"\"", {"\""}},
        {"it's \"quoted\"", {"it's", "quoted"}},          // quotes count at a word's start only
        {"say\"hi\" there", {"say\"hi\"", "there"}},
        {"'a\"b' \"c'd\"", {"a\"b", "c'd"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.text), c.words) << "text: [" << c.text << "]";
}

TEST(Tokenize, AppendsToWhatTheArrayHolds)
{
    DCArray<String> tokens;
    tokens.AppendElement(String("kept"));
    Tokenize(String("a b"), tokens);
    // One element from before plus "a" and "b"; a Tokenize that cleared the array first would
    // leave 2.
    ASSERT_EQ(tokens.GetSize(), 3);
    EXPECT_EQ(tokens[0], "kept");
    EXPECT_EQ(tokens[2], "b");
}

TEST(Tokenize, OwnDelimitersSplitButTrimmingStillTakesBlanks)
{
    const String commas(",");
    // The commas cut this into "a", " b ", an empty piece and "c"; trimming turns the second into
    // "b", and the empty piece is dropped.
    EXPECT_EQ(Split("a, b ,,c", &commas), (Words{"a", "b", "c"}));
    EXPECT_EQ(Split("a b,c", &commas), (Words{"a b", "c"}));
    // The quotes protect the comma inside them, just as they protect blanks with the default set.
    EXPECT_EQ(Split(",\"x,y\",z", &commas), (Words{"x,y", "z"}));
    const String none;
    EXPECT_EQ(Split("  a b  ", &none), (Words{"a b"}));
}

TEST(Tokenize, LongTextsOfDelimitersAndQuotesEndInOnePass)
{
    std::string text(200000, ' ');
    // Every seventh character becomes a double quote, a single quote or an x in turn: positions 0,
    // 7 and 14, then 21 starts over. Quotes of both kinds thus keep opening and closing across
    // long runs of blanks.
    for (size_t i = 0; i < text.size(); i += 7)
        text[i] = (i / 7) % 3 == 0 ? '"' : ((i / 7) % 3 == 1 ? '\'' : 'x');
    DCArray<String> tokens;
    Tokenize(String(text.c_str()), tokens);
    EXPECT_GT(tokens.GetSize(), 0);
    // The empty check comes first because a word may be trimmed to nothing, and then it has no
    // first or last character to look at.
    for (const String& t : tokens)
        EXPECT_TRUE(t.Empty() || (t[0] != ' ' && t.Back() != ' '));
}

TEST(MatchesNameFilter, IncludesAndExcludesPartsInOrder)
{
    struct Case { const char* name; const char* filter; bool passes; };
    // Parts are matched anywhere in the name and read from left to right. "FrontDoor" contains
    // "door" but not "doorway", so it passes; "Doorway1" is included by the first part and then
    // rejected by the second. A filter made only of rejections lets no name through, since some
    // part has to include it.
    const Case cases[] = {
        {"anything", "", true},
        {"FrontDoor", "door;-doorway", true},
        {"Doorway1", "door;-doorway", false},
        {"Window", "door;-doorway", false},
        {"temp_file", "-temp", false},
        {"other", "-temp", false},                 // nothing is included
        {"door", ";door", false},                  // an empty first part ends the reading
        {"door", "door;", true},
        {"window", "door;;window", false},         // the doubled ";" ends it before "window"
        {"window", "door;window", true},
        {"Doorway", "-doorway;door", false},       // a rejection stands whatever follows
        {"DOORWAY", "doorway", true},              // any case
        {"door7", "door?", true},
        {"door.", "door?", false},                 // "?" is never a dot
        {"a_b_c", "a*c", true},
        {"name", "-", false},                      // a bare "-" rejects every name
    };
    // Name and filter are both printed because several rows share one or the other.
    for (const Case& c : cases)
        EXPECT_EQ(MatchesNameFilter(String(c.name), String(c.filter)), c.passes)
            << "name '" << c.name << "' filter '" << c.filter << "'";
}
