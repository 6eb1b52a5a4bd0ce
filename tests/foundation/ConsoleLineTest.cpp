/*
 * Checks the one-line writers ConsoleLine, ConsolePrintf and ConsoleWriteLine. A ConsoleLine
 * collects its pieces while it lives and delivers them as one line when it is destroyed, which for
 * a temporary is the end of the statement. Delivery goes through the published console if there is
 * one, and otherwise straight to the debugger and the listeners. The published console and the
 * listeners are state of the whole process, so each test takes back what it sets up.
 */
#include "foundation/ConsoleLine.h"

#include "foundation/ConsoleBase.h"
#include "foundation/ConsoleCapture.h"
#include "foundation/DebugOutput.h"
#include "foundation/Heap.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
// Stands for a string class that the line knows only by its c_str() method.
struct Named {
    std::string name;
    const char* c_str() const { return name.c_str(); }
};

struct Point {
    int x, y;
};

// Returning the line lets further pieces follow a Point in the same chain, and building on the
// line's own operators keeps the formatting rules in one place.
ConsoleLine& operator<<(ConsoleLine& line, const Point& p)
{
    return line << '(' << p.x << ", " << p.y << ')';
}

// Publishes a console for the test's duration.
struct PublishedConsole {
    // Only the address is published, so the destructor has to withdraw it before the console
    // member goes away.
    PublishedConsole() { SetConsole(&console); }
    ~PublishedConsole() { SetConsole(nullptr); }
    ConsoleBase console;
};
}

TEST(ConsoleLine, FormatsEachKindOfPiece)
{
    ConsoleCapture capture;
    // The numbers lie beyond the narrower types: 4000000000 doesn't fit a signed 32-bit int,
    // -9000000000 needs 64 bits, and the last is the largest unsigned 64-bit value.
    ConsoleLine(0, nullptr) << "n=" << -12 << ' ' << 4000000000u << ' ' << -9000000000LL << ' '
                            << 18446744073709551615ull;
    ConsoleLine(0, nullptr) << 0.25 << ' ' << 1e20 << ' ' << 3.0f << ' ' << true << ' ' << false;
    ConsoleLine(0, nullptr) << Named{"named"} << ' ' << std::string("std") << ' ' << std::string_view("view")
                            << ' ' << static_cast<const char*>(nullptr);
    // A Point as the first piece meets a temporary line, which a plain non-const reference can't
    // bind to, so this also checks that such a chain can start with a user's type.
    ConsoleLine(0, nullptr) << Point{3, -4} << " then " << Point{1, 2};
    ConsolePrintf(0, nullptr, "%s %04d", "printf", 7);
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, "n=-12 4000000000 -9000000000 18446744073709551615");
    EXPECT_EQ(lines[1].text, "0.25 1e+20 3 true false");
    EXPECT_EQ(lines[2].text, "named std view (null)");
    EXPECT_EQ(lines[3].text, "(3, -4) then (1, 2)");
    EXPECT_EQ(lines[4].text, "printf 0007");
}

TEST(ConsoleLine, OverlongTextIsCutAtTheLimit)
{
    ConsoleCapture capture;
    ConsoleLine line(0, nullptr);
    for (int i = 0; i < 300; ++i)
        line << "0123456789";
    // The text is read while the line is still alive, before its destructor delivers it.
    EXPECT_EQ(std::string(line.GetText()).size(), ConsoleLine::kMaxChars);
}

