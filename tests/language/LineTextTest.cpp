// The markup of line texts: finding, extracting and removing sections, the space rule of the
// displayed text, hidden ids, colons and line ends.
#include "foundation/ConsoleCapture.h"
#include "joints/ScopedJoints.h"
#include "language/LanguageJoints.h"
#include "language/LineText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The removal as the rule reads, step by step on a std::string: find the first opening and the
// first closing marker from the start, stop unless the opening one comes first, take the spaces
// around the section but one (two after a full stop), remove, search again.
void ReferenceRemove(std::string& text, char open, char close)
{
    // Each pass erases at least the two markers, so the text shrinks and the loop comes to an end.
    for (;;) {
        const size_t b = text.find(open), e = text.find(close);
        if (b == std::string::npos || e == std::string::npos || b >= e)
            return;
        size_t j = 0, k = 0;
        while (j < b && text[b - j - 1] == ' ')
            ++j;
        // The full stop is looked for behind the spaces, not right before the marker: in "Hi.
        // {cmd}", j is 2 and text[b - 3] is the stop. The test of j < b keeps the index from
        // falling below 0 when only spaces precede the section.
        const bool fullStop = j < b && text[b - j - 1] == '.';
        while (e + 1 + k < text.size() && text[e + 1 + k] == ' ')
            ++k;
        // Signed on purpose: with no spaces on either side the sum is -1 or -2, which would wrap
        // to a huge count in size_t. For "Hello [comment]  there.", j = 1 and k = 2 give m = 2, so
        // p = 1 and q = 1, and one space is left.
        const long m = long(j + k) - 1 - (fullStop ? 1 : 0);
        size_t p = 0, q = 0;
        if (m > 0) {
            // The spaces before the section are used up first. As m is below j + k, what remains
            // for q is less than k.
            p = std::min(j, size_t(m));
            q = std::min(k, size_t(m) - p);
        }
        // The erased part runs from b - p to e + q with both ends included, hence the + 1.
        text.erase(b - p, e + q - (b - p) + 1);
    }
}

std::string ReferenceStrip(std::string text, bool comments)
{
    // The order matters where the two kinds overlap. "[a {b] c}" loses "[a {b]" first and ends as
    // "c}"; with the braces first, "[a" would be left.
    if (comments)
        ReferenceRemove(text, '[', ']');
    ReferenceRemove(text, '{', '}');
    // Trimming comes last because a removal can leave a space at either end: "[comment] word"
    // becomes " word" first, as m is 0 there.
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Without this return, substr would be given npos as its start and throw for a text of nothing
    // but white space.
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Turns the ranges into standard pairs, which the tests can compare as a whole with a literal
// list.
std::vector<std::pair<int, int>> Ranges(const char* text, const char* open, const char* close)
{
    DCArray<TextRange> ranges;
    FindDelimitedRanges(String(text), open, close, ranges);
    std::vector<std::pair<int, int>> out;
    for (const TextRange& r : ranges)
        out.emplace_back(r.min, r.max);
    return out;
}

std::vector<std::string> Contents(const char* text, const char* open, const char* close)
{
    DCArray<String> strings;
    // The list starts with a stale entry, so the exact comparisons in the callers also show that
    // ExtractDelimitedStrings empties its output before filling it.
    strings.AppendElement(String("left over from before"));
    ExtractDelimitedStrings(String(text), strings, open, close);
    std::vector<std::string> out;
    for (const String& s : strings)
        out.emplace_back(s.c_str());
    return out;
}

using RangeList = std::vector<std::pair<int, int>>;

}  // namespace

