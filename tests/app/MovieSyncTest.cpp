// Sound and picture of a movie together: a two-second clip in each container the engine is shown
// with, played by a movie player with the mix captured; the movie keeps the clock its engine gives
// it, the sound output's. The first sound heard comes with the first picture, and the last with
// the end of the last picture.
#include "MoviePlayerFixture.h"
#include "platform/audio/CaptureSamples.h"
#include "platform/os/ScopedEnv.h"
#include "platform/movie/HeldPictures.h"
#include "foundation/RealTools.h"

#include <fstream>
#include <iterator>

#include <cmath>

namespace {

// What happens to the play once `at` seconds of it have shown: nothing, a pause of `seconds`
// by its "Movie playing" key, `frames` game frames that each last `seconds` while the sound card
// plays on (as on a real sound device, whose own thread mixes whatever the game does), or
// `frames` game frames that each last `seconds` of which the engine's frame clock lets 0.2 s
// through (to the sound as to everything else).
struct Break {
    enum Kind { kNone, kPause, kStall, kSlow } kind = kNone;
    double at = 0.0;
    float seconds = 0.0f;
    int frames = 1;
};

class MovieSyncTest : public movietest::MoviePlayerTest {
protected:
    static constexpr float kFrameSeconds = 1.0f / 60.0f;
    // What the engine's frame clock lets through of a slower frame.
    static constexpr float kLongestFrameSeconds = 0.2f;
    static constexpr double kCaptureRate = 44100.0;

    void SetUp() override
    {
        mEnv.Set("ZARN_AUDIO_CAPTURE", mCapturePath);
        ASSERT_TRUE(InitializeAudio());
        MovieLibrary::SetOpenerForTest(nullptr);  // the engine's own library and clock
    }
    void TearDown() override { ShutdownAudio(); }

    // One engine frame: the players update, then the sound is mixed for the frame's time.
    void MixFrame(float seconds)
    {
        UpdateAudio(seconds);
        mMixedSeconds += double(seconds);
    }

    using Codec = movie::ClipSpec::Codec;
    using Container = movie::ClipSpec::Container;

    // What a play showed and what the capture heard, in seconds of the capture.
    struct Played {
        double firstShown = -1.0;
        double ended = -1.0;  // when "Movie playing" turned false: the last picture's time and the sound over
        std::vector<int16_t> samples;
        size_t ranShort = 0;  // console lines about a sink that ran dry
        size_t soundMissing = 0;  // console lines about sound lost to damage

        static bool Loud(int16_t s) { return std::abs(int(s)) > 200; }
        double FirstHeard() const
        {
            const auto first = std::find_if(samples.begin(), samples.end(), Loud);
            return first == samples.end() ? -1.0 : double((first - samples.begin()) / 2) / kCaptureRate;
        }
        double LastHeard() const
        {
            const auto last = std::find_if(samples.rbegin(), samples.rend(), Loud);
            return last == samples.rend() ? -1.0 : double((samples.rend() - last - 1) / 2) / kCaptureRate;
        }
        // Whether some stretch of 20 ms or more between the two times is silent.
        bool SilentBetween(double from, double to) const
        {
            const size_t begin = std::min(samples.size() / 2, size_t(from * kCaptureRate));
            const size_t end = std::min(samples.size() / 2, size_t(to * kCaptureRate));
            size_t quiet = 0;
            for (size_t i = begin; i < end; ++i) {
                quiet = Loud(samples[2 * i]) ? 0 : quiet + 1;
                if (quiet >= size_t(0.02 * kCaptureRate))
                    return true;
            }
            return false;
        }
        bool HeardBetween(double from, double to) const
        {
            const size_t begin = std::min(samples.size(), size_t(from * kCaptureRate) * 2);
            const size_t end = std::min(samples.size(), size_t(to * kCaptureRate) * 2);
            return std::any_of(samples.begin() + long(begin), samples.begin() + long(end), Loud);
        }
    };

    // Two seconds of pictures (each far from the one before, so that no encoder drops one as a
    // repeat) and of a tone.
    static movie::ClipSpec TwoSeconds(Codec codec, Container container)
    {
        movie::ClipSpec spec;
        spec.codec = codec;
        spec.container = container;
        spec.soundRate = 22050;
        for (int i = 0; i < 50; ++i)
            spec.frames.push_back({uint8_t(i % 2 ? 60 : 180), uint8_t(16 + 4 * i), 128, 255});
        return spec;
    }

