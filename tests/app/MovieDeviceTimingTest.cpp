// A movie's length as a player hears and sees it on SDL's disk driver: the movie lasts until both
// its pictures and its sound have ended, its last picture standing while its sound plays on, and
// its sound keeps with its pictures across an output that stalls or is lost. Every time here is a
// place in what the device played (its file), never the wall clock's.
#include "MovieDeviceSoundFixture.h"

#include <functional>

namespace {

using movietest::Heard;
using movietest::kRate;
using movietest::Listen;
using movietest::MovieDeviceSound;
using movietest::ReadRaw;
using movietest::WallClock;

// What one engine frame saw: where the device stood in its file, the movie's frame on screen and
// whether "Movie playing" was true.
struct Seen {
    double device = 0.0;
    uint32_t frame = 0;
    bool playing = false;
};

// The frame's place in the device's file when the picture of `frame` (or a later one) first
// showed, and the place one engine frame before that: the picture showed between the two.
bool ShownBetween(const std::vector<Seen>& seen, uint32_t frame, double* from, double* to)
{
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].frame >= frame) {
            *from = i > 0 ? seen[i - 1].device : 0.0;
            *to = seen[i].device;
            return true;
        }
    }
    return false;
}

// Where "Movie playing" turned false, in the device's file (-1 if it never did), and where the
// device stood at the frame before, when it was still true.
double EndedAt(const std::vector<Seen>& seen, double* before = nullptr)
{
    for (size_t i = 0; i < seen.size(); ++i) {
        if (!seen[i].playing) {
            if (before)
                *before = i > 0 ? seen[i - 1].device : 0.0;
            return seen[i].device;
        }
    }
    return -1.0;
}

// "Movie playing" turned false when the last sound was heard: between the two frames that saw it
// turn, within a tenth of a second.
void ExpectEndedWithTheSound(const std::vector<Seen>& seen, double lastHeard)
{
    double before = 0.0;
    const double ended = EndedAt(seen, &before);
    ASSERT_GE(ended, 0.0) << "\"Movie playing\" never turned false";
    EXPECT_GE(lastHeard, before - 0.1) << "\"Movie playing\" was true at " << before << " s of the device";
    EXPECT_LE(lastHeard, ended + 0.1) << "\"Movie playing\" was false at " << ended << " s of the device";
}

class MovieDeviceTiming : public MovieDeviceSound {
protected:
    // Plays the named movie from a fresh device file, frames of a sixtieth of a second, until
    // "Movie playing" has been false for half a second of the device's, or (looping) until the
    // device has played `loopSeconds` of it. `during` is called after each frame with the
    // device's place since the movie opened. What each frame saw, from the movie's open.
    std::vector<Seen> PlayRecorded(const char* name, bool looping = false, double loopSeconds = 0.0,
                                   const std::function<void(double)>& during = {})
    {
        ShutdownAudio();
        EXPECT_TRUE(InitializeAudio());
        mCapture.Clear();
        MoviePlayer* player = MakePlayer(name);
        Set(*player, "Movie looping", looping);
        Set(*player, "Movie playing", true);
        Set(*player, "Movie name", String(name));
        std::vector<Seen> seen;
        double opened = -1.0;
        mLast = WallClock::now();
        // A hang's bound, not a measure: the movies here last seconds.
        const WallClock::time_point giveUp = WallClock::now() + std::chrono::minutes(3);
        while (WallClock::now() < giveUp) {
            Frame(1.0 / 60.0);
            const double device = DeviceSeconds();
            if (!player->IsOpen())
                continue;
            if (opened < 0.0)
                opened = device;
            seen.push_back({device, player->mpMovie->CurrentFrame(), Playing(*player)});
            if (during)
                during(device - opened);
            const double ended = EndedAt(seen);
            if (looping ? device - opened > loopSeconds : ended >= 0.0 && device > ended + 0.5)
                break;
        }
        EXPECT_TRUE(looping || EndedAt(seen) >= 0.0) << name << " never ended";
        Set(*player, "Movie name", String());
        CloseLetGoMovies(true);
        ShutdownAudio();
        return seen;
    }

    bool WriteSpec(const char* name, const movie::ClipSpec& spec)
    {
        std::vector<uint8_t> bytes;
        std::string why;
        EXPECT_TRUE(movie::WriteClip(spec, &bytes, &why)) << why;
        return metatest::WriteHostFile(mFolder.Host(name), bytes);
    }

    // A title card: one picture, and `frames` frame times (at 25 a second) of a tone over it.
    bool WriteCard(const char* name, movie::ClipSpec::Codec codec, movie::ClipSpec::Container container,
                   uint32_t frames)
    {
        movie::ClipSpec spec;
        spec.codec = codec;
        spec.container = container;
        spec.soundRate = 22050;
        spec.frames.push_back({200, 100, 150, 255});
        spec.soundExtraFrames = frames - 1;
        return WriteSpec(name, spec);
    }

    size_t SoundLines() const
    {
        return mCapture.Count("damaged") + mCapture.Count("missing") + mCapture.Count("ran short") +
               mCapture.Count("cannot be read");
    }
};

