// The word list and its script functions: reading word-list files (whole, cut short, odd lengths),
// exact matches, the longest-substring search, and the names DictionaryLoad refuses.

#include <gtest/gtest.h>

#include "PropertyScriptEnv.h"
#include "script/Dictionary.h"

#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using scripttest::Lines;

// Header, then a length byte before each word.
std::string WordFile(const std::vector<std::string>& words)
{
    // The header bytes are not zero, because a string built from a literal would end at the first
    // zero byte.
    std::string bytes = "\x01\x02\x03\x04";
    // One byte holds the length, so a word may have up to 255 bytes. A length of 200 is negative
    // where char is signed, which the case with a long word relies on the reader to handle.
    for (const std::string& word : words)
        bytes += char(word.size()) + word;
    return bytes;
}

// The five-word list, with the case its file happens to use.
const std::string kFiveWords = WordFile({"door", "KEY", "Window", "table", "LAMPS"});

class DictionaryScripts : public scripttest::PropertyScriptEnv {
protected:
    // The scripts work on the one list that Dictionary::Get returns, which outlives a single test.
    // It is emptied before and after each test so that no words carry over.
    void SetUp() override
    {
        PropertyScriptEnv::SetUp();
        Dictionary::Get().Clear();
    }
    void TearDown() override
    {
        Dictionary::Get().Clear();
        PropertyScriptEnv::TearDown();
    }
};

TEST(Dictionary, BucketsAreTheTopByteOfTheStandardCrc32)
{
    EXPECT_EQ(Dictionary::BucketOf("123456789", 9), 0xCB);  // CRC-32 0xCBF43926
}

TEST(Dictionary, EncodeWritesTheHeaderAndLengthPrefixedWords)
{
    // Encode writes the two-letter word as well. It is the loading that leaves "ab" out and turns
    // "cde" into capitals, so one word remains and it matches as "CDE".
    const std::vector<uint8_t> bytes = Dictionary::Encode({"ab", "cde"});
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0, 2, 'a', 'b', 3, 'c', 'd', 'e'}));
    Dictionary dictionary;
    dictionary.LoadBytes(bytes.data(), bytes.size());
    EXPECT_EQ(dictionary.GetWordCount(), 1);
    EXPECT_TRUE(dictionary.Match("CDE"));
}

