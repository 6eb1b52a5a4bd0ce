/*
 * Checks how ConsoleBase gathers text into lines and hands them on. Printed and streamed pieces
 * collect in the current line of the line buffer, and a newline ends that line, stamps it with the
 * level and channel, and sends it out. Listeners get each ended line, the debugger only those that
 * pass the threshold. Switching output off stops text at the entrance, before the buffer.
 */
#include "foundation/ConsoleBase.h"

#include "foundation/ConsoleCapture.h"
#include "foundation/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Records the debugger output piece by piece, as the host's debugger would receive it.
class DebugPieces : public DebugOutputListener {
public:
    // The text is copied into a string, so the record doesn't depend on the caller's buffer after
    // the call.
    void OnDebugOutput(const char* text) override { pieces.emplace_back(text); }
    std::vector<std::string> pieces;
};

class ConsoleBaseTest : public ::testing::Test {
protected:
    // The listeners are declared before the console, so they exist before it is built and outlive
    // it.
    ConsoleCapture capture;  // quiet: keeps the provoked lines off stderr
    DebugPieces debug;
    ConsoleBase console;
};
}

TEST_F(ConsoleBaseTest, StartsAsTheDefaultsSay)
{
    EXPECT_STREQ(console.GetName(), "Unnamed console");
    EXPECT_EQ(console.GetDebugThreshold(), 0);
    EXPECT_EQ(console.GetLevel(), 0);
    EXPECT_EQ(console.GetChannel(), nullptr);
    EXPECT_TRUE(console.IsOutputEnabled());
}

TEST_F(ConsoleBaseTest, OnlyLinesAtOrBelowTheThresholdReachTheDebuggerAsTextThenNewline)
{
    const struct {
        int threshold;
        int level;
        bool sent;
    } cases[] = {{0, 2, false}, {0, 0, true}, {0, -1, true}, {0, 1, false}, {2, 2, true}, {5, 4, true}};
    // The debugger record is cleared for each case but the capture is not, so the capture ends up
    // with one "Hello" from each of the six.
    for (const auto& c : cases) {
        debug.pieces.clear();
        console.SetDebugThreshold(c.threshold);
        console.SetLevel(c.level);
        console.PrintString("Hello\n");
        const std::vector<std::string> expected =
            c.sent ? std::vector<std::string>{"Hello", "\n"} : std::vector<std::string>{};
        EXPECT_EQ(debug.pieces, expected) << "threshold " << c.threshold << " level " << c.level;
    }
    // Every line reaches the listeners whatever its level.
    EXPECT_EQ(capture.Count("Hello"), 6u);
}

TEST_F(ConsoleBaseTest, UnfinishedTextWaitsForItsNewlineAndTakesTheLevelAndChannelThen)
{
    console.SetLevel(2);
    console.SetChannel("Cache");
    console.PrintString("Loaded: ");
    console.PrintString("a.prop");
    EXPECT_TRUE(debug.pieces.empty());
    EXPECT_TRUE(capture.Lines().empty());

    // The level and channel change while the line is still open. The stamps are taken at the
    // newline, so the whole line, including the part printed at level 2, goes out at level 0 and
    // passes the threshold.
    console.SetLevel(0);
    console.SetChannel("FileSystem");
    console.PrintString(" done\nnext");
    ASSERT_EQ(debug.pieces, (std::vector<std::string>{"Loaded: a.prop done", "\n"}));
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 0);
    EXPECT_EQ(lines[0].channel, "FileSystem");
    EXPECT_EQ(lines[0].text, "Loaded: a.prop done");

    // The ended line keeps its stamps in the line buffer; the current one holds "next".
    const TextBuffer::Line* oldest = console.GetLineBuffer().GetOldestLine();
    const TextBuffer::Line* current = console.GetLineBuffer().GetCurrentLine();
    // The buffer is a linked list from oldest to newest, and the newline has added exactly one
    // entry.
    ASSERT_EQ(oldest->mpNext, current);
    EXPECT_STREQ(oldest->mpChannel, "FileSystem");
    EXPECT_EQ(oldest->mLevel, 0);
    EXPECT_STREQ(current->GetText(), "next");
}

TEST_F(ConsoleBaseTest, PiecesOfEveryKindJoinIntoOneLine)
{
    console.PrintString("Count: ").WriteInt(42).PrintString("\n");
    // The stream operators and the Print and Write calls feed the same line buffer, and std::endl
    // both ends the line and flushes the stream.
    console << "ratio " << 0.5 << ' ' << 7u << std::endl;
    console.WriteString(String("as a string")).PrintString("\n");
    EXPECT_EQ(debug.pieces,
              (std::vector<std::string>{"Count: 42", "\n", "ratio 0.5 7", "\n", "as a string", "\n"}));
}

TEST_F(ConsoleBaseTest, NothingIsWrittenWhileOutputIsOff)
{
    console.SetOutputEnabled(false);
    console.PrintString("a\n").WriteInt(1).WriteString(String("b\n"));
    console << "c" << 2 << std::string("d") << std::endl;
    console.SetOutputEnabled(true);
    // Text written while output was off is dropped, not held back: a stored "a" or "c" would come
    // out ahead of this "d".
    console.PrintString("d\n");
    EXPECT_EQ(debug.pieces, (std::vector<std::string>{"d", "\n"}));
    EXPECT_EQ(capture.Lines().size(), 1u);
}

TEST_F(ConsoleBaseTest, TextLongerThanThePutAreaAndTheLineBufferIsCutNotOverrun)
{
    // A letter is set at each 97th position, so a block that was lost or written twice would shift
    // the pattern and fail the comparison.
    std::string text(3 * ConsoleBase::ConsoleStreamBuf::kPutAreaChars, 'x');
    for (size_t i = 0; i < text.size(); i += 97)
        text[i] = char('a' + i % 26);
    console << text << '\n';
    // The newline alone delivers the line, with no flush. The cut line still arrives as its text
    // and one newline, and the excess doesn't spill into the next line.
    ASSERT_EQ(debug.pieces.size(), 2u);
    const size_t kept = console.GetLineBuffer().GetMaxLineLength();
    EXPECT_EQ(debug.pieces[0], text.substr(0, kept));
    console.PrintString("after\n");
    EXPECT_EQ(debug.pieces.back(), "\n");
    EXPECT_EQ(debug.pieces[2], "after");
}

TEST_F(ConsoleBaseTest, ADestroyedConsoleIsNoLongerTheProcessConsole)
{
    auto* other = new ConsoleBase;
    SetConsole(other);
    EXPECT_EQ(GetConsole(), other);
    // The destructor withdraws the published pointer, which would otherwise dangle for the next
    // caller of GetConsole.
    delete other;
    EXPECT_EQ(GetConsole(), nullptr);
}
