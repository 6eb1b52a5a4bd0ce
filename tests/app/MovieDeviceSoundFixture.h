#pragma once
// A movie's sound as a player hears it: SDL's disk driver plays the mix into a file in real time,
// as a sound card does, while the game's frames go by at their own pace. Every check reads the
// file (what the device played), so a busy machine only makes the frames slower.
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

namespace movietest {

using WallClock = std::chrono::steady_clock;
constexpr double kRate = 44100.0;

// The device's raw output: 16-bit stereo at 44.1 kHz as the engine opened it.
inline std::vector<int16_t> ReadRaw(const std::string& path)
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
inline Heard Listen(const std::vector<int16_t>& stereo, int side = 0)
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

} // namespace movietest
