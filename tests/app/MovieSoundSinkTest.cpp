// A movie's sound track on its way to the engine's mixer: heard as it is decoded, silence with one
// console line when it runs dry, the layouts the mixer cannot take refused with a line, and a real
// clip's track heard through the capture.
#include "app/movies/MovieSoundSink.h"
#include "platform/audio/HeardMix.h"
#include "platform/movie/MovieClips.h"
#include "sound/SoundTestEnv.h"

#include "audio/SoundRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

std::vector<int16_t> Ramp(uint32_t frames, int32_t channels)
{
    std::vector<int16_t> samples(size_t(frames) * size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(1 + i % 20000);
    return samples;
}

int Peak(const std::vector<int16_t>& samples)
{
    int peak = 0;
    for (int16_t s : samples)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

// Audio frames of 100 ms, the sink fed after each as the movie's frame does.
void PlayFrames(MovieSoundSink& sink, int count)
{
    for (int frame = 0; frame < count; ++frame) {
        UpdateAudio(0.1f);
        sink.Update();
    }
}

} // namespace

class MovieSoundSinkTest : public SoundTest {};

TEST_F(MovieSoundSinkTest, TheTrackIsHeardAsItIsDecodedAndRunningDryIsSaidOnce)
{
    MovieSoundSink sink(String("tv.nut"));
    const std::vector<int16_t> ramp = Ramp(44100, 2);
    uint32_t fed = 0;
    // A 30th of a second of sound with each 30th of a second of pictures, after a first burst.
    for (int frame = 0; frame < 20; ++frame) {
        const uint32_t chunk = frame == 0 ? 6000 : 1470;
        sink.Write(ramp.data() + size_t(fed) * 2, chunk, 2, 44100);
        fed += chunk;
        UpdateAudio(1.0f / 30.0f);
        sink.Update();
    }
    EXPECT_TRUE(sink.IsPlaying());
    EXPECT_EQ(mConsole.Count("ran short"), 0u);
    for (int frame = 0; frame < 10; ++frame) {  // the decoding stalls
        UpdateAudio(1.0f / 10.0f);
        sink.Update();
    }
    sink.Write(ramp.data(), 44100 / 5, 2, 44100);  // it resumes and stalls again
    for (int frame = 0; frame < 10; ++frame) {
        UpdateAudio(1.0f / 10.0f);
        sink.Update();
    }
    EXPECT_EQ(mConsole.Count("Movie \"tv.nut\": its sound ran short"), 1u);
    const std::vector<int16_t> samples = FinishCapture();
    ASSERT_GE(samples.size(), kLateSamples + size_t(fed) * 2);
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.begin() + size_t(fed) * 2, samples.begin() + long(kLateSamples)));
}

TEST_F(MovieSoundSinkTest, AFinishedMoviePlaysOutAndAPausedOneHoldsItsSoundWithoutALine)
{
    const std::vector<int16_t> ramp = Ramp(8000, 1);
    MovieSoundSink finished(String("tv.nut"));
    finished.Write(ramp.data(), 8000, 1, 44100);
    finished.Finish();
    PlayFrames(finished, 5);
    ASSERT_NE(finished.GetRing(), nullptr);
    EXPECT_EQ(finished.GetRing()->GetQueued(), 0u);

    MovieSoundSink paused(String("tv.nut"));
    paused.Write(ramp.data(), 8000, 1, 44100);
    paused.SetPaused(true);
    PlayFrames(paused, 5);
    ASSERT_NE(paused.GetRing(), nullptr);
    EXPECT_EQ(paused.GetRing()->GetQueued(), 8000u) << "held with the picture";
    paused.SetPaused(false);
    paused.Finish();
    PlayFrames(paused, 5);
    EXPECT_EQ(paused.GetRing()->GetQueued(), 0u) << "heard once the movie plays on";
    EXPECT_EQ(mConsole.Count("ran short"), 0u);
}

