// A movie's sound as a player hears it: SDL's disk driver plays the mix into a file in real time,
// as a sound card does, while the game's frames go by at their own pace. What the file holds of the
// movie's tone must be the whole tone, from its first picture to the end of its last, without a
// gap: when the movie is opened while every frame is slow, and when its pictures decode far slower
// than it plays. Every check reads the file, so a busy machine only makes the frames slower.
#include "MoviePlayerFixture.h"
#include "foundation/RealTools.h"
#include "foundation/GameClock.h"
#include "platform/movie/HeldPictures.h"
#include "platform/os/ScopedEnv.h"

#include "sound/Sound.h"

#include "audio/AudioSystem.h"

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using WallClock = std::chrono::steady_clock;
constexpr double kRate = 44100.0;

// The device's raw output: 16-bit stereo at 44.1 kHz as the engine opened it.
std::vector<int16_t> ReadRaw(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint16_t(uint8_t(bytes[2 * i])) | uint16_t(uint8_t(bytes[2 * i + 1])) << 8);
    return samples;
}

// Where the tone was heard: its first and last loud frame, and the longest quiet stretch between.
struct Heard {
    double first = -1.0;
    double last = -1.0;
    double longestGap = 0.0;
};

// side 0 is the left, 1 the right.
Heard Listen(const std::vector<int16_t>& stereo, int side = 0)
{
    Heard heard;
    size_t quiet = 0;
    for (size_t i = 0; i < stereo.size() / 2; ++i) {
        if (std::abs(int(stereo[2 * i + size_t(side)])) <= 200) {
            ++quiet;
            continue;
        }
        if (heard.first < 0.0)
            heard.first = double(i) / kRate;
        else
            heard.longestGap = std::max(heard.longestGap, double(quiet) / kRate);
        heard.last = double(i) / kRate;
        quiet = 0;
    }
    return heard;
}

class MovieDeviceSound : public movietest::MoviePlayerTest {
protected:
    void SetUp() override
    {
        mDevice.Set("ZARN_AUDIO_CAPTURE", nullptr).Set("SDL_AUDIODRIVER", "disk").Set("SDL_DISKAUDIOFILE", mRaw);
        MovieLibrary::SetOpenerForTest(nullptr);  // the engine's own library and the sound's clock
        GameClock::Reset();
    }
    void TearDown() override
    {
        ShutdownAudio();
        GameClock::Reset();
    }

    // One frame of the engine after `seconds` on the machine's clock: the sound, then the players.
    void Frame(double seconds)
    {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const WallClock::time_point now = WallClock::now();
        GameClock::Advance(std::chrono::duration<float>(now - mLast).count());
        mLast = now;
        if (GameClock::FrameTime() > 0.0f)
            UpdateAudio(GameClock::FrameTime());
        MoviePlayer::UpdateAll();
        PropertySet::ProcessAllModified();
    }

    // Plays the named two-second movie from a fresh device file, a frame taking what frameSeconds
    // says for each, to a second past the end of its last picture; every `decodeEvery` frames the
    // held picture decoder (if any) is let go for one step.
    Heard Play(const char* name, double (*frameSeconds)(int frame), HeldPictures* held = nullptr, int decodeEvery = 0)
    {
        ShutdownAudio();
        EXPECT_TRUE(InitializeAudio());
        EXPECT_EQ(GetAudioSystem()->GetOutputName(), "sdl (disk)");
        mCapture.Clear();
        MoviePlayer* player = MakePlayer(name);
        Set(*player, "Movie playing", true);
        Set(*player, "Movie name", String(name));
        double ended = -1.0;
        mLast = WallClock::now();
        for (int frame = 0; frame < 20000; ++frame) {
            Frame(frameSeconds(frame));
            if (held && player->IsOpen() && frame % decodeEvery == 0)
                held->Allow();
            // A second of the device's after the end: what it holds of the movie is played out.
            const double at = DeviceSeconds();
            if (ended < 0.0 && player->IsOpen() && !Playing(*player))
                ended = at;
            if (ended >= 0.0 && at > ended + 1.0)
                break;
        }
        EXPECT_GE(ended, 0.0) << "never ended";
        EXPECT_EQ(mCapture.Count("ran short"), 0u) << name;
        EXPECT_EQ(mCapture.Count("cannot be read"), 0u) << name;
        Set(*player, "Movie name", String());
        if (held)
            held->Open();
        CloseLetGoMovies(true);
        ShutdownAudio();
        return Listen(ReadRaw(mRaw));
    }
    // How much the device has played so far, by what it has written.
    double DeviceSeconds() const
    {
        struct stat info {};
        return ::stat(mRaw.c_str(), &info) == 0 ? double(info.st_size) / 4.0 / kRate : 0.0;
    }
    // What the right side heard of the last Play.
    Heard ListenRight() const { return Listen(ReadRaw(mRaw), 1); }