    Played Play(const char* name, Codec codec, Container container, Break interruption = {})
    {
        return Play(name, TwoSeconds(codec, container), interruption);
    }

    // The clip played from a fresh capture.
    Played Play(const char* name, const movie::ClipSpec& spec, Break interruption = {})
    {
        std::vector<uint8_t> bytes;
        std::string why;
        EXPECT_TRUE(movie::WriteClip(spec, &bytes, &why)) << why;
        EXPECT_TRUE(metatest::WriteHostFile(mFolder.Host(name), bytes));
        return PlayFile(name, interruption);
    }

    // The movie the test folder holds under that name, played from a fresh capture.
    Played PlayFile(const char* name, Break interruption = {})
    {
        Played played;
        ShutdownAudio();
        EXPECT_TRUE(InitializeAudio());
        mMixedSeconds = 0.0;

        MoviePlayer* player = MakePlayer(name);
        Set(*player, "Movie playing", true);
        Set(*player, "Movie name", String(name));
        double brokeAt = -1.0;
        int slowLeft = 0;
        int stallsLeft = 0;
        bool resumed = interruption.kind != Break::kPause;
        for (int frame = 0; frame < 600 && (played.ended < 0.0 || mMixedSeconds < played.ended + 1.5); ++frame) {
            if (!resumed && brokeAt >= 0.0 && mMixedSeconds >= brokeAt + interruption.seconds) {
                Set(*player, "Movie playing", true);
                resumed = true;
            }
            const bool breaks = interruption.kind != Break::kNone && brokeAt < 0.0 && played.firstShown >= 0.0 &&
                                mMixedSeconds >= played.firstShown + interruption.at;
            if (breaks && interruption.kind == Break::kSlow)
                slowLeft = interruption.frames;
            if (breaks && interruption.kind == Break::kStall)
                stallsLeft = interruption.frames;
            const bool stalls = stallsLeft > 0;
            // The mixer's own thread plays on while the game stands still; the game catches up after.
            if (stalls) {
                MixFrame(interruption.seconds);
                --stallsLeft;
            }
            Frames(1);
            if (played.firstShown < 0.0 && player->mpMovie && player->mpMovie->CurrentFrame() >= 1)
                played.firstShown = mMixedSeconds;
            if (breaks) {
                brokeAt = mMixedSeconds;
                if (interruption.kind == Break::kPause)
                    Set(*player, "Movie playing", false);
            } else if (played.ended < 0.0 && played.firstShown >= 0.0 && !Playing(*player) && resumed) {
                played.ended = mMixedSeconds;
            }
            if (slowLeft > 0) {
                MixFrame(std::min(interruption.seconds, kLongestFrameSeconds));
                --slowLeft;
            } else if (!stalls) {
                MixFrame(kFrameSeconds);
            }
        }
        played.ranShort = mCapture.Count("ran short");
        played.soundMissing = mCapture.Count("its sound is missing");
        Set(*player, "Movie name", String());
        ShutdownAudio();
        played.samples = ReadCaptureSamples(mCapturePath);
        return played;
    }