TEST(ConsoleLine, ALineLongerThanTheConsoleKeepsArrivesWholeInPieces)
{
    // A two-byte character straddles every place a cut at the limit could fall.
    std::string text;
    while (text.size() < 3 * ConsoleLine::kMaxChars)
        text += "ab\xC3\xA9";
    text += "end";
    for (bool published : {false, true}) {
        SCOPED_TRACE(published ? "through the console" : "without a console");
        ConsoleCapture capture;
        // Declared after the capture, the console is withdrawn first at the end of each pass, so
        // the pass without one and later tests find none.
        std::unique_ptr<PublishedConsole> console = published ? std::make_unique<PublishedConsole>() : nullptr;
        ConsoleWriteLine(0, "ScriptOutput", (text + "\nnext\n").c_str());
        const auto lines = capture.Lines();
        // At least two pieces of the long text and the line "next" are expected. The loop below
        // stops before the last entry, which is "next".
        ASSERT_GE(lines.size(), 3u);
        std::string joined;
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_LE(lines[i].text.size(), size_t(ConsoleBase::kLineBufferBytes));
            // No piece ends inside the two-byte character.
            EXPECT_NE(static_cast<unsigned char>(lines[i].text.back()), 0xC3u);
            joined += lines[i].text;
        }
        // Joining the pieces without a separator must give the input back, so a cut loses and
        // repeats nothing.
        EXPECT_EQ(joined, text);
        EXPECT_EQ(lines.back().text, "next");
    }
}

TEST(ConsoleLine, GoesThroughThePublishedConsoleAndLeavesItsLevelAndChannelAlone)
{
    ConsoleCapture capture;
    PublishedConsole published;
    published.console.SetLevel(3);
    published.console.SetChannel("Render");
    // Level 1 lies above the console's default threshold of 0, yet the capture hears the line,
    // since the threshold only guards the debugger.
    ConsoleLine(1, "FileSystem") << "cannot open " << "x.d3dtx";
    ConsoleWriteLine(0, "Cache", "first\nsecond\n");
    EXPECT_EQ(published.console.GetLevel(), 3);
    EXPECT_STREQ(published.console.GetChannel(), "Render");

    const auto lines = capture.Lines();
    // Two lines come from the one write, both on its channel, and its final newline adds no empty
    // third.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, 1);
    EXPECT_EQ(lines[0].channel, "FileSystem");
    EXPECT_EQ(lines[0].text, "cannot open x.d3dtx");
    EXPECT_EQ(lines[1].text, "first");
    EXPECT_EQ(lines[2].text, "second");
    EXPECT_EQ(lines[2].channel, "Cache");
}

TEST(ConsoleLine, WithoutAConsoleEveryLineStillReachesTheDebuggerAndListeners)
{
    // The other checks need this state: with a console at threshold 0, the level 5 line below
    // would not reach the debugger.
    ASSERT_EQ(GetConsole(), nullptr);
    struct Pieces : DebugOutputListener {
        void OnDebugOutput(const char* text) override { all += text; }
        std::string all;
    } debug;
    ConsoleCapture capture;
    ConsoleLine(5, "Cache") << "early";
    ConsoleWriteLine(0, nullptr, "one\ntwo");
    // Text that lacks a final newline, like "two", is ended all the same.
    EXPECT_EQ(debug.all, "early\none\ntwo\n");
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, 5);
    EXPECT_EQ(lines[0].channel, "Cache");
    EXPECT_EQ(lines[2].text, "two");
}

// Text that counts how often it was asked for.
struct CountedText {
    // A pointer to the test's counter, because c_str() is const and the object itself is a
    // temporary.
    int* asked;
    const char* c_str() const
    {
        ++*asked;
        return "piece";
    }
};