TEST(Dictionary, OnlyWholeWordsOfThreeToSixBytesAreKept)
{
    // The length byte of this word is 200. If it were taken for a negative number, the reader
    // would lose its place and miss the word "RUG" that follows.
    const std::string longWord(200, 'Q');
    const struct {
        const char* mpWhat;
        std::string mBytes;
        std::vector<const char*> mFound;
        std::vector<const char*> mMissing;
    } cases[] = {
        {"five words", kFiveWords, {"DOOR", "KEY", "WINDOW", "TABLE", "LAMPS"}, {"door", "Window"}},
        {"1, 2 and 7 bytes", WordFile({"A", "BE", "CABINET", "BED"}), {"BED"}, {"A", "BE", "CABINET", "CABINE"}},
        {"a length of 128 or more skips that many bytes", WordFile({longWord, "RUG"}), {"RUG"}, {"QQQ"}},
        {"cut inside a word", kFiveWords.substr(0, kFiveWords.size() - 2), {"DOOR", "KEY", "WINDOW", "TABLE"}, {"LAMPS", "LAM"}},
        {"a length with no word after it", WordFile({"KEY"}) + "\x05", {"KEY"}, {}},
        {"header only", "\x01\x02\x03\x04", {}, {"KEY"}},
        {"shorter than the header", "\x03KE", {}, {"KEY"}},
        {"the same word twice stays once", WordFile({"key", "KEY", "Key"}), {"KEY"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mpWhat);
        // A new object for each case, so that words from an earlier case cannot satisfy a later
        // one.
        Dictionary dictionary;
        dictionary.LoadBytes(reinterpret_cast<const uint8_t*>(c.mBytes.data()), c.mBytes.size());
        // Even bytes too short for a header count as loaded, only with no words.
        EXPECT_TRUE(dictionary.IsLoaded());
        // mFound lists each word once, so this also shows that repeats such as "key", "KEY" and
        // "Key" count as one.
        EXPECT_EQ(dictionary.GetWordCount(), int(c.mFound.size()));
        for (const char* word : c.mFound)
            EXPECT_TRUE(dictionary.Match(word)) << word;
        for (const char* word : c.mMissing)
            EXPECT_FALSE(dictionary.Match(word)) << word;
    }
}

TEST(Dictionary, LongTextsFindWhatShortOnesFind)
{
    Dictionary dictionary;
    dictionary.LoadBytes(reinterpret_cast<const uint8_t*>(kFiveWords.data()), kFiveWords.size());
    // The middle part has 20 characters, so the texts are 40 and 10020 characters long.
    for (size_t padding : {size_t(10), size_t(5000)}) {
        const std::string text = std::string(padding, 'x') + " a door and a table " + std::string(padding, 'y');
        String found;
        ASSERT_TRUE(dictionary.MatchSubString(text, 3, found)) << padding;
        // TABLE has five letters and DOOR four, so the later but longer word is chosen. The text
        // is in small letters, yet the result comes back in capitals.
        EXPECT_EQ(found, "TABLE") << padding;
        // No word in the text has six letters or more, so a minimum of 6 finds nothing.
        EXPECT_FALSE(dictionary.MatchSubString(text, 6, found)) << padding;
    }
}

TEST_F(DictionaryScripts, QueriesFollowTheWordListAsScriptsSeeIt)
{
    // Before any load both queries answer quietly, with false and nil, instead of raising an
    // error.
    EXPECT_EQ(Eval("DictionaryMatch('DOOR'), DictionaryMatchSubString('DOOR', 1)"), "false,nil");
    WriteFile("words.dic", kFiveWords);
    ASSERT_EQ(Run("DictionaryLoad('words.dic')"), "");
    const struct {
        const char* mpChunk;
        const char* mpResult;
    } cases[] = {
        {"DictionaryMatch('DOOR'), DictionaryMatch('door'), DictionaryMatch('Door')", "true,false,false"},
        {"DictionaryMatch(), DictionaryMatch({}), DictionaryMatch('DOORS')", "false,false,false"},
        // The longest word wins; of equal ones the leftmost.
        {"DictionaryMatchSubString('the door by the window', 1)", "WINDOW"},
        {"DictionaryMatchSubString('lampstable', 1)", "LAMPS"},
        {"DictionaryMatchSubString('tablelamps', 3)", "TABLE"},
        {"DictionaryMatchSubString('a key', 3)", "KEY"},
        // A minimum above the only word's length; one above the whole text.
        {"DictionaryMatchSubString('a key', 4)", "nil"},
        {"DictionaryMatchSubString('a door', 10)", "nil"},
        // The whole text is tried once whatever the minimum.
        {"DictionaryMatchSubString('door', 10)", "DOOR"},
        // Below 1 counts as 1; fractions are cut toward zero.
        {"DictionaryMatchSubString('key', -5), DictionaryMatchSubString('key', 3.9)", "KEY,KEY"},
        {"DictionaryMatchSubString('key', 'x'), DictionaryMatchSubString('key')", "KEY,KEY"},
        {"DictionaryMatchSubString('', 1), DictionaryMatchSubString({}, 1)", "nil,nil"},
        {"DictionaryMatchSubString('nothing here', 1)", "nil"},
        {"select('#', DictionaryLoad('words.dic'))", "0"},
    };
    // The exact match respects case, while the substring search puts its text into capitals first.
    // The last case counts the results of DictionaryLoad: it returns no value at all, not even
    // nil.
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.mpChunk), c.mpResult) << c.mpChunk;
    EXPECT_TRUE(LinesOn("ScriptError").empty());
}

TEST_F(DictionaryScripts, StartPositionsAtSpacesAreSkipped)
{
    // " AB" is listed, but a candidate may not start at a space.
    WriteFile("spaced.dic", WordFile({"A B", " AB"}));
    ASSERT_EQ(Run("DictionaryLoad('spaced.dic')"), "");
    // In 'a b' the search starts at the a, and the space inside the word does no harm. In ' ab'
    // position 0 is skipped although the whole text is a listed word, and the AB that is left is
    // not listed.
    EXPECT_EQ(Eval("DictionaryMatchSubString('a b', 1), DictionaryMatchSubString(' ab', 1)"), "A B,nil");
    // Shows that " AB" really is in the list, so the nil above comes from the search and not from
    // the loading.
    EXPECT_EQ(Eval("DictionaryMatch(' AB')"), "true");
}