    // Two seconds (or as many as said) of pictures that each differ from the last, and of a tone.
    void WriteTwoSeconds(const char* name, movie::ClipSpec::Codec codec, movie::ClipSpec::Container container,
                         int seconds = 2)
    {
        movie::ClipSpec spec;
        spec.codec = codec;
        spec.container = container;
        spec.soundRate = 22050;
        for (int i = 0; i < 25 * seconds; ++i)
            spec.frames.push_back({uint8_t(i % 2 ? 60 : 180), uint8_t(16 + 4 * i), 128, 255});
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(movie::WriteClip(spec, &bytes, nullptr));
        ASSERT_TRUE(metatest::WriteHostFile(mFolder.Host(name), bytes));
    }

    std::string mRaw = mFolder.Host("device.raw");
    ScopedEnv mDevice;
    WallClock::time_point mLast = WallClock::now();
};

// A movie named and started while every frame takes a quarter of a second (a scene loading, a
// machine far too slow), or frames of every length from 20 to 420 ms: the device hears its two
// seconds of tone whole.
TEST_F(MovieDeviceSound, AMovieOpenedDuringSlowFramesIsHeardWhole)
{
    const struct {
        const char* name;
        movie::ClipSpec::Codec codec;
        movie::ClipSpec::Container container;
    } clips[] = {{"slow.ogv", movie::ClipSpec::Codec::kTheora, movie::ClipSpec::Container::kOgg},
                 {"slow.nut", movie::ClipSpec::Codec::kFfv1, movie::ClipSpec::Container::kNut}};
    const struct {
        const char* name;
        double (*seconds)(int frame);
    } paces[] = {
        {"a quarter of a second each", [](int) { return 0.25; }},
        {"20 to 420 ms", [](int frame) { return 0.02 + 0.4 * double((frame * 7919) % 13) / 12.0; }},
    };
    for (const auto& clip : clips) {
        WriteTwoSeconds(clip.name, clip.codec, clip.container);
        for (const auto& pace : paces) {
            SCOPED_TRACE(std::string(clip.name) + ", frames " + pace.name);
            const Heard heard = Play(clip.name, pace.seconds);
            ASSERT_GE(heard.first, 0.0) << "never heard";
            EXPECT_NEAR(heard.last - heard.first, 2.0, 0.05) << "the tone heard from " << heard.first;
            EXPECT_LT(heard.longestGap, 0.02);
        }
    }
}

// Pictures that decode a fifth as fast as the movie plays, at sixty frames a second: the device
// hears the tone whole, from its start to the end of the last picture, without a gap.
TEST_F(MovieDeviceSound, AMovieWhosePicturesCannotKeepUpIsHeardWhole)
{
    WriteTwoSeconds("held.ogv", movie::ClipSpec::Codec::kTheora, movie::ClipSpec::Container::kOgg);
    // Held after the first picture: each step of the decoder waits for a frame that lets it.
    HeldPictures held(1);
    const Heard heard = Play("held.ogv", [](int) { return 1.0 / 60.0; }, &held, 5);
    ASSERT_GE(heard.first, 0.0) << "never heard";
    EXPECT_NEAR(heard.last - heard.first, 2.0, 0.05) << "the tone heard from " << heard.first;
    EXPECT_LT(heard.longestGap, 0.02);
}

// A film's 5.1 sound from ffmpeg with its tone in the centre channel alone, where films put the
// dialogue, played while frames take from 20 to 420 ms: both sides of the device hear it whole.
TEST_F(MovieDeviceSound, A51MoviesCentreIsHeardOnBothSides)
{
    const std::string path = mFolder.Host("film.mkv");
    ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi "
                               "-i sine=frequency=440:sample_rate=48000 -t 2 -af \"pan=5.1|FC=c0\" -c:v libx264 "
                               "-pix_fmt yuv420p -c:a ac3 " + path,
                               path + ".log"));
    const Heard left = Play("film.mkv", [](int frame) { return 0.02 + 0.4 * double((frame * 7919) % 13) / 12.0; });
    const Heard right = ListenRight();
    for (const Heard& heard : {left, right}) {
        ASSERT_GE(heard.first, 0.0) << "never heard";
        EXPECT_NEAR(heard.last - heard.first, 2.0, 0.05) << "the tone heard from " << heard.first;
        EXPECT_LT(heard.longestGap, 0.02);
    }
    EXPECT_NEAR(left.first, right.first, 0.001);
}