TEST(LineText, FindDelimitedRangesMarksSectionsWithBothMarkers)
{
    struct Case {
        const char* text;
        const char* open;
        const char* close;
        // First and last index, both included and both inside the markers' own text: in "a [b] c
        // [d]" the first section is {2, 4}, from the bracket at 2 to the bracket at 4.
        RangeList expected;
    };
    const Case cases[] = {
        {"a [b] c [d]", "[", "]", {{2, 4}, {8, 10}}},
        // Sections do not nest: the first closing marker ends the section.
        {"[a[b]c]", "[", "]", {{0, 4}}},
        // A section still open at the end gives nothing.
        {"x{A}y{B", "{", "}", {{1, 3}}},
        {"no markup", "[", "]", {}},
        // Markers match without regard to case, and may be longer than one character.
        {"say <Cmd>loud</CMD> now", "<cmd>", "</cmd>", {{4, 18}}},
        // A marker that would run past the end of the text is not found there.
        {"text <<", "<<", ">>", {}},
        {"a <<b>", "<<", ">>", {}},
        {"", "[", "]", {}},
        {"a [b] c", "", "]", {}},
        {"a [b] c", nullptr, "]", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ranges(c.text, c.open, c.close), c.expected) << c.text;
}

TEST(LineText, ExtractDelimitedStringsGivesWhatLiesBetweenTheMarkers)
{
    EXPECT_EQ(Contents("x{A}y{B", "{", "}"), std::vector<std::string>{"A"});
    EXPECT_EQ(Contents("[one] two [ three ]", "[", "]"), (std::vector<std::string>{"one", " three "}));
    // An empty section is still a section: "<<>>" gives an empty string instead of being passed
    // over.
    EXPECT_EQ(Contents("<<>> and <<x>>", "<<", ">>"), (std::vector<std::string>{"", "x"}));
    EXPECT_TRUE(Contents("nothing", "[", "]").empty());

    // Overlapping markers leave nothing between them rather than a negative count.
    EXPECT_EQ(Contents("aba", "ab", "ba"), std::vector<std::string>{""});

    DCArray<String> strings;
    DCArray<TextRange> ranges;
    // The optional last argument receives the ranges behind the strings. A range covers the
    // markers as well, so "{b}" is 2 to 4, while its string leaves them out.
    ExtractDelimitedStrings(String("a {b} c"), strings, "{", "}", &ranges);
    ASSERT_EQ(ranges.GetSize(), 1);
    EXPECT_EQ(ranges[0], TextRange(2, 4));
}

TEST(LineText, RemoveDelimitedSectionsAndRemoveRanges)
{
    // Unlike StripTextMarkup, this removal leaves the spaces alone, so the two around "[b]" both
    // remain. A null marker or an unclosed section gives the text back unchanged.
    EXPECT_EQ(RemoveDelimitedSections(String("a [b] c [d]"), "[", "]"), "a  c ");
    EXPECT_EQ(RemoveDelimitedSections(String("a [b] c"), nullptr, "]"), "a [b] c");
    EXPECT_EQ(RemoveDelimitedSections(String("unclosed [b"), "[", "]"), "unclosed [b");

    struct Case {
        const char* text;
        // The ranges take full effect only in ascending order. With {6, 7} listed before {1, 2},
        // just the characters 6 and 7 go, because the second range lies before the point already
        // reached. A negative start is treated as 0, so {-3, 1} takes the first two characters.
        RangeList ranges;
        const char* expected;
    };
    const Case cases[] = {
        {"0123456789", {{1, 2}, {5, 7}}, "03489"},
        {"0123456789", {}, "0123456789"},
        // Parts past the end or inside an earlier range are left alone.
        {"0123456789", {{8, 20}}, "01234567"},
        {"0123456789", {{2, 5}, {4, 6}}, "01789"},
        {"0123456789", {{6, 7}, {1, 2}}, "01234589"},
        {"0123456789", {{-3, 1}}, "23456789"},
    };
    for (const Case& c : cases) {
        DCArray<TextRange> ranges;
        for (auto [first, last] : c.ranges)
            ranges.AppendElement(TextRange(first, last));
        EXPECT_EQ(RemoveRanges(String(c.text), ranges), c.expected) << c.text;
    }
}

// These results are written out by hand, so they hold StripTextMarkup to the rule independently of
// ReferenceStrip, which the random test below relies on.
TEST(LineText, StripTextMarkupKeepsOneSpaceAroundARemovedSection)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"Hello [comment]  there.", "Hello there."},
        // After a full stop two spaces stay, those before the section going first.
        {"Hi.  {cmd}  Bye", "Hi.  Bye"},
        {"[comment] word", "word"},
        // A closing marker before the first opening one stops the removal: only trimming.
        {"  a ] b [c] d  ", "a ] b [c] d"},
        {"one {act} two [note] three", "one two three"},
        {"[a][b] [c]", ""},
        {"unclosed [note", "unclosed [note"},
        {" \t\r\nplain\r\n", "plain"},
        // Comments go first, so a brace inside one goes with it.
        {"x [a {b] c", "x c"},
    };
    for (const Case& c : cases) {
        String text(c.text);
        StripTextMarkup(text);
        EXPECT_EQ(text, c.expected) << "'" << c.text << "'";
    }
}

