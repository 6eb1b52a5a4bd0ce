// A movie's sound as a player hears it: SDL's disk driver plays the mix into a file in real time,
// as a sound card does, while the game's frames go by at their own pace. What the file holds of the
// movie's tone must be the whole tone, from its first picture to the end of its last, without a
// gap: when the movie is opened while every frame is slow, and when its pictures decode far slower
// than it plays. Every check reads the file, so a busy machine only makes the frames slower.
#include "MovieDeviceSoundFixture.h"

namespace {

using movietest::Heard;
using movietest::Listen;
using movietest::ReadRaw;
using movietest::MovieDeviceSound;
using movietest::WallClock;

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