// A twelve-second movie with one frame of three seconds in it (a script's busy loop, a file read
// whole), early or late in its track: the movie's own thread feeds its sound meanwhile, so the
// device hears the whole tone without a gap, and the pictures catch up with it after the frame.
TEST_F(MovieDeviceSound, AMoviesSoundIsHeardWholeThroughAThreeSecondFrame)
{
    WriteTwoSeconds("long.nut", movie::ClipSpec::Codec::kFfv1, movie::ClipSpec::Container::kNut, 12);
    const struct {
        const char* name;
        double (*seconds)(int frame);
    } paces[] = {
        {"early", [](int frame) { return frame == 40 ? 3.0 : 0.04; }},
        {"late", [](int frame) { return frame == 200 ? 3.0 : 0.04; }},
    };
    for (const auto& pace : paces) {
        SCOPED_TRACE(pace.name);
        const Heard heard = Play("long.nut", pace.seconds);
        ASSERT_GE(heard.first, 0.0) << "never heard";
        EXPECT_NEAR(heard.last - heard.first, 12.0, 0.05) << "the tone heard from " << heard.first;
        EXPECT_LT(heard.longestGap, 0.02);
    }
}

// The device stops pulling a second into a two-second movie (a stalled sound card, a sound server
// gone) and stays away for six: the movie plays on to its end by the machine's clock, as it does
// with no sound output at all, rather than stand with the device's.
TEST_F(MovieDeviceSound, AMovieWhoseOutputStopsPullingPlaysOnByItsOwnClock)
{
    WriteTwoSeconds("stall.nut", movie::ClipSpec::Codec::kFfv1, movie::ClipSpec::Container::kNut);
    ShutdownAudio();
    ASSERT_TRUE(InitializeAudio());
    MoviePlayer* player = MakePlayer("stall.nut");
    Set(*player, "Movie playing", true);
    Set(*player, "Movie name", String("stall.nut"));
    const WallClock::time_point start = mLast = WallClock::now();
    double opened = -1.0, ended = -1.0, stalled = -1.0;
    double longestFrame = 0.0;  // the movie's end is seen a frame late: a busy machine's frames are long
    SDL_AudioDeviceID device = 0;
    for (int frame = 0; frame < 20000; ++frame) {
        const double before = std::chrono::duration<double>(WallClock::now() - start).count();
        Frame(1.0 / 60.0);
        const double at = std::chrono::duration<double>(WallClock::now() - start).count();
        longestFrame = std::max(longestFrame, at - before);
        if (opened < 0.0 && player->IsOpen())
            opened = at;
        if (device == 0 && opened >= 0.0 && at > opened + 1.0) {
            for (SDL_AudioDeviceID id = 1; id < 64 && device == 0; ++id)
                if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING)
                    device = id;
            ASSERT_NE(device, 0u) << "no device plays";
            SDL_PauseAudioDevice(device, 1);  // it pulls no more, and is not gone either
            stalled = at;
        }
        if (ended < 0.0 && opened >= 0.0 && !Playing(*player))
            ended = at;
        if (ended >= 0.0 || (stalled >= 0.0 && at > stalled + 60.0))
            break;
    }
    if (device != 0)
        SDL_PauseAudioDevice(device, 0);
    ASSERT_GE(stalled, 0.0);
    ASSERT_GE(ended, 0.0) << "the movie stood still with its device";
    // Two seconds by the machine's clock, and the quarter second the player waits before it takes
    // a device's still clock for a stall.
    EXPECT_LT(ended - opened, 2.5 + 2.0 * longestFrame) << "the movie's two seconds took " << ended - opened << " s";
    Set(*player, "Movie name", String());
    CloseLetGoMovies(true);
    ShutdownAudio();
}