    std::string mCapturePath = mFolder.Host("capture.wav");
    ScopedEnv mEnv;
    double mMixedSeconds = 0.0;
};


TEST_F(MovieSyncTest, EachContainersSoundStartsAndEndsWithItsPictures)
{
    struct Case {
        const char* name;
        Codec codec;
        Container container;
    };
    const Case cases[] = {
        {"clip.ogv", Codec::kTheora, Container::kOgg},   {"clip.avi", Codec::kMpeg4, Container::kAvi},
        {"clip.mp4", Codec::kMpeg4, Container::kMp4},    {"clip.webm", Codec::kVp8, Container::kWebm},
        {"clip.mkv", Codec::kMpeg4, Container::kMatroska}, {"clip.nut", Codec::kFfv1, Container::kNut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Played played = Play(c.name, c.codec, c.container);
        ASSERT_GE(played.firstShown, 0.0) << "never shown";
        ASSERT_GE(played.ended, 0.0) << "never ended";
        ASSERT_GE(played.FirstHeard(), 0.0) << "never heard";
        EXPECT_NEAR(played.FirstHeard(), played.firstShown, 0.1) << "the first picture showed at " << played.firstShown;
        EXPECT_NEAR(played.ended, played.LastHeard(), 0.1) << "\"Movie playing\" turned false at " << played.ended;
        EXPECT_EQ(played.ranShort, 0u);
    }
}

TEST_F(MovieSyncTest, APausedMoviesSoundWaitsWithItsPicture)
{
    const Played played = Play("clip.ogv", Codec::kTheora, Container::kOgg, {Break::kPause, 0.8, 0.5f});
    ASSERT_GE(played.ended, 0.0) << "never ended";
    EXPECT_NEAR(played.ended - played.firstShown, 2.0 + 0.5, 0.05) << "the picture held for the pause";
    EXPECT_FALSE(played.HeardBetween(played.firstShown + 0.9, played.firstShown + 1.25)) << "heard while paused";
    EXPECT_NEAR(played.FirstHeard(), played.firstShown, 0.1);
    EXPECT_NEAR(played.ended, played.LastHeard(), 0.1) << "\"Movie playing\" turned false at " << played.ended;
    EXPECT_EQ(played.ranShort, 0u);
}

// Three seconds at 30 frames a second of a picture that changes every third of a second: the
// encoder keeps 9 of the 90 frames, and the pictures take their time. It dropped the repeats of
// the last picture as well, so the file's pictures end 2.7 s in: the last stands while the sound
// plays on to its end at 3 s, and the movie ends with it.
TEST_F(MovieSyncTest, ATheoraClipWhoseEncoderDroppedItsRepeatsPlaysForItsLength)
{
    movie::ClipSpec spec;
    spec.rateNum = 30;
    spec.codec = Codec::kTheora;
    spec.container = Container::kOgg;
    spec.soundRate = 22050;
    for (int i = 0; i < 9; ++i)
        spec.frames.push_back({uint8_t(i % 2 ? 60 : 180), uint8_t(16 + 20 * i), 128, 255, 10});
    const Played played = Play("still.ogv", spec);
    ASSERT_GE(played.ended, 0.0) << "never ended";
    EXPECT_NEAR(played.ended - played.firstShown, 3.0, 0.05) << "the movie lasts as long as its sound";
    EXPECT_NEAR(played.FirstHeard(), played.firstShown, 0.1);
    EXPECT_NEAR(played.LastHeard() - played.firstShown, 3.0, 0.1) << "the sound plays to its end";
    EXPECT_EQ(played.ranShort, 0u);
}

// Frames slower than the frame clock lets through: the capture mixes 0.2 s of each, and the
// pictures, on the sound's clock, go no further than their sound.
TEST_F(MovieSyncTest, FramesSlowerThanTheFrameClockKeepPictureAndSoundTogether)
{
    const Played played = Play("clip.ogv", Codec::kTheora, Container::kOgg, {Break::kSlow, 0.3, 0.45f, 4});
    ASSERT_GE(played.ended, 0.0) << "never ended";
    EXPECT_NEAR(played.ended - played.firstShown, 2.0, 0.05) << "the pictures kept to the sound's clock";
    EXPECT_NEAR(played.FirstHeard(), played.firstShown, 0.1);
    EXPECT_NEAR(played.ended, played.LastHeard(), 0.1) << "\"Movie playing\" turned false at " << played.ended;
    EXPECT_EQ(played.ranShort, 0u);
}

// Game frames of a second each, back to back, while the sound device plays on: the sound handed
// ahead outlasts each of them, so none of it is lost and nothing runs short, in the containers
// that keep their sound behind their pictures and in those that do not.
TEST_F(MovieSyncTest, LongFramesLoseNoSound)
{
    struct Case {
        const char* name;
        Codec codec;
        Container container;
    };
    const Case cases[] = {{"long.ogv", Codec::kTheora, Container::kOgg}, {"long.mp4", Codec::kMpeg4, Container::kMp4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        movie::ClipSpec spec = TwoSeconds(c.codec, c.container);
        for (int i = 0; i < 75; ++i)  // five seconds
            spec.frames.push_back(spec.frames[size_t(i % 50)]);
        const Played played = Play(c.name, spec, {Break::kStall, 0.3, 1.0f, 3});
        ASSERT_GE(played.ended, 0.0) << "never ended";
        EXPECT_FALSE(played.SilentBetween(played.firstShown + 0.1, played.ended)) << "a gap in the sound";
        EXPECT_NEAR(played.ended, played.LastHeard(), 0.1) << "\"Movie playing\" turned false at " << played.ended;
        EXPECT_EQ(played.ranShort, 0u);
    }
}

// Frames slower than the frame clock lets through to the end: the movie's sound is all handed
// over before its last picture shows, and running out at its end is no gap to report.
TEST_F(MovieSyncTest, ASoundThatEndsWithThePicturesIsNoGap)
{
    const Played played = Play("clip.ogv", Codec::kTheora, Container::kOgg, {Break::kSlow, 0.2, 0.45f, 20});
    ASSERT_GE(played.ended, 0.0) << "never ended";
    // Within one of the slow frames (0.2 s of the capture each).
    EXPECT_NEAR(played.ended, played.LastHeard(), 0.25) << "\"Movie playing\" turned false at " << played.ended;
    EXPECT_EQ(played.ranShort, 0u);
}

// Two seconds of sound past the last picture are heard whole, the last picture standing, and
// "Movie playing" stays true until the sound has ended.
TEST_F(MovieSyncTest, SoundPastTheLastPictureIsHeardWithTheLastPictureStanding)
{
    movie::ClipSpec spec = TwoSeconds(Codec::kTheora, Container::kOgg);
    spec.soundExtraFrames = 50;
    const Played played = Play("long_sound.ogv", spec);
    ASSERT_GE(played.ended, 0.0) << "never ended";
    EXPECT_NEAR(played.ended - played.firstShown, 4.0, 0.05) << "the movie lasts as long as its sound";
    EXPECT_FALSE(played.SilentBetween(played.firstShown + 0.1, played.ended - 0.1)) << "a gap in the sound";
    EXPECT_NEAR(played.ended, played.LastHeard(), 0.1) << "\"Movie playing\" turned false at " << played.ended;
    EXPECT_EQ(played.ranShort, 0u);
}

// A game frame longer than all the sound the sink holds, mixed at once by the capture (faster than
// a device plays, so the movie's thread may not refill the sink in time: it may run dry, which
// the console says once): the pictures skip to where the clock is, and the sound comes back with
// them, not behind.
TEST_F(MovieSyncTest, AfterAStalledFrameTheSoundComesBackWithThePictures)
{
    movie::ClipSpec spec = TwoSeconds(Codec::kFfv1, Container::kNut);
    for (int i = 0; i < 75; ++i)  // five seconds
        spec.frames.push_back(spec.frames[size_t(i % 50)]);
    const Played played = Play("clip.nut", spec, {Break::kStall, 0.5, 3.5f});
    ASSERT_GE(played.ended, 0.0) << "never ended";
    EXPECT_NEAR(played.ended - played.firstShown, 5.0, 0.05) << "the pictures kept to the clock";
    EXPECT_LE(played.ranShort, 1u);
    EXPECT_NEAR(played.ended, played.LastHeard(), 0.1) << "\"Movie playing\" turned false at " << played.ended;
}

// Movies from ffmpeg (Matroska, WebM) with zeros written over the middle of their files: their
// sound tracks lose more than two seconds there. The capture is silent for what was lost, and the sound after it comes
// with its pictures, to the end of the last; one line says where the sound is missing.
TEST_F(MovieSyncTest, SoundLostToDamageIsSilenceAndWhatFollowsKeepsWithThePictures)
{
    const struct {
        const char* name;
        const char* codecs;
    } cases[] = {{"damaged.mkv", "-c:v mpeg4 -c:a pcm_s16le"}, {"damaged.webm", "-c:v libvpx -c:a libvorbis"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mCapture.Clear();
        const std::string path = mFolder.Host(c.name);
        ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi "
                                   "-i sine=frequency=440:sample_rate=22050 -t 8 -g 25 " + std::string(c.codecs) +
                                       " -cluster_time_limit 200 " + path,
                                   path + ".log"));
        std::vector<uint8_t> bytes;
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        ASSERT_GT(bytes.size(), 50000u);
        std::fill(bytes.begin() + long(bytes.size() * 35 / 100), bytes.begin() + long(bytes.size() * 65 / 100), 0);
        ASSERT_TRUE(metatest::WriteHostFile(path, bytes));

        const Played played = PlayFile(c.name);
        ASSERT_GE(played.firstShown, 0.0) << "never shown";
        ASSERT_GE(played.ended, 0.0) << "never ended";
        EXPECT_NEAR(played.FirstHeard(), played.firstShown, 0.1);
        // The sound after the damage ends with the last picture, not seconds before it.
        EXPECT_NEAR(played.ended, played.LastHeard(), 0.1) << "\"Movie playing\" turned false at " << played.ended;
        // The lost stretch (about 2.6 s of an 8 s movie) is silent, and no more than that.
        size_t quiet = 0, longest = 0;
        const size_t first = size_t(played.FirstHeard() * kCaptureRate);
        const size_t last = size_t(played.LastHeard() * kCaptureRate);
        for (size_t i = first; i < last && 2 * i < played.samples.size(); ++i) {
            quiet = Played::Loud(played.samples[2 * i]) ? 0 : quiet + 1;
            longest = std::max(longest, quiet);
        }
        EXPECT_GT(double(longest) / kCaptureRate, 2.0);
        EXPECT_LT(double(longest) / kCaptureRate, 3.2);
        EXPECT_EQ(played.soundMissing, 1u);
        EXPECT_EQ(played.ranShort, 0u);
    }
}

// A looping movie whose pictures decode far slower than it plays (the first picture of each pass
// comes late, as a big movie's does): its sound runs on from one pass into the next without a
// gap, not waiting for that picture nor for the pass to begin.
TEST_F(MovieSyncTest, ALoopingMoviesSoundRunsOnAcrossTheLoop)
{
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(movie::WriteClip(TwoSeconds(Codec::kFfv1, Container::kNut), &bytes, nullptr));
    ASSERT_TRUE(metatest::WriteHostFile(mFolder.Host("loop.nut"), bytes));
    ShutdownAudio();
    ASSERT_TRUE(InitializeAudio());
    mMixedSeconds = 0.0;
    HeldPictures held(-1);
    MoviePlayer* player = MakePlayer("loop.nut");
    Set(*player, "Movie looping", true);
    Set(*player, "Movie playing", true);
    Set(*player, "Movie name", String("loop.nut"));
    double firstShown = -1.0;
    uint32_t passes = 0, lastFrame = 0;
    for (int frame = 0; frame < 400 && mMixedSeconds < 5.5; ++frame) {
        Frames(1);
        const uint32_t shown = player->mpMovie ? player->mpMovie->CurrentFrame() : 0;
        if (firstShown < 0.0 && shown >= 1) {
            firstShown = mMixedSeconds;
            held.Hold();  // from here each picture waits for a frame that lets it through
        }
        if (shown < lastFrame)
            ++passes;
        lastFrame = shown;
        if (firstShown >= 0.0 && frame % 10 == 0)
            held.Allow();
        MixFrame(kFrameSeconds);
    }
    held.Open();
    EXPECT_GE(passes, 2u) << "the movie did not loop";
    EXPECT_TRUE(Playing(*player));
    Set(*player, "Movie name", String());
    ShutdownAudio();
    Played played;
    played.samples = ReadCaptureSamples(mCapturePath);
    ASSERT_GE(firstShown, 0.0) << "never shown";
    EXPECT_NEAR(played.FirstHeard(), firstShown, 0.1);
    // The next pass's sound is read while the last pictures of the one before still show, and
    // follows on in the same stream: no more than a few milliseconds is quiet (the tone's own
    // crossings), never a game frame, nor the time its first picture took.
    size_t quiet = 0, longest = 0;
    for (size_t i = size_t(played.FirstHeard() * kCaptureRate); i < size_t(5.3 * kCaptureRate) && 2 * i < played.samples.size(); ++i) {
        quiet = Played::Loud(played.samples[2 * i]) ? 0 : quiet + 1;
        longest = std::max(longest, quiet);
    }
    EXPECT_LT(double(longest) / kCaptureRate, 0.005) << "a gap at a loop";
    EXPECT_EQ(mCapture.Count("ran short"), 0u);
}

}  // namespace