TEST_F(DictionaryScripts, ALoadReplacesTheListAndTheSameFileTwiceGivesTheSameList)
{
    WriteFile("words.dic", kFiveWords);
    mkdir((mHost + "/lists").c_str(), 0700);
    WriteFile("lists/other.dic", WordFile({"sofa"}));
    ASSERT_EQ(Run("DictionaryLoad('words.dic') DictionaryLoad('words.dic')"), "");
    EXPECT_EQ(Dictionary::Get().GetWordCount(), 5);
    // After the escapes of C++ and Lua the name is LISTS\Other.dic. It has to find
    // lists/other.dic, so backslashes and a different case are both accepted.
    ASSERT_EQ(Run("DictionaryLoad('LISTS\\\\Other.dic')"), "");
    EXPECT_EQ(Eval("DictionaryMatch('SOFA'), DictionaryMatch('DOOR')"), "true,false");
    // A file that is not there empties the list without a word.
    ASSERT_EQ(Run("DictionaryLoad('missing.dic')"), "");
    // The earlier list must not stay in use after a failed load, so sofa is no longer found.
    EXPECT_EQ(Eval("DictionaryMatch('SOFA'), DictionaryMatchSubString('sofa', 1)"), "false,nil");
    EXPECT_TRUE(mCapture.Lines().empty());
}

// A damaged word list keeps what it could read and says once which file and why; a whole one,
// even without words, says nothing.
TEST_F(DictionaryScripts, ADamagedWordListIsSaidWithItsNameAndWhy)
{
    // A null line means that nothing may be printed. In the five-word file the length bytes are at
    // 4, 9, 13, 20 and 26, so the message gives the place of the length byte of LAMPS. Of that
    // word only LAM is left after the cut, and the four words before it are kept.
    const struct {
        const char* what;
        std::string bytes;
        const char* line;
        int words;
    } cases[] = {
        {"empty", "", "DictionaryLoad: \"list.dic\" is damaged: it is shorter than its 4-byte header", 0},
        {"cut in its header", "\x01\x02", "DictionaryLoad: \"list.dic\" is damaged: it is shorter than its 4-byte header", 0},
        {"cut inside a word", kFiveWords.substr(0, kFiveWords.size() - 2),
         "DictionaryLoad: \"list.dic\" is damaged: its word at byte 26 is cut short", 4},
        {"header only", "\x01\x02\x03\x04", nullptr, 0},
        {"whole", kFiveWords, nullptr, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("list.dic", c.bytes);
        mCapture.Clear();
        ASSERT_EQ(Run("DictionaryLoad('list.dic')"), "");
        EXPECT_EQ(Dictionary::Get().GetWordCount(), c.words);
        const Lines errors = LinesOn("ScriptError");
        if (c.line == nullptr) {
            EXPECT_TRUE(mCapture.Lines().empty());
            continue;
        }
        // The total and the count on ScriptError are both one, so there is no second line on
        // another channel.
        ASSERT_EQ(mCapture.Lines().size(), 1u);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.line), std::string::npos) << errors[0];
    }
}

TEST_F(DictionaryScripts, NamesOutsideTheGameDataFolderAreRefusedAndLeaveTheListEmpty)
{
    WriteFile("words.dic", kFiveWords);
    // Beside the game folder, under a name of its own.
    const std::string outside = mHost + "-outside.dic";
    const std::string outsideName = outside.substr(outside.rfind('/') + 1);
    WriteFile("../" + outsideName, WordFile({"door"}));
    // Three ways to point outside: up from the folder, through a drive letter, and by the full
    // host path. The doubled backslashes are for Lua, which reads each pair as one.
    for (const std::string& name : {"..\\\\" + outsideName, "c:\\\\" + outsideName, outside}) {
        // Loading the good list first puts DOOR in it. The file outside holds door as well, so the
        // false below shows both that the old list was emptied and that the outside file was not
        // read.
        ASSERT_EQ(Run("DictionaryLoad('words.dic')"), "");
        mCapture.Clear();
        ASSERT_EQ(Run("DictionaryLoad('" + name + "')"), "");
        EXPECT_EQ(Eval("DictionaryMatch('DOOR')"), "false") << name;
        const Lines errors = LinesOn("ScriptError");
        ASSERT_EQ(errors.size(), 1u) << name;
        EXPECT_NE(errors[0].find("test:1: DictionaryLoad: Refused the file name"), std::string::npos) << errors[0];
    }
    // The file lies beside the game folder and not in it, so the test removes it itself.
    std::remove(outside.c_str());
}

} // namespace