// Title cards (one picture over three or six seconds of narration) and a slideshow of three
// pictures of three seconds each, from the engine's writer and from ffmpeg (a picture and a sound
// put together with nothing said of how long the picture lasts): the device hears the whole
// sound without a gap, the last picture standing meanwhile, the slideshow's last picture shows at
// its time, and "Movie playing" turns false when the last sound has been heard.
TEST_F(MovieDeviceTiming, AMoviesSoundPlaysToItsEndWhileItsLastPictureStands)
{
    using Codec = movie::ClipSpec::Codec;
    using Container = movie::ClipSpec::Container;
    struct Case {
        const char* name;
        double soundSeconds;
        uint32_t lastFrame;       // the slideshow's last picture, by the movie's frames; 0: none
        double lastPictureAt;     // when it shows, from the first sound
        std::function<bool()> write;
    };
    const Case cases[] = {
        {"card3.nut", 3.0, 0, 0.0, [this] { return WriteCard("card3.nut", Codec::kFfv1, Container::kNut, 75); }},
        {"card6.mkv", 6.0, 0, 0.0,
         [this] { return WriteCard("card6.mkv", Codec::kMpeg4, Container::kMatroska, 150); }},
        {"card3.ogv", 3.0, 0, 0.0,
         [this] { return WriteCard("card3.ogv", Codec::kTheora, Container::kOgg, 75); }},
        {"slides.nut", 9.0, 3, 6.0,
         [this] {
             movie::ClipSpec spec;
             spec.soundRate = 22050;
             for (uint8_t y : {60, 140, 220})
                 spec.frames.push_back({y, 128, 128, 255, 75});
             return WriteSpec("slides.nut", spec);
         }},
        {"card.mp4", 3.0, 0, 0.0,
         [this] {
             const std::string path = mFolder.Host("card.mp4");
             return realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i color=c=blue:size=64x48:rate=25:duration=0.04 "
                                   "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 -c:v libx264 "
                                   "-pix_fmt yuv420p -c:a aac " + path,
                                   path + ".log");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.write());
        const std::vector<Seen> seen = PlayRecorded(c.name);
        const Heard heard = Listen(ReadRaw(mRaw));
        ASSERT_GE(heard.first, 0.0) << "never heard";
        EXPECT_NEAR(heard.last - heard.first, c.soundSeconds, 0.06) << "the sound heard from " << heard.first;
        EXPECT_LT(heard.longestGap, 0.02);
        ExpectEndedWithTheSound(seen, heard.last);
        double from = 0.0, to = 0.0;
        if (c.lastFrame > 0) {
            ASSERT_TRUE(ShownBetween(seen, c.lastFrame, &from, &to)) << "the last picture never showed";
            EXPECT_GE(heard.first + c.lastPictureAt, from - 0.1) << "the last picture showed from " << from;
            EXPECT_LE(heard.first + c.lastPictureAt, to + 0.1) << "the last picture showed by " << to;
        }
        EXPECT_EQ(SoundLines(), 0u);
    }
}

// A title card played looping (a menu's backdrop over its music): its sound runs on across each
// loop without a hole, and nothing is said of damage or of sound missing.
TEST_F(MovieDeviceTiming, ALoopedStillLoopsWithoutAHoleOrADamagedLine)
{
    using Codec = movie::ClipSpec::Codec;
    using Container = movie::ClipSpec::Container;
    const struct {
        const char* name;
        Codec codec;
        Container container;
    } cases[] = {{"still.nut", Codec::kFfv1, Container::kNut}, {"still.ogv", Codec::kTheora, Container::kOgg}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteCard(c.name, c.codec, c.container, 50));
        const std::vector<Seen> seen = PlayRecorded(c.name, true, 7.0);
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(seen.back().playing);
        const Heard heard = Listen(ReadRaw(mRaw));
        ASSERT_GE(heard.first, 0.0) << "never heard";
        // Three loops and more of a two-second movie.
        EXPECT_GT(heard.last - heard.first, 6.0) << "the sound heard from " << heard.first;
        EXPECT_LT(heard.longestGap, 0.005);
        EXPECT_EQ(SoundLines(), 0u);
    }
}

// Where each of the movie's beeps (one a second, each of its own pitch) is heard in the device's
// file: the second it belongs to and its onset, in seconds of the file.
std::vector<std::pair<int, double>> Beeps(const std::vector<int16_t>& stereo)
{
    std::vector<std::pair<int, double>> beeps;
    const size_t frames = stereo.size() / 2;
    const auto loud = [&](size_t i) { return std::abs(int(stereo[2 * i])) > 12000; };
    size_t lastLoud = 0;
    bool any = false;
    for (size_t i = 0; i < frames; ++i) {
        if (!loud(i))
            continue;
        if (!any || i - lastLoud > size_t(kRate / 2)) {
            // The beep's pitch, by its zero crossings over 80 ms, says which second it is.
            const size_t window = size_t(0.08 * kRate);
            size_t crossings = 0;
            for (size_t j = i + 1; j < std::min(frames, i + window); ++j)
                crossings += (stereo[2 * j] < 0) != (stereo[2 * j - 2] < 0);
            const double pitch = double(crossings) / 2.0 / 0.08;
            beeps.emplace_back(int(std::lround((pitch - 600.0) / 150.0)), double(i) / kRate);
        }
        any = true;
        lastLoud = i;
    }
    return beeps;
}