// Compares both strip functions with the slow reference. The generator has a fixed seed, so every
// run sees the same texts, and the first mismatch stops the test and prints its text.
TEST(LineText, StripTextMarkupFollowsTheRuleOnAnyText)
{
    // Texts of every length up to 70, made mostly of markers, spaces and full stops.
    std::mt19937 random(70);
    // The space and the full stop stand twice, which gives each 2 chances in 11 against 1 in 11
    // for a marker, so runs of spaces beside sections are common. The tab is trimmed at the ends
    // but is not one of the spaces taken around a section.
    const char alphabet[] = "[]{}  ..ab\t";
    for (int round = 0; round < 20000; ++round) {
        // The remainder of 71 runs from 0 to 70, so the empty text is covered too.
        std::string text(random() % 71, ' ');
        // The array's size counts its closing zero; taking 1 off keeps that zero out of the texts.
        for (char& c : text)
            c = alphabet[random() % (sizeof alphabet - 1)];
        for (bool comments : {true, false}) {
            String stripped(text);
            if (comments)
                StripTextMarkup(stripped);
            else
                StripActingCommands(stripped);
            // Passing the length makes the comparison cover everything the String holds, even if a
            // zero character had slipped into it.
            ASSERT_EQ(std::string(stripped.c_str(), stripped.Length()), ReferenceStrip(text, comments))
                << "'" << text << "' comments " << comments;
        }
    }
}

TEST(LineText, StripActingCommandsLeavesComments)
{
    // The command has one space before it and two after, so m is 2 and one of each is taken. That
    // leaves " Go [aside] now ", and trimming does the rest.
    String text(" Go {walk}  [aside] now ");
    StripActingCommands(text);
    EXPECT_EQ(text, "Go [aside] now");
}

TEST(LineText, SplitAtFirstColon)
{
    struct Case {
        const char* text;
        // True only when there is text on both sides of the first colon, judged before trimming.
        // "name:" therefore gives false although its first part is still filled in.
        bool result;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"a: b: c", true, "a", "b: c"},
        {"name:", false, "name", ""},
        {":value", false, "", "value"},
        {"no colon", false, "", ""},
        // Both parts were there before trimming.
        {"  : x", true, "", "x"},
        {" id :\t42 ", true, "id", "42"},
    };
    for (const Case& c : cases) {
        // Both outputs start with old text to show that they are overwritten in every case, also
        // when the result is false: "no colon" leaves both empty.
        String before("old"), after("old");
        EXPECT_EQ(SplitAtFirstColon(String(c.text), before, after), c.result) << c.text;
        EXPECT_EQ(before, c.before) << c.text;
        EXPECT_EQ(after, c.after) << c.text;
    }
    // Joining puts no space after the colon.
    EXPECT_EQ(JoinWithColon(String("id"), String("42")), "id:42");
}