TEST(ConsoleLine, ALineNothingTakesIsNeitherFormattedNorKept)
{
    // A listener left over from elsewhere would take the line and defeat the checks below. The
    // debugger listener made here doesn't count as one, as what it gets depends on the console's
    // threshold.
    ASSERT_FALSE(ConsoleListener::AnyListening());
    PublishedConsole published;  // shows level 0, as a run without --verbose
    struct Pieces : DebugOutputListener {
        void OnDebugOutput(const char* text) override { all += text; }
        std::string all;
    } debug;
    // The echo setting is shared by the process, so the old value is put back at the end.
    const bool echo = DebugOutputGetEcho();
    DebugOutputSetEcho(false);
    const TextBuffer& kept = published.console.GetLineBuffer();
    int asked = 0;
    {
        ConsoleLine line(2, nullptr);
        // The arguments are still built by the caller; what an unkept line saves is their
        // conversion to text, so c_str() is not called.
        line << "Unloading: " << CountedText{&asked} << ' ' << 42 << ' ' << 0.5 << Point{1, 2};
        EXPECT_FALSE(line.IsKept());
        EXPECT_STREQ(line.GetText(), "");
    }
    ConsolePrintf(2, nullptr, "%s", "printf");
    ConsoleWriteLine(kConsoleDetail, nullptr, "direct");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(debug.all, "");
    // Oldest and current being the same empty line means that nothing entered the buffer, not even
    // a line hidden from the debugger.
    EXPECT_EQ(kept.GetOldestLine(), kept.GetCurrentLine());
    EXPECT_STREQ(kept.GetCurrentLine()->GetText(), "");

    // Shown (--verbose), or heard by a listener, the same line is made.
    published.console.SetDebugThreshold(INT_MAX);
    ConsoleLine(2, nullptr) << "Unloading: " << CountedText{&asked};
    // Exactly one call: the text is fetched once and not again at delivery.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(debug.all, "Unloading: piece\n");
    published.console.SetDebugThreshold(0);
    {
        // With the threshold back at 0, the capture alone is reason enough to make the line.
        ConsoleCapture capture;
        ConsoleLine(2, nullptr) << "heard " << 7;
        const auto lines = capture.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, "heard 7");
    }
    EXPECT_FALSE(ConsoleListener::AnyListening());
    DebugOutputSetEcho(echo);
}

TEST(ConsoleLine, LinesFromManyThreadsNeverInterleave)
{
    ConsoleCapture capture;
    PublishedConsole published;
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, because the loop goes on changing t while the
        // threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                ConsoleLine(0, nullptr) << "thread " << t << " line " << i << " end";
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
    // Holds the next line number due from each thread. Lines of different threads may mix in any
    // order, but those of one thread must arrive as 0, 1, 2 and so on.
    std::vector<int> next(kThreads, 0);
    for (const auto& line : lines) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.text.c_str(), "thread %d line %d end", &t, &i), 2) << line.text;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(i, next[size_t(t)]++);
        // sscanf returns 2 once both numbers are read, even if the rest of the line is wrong, so
        // the whole text is compared too.
        EXPECT_EQ(line.text, "thread " + std::to_string(t) + " line " + std::to_string(i) + " end");
    }
}

TEST(ConsoleLine, HeapFailuresAreReportedOnceEvenWhenReportingFailsToo)
{
    // A listener that itself runs out of memory while hearing the report must not start another.
    struct Greedy : ConsoleListener {
        void OnConsoleLine(int, const char*, const char*) override
        {
            ++heard;
            // This allocation fails as well, inside the report of the first failure. If it were
            // reported in turn, this listener would be called again and the two would recurse
            // without end.
            EXPECT_EQ(GetHeap().Alloc(0xFFFFFFF0u), nullptr);
        }
        int heard = 0;
    };
    ConsoleCapture capture;
    Greedy greedy;
    EXPECT_EQ(GetHeap().Alloc(0xFFFFFFF0u), nullptr);
    EXPECT_EQ(greedy.heard, 1);
    EXPECT_TRUE(capture.Contains("Heap: allocation of 4294967280 bytes failed"));

    void* block = GetHeap().Alloc(16);
    // A failed Realloc returns null and leaves the old block with the caller, who still has to
    // free it.
    EXPECT_EQ(GetHeap().Realloc(block, 0xFFFFFFF0u), nullptr);
    EXPECT_TRUE(capture.Contains("Heap: reallocation of 4294967280 bytes failed"));
    GetHeap().Free(block);
    // The second count shows that reports are held back only while one is under way: a later
    // failure is heard again.
    EXPECT_EQ(greedy.heard, 2);
}
