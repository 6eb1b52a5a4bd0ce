// The one reader of texts: every form an editor saves a text in is taken as the same UTF-8 or
// refused with the place of its first wrong byte.
#include "os/TextForm.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace std::string_literals;

// One input for DecodeText and what must come out of it. A row is either read, with mWhy null, or
// refused, with mText empty and mWhy holding the exact message.
struct Form {
    const char* mName;
    std::string mBytes;
    std::string mText;  // as read; empty where refused
    const char* mWhy;   // the refusal, or null
};

// "Tür" and "ça", a line apart, in every form.
const std::string kUtf8 = "T\xC3\xBCr\n\xC3\xA7" "a\n";

// Writes the mark and then each 16-bit unit in the chosen byte order. A character beyond U+FFFF is
// already two units in a u"" literal, so its halves go out one after the other: U+1F600
// little-endian is 3D D8 00 DE.
std::string Utf16(bool bigEndian, const std::u16string& text)
{
    // The s suffix makes std::string values, so the two branches can be appended to directly.
    std::string out = bigEndian ? "\xFE\xFF"s : "\xFF\xFE"s;
    for (char16_t unit : text) {
        const char high = char(unit >> 8), low = char(unit & 0xFF);
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

// The rows use kUtf8, so it has to stay defined above them: both are built at start-up in the
// order they are written. Literals with zero bytes need the s suffix, or they would end at the
// first zero. A literal is split after a hex escape where the next letter, such as "a", would
// otherwise be taken as another hex digit. Columns count characters, not bytes: two two-byte
// letters before 0xE9 put it at column 3, and a UTF-16 pair counts as one. The UTF-32 row begins
// with the same two bytes as the little-endian UTF-16 mark, so the two zeros after them must be
// looked at too.
const Form kForms[] = {
    {"plain UTF-8", kUtf8, kUtf8, nullptr},
    {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF" + kUtf8, kUtf8, nullptr},
    {"UTF-16 little-endian with its mark", Utf16(false, u"T\u00FCr\n\u00E7a\n"), kUtf8, nullptr},
    {"UTF-16 big-endian with its mark", Utf16(true, u"T\u00FCr\n\u00E7a\n"), kUtf8, nullptr},
    {"UTF-16 with a pair (an emoji)", Utf16(false, u"a\U0001F600"), "a\xF0\x9F\x98\x80", nullptr},
    {"CR LF line ends as LF", "a\r\nb\r\n", "a\nb\n", nullptr},
    {"lone CR line ends (old Mac editors) as LF", "a\rb\r\rc", "a\nb\n\nc", nullptr},
    {"mixed line ends, one LF each", "a\r\n\rb\n\r", "a\n\nb\n", nullptr},
    {"UTF-16 with CR LF", Utf16(false, u"a\r\nb\r"), "a\nb\n", nullptr},
    {"a mark written twice", "\xEF\xBB\xBF\xEF\xBB\xBF" "a", "a", nullptr},
    {"a UTF-16 mark written twice", Utf16(false, u"\uFEFFa"), "a", nullptr},
    {"a no-break space of zero width inside a text is kept", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF", nullptr},
    {"decomposed letters are kept as written", "e\xCC\x81", "e\xCC\x81", nullptr},
    {"no-break spaces and joiners are characters", "a\xC2\xA0" "b\xE2\x80\x8D" "c", "a\xC2\xA0" "b\xE2\x80\x8D" "c", nullptr},
    {"the empty text", "", "", nullptr},
    {"the mark alone", "\xEF\xBB\xBF", "", nullptr},
    {"Latin-1", "T\xFCr\n\xE7" "a\n", "", "line 1, column 2: the byte 0xFC is not UTF-8; save the text as UTF-8"},
    {"Windows-1252 quotes on line 3", "a\nb\n\x93Hi\x94\n", "", "line 3, column 1: the byte 0x93 is not UTF-8; save the text as UTF-8"},
    {"lines ended by CR LF counted once", "a\r\nb\r\nc\xE9", "", "line 3, column 2: the byte 0xE9 is not UTF-8; save the text as UTF-8"},
    {"lines ended by a lone CR counted", "a\rb\r\rc\xE9", "", "line 4, column 2: the byte 0xE9 is not UTF-8; save the text as UTF-8"},
    {"a column counted in characters", "\xC3\xA7\xC3\xA7\xE9", "", "line 1, column 3: the byte 0xE9 is not UTF-8; save the text as UTF-8"},
    {"a sequence cut short", "ab\xC3", "", "line 1, column 3: the byte 0xC3 is not UTF-8; save the text as UTF-8"},
    {"an overlong form", "\xC0\xAF", "", "line 1, column 1: the byte 0xC0 is not UTF-8; save the text as UTF-8"},
    {"an encoded surrogate", "\xED\xA0\x80", "", "line 1, column 1: the byte 0xED is not UTF-8; save the text as UTF-8"},
    {"UTF-16 without its mark", "a\0b\0"s, "",
     "line 1, column 2: a zero byte, which no text holds (a UTF-16 text without its byte-order mark?); save the text as UTF-8"},
    {"UTF-16 cut inside a character", Utf16(false, u"ab") + "c", "",
     "line 1, column 3: the UTF-16 text ends inside a character, at a lone byte 0x63; save the text as UTF-8"},
    {"UTF-16 with a lone surrogate", Utf16(false, u"a\nb") + "\x00\xD8"s, "",
     "line 2, column 2: the UTF-16 character 0xD800 does not pair up; save the text as UTF-8"},
    {"UTF-16 big-endian with a lone low surrogate after CR LF", Utf16(true, u"\u00E9\r\n\U0001F600x") + "\xDC\x00"s, "",
     "line 2, column 3: the UTF-16 character 0xDC00 does not pair up; save the text as UTF-8"},
    {"UTF-16 with a zero character", Utf16(false, u"ab") + "\0\0"s, "",
     "line 1, column 3: a zero character, which no text holds; save the text as UTF-8"},
    {"UTF-32", "\xFF\xFE\0\0a\0\0\0"s, "", "is UTF-32; save the text as UTF-8"},
};

// Checks result, text and message together for each row, so a refusal that leaves some text behind
// fails as surely as a wrong message.
TEST(TextForm, EveryFormAnEditorSavesIsTakenOrRefusedWithItsPlace)
{
    for (const Form& form : kForms) {
        // Starts non-empty so that a refused form, whose mText is empty, shows that DecodeText
        // clears the view and does not just leave it alone.
        std::string_view text = "left over";
        // The text may point into storage or into the input bytes, so both have to outlive the
        // comparisons below.
        std::string storage, why;
        const bool read = os::DecodeText(form.mBytes, text, storage, why);
        EXPECT_EQ(read, form.mWhy == nullptr) << form.mName;
        EXPECT_EQ(std::string(text), form.mText) << form.mName;
        // A text that is read must leave no message behind.
        EXPECT_EQ(why, form.mWhy != nullptr ? form.mWhy : "") << form.mName;
    }
}

// Every line end an editor writes, alone, doubled (a blank line) and beside each other form: what
// the text reads as, and the line its first wrong byte is named on, in UTF-8 and in UTF-16.
TEST(TextForm, EveryLineEndIsOneLineEnd)
{
    // A CR and an LF side by side can make one line end in either order, so the rows pin down how
    // longer runs are split: LF CR LF is two ends, not one or three.
    const struct {
        const char* name;
        const char* ends;  // between "a" and "b"
        const char* text;  // as read
    } cases[] = {
        {"LF", "\n", "a\nb"},
        {"CR LF", "\r\n", "a\nb"},
        {"CR", "\r", "a\nb"},
        {"LF CR", "\n\r", "a\nb"},
        {"LF LF", "\n\n", "a\n\nb"},
        {"CR LF CR LF", "\r\n\r\n", "a\n\nb"},
        {"CR CR", "\r\r", "a\n\nb"},
        {"LF CR LF CR", "\n\r\n\r", "a\n\nb"},
        {"three LF CR", "\n\r\n\r\n\r", "a\n\n\nb"},
        {"LF then CR LF", "\n\r\n", "a\n\nb"},
        {"CR LF then LF", "\r\n\n", "a\n\nb"},
        {"CR LF then CR", "\r\n\r", "a\n\nb"},
        {"CR then CR LF", "\r\r\n", "a\n\nb"},
        {"LF then LF CR", "\n\n\r", "a\n\nb"},
        {"LF CR then LF", "\n\r\n", "a\n\nb"},
        // CR CR is a blank line of a text ended by CR: the LF before it ends a line of its own.
        {"LF then CR CR", "\n\r\r", "a\n\n\nb"},
        {"CR then LF", "\r\n", "a\nb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The letters on both sides show that no line end swallows or adds a character next to it.
        const std::string bytes = std::string("a") + c.ends + "b";
        std::string_view text;
        std::string storage, why;
        ASSERT_TRUE(os::DecodeText(bytes, text, storage, why)) << why;
        EXPECT_EQ(std::string(text), c.text);
        // The same ends before a wrong byte, and again at the text's end.
        const long ends = std::count(c.text, c.text + std::strlen(c.text), '\n');
        // The same characters as 16-bit units, for the UTF-16 half of the check.
        std::u16string units = u"a";
        for (const char* e = c.ends; *e != '\0'; ++e)
            units += char16_t(*e);
        // Two broken texts: the UTF-8 one repeats the ends after "b" and then has a lone 0xE9, the
        // UTF-16 one has a lone surrogate straight after "b".
        for (const std::string& wrong : {bytes + c.ends + "\xE9", Utf16(false, units + u"b") + "\x00\xD8"s}) {
            EXPECT_FALSE(os::DecodeText(wrong, text, storage, why));
            // The UTF-8 text starts with 'a' and the UTF-16 one with its mark, which tells them
            // apart. The first passes the ends twice, the second once: for CR CR, ends is 2, so
            // the lines are 5 and 3.
            const std::string line = std::to_string(wrong[0] == 'a' ? 2 * ends + 1 : ends + 1);
            // Finding the prefix at position 0 is a starts-with test; the column is left open.
            EXPECT_EQ(why.rfind("line " + line + ", column ", 0), 0u) << why;
        }
    }
}

// A text already UTF-8 is not copied: it is read where it lies, past its mark.
TEST(TextForm, UtfEightIsReadInPlace)
{
    const std::string bytes = "\xEF\xBB\xBF" "abc";
    std::string_view text;
    std::string storage, why;
    ASSERT_TRUE(os::DecodeText(bytes, text, storage, why));
    // The view starts just past the three bytes of the mark, inside the caller's own buffer, so it
    // is good only as long as that buffer is.
    EXPECT_EQ(text.data(), bytes.data() + 3);
    EXPECT_TRUE(storage.empty());
}

// ReadTextFile takes a size limit and fills its own string, so unlike DecodeText its result does
// not depend on a buffer the caller keeps.
TEST(TextForm, AFileIsReadWholeOrRefusedWithWhy)
{
    TempFolder folder;
    const std::string marked = folder.Path() + "/marked.txt";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read back.
    std::ofstream(marked, std::ios::binary) << "\xEF\xBB\xBF" "print('x')\n";
    std::string text, why;
    EXPECT_TRUE(os::ReadTextFile(marked, 1024, text, why)) << why;
    EXPECT_EQ(text, "print('x')\n");

    // The file is 14 bytes long, 3 of mark and 11 of text, so a limit of 8 refuses it.
    EXPECT_FALSE(os::ReadTextFile(marked, 8, text, why));
    EXPECT_EQ(why, "is larger than 8 bytes, more than a text of a game");
    EXPECT_FALSE(os::ReadTextFile(folder.Path() + "/absent.txt", 1024, text, why));
    EXPECT_EQ(why, "cannot be read: No such file or directory");
    // A folder is there but cannot be read as a file, and gets another message than a missing
    // path.
    EXPECT_FALSE(os::ReadTextFile(folder.Path(), 1024, text, why));
    EXPECT_EQ(why, "cannot be read to its end");
    // The first read filled this string, so it is empty here because a refused read cleared it.
    EXPECT_TRUE(text.empty());
}

} // namespace