// The capture log tells a movie's sound that played to its end ("end") from one cut short ("stop");
// a movie played again after its end is heard again.
TEST_F(MovieSoundSinkTest, TheCaptureLogSaysEndForAMovieThatPlayedToItsEnd)
{
    const std::vector<int16_t> ramp = Ramp(8000, 1);
    {
        MovieSoundSink whole(String("whole.nut"));
        whole.Write(ramp.data(), 8000, 1, 44100);
        whole.Finish();
        PlayFrames(whole, 5);
        ASSERT_NE(whole.GetRing(), nullptr);
        EXPECT_TRUE(whole.GetRing()->HasEnded());
        // Played again from the start.
        whole.SetPaused(false);
        whole.Write(ramp.data(), 8000, 1, 44100);
        PlayFrames(whole, 1);
        EXPECT_TRUE(whole.IsPlaying());
        EXPECT_FALSE(whole.GetRing()->HasEnded());
        EXPECT_LT(whole.GetRing()->GetQueued(), 8000u) << "the second showing is not heard";
        whole.Finish();
        PlayFrames(whole, 5);
    }
    {
        MovieSoundSink cut(String("cut.nut"));
        cut.Write(ramp.data(), 8000, 1, 44100);
        PlayFrames(cut, 1);
    }
    UpdateAudio(0.1f);
    FinishCapture();
    std::ifstream in(mCapture + ".log");
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto count = [&log](const std::string& what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("end movie whole.nut"), 2u) << log;
    EXPECT_EQ(count("stop movie whole.nut"), 0u) << log;
    EXPECT_EQ(count("stop movie cut.nut"), 1u) << log;
    EXPECT_EQ(count("end movie cut.nut"), 0u) << log;
}

// A movie let go in the frame its sound ends, before the next audio update (an intro whose end
// opens the game's next scene), ends in the capture log all the same.
TEST_F(MovieSoundSinkTest, AMovieLetGoInTheFrameItsSoundEndsStillEndsInTheLog)
{
    const std::vector<int16_t> ramp = Ramp(4410, 1);
    {
        MovieSoundSink intro(String("intro.nut"));
        intro.Write(ramp.data(), 4410, 1, 44100);
        intro.Finish();
        for (int frame = 0; frame < 20 && !intro.GetRing()->HasEnded(); ++frame)
            PlayFrames(intro, 1);
        ASSERT_TRUE(intro.GetRing()->HasEnded());
    }
    FinishCapture();
    std::ifstream in(mCapture + ".log");
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("start movie intro.nut"), std::string::npos) << log;
    EXPECT_NE(log.find("end movie intro.nut"), std::string::npos) << log;
    EXPECT_EQ(log.find("stop movie intro.nut"), std::string::npos) << log;
}

// A track that ended runs dry without a line, and a movie that starts again (it loops) is heard
// again, straight on from what the last pass left queued; running dry after that is a gap again.
TEST_F(MovieSoundSinkTest, ATrackThatEndedRunsDryWithoutALineAndALoopPlaysOn)
{
    const std::vector<int16_t> ramp = Ramp(44100, 1);
    MovieSoundSink sink(String("tv.nut"));
    sink.Write(ramp.data(), 8820, 1, 44100);
    sink.TrackEnded();
    PlayFrames(sink, 5);
    ASSERT_NE(sink.GetRing(), nullptr);
    EXPECT_EQ(sink.GetRing()->GetQueued(), 0u);
    EXPECT_EQ(mConsole.Count("ran short"), 0u);

    sink.Write(ramp.data(), 8820, 1, 44100);
    PlayFrames(sink, 1);
    EXPECT_LT(sink.GetRing()->GetQueued(), 8820u) << "the second pass is not heard";
    PlayFrames(sink, 3);
    EXPECT_EQ(mConsole.Count("Movie \"tv.nut\": its sound ran short"), 1u);
}