// The window loses the focus for a second and a half while a movie plays: its sound stops with every
// other sound (and no frame runs meanwhile, as none does for an inactive game), then goes on from
// where it stood, in step with its pictures: the device hears the whole two seconds of tone, with
// the time away as one gap. The gap is measured against what the device itself played while the
// window was away (a busy machine's disk device writes less than the clock on the wall says).
TEST_F(MovieDeviceSound, AMovieHoldsItsPlaceInItsSoundWhileTheWindowIsAway)
{
    WriteTwoSeconds("away.nut", movie::ClipSpec::Codec::kFfv1, movie::ClipSpec::Container::kNut);
    ShutdownAudio();
    ASSERT_TRUE(InitializeAudio());
    MoviePlayer* player = MakePlayer("away.nut");
    Set(*player, "Movie playing", true);
    Set(*player, "Movie name", String("away.nut"));
    const WallClock::time_point start = mLast = WallClock::now();
    double opened = -1.0, ended = -1.0;
    double openedOnDevice = -1.0;
    double awaySeconds = 0.0;  // what the device played while the window was away
    bool away = false;
    bool awayWhilePlaying = false;  // a machine that held the test back past the movie's end has no gap to hear
    for (int frame = 0; frame < 20000; ++frame) {
        Frame(1.0 / 60.0);
        const double at = std::chrono::duration<double>(WallClock::now() - start).count();
        if (opened < 0.0 && player->IsOpen()) {
            opened = at;
            openedOnDevice = DeviceSeconds();
        }
        if (!away && opened >= 0.0 && DeviceSeconds() > openedOnDevice + 0.7) {
            away = true;
            awayWhilePlaying = Playing(*player);
            // As the window does when the focus goes and comes back.
            const double left = DeviceSeconds();
            Sound::PauseAllSounds(true);
            SetAudioMuted(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            SetAudioMuted(false);
            Sound::PauseAllSounds(false);
            awaySeconds = DeviceSeconds() - left;
            mLast = WallClock::now();
        }
        if (ended < 0.0 && opened >= 0.0 && !Playing(*player))
            ended = at;
        if (ended >= 0.0 && at > ended + 1.0)
            break;
    }
    ASSERT_TRUE(away);
    Set(*player, "Movie name", String());
    CloseLetGoMovies(true);
    ShutdownAudio();
    const Heard heard = Listen(ReadRaw(mRaw));
    ASSERT_GE(heard.first, 0.0) << "never heard";
    if (!awayWhilePlaying)
        GTEST_SKIP() << "the machine held the test back past the movie's end: no time away inside it";
    EXPECT_GE(ended - opened, 3.3) << "the pictures did not hold their place";
    EXPECT_GT(awaySeconds, 0.5) << "the device hardly ran while the window was away";
    EXPECT_NEAR(heard.longestGap, awaySeconds, 0.1);
    EXPECT_NEAR(heard.last - heard.first - heard.longestGap, 2.0, 0.06) << "the tone heard from " << heard.first;
}

// A looping movie whose pictures decode a fifth as fast as it plays (as a big movie's do), while
// frames take from 20 to 420 ms: the device hears its tone run on across each loop, without a gap,
// for as long as it plays.
TEST_F(MovieDeviceSound, ALoopingMoviesToneRunsOnAcrossEachLoop)
{
    WriteTwoSeconds("loop.nut", movie::ClipSpec::Codec::kFfv1, movie::ClipSpec::Container::kNut);
    ShutdownAudio();
    ASSERT_TRUE(InitializeAudio());
    mCapture.Clear();
    HeldPictures held(1);
    MoviePlayer* player = MakePlayer("loop.nut");
    Set(*player, "Movie looping", true);
    Set(*player, "Movie playing", true);
    Set(*player, "Movie name", String("loop.nut"));
    mLast = WallClock::now();
    // Five and a half seconds of the device's after the open.
    double opened = -1.0, at = 0.0;
    for (int frame = 0; frame < 20000 && (opened < 0.0 || at < opened + 5.5); ++frame) {
        Frame(0.02 + 0.4 * double((frame * 7919) % 13) / 12.0);
        if (player->IsOpen() && frame % 5 == 0)
            held.Allow();
        at = DeviceSeconds();
        if (opened < 0.0 && player->IsOpen())
            opened = at;
    }
    EXPECT_TRUE(Playing(*player));
    EXPECT_EQ(mCapture.Count("ran short"), 0u);
    Set(*player, "Movie name", String());
    held.Open();
    CloseLetGoMovies(true);
    ShutdownAudio();
    const Heard heard = Listen(ReadRaw(mRaw));
    ASSERT_GE(heard.first, 0.0) << "never heard";
    // Two loops and more of a two-second movie.
    EXPECT_GT(heard.last - heard.first, 4.5) << "the tone heard from " << heard.first;
    EXPECT_LT(heard.longestGap, 0.005);
}

} // namespace