TEST(LineText, GetHiddenIdReadsTheOneSectionOfTheKey)
{
    struct Case {
        const char* text;
        // -1 stands for no usable id, whether the section is absent, repeated or unreadable, so 0
        // remains a valid id. The key matches without regard to case, and a section with another
        // key does not count as a second one.
        int32_t id;
        const char* message;  // under "Dialog System"; null for none
    };
    const Case cases[] = {
        {"Hello [id: 42]", 42, nullptr},
        {"[ID:7] and [other: 3]", 7, nullptr},
        {"[id: 0]", 0, nullptr},
        {"no id here", -1, nullptr},
        {"[id:1] [ID:2]", -1, "Error, line text \"[id:1] [ID:2]\" has more than one hidden ID"},
        {"[id: x]", -1, "Error, cannot convert id from line text \"[id: x]\" to a valid integer"},
        // atoi's reading: digits up to the first other character, a value past the range held.
        {"[id: 12abc]", 12, nullptr},
        {"[id: -5]", -5, nullptr},
        {"[id: 99999999999]", INT32_MAX, nullptr},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the lines counted below come from this one call.
        ConsoleCapture console;
        EXPECT_EQ(GetHiddenId(String(c.text), String("id"), "[", "]"), c.id) << c.text;
        const std::vector<ConsoleCapture::Line> lines = console.Lines();
        if (c.message == nullptr) {
            EXPECT_TRUE(lines.empty()) << c.text;
        } else {
            // Has to stop the test on a wrong count, since lines[0] is read next.
            ASSERT_EQ(lines.size(), 1u) << c.text;
            EXPECT_EQ(lines[0].channel, "Dialog System");
            EXPECT_EQ(lines[0].text, c.message);
        }
    }
    // An empty key or a null marker gives -1 even though the text does hold an id.
    EXPECT_EQ(GetHiddenId(String("[id: 4]"), String(), "[", "]"), -1);
    EXPECT_EQ(GetHiddenId(String("[id: 4]"), String("id"), nullptr, "]"), -1);
}

TEST(LineText, GetHiddenIdUnsignedReadsAsStrtoulWithoutAChannel)
{
    struct Case {
        const char* text;
        // Here 0 is the answer for a missing or unreadable id, so it cannot be told from a real
        // "{uid: 0}". A value of -1 wraps to the highest 32-bit number, and 5000000000, which is
        // too large, is held at that same number.
        uint32_t id;
        bool message;
    };
    const Case cases[] = {
        {"{uid: 4000000000}", 4000000000u, false},
        {"{uid: 0}", 0, false},
        {"nothing", 0, false},
        {"{uid: -1}", 0xFFFFFFFFu, false},
        {"{uid: 5000000000}", 0xFFFFFFFFu, false},
        {"{uid: none}", 0, true},
        {"{uid: 3} {UID: 4}", 0, true},
    };
    for (const Case& c : cases) {
        ConsoleCapture console;
        EXPECT_EQ(GetHiddenIdUnsigned(String(c.text), String("uid"), "{", "}"), c.id) << c.text;
        const std::vector<ConsoleCapture::Line> lines = console.Lines();
        ASSERT_EQ(lines.size(), c.message ? 1u : 0u) << c.text;
        if (c.message) {
            // The unsigned reader reports under an empty channel name, where GetHiddenId uses
            // "Dialog System".
            EXPECT_EQ(lines[0].channel, "");
        }
    }
}

TEST(LineText, NormalizeLineEnds)
{
    // The pair "\r\n" has to become one line feed, not two, while a lone "\r" becomes one as well.
    String text("one\r\ntwo\rthree\n");
    NormalizeLineEnds(text);
    EXPECT_EQ(text, "one\ntwo\nthree\n");
}

class DissectLineTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Commands that start with "look" name the look channel, "act" the act channel.
        sTest = this;
        // The lambda captures nothing and finds the fixture through sTest, which must therefore be
        // set first. It answers 1 for look, 0 for act and 3 for neither.
        mJoints->ParseActingCommandChannel = [](const String& command, const String& speaker) {
            sTest->mSpeakers.emplace_back(speaker.c_str());
            // The command arrives without its braces; otherwise "{look left}" would not start with
            // "look" and would be listed among the other commands.
            if (command.StartsWith("look"))
                return 1;
            return command.StartsWith("act") ? 0 : 3;
        };
    }

    static inline DissectLineTextTest* sTest = nullptr;
    std::vector<std::string> mSpeakers;
    ScopedJoints<LanguageJoints> mJoints;
};

TEST_F(DissectLineTextTest, ListsAndRemovesBySectionKind)
{
    const char* const line = "[note] Hi {look left} there {act happy} you {pause 2}.";
    struct Case {
        // Options by number: 1, 3, 5 and 7 fill the lists and leave the text as it is, while 0, 2
        // and 4 remove sections. A list stays empty unless its own option is set, and 6 alone
        // changes nothing here.
        std::vector<int> options;
        const char* text;
        const char* comments;
        const char* look;
        const char* act;
        const char* other;
    };
    const Case cases[] = {
        {{7, 1, 3, 5}, line, "[note]", "{look left}", "{act happy}", "{pause 2}"},
        // Option 0 takes the comments and the act commands.
        {{0}, " Hi {look left} there  you {pause 2}.", "", "", "", ""},
        {{2, 4}, "[note] Hi  there {act happy} you .", "", "", "", ""},
        {{0, 2, 4, 6}, " Hi  there  you .", "", "", "", ""},
        {{6}, line, "", "", "", ""},
    };
    for (const Case& c : cases) {
        bool options[eDissectOptionCount] = {};
        for (int o : c.options)
            options[o] = true;
        // The lists are made anew for each case because DissectLineText appends to what they hold.
        String text(line), comments, look, act, other;
        DissectLineText(text, String("MAYA"), options, comments, look, act, other);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(comments, c.comments);
        EXPECT_EQ(look, c.look);
        EXPECT_EQ(act, c.act);
        EXPECT_EQ(other, c.other);
    }
    EXPECT_EQ(mSpeakers.front(), "MAYA");
}

TEST_F(DissectLineTextTest, AppendsToListsWithCommas)
{
    bool options[eDissectOptionCount] = {};
    options[eDissectListComments] = options[eDissectListOtherCommands] = true;
    // Only the comments list starts filled. It gets a comma before "[b]", while the empty list of
    // other commands starts with "{x}" and no comma.
    String text("[b] {x} [c] {y}"), comments("[a]"), look, act, other;
    DissectLineText(text, String(), options, comments, look, act, other);
    EXPECT_EQ(comments, "[a], [b], [c]");
    EXPECT_EQ(other, "{x}, {y}");
    EXPECT_EQ(text, "[b] {x} [c] {y}");
}

TEST_F(DissectLineTextTest, OverlappingSectionsAreRemovedOnce)
{
    bool options[eDissectOptionCount] = {};
    options[eDissectRemoveComments] = options[eDissectRemoveOtherCommands] = true;
    // The comment covers 2 to 7 and the command 5 to 10. Both are found in the original text and
    // removed together as 2 to 10; removing the comment first would break up the command and leave
    // " d}" behind.
    String text("a [b {c] d} e"), comments, look, act, other;
    DissectLineText(text, String(), options, comments, look, act, other);
    EXPECT_EQ(text, "a  e");
}

TEST(DissectLineTextDefault, ACommandOfNeitherChannelIsOther)
{
    ScopedJoints<LanguageJoints> joints;
    // The joint alone decides the channel: with 3 as its answer, even a command that begins with
    // "look" is listed as other.
    joints->ParseActingCommandChannel = [](const String&, const String&) { return 3; };
    bool options[eDissectOptionCount] = {};
    options[eDissectListOtherCommands] = true;
    String text("{look left}"), comments, look, act, other;
    DissectLineText(text, String(), options, comments, look, act, other);
    EXPECT_EQ(other, "{look left}");
    EXPECT_TRUE(look.Empty());
}
