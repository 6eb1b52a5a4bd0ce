// A looping movie's sound on its way to the sink: the start of the next pass, read ahead while the
// last pictures still show, follows the pass before it in one stream, and the next pass's own track
// adds only what the lead had not written, so that nothing is heard twice or goes missing.
#include "movie/MovieSoundRelay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace movie;

namespace {

// What the sink was handed, one entry for each run of equal samples, and its track ends.
struct RunSink : SoundSink {
    struct Run {
        int16_t value;
        uint32_t frames;
    };
    std::vector<Run> runs;
    int ended = 0;
    int missing = 0;
    void Write(const int16_t* samples, uint32_t frames, int32_t, int32_t) override
    {
        for (uint32_t i = 0; i < frames; ++i) {
            if (runs.empty() || runs.back().value != samples[i])
                runs.push_back({samples[i], 0});
            ++runs.back().frames;
        }
    }
    void TrackEnded() override { ++ended; }
    void SoundMissing(int64_t, int64_t) override { ++missing; }
    std::string Heard() const
    {
        std::string text;
        for (const Run& run : runs)
            text += std::to_string(run.value) + "x" + std::to_string(run.frames) + " ";
        return text;
    }
};

constexpr int32_t kRelayRate = 1000;  // a frame a millisecond

// Mono samples of one value from fromMs to toMs of the movie.
void WriteRun(MovieSoundRelay& relay, int16_t value, int64_t fromMs, int64_t toMs)
{
    const std::vector<int16_t> samples(size_t(toMs - fromMs), value);
    relay.Write(fromMs * 1000, samples.data(), uint32_t(samples.size()), 1, kRelayRate);
}

TEST(MovieSoundRelay, TheNextPassReadAheadFollowsOnAndItsOwnTrackAddsOnlyWhatIsNew)
{
    MovieSoundRelay relay;
    RunSink sink;
    // A one-second pass, then the first half second of the next read ahead (its end of track, as
    // a lead's, is no end).
    relay.SetPass(0);
    WriteRun(relay, 1, 0, 1000);
    relay.TrackEnded();
    relay.SetPass(1, true);
    WriteRun(relay, 2, 0, 500);
    relay.TrackEnded();
    // Near the end of the pass the sink is to reach 0.3 s past it: the next pass follows on.
    relay.HandOver(&sink, 0, 32768, 1300000, 1000000);
    EXPECT_EQ(sink.Heard(), "1x1000 2x300 ");
    EXPECT_EQ(sink.ended, 0);
    // The next pass's own track writes its whole second; what the lead wrote is not heard again,
    // a block that straddles where the lead ends is cut there.
    relay.SetPass(1);
    WriteRun(relay, 3, 0, 300);
    WriteRun(relay, 5, 300, 800);
    WriteRun(relay, 4, 800, 1000);
    relay.TrackEnded();
    relay.HandOver(&sink, 1, 32768, 2000000, kNoStamp);
    EXPECT_EQ(sink.Heard(), "1x1000 2x500 5x300 4x200 ");
    EXPECT_EQ(sink.ended, 1);
    EXPECT_EQ(sink.missing, 0);
}

// A track that ends before the pictures do: the loop is silent for the rest of the pass, the next
// pass's sound comes in at its start, and no sound is said to be missing.
TEST(MovieSoundRelay, ATrackShorterThanThePicturesLoopsAfterSilence)
{
    MovieSoundRelay relay;
    RunSink sink;
    relay.SetPass(0);
    WriteRun(relay, 1, 0, 800);
    relay.TrackEnded();
    relay.SetPass(1, true);
    WriteRun(relay, 2, 0, 500);
    relay.HandOver(&sink, 0, 32768, 1300000, 1000000);
    EXPECT_EQ(sink.Heard(), "1x800 0x200 2x300 ");
    EXPECT_EQ(sink.missing, 0);
    EXPECT_EQ(sink.ended, 0);
}

// Without the loop (a movie rewound at its end, played again later) the next pass's sound waits
// for that pass, and the pass's end is the track's end.
TEST(MovieSoundRelay, ANextPassNotLoopedIntoWaitsForItsPass)
{
    MovieSoundRelay relay;
    RunSink sink;
    relay.SetPass(0);
    WriteRun(relay, 1, 0, 1000);
    relay.TrackEnded();
    relay.SetPass(1, true);
    WriteRun(relay, 2, 0, 500);
    relay.HandOver(&sink, 0, 32768, 1300000, kNoStamp);
    EXPECT_EQ(sink.Heard(), "1x1000 ");
    EXPECT_EQ(sink.ended, 1);
    relay.HandOver(&sink, 1, 32768, 300000, kNoStamp);
    EXPECT_EQ(sink.Heard(), "1x1000 2x300 ");
}

} // namespace

namespace {

// A sink that says how much it holds unheard: what it was handed less what it has "played".
struct QueueSink : RunSink {
    int64_t queuedUs = 0;
    bool feedable = true;
    void Write(const int16_t* samples, uint32_t frames, int32_t channels, int32_t rate) override
    {
        RunSink::Write(samples, frames, channels, rate);
        queuedUs += int64_t(frames) * 1000000 / rate;
    }
    int64_t QueuedUs() const override { return feedable ? queuedUs : -1; }
};

uint32_t Frames(const RunSink& sink)
{
    uint32_t frames = 0;
    for (const RunSink::Run& run : sink.runs)
        frames += run.frames;
    return frames;
}

// While the caller is away the decoding thread's feed keeps a sink that says what it holds that far
// ahead of what it has played, and no further; a sink that does not say, one never handed to yet,
// and one taken off are never fed.
TEST(MovieSoundRelay, AFeedKeepsASinkThatSaysWhatItHoldsALeadAhead)
{
    const struct {
        const char* name;
        bool feedable;
        bool handed;
        bool detached;
        uint32_t framesAfterFeed;  // of the five seconds written, with 300 ms handed and 100 ms played
    } cases[] = {
        {"fed to its lead", true, true, false, 1100},
        {"a sink that does not say", false, true, false, 300},
        {"never handed to", true, false, false, 0},
        {"taken off", true, true, true, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovieSoundRelay relay;
        QueueSink sink;
        sink.feedable = c.feedable;
        relay.SetPass(0);
        WriteRun(relay, 3, 0, 5000);
        if (c.handed)
            relay.HandOver(&sink, 0, 32768, 300000);
        if (c.detached)
            relay.Detach();
        sink.queuedUs -= 100000;  // 100 ms of it played
        relay.Feed(1000000);      // the lead: a second ahead of what is heard
        EXPECT_EQ(Frames(sink), c.framesAfterFeed) << sink.Heard();
        EXPECT_EQ(relay.ReachUs(0), c.feedable && c.handed && !c.detached ? 1100000 : kNoStamp);
    }
}

} // namespace