// A twelve-second movie with a beep of its own pitch at the start of each second, over a quiet
// tone, played while the output stalls (it stops pulling) or is lost (gone, and opened again
// three seconds later): the pictures go on by the machine's clock meanwhile, the sound of that
// time is never heard, and from the output's return each beep is heard within a tenth of a second
// of its second's first picture; "Movie playing" stays true until the last of the sound is heard.
TEST_F(MovieDeviceTiming, PictureAndSoundKeepTogetherAcrossAThreeSecondOutputLoss)
{
    const std::string path = mFolder.Host("beeps.nut");
    ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i color=c=gray:size=64x48:rate=25:duration=12 "
                               "-f lavfi -i \"aevalsrc=exprs='if(lt(mod(t\\,1)\\,0.1)\\,0.6*sin(2*PI*(600+150*floor(t))*t)"
                               "\\,0.1*sin(2*PI*440*t))':s=22050:d=12\" -c:v ffv1 -c:a pcm_s16le " + path,
                               path + ".log"));
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "lost" : "stalled");
        const std::string before = mRaw;
        const std::string after = mFolder.Host("after.raw");
        SDL_AudioDeviceID device = 0;
        double away = -1.0, back = -1.0;  // where the device stood in its file as it went and came back
        double awayFor = 0.0;             // what the device played meanwhile (a stall plays silence)
        WallClock::time_point wentAt;
        size_t frames = 0, backFrom = 0;  // the frames seen, and the first after the output came back
        const std::vector<Seen> seen = PlayRecorded("beeps.nut", false, 0.0, [&](double sinceOpen) {
            ++frames;
            if (away < 0.0 && sinceOpen > 3.3) {
                for (SDL_AudioDeviceID id = 1; id < 64 && device == 0; ++id)
                    if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING)
                        device = id;
                ASSERT_NE(device, 0u) << "no device plays";
                away = DeviceSeconds();
                wentAt = WallClock::now();
                if (lost) {
                    // Gone, and not to be had again until the file it writes to can be made.
                    mDevice.Set("SDL_DISKAUDIOFILE", mFolder.Host("no such folder/device.raw"));
                    SDL_Event removed{};
                    removed.type = SDL_AUDIODEVICEREMOVED;
                    removed.adevice.which = device;
                    removed.adevice.iscapture = 0;
                    SDL_PushEvent(&removed);
                } else {
                    SDL_PauseAudioDevice(device, 1);
                }
            } else if (away >= 0.0 && back < 0.0 && WallClock::now() - wentAt > std::chrono::seconds(3)) {
                // The wall's three seconds only choose how long it stays away; what it played
                // meanwhile is the device's.
                if (lost) {
                    mRaw = after;
                    mDevice.Set("SDL_DISKAUDIOFILE", after);
                    back = 0.0;
                } else {
                    SDL_PauseAudioDevice(device, 0);
                    back = DeviceSeconds();
                    awayFor = back - away;
                }
                backFrom = frames;
            }
        });
        mRaw = before;
        mDevice.Set("SDL_DISKAUDIOFILE", mRaw);
        ASSERT_GE(back, 0.0) << "the output never came back";
        EXPECT_EQ(mCapture.Count("ran short"), 0u);
        // The frames from the output's return, placed in the file the device wrote then (after a
        // loss, the second).
        const std::vector<Seen> afterwards(seen.begin() + long(std::min(backFrom, seen.size())), seen.end());
        const std::vector<int16_t> heardAfter = ReadRaw(lost ? after : mRaw);
        const std::vector<std::pair<int, double>> beeps = Beeps(heardAfter);
        int checked = 0;
        for (const auto& [second, at] : beeps) {
            if (second < 4 || at < back)
                continue;  // before the output went: the movie's own tests hold those
            double from = 0.0, to = 0.0;
            ASSERT_TRUE(ShownBetween(afterwards, uint32_t(25 * second + 1), &from, &to)) << "second " << second;
            EXPECT_GE(at, from - 0.1) << "second " << second << "'s beep, its picture showed from " << from;
            EXPECT_LE(at, to + 0.1) << "second " << second << "'s beep, its picture showed by " << to;
            ++checked;
        }
        EXPECT_GE(checked, 4) << "beeps heard after the output came back";
        const Heard heard = Listen(heardAfter);
        ExpectEndedWithTheSound(afterwards, heard.last);
        if (!lost) {
            // The stalled device played silence; the sound goes on as soon as it pulls again.
            EXPECT_NEAR(heard.longestGap, awayFor, 0.1) << "the device stood for " << awayFor << " s";
        }
    }
}

} // namespace