TEST_F(MovieSoundSinkTest, LayoutsTheMixerCannotTakeAreRefusedWithOneLine)
{
    struct Case {
        int32_t channels;
        int32_t rate;
        const char* line;  // null: heard
    };
    const Case cases[] = {
        {0, 44100, "its sound (0 channels at 44100 Hz) cannot be played"},
        {2, 500, "its sound (2 channels at 500 Hz) cannot be played"},
        {2, 400000, "its sound (2 channels at 400000 Hz) cannot be played"},
        {6, 44100, nullptr},
    };
    for (const Case& c : cases) {
        mConsole.Clear();
        MovieSoundSink sink(String("tv.nut"));
        const std::vector<int16_t> ramp = Ramp(4410, std::max(c.channels, 1));
        for (int i = 0; i < 3; ++i)
            sink.Write(ramp.data(), 4410, c.channels, c.rate);
        EXPECT_EQ(sink.IsPlaying(), c.line == nullptr) << c.channels << " " << c.rate;
        if (c.line) {
            EXPECT_EQ(mConsole.Count(c.line), 1u);
            continue;
        }
        // More than two channels: the first two are heard, as left and right.
        std::vector<int16_t> queued(size_t(4410) * 3 * 2);
        sink.GetRing()->SetDraining(true);
        sink.GetRing()->Read(queued.data(), 4410 * 3);
        for (size_t i = 0; i < 4410 * 3; i += 997) {
            EXPECT_EQ(queued[2 * i], ramp[(i % 4410) * 6]) << i;
            EXPECT_EQ(queued[2 * i + 1], ramp[(i % 4410) * 6 + 1]) << i;
        }
        // A track whose layout changes keeps its first one; the rest is dropped with one line.
        sink.Write(ramp.data(), 100, 6, 48000);
        sink.Write(ramp.data(), 100, 2, 44100);
        EXPECT_EQ(sink.GetRing()->GetQueued(), 0u);
        EXPECT_EQ(mConsole.Count("its sound changed to"), 1u);
    }
}

TEST_F(MovieSoundSinkTest, WithoutASoundSystemTheMovieIsSilent)
{
    ShutdownAudio();
    MovieSoundSink sink(String("tv.nut"));
    const std::vector<int16_t> ramp = Ramp(100, 2);
    sink.Write(ramp.data(), 100, 2, 44100);
    sink.Update();
    EXPECT_FALSE(sink.IsPlaying());
    EXPECT_FALSE(mConsole.Contains("tv.nut"));
}

TEST_F(MovieSoundSinkTest, AClipsTrackIsHeardThroughTheMixer)
{
    movie::ClipSpec spec;
    spec.frames = std::vector<movie::ClipFrame>(6, movie::ClipFrame{});
    spec.soundRate = 8000;  // a tone of peak 8000
    OpenedClip clip(spec);
    ASSERT_TRUE(clip.m);
    MovieSoundSink sink(String("tv.nut"));
    clip.m->SetSoundSink(&sink);
    PlaneMemory planes;
    planes.Register(*clip.m);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(clip.m->DoFrame()) << clip.m->LastError();
        clip.m->NextFrame();
        if (i == 5)
            sink.Finish();  // the last picture: what is queued plays out
        UpdateAudio(0.04f);
        sink.Update();
    }
    UpdateAudio(0.5f);
    sink.Update();
    clip.m.reset();
    const std::vector<int16_t> samples = FinishCapture();
    EXPECT_EQ(mConsole.Count("ran short"), 0u);
    EXPECT_GE(Peak(samples), 7000);
    EXPECT_LE(Peak(samples), 8001);
    // Heard for as long as the track lasts (six frames at 25 a second), give or take a frame.
    auto first = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
    auto last = std::find_if(samples.rbegin(), samples.rend(), [](int16_t s) { return s != 0; });
    ASSERT_NE(first, samples.end());
    const double seconds = double(samples.rend() - last - (first - samples.begin())) / 2 / 44100;
    EXPECT_NEAR(seconds, 0.24, 0.04);
}
