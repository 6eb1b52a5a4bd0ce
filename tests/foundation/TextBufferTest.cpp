#include "foundation/TextBuffer.h"

#include "foundation/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {
// Walks the kept lines and checks the ring's invariants: every record inside the block, no two
// records overlapping, the walk ending at the current line.
std::vector<std::string> KeptLines(const TextBuffer& buffer, const char* blockStart)
{
    std::vector<std::string> texts;
    std::vector<std::pair<const char*, const char*>> spans;
    const char* blockEnd = blockStart + buffer.GetBlockSize();
    for (const TextBuffer::Line* line = buffer.GetOldestLine(); line != nullptr; line = line->mpNext) {
        const char* from = reinterpret_cast<const char*>(line);
        const char* to = line->GetText() + line->mLength;
        EXPECT_GE(from, blockStart);
        EXPECT_LE(to, blockEnd);
        EXPECT_EQ(std::string(line->GetText()).size() + 1, size_t(line->mLength));
        for (const auto& [a, b] : spans)
            EXPECT_TRUE(to <= a || from >= b) << "records overlap";
        spans.emplace_back(from, to);
        texts.emplace_back(line->GetText());
        if (texts.size() > 1000) {
            ADD_FAILURE() << "line list does not end";
            break;
        }
        if (line->mpNext == nullptr) {
            EXPECT_EQ(line, buffer.GetCurrentLine());
        }
    }
    return texts;
}
}

TEST(TextBuffer, InitMakesOneEmptyCurrentLineAtTheBlockStart)
{
    TextBuffer buffer;
    ASSERT_TRUE(buffer.Init(256));
    const TextBuffer::Line* line = buffer.GetCurrentLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->mLength, 1);
    EXPECT_EQ(line->mFlags, 0);
    EXPECT_EQ(line->mpNext, nullptr);
    EXPECT_STREQ(line->GetText(), "");
    EXPECT_EQ(buffer.GetOldestLine(), line);
}

TEST(TextBuffer, BlockTooSmallForALineIsRefused)
{
    ConsoleCapture capture;
    TextBuffer buffer;
    EXPECT_FALSE(buffer.Init(8));
    EXPECT_TRUE(capture.Contains("cannot hold a line"));
    buffer.PutChar('x');  // harmless on an unset buffer
    EXPECT_EQ(buffer.GetCurrentLine(), nullptr);
}

// Writes many lines of the given lengths through a small ring and checks after every line that
// what is kept is exactly the newest lines, in order, with the ring's invariants intact.
TEST(TextBuffer, RingKeepsTheNewestLinesInOrderWhateverTheirLengths)
{
    struct Case {
        uint32_t blockBytes;
        std::vector<size_t> lengths;  // cycled through
    };
    const Case cases[] = {
        {256, {0}},
        {256, {5, 17, 3}},
        {300, {40, 1, 0, 90}},
        {2048, {10, 200, 33, 7, 500}},
        {200, {150, 3}},  // a line that almost fills the block
    };
    for (const Case& c : cases) {
        TextBuffer buffer;
        ASSERT_TRUE(buffer.Init(c.blockBytes));
        const char* blockStart = reinterpret_cast<const char*>(buffer.GetOldestLine());
        std::deque<std::string> written;
        for (int n = 0; n < 200; ++n) {
            std::string text = std::to_string(n) + ":";
            text.resize(std::max(text.size(), c.lengths[size_t(n) % c.lengths.size()]), 'a' + char(n % 26));
            for (char ch : text)
                buffer.PutChar(ch);
            written.push_back(text);
            EXPECT_STREQ(buffer.GetCurrentLine()->GetText(), text.c_str());
            buffer.PutChar('\n');
            written.push_back("");

            const std::vector<std::string> kept = KeptLines(buffer, blockStart);
            ASSERT_FALSE(kept.empty());
            ASSERT_LE(kept.size(), written.size());
            const std::vector<std::string> newest(written.end() - std::ptrdiff_t(kept.size()), written.end());
            ASSERT_EQ(kept, newest) << "block " << c.blockBytes << " after line " << n;
            written.pop_back();
        }
    }
}

TEST(TextBuffer, LineLongerThanTheBlockKeepsItsBeginning)
{
    TextBuffer buffer;
    ASSERT_TRUE(buffer.Init(128));
    buffer.PutChar('x');
    buffer.PutChar('\n');
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += char('a' + i % 26);
    for (char ch : text)
        buffer.PutChar(ch);
    const uint32_t keep = buffer.GetMaxLineLength();
    EXPECT_EQ(std::string(buffer.GetCurrentLine()->GetText()), text.substr(0, keep));
    EXPECT_EQ(buffer.GetOldestLine(), buffer.GetCurrentLine());
    buffer.PutChar('\n');
    buffer.PutChar('z');
    EXPECT_STREQ(buffer.GetCurrentLine()->GetText(), "z");
}

// Text appended a run at a time lands exactly as it does a character at a time: the same lines,
// at the same places of the block, whatever wraps and long lines the runs meet.
TEST(TextBuffer, AppendingARunEqualsAppendingItsCharacters)
{
    // Each kept line's place in the block and its text, oldest first.
    auto layout = [](const TextBuffer& buffer, const char* blockStart) {
        std::vector<std::pair<long, std::string>> lines;
        for (const std::string& text : KeptLines(buffer, blockStart))
            lines.emplace_back(0, text);
        size_t i = 0;
        for (const TextBuffer::Line* line = buffer.GetOldestLine(); line != nullptr && i < lines.size();
             line = line->mpNext)
            lines[i++].first = long(reinterpret_cast<const char*>(line) - blockStart);
        return lines;
    };
    std::mt19937 rng(169);
    for (uint32_t blockBytes : {64u, 97u, 256u, 2048u}) {
        SCOPED_TRACE(blockBytes);
        TextBuffer byChar;
        TextBuffer byRun;
        ASSERT_TRUE(byChar.Init(blockBytes));
        ASSERT_TRUE(byRun.Init(blockBytes));
        const char* charStart = reinterpret_cast<const char*>(byChar.GetCurrentLine());
        const char* runStart = reinterpret_cast<const char*>(byRun.GetCurrentLine());
        for (int round = 0; round < 400; ++round) {
            // A run of 0 to 300 characters, and a newline after most.
            std::string run(rng() % 301, 'x');
            for (char& c : run)
                c = char('a' + rng() % 26);
            for (char c : run)
                byChar.PutChar(c);
            byRun.Append(run.data(), run.size());
            if (rng() % 3 != 0) {
                byChar.PutChar('\n');
                byRun.PutChar('\n');
            }
            ASSERT_EQ(layout(byRun, runStart), layout(byChar, charStart)) << "round " << round;
        }
    }
}
