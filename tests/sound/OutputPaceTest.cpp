// Whether the output is heard, from what it played against the time it was given: a device that
// stops playing is unheard once half a second went by with nothing played (one that has played
// nothing yet, two seconds), and heard again with its first frame played; frames that give no time
// (a stopped clock) count for nothing.
#include "sound/OutputPace.h"

#include <gtest/gtest.h>

namespace {

TEST(OutputPace, TheOutputIsUnheardOnceHalfASecondPassesWithNothingPlayed)
{
    struct Step {
        bool hasOutput;
        uint64_t played;
        float seconds;
        bool heard;
    };
    const Step steps[] = {
        {true, 0, 0.1f, true},       // not yet started: heard until the time says otherwise
        {true, 0, 0.6f, true},       // a device slow to ask for its first frame is given longer
        {true, 0, 1.2f, true},       // 1.9 s
        {true, 4410, 0.1f, true},    // playing
        {true, 4410, 0.25f, true},   // stopped a quarter second
        {true, 4410, 0.0f, true},    // a frame that gives no time counts for nothing
        {true, 4410, 0.2f, true},    // 0.45 s
        {true, 4410, 0.1f, false},   // 0.55 s: no one hears it
        {true, 4410, 3.0f, false},   // and it stays so
        {true, 4500, 0.1f, true},    // back with its first frame played
        {false, 4500, 0.1f, false},  // no output at all
        {true, 9000, 0.1f, true},
    };
    OutputPace::Reset();
    int index = 0;
    for (const Step& step : steps) {
        OutputPace::Note(step.hasOutput, step.played, step.seconds);
        EXPECT_EQ(OutputPace::IsHeard(), step.heard) << "step " << index;
        ++index;
    }
    OutputPace::Reset();
    EXPECT_TRUE(OutputPace::IsHeard());
    // One that never starts is unheard once it has had its longer while.
    OutputPace::Note(true, 0, 1.5f);
    EXPECT_TRUE(OutputPace::IsHeard());
    OutputPace::Note(true, 0, 0.6f);
    EXPECT_FALSE(OutputPace::IsHeard());
    OutputPace::Reset();
}

} // namespace
