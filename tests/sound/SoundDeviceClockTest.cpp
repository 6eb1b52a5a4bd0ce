// The sound card's clock against the game's, as a player hears it: SDL's disk driver plays the mix
// into a file in real time, as a sound card does, while the game's frames stall (a load, a switch
// to full screen) or run slow, and the game's clock counts each such frame as 0.2 s at most. What
// the file holds must never jump back or step, a sound must last as long as it is, and the clock
// of a line must end with what was heard of it. Every check reads the file or counts frames, and
// every stall happens at a time of the device's own clock, so a busy machine only makes the frames
// slower.
#include "SoundDataTestEnv.h"

#include "platform/audio/HeardMix.h"

#include "animation/PlaybackController.h"
#include "foundation/GameClock.h"
#include "foundation/RealTools.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace soundtest;

namespace {

using PC = PlaybackController;
using WallClock = std::chrono::steady_clock;

constexpr int kRate = 44100;
// 300 Hz rising 300 Hz a second: the length of its cycles tells where in it a stretch was heard.
constexpr double kChirpFrom = 300.0;
constexpr double kChirpRise = 300.0;
constexpr double kChirpSeconds = 4.0;

std::vector<int16_t> Chirp()
{
    std::vector<int16_t> out(size_t(kChirpSeconds * kRate));
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        out[i] = int16_t(std::lrint(0.5 * 32767.0 * std::sin(2.0 * M_PI * (kChirpFrom * t + 0.5 * kChirpRise * t * t))));
    }
    return out;
}

// Where in the chirp each 20 ms of the left channel was heard from, by the span of its rising zero
// crossings; negative where it is quiet or fading.
std::vector<double> HeardTimes(const std::vector<int16_t>& stereo)
{
    constexpr size_t kWindow = 882;
    std::vector<double> times;
    for (size_t from = 0; 2 * (from + kWindow) <= stereo.size(); from += kWindow) {
        double first = -1.0, last = -1.0;
        int cycles = -1;
        double power = 0.0;
        for (size_t i = from + 1; i < from + kWindow; ++i) {
            const double a = stereo[2 * (i - 1)], b = stereo[2 * i];
            power += b * b;
            if (a <= 0.0 && b > 0.0) {  // a fade that ends on 0 rises nowhere
                const double at = double(i - 1) + a / (a - b);
                if (first < 0.0)
                    first = at;
                last = at;
                ++cycles;
            }
        }
        const bool loud = std::sqrt(power / kWindow) > 0.3 * 0.5 * 32767.0 / std::sqrt(2.0);
        times.push_back(loud && cycles >= 3 ? (cycles * kRate / (last - first) - kChirpFrom) / kChirpRise : -1.0);
    }
    return times;
}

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

class SoundDeviceClock : public SoundDataTest {
protected:
    void SetUp() override
    {
        SoundDataTest::SetUp();
        ShutdownAudio();
        mDevice.Set("ZARN_AUDIO_CAPTURE", nullptr).Set("SDL_AUDIODRIVER", "disk").Set("SDL_DISKAUDIOFILE", mRaw);
        ASSERT_TRUE(InitializeAudio());
        ASSERT_EQ(GetAudioSystem()->GetOutputName(), "sdl (disk)");
        GameClock::Reset();
    }
    void TearDown() override
    {
        PC::KillAll();
        GameClock::Reset();
        SoundDataTest::TearDown();
    }

    // One frame as the engine runs it, after the given time has passed on the machine's clock.
    void Frame(double seconds)
    {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const WallClock::time_point now = WallClock::now();
        GameClock::Advance(std::chrono::duration<float>(now - mLast).count());
        mLast = now;
        PC::UpdateAll(GameClock::FrameTime(), GameClock::RawFrameTime());
        if (GameClock::FrameTime() > 0.0f)
            UpdateAudio(GameClock::FrameTime());
    }

    // Seconds the device has played since its audio system started.
    static double DevicePlayed() { return double(GetAudioSystem()->GetPlayedFrames()) / kRate; }
    // Frames of the given length, at least the given number and on until the device has played
    // that much more; false when it stood still for thousands of them.
    bool FramesUntilPlayed(int frames, double seconds, double frame = 0.02)
    {
        const double from = DevicePlayed();
        for (int i = 0; i < frames || DevicePlayed() - from < seconds; ++i) {
            if (i > 30000)
                return false;
            Frame(frame);
        }
        return true;
    }

    std::string mRaw = mFolder / "device.raw";
    ScopedEnv mDevice;
    WallClock::time_point mLast = WallClock::now();
};

TEST_F(SoundDeviceClock, StalledAndSlowFramesNeitherJumpBackNorStepAndTheClockEndsWithTheSound)
{
    const std::vector<int16_t> chirp = Chirp();
    const tone::Bytes wav = tone::Wav(chirp, 1, kRate);
    mFolder.Write("chirp.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    const int own = LargestStep(AsHeard(chirp, 1));
    struct Stall {
        double at;       // seconds the device has played
        double seconds;  // how long the frame then takes
    };
    struct Case {
        const char* name;
        int32_t flags;
        double frame;  // the time every other frame takes
        std::vector<Stall> stalls;
    };
    const Case cases[] = {
        {"music stalled twice, once past its end", PC::eMusic, 0.01, {{1.0, 1.5}, {3.0, 1.2}}},
        {"music under slow frames", PC::eMusic, 0.3, {}},
        {"a line stalled inside it", PC::eVoice, 0.01, {{1.5, 1.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(InitializeAudio());  // again after the previous case's file
        Ptr<PC> controller = new PC();
        controller->SetLength(float(kChirpSeconds));
        controller->mFlags.Set(c.flags);
        controller->Play();
        Handle<SoundData> data;
        data.SetObjectByName(String("chirp.wav"));
        Sound* sound = Sound::PlayUnder(data, controller.Get(), true);
        ASSERT_NE(sound, nullptr);
        mLast = WallClock::now();
        const double start = DevicePlayed();
        size_t stalled = 0;
        int framesAfterEnd = -1;
        float position = 0.0f;  // where the channel stood in the frame before the clock's end
        for (int frames = 0; !controller->HasAny(PC::eDone); ++frames) {
            ASSERT_LT(frames, 30000) << "the clock never ends";
            if (!sound->mChannel.IsNull())
                position = sound->GetPosition();
            const bool stall = stalled < c.stalls.size() && DevicePlayed() - start >= c.stalls[stalled].at;
            Frame(stall ? c.stalls[stalled++].seconds : c.frame);
            if (framesAfterEnd >= 0)
                ++framesAfterEnd;
            else if (sound->mbReachedEnd)
                framesAfterEnd = 0;
        }
        // The clock has played what was heard: it ends with the sound (a line lets the last of its
        // channel play out), at most two frames after the one that heard the end, not when its
        // own count of the stalled frames runs out.
        EXPECT_LE(framesAfterEnd, 2);
        if (framesAfterEnd < 0) {
            EXPECT_GT(position, kChirpSeconds - 0.25) << "the clock ended before the sound";
        }
        for (int i = 0; i < 10; ++i)
            Frame(0.01);
        ShutdownAudio();
        const std::vector<int16_t> heard = ReadRaw(mRaw);
        ASSERT_GT(heard.size(), 2 * size_t(kChirpSeconds * kRate));
        EXPECT_LE(LargestStep(heard), own + 300);
        const std::vector<double> times = HeardTimes(heard);
        double latest = -1.0;
        size_t firstHeard = 0, lastHeard = 0;
        int jumpsBack = 0;
        double firstJumpAt = -1.0;
        for (size_t i = 0; i < times.size(); ++i) {
            if (times[i] < 0.0)
                continue;
            if (times[i] < latest - 0.05 && jumpsBack++ == 0)
                firstJumpAt = double(i) * 0.02;
            latest = std::max(latest, times[i]);
            if (firstHeard == 0)
                firstHeard = i;
            lastHeard = i;
        }
        EXPECT_EQ(jumpsBack, 0) << "the first at " << firstJumpAt << " s of the file";
        EXPECT_GT(latest, kChirpSeconds - 0.2) << "heard to its end";
        EXPECT_LT((lastHeard - firstHeard) * 0.02, kChirpSeconds + 0.1) << "heard once, for as long as it is";
    }
}

} // namespace

namespace {

// The left channel's chirp times, wrapped round a loop: where what is heard moves on from one 20 ms
// window to the next by anything but about 20 ms, and the window after agrees with the new place,
// the loop jumped (a window across the loop's seam hears two places at once and reads neither).
int LoopJumps(const std::vector<double>& times, double loop, double* firstAt)
{
    const auto steady = [loop](double from, double to) {
        double step = std::fmod(to - from + loop, loop);
        if (step > 0.5 * loop)
            step -= loop;
        return step > -0.03 && step < 0.07;
    };
    int jumps = 0;
    double previous = -1.0;
    for (size_t i = 0; i + 1 < times.size(); ++i) {
        if (times[i] < 0.0) {
            previous = -1.0;  // a fade is not read
            continue;
        }
        if (previous >= 0.0 && !steady(previous, times[i])) {
            if (times[i + 1] < 0.0 || !steady(times[i], times[i + 1]))
                continue;  // across the seam
            if (jumps++ == 0)
                *firstAt = double(i) * 0.02;
        }
        previous = times[i];
    }
    return jumps;
}

} // namespace

// A loop through a stall longer than half of it, on the real-time path: the device plays on
// through the stall, and afterwards the loop goes on from where the device had played it, never
// moved back or forward round the loop.
TEST_F(SoundDeviceClock, ALoopGoesOnThroughAStallLongerThanHalfOfIt)
{
    const std::vector<int16_t> chirp = Chirp();
    const tone::Bytes wav = tone::Wav(chirp, 1, kRate);
    mFolder.Write("loop.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    ASSERT_TRUE(InitializeAudio());
    Ptr<PC> controller = new PC();
    controller->SetLength(float(kChirpSeconds));
    controller->mFlags.Set(PC::eLooping | PC::eMusic);
    controller->Play();
    Handle<SoundData> data;
    data.SetObjectByName(String("loop.wav"));
    ASSERT_NE(Sound::PlayUnder(data, controller.Get(), true), nullptr);
    mLast = WallClock::now();
    const double start = DevicePlayed();
    bool stalled = false;
    for (int frames = 0;; ++frames) {
        ASSERT_LT(frames, 30000) << "the device stands still";
        const double played = DevicePlayed() - start;
        if (played > 9.0)
            break;
        // A stall of 3.25 s, more than half the 4 s loop, half a second in.
        const bool stall = !stalled && played > 0.5;
        stalled = stalled || stall;
        Frame(stall ? 3.25 : 0.02);
    }
    controller->Kill();
    for (int i = 0; i < 10; ++i)
        Frame(0.01);
    ShutdownAudio();
    const std::vector<int16_t> heard = ReadRaw(mRaw);
    ASSERT_GT(heard.size(), 2 * size_t(8.0 * kRate));
    double firstAt = -1.0;
    EXPECT_EQ(LoopJumps(HeardTimes(heard), kChirpSeconds, &firstAt), 0) << "the first at " << firstAt << " s";
}

namespace {

// A line through a dip of the game's time scale on the real-time path: silent while the time is
// slow, then heard again from its clock's time at full level, straight on to its end: no quiet
// rise, no drop-out, no move after it rejoined, and not heard again once it has ended (the device
// ends it a little before its clock does, and a rejoined line's later channel took that end for a
// cue to start again). The dip is counted in frames, so a slow machine only makes it longer.
TEST_F(SoundDeviceClock, ALineRejoinsAfterATimeScaleDipAtFullLevelAndGoesStraightOn)
{
    const std::vector<int16_t> chirp = Chirp();
    const tone::Bytes wav = tone::Wav(chirp, 1, kRate);
    mFolder.Write("line.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(InitializeAudio());
        Ptr<PC> controller = new PC();
        controller->SetLength(float(kChirpSeconds));
        controller->mFlags.Set(PC::eVoice);
        controller->Play();
        Handle<SoundData> data;
        data.SetObjectByName(String("line.wav"));
        ASSERT_NE(Sound::PlayUnder(data, controller.Get(), true), nullptr);
        mLast = WallClock::now();
        // 30 frames of half time once a second of the line has been counted: 0.6 s at least.
        int dipped = 0;
        for (int frame = 0; !controller->HasAny(PC::eDone); ++frame) {
            ASSERT_LT(frame, 20000) << "the clock never ends";
            const bool dip = controller->mTime > 1.0f && dipped < 30;
            dipped += dip ? 1 : 0;
            GameClock::SetTimeScale(dip ? 0.5f : 1.0f);
            Frame(0.02);
        }
        GameClock::SetTimeScale(1.0f);
        for (int i = 0; i < 10; ++i)
            Frame(0.01);
        ShutdownAudio();
        const std::vector<double> times = HeardTimes(ReadRaw(mRaw));
        // The windows heard after the dip's silence, to the last one heard.
        size_t i = 0;
        while (i < times.size() && times[i] < 0.0)
            ++i;
        while (i < times.size() && times[i] >= 0.0)
            ++i;
        while (i < times.size() && times[i] < 0.0)
            ++i;
        size_t last = times.size();
        while (last > i && times[last - 1] < 0.0)
            --last;
        ASSERT_LT(i + 50, last) << "heard again after the dip";
        // The window where it comes back, and the one where it ends, may hold a fade (and a window
        // that is partly silent reads its chirp wrong): neither is compared.
        int quiet = 0, moved = 0;
        std::string where;
        for (size_t k = i + 1; k + 1 < last; ++k) {
            if (times[k] < 0.0) {
                ++quiet;
                where += " quiet@" + std::to_string(k * 0.02);
            } else if (k > i + 1 && times[k - 1] >= 0.0 && std::fabs(times[k] - times[k - 1] - 0.02) > 0.03) {
                ++moved;
                where += " " + std::to_string(times[k - 1]) + "->" + std::to_string(times[k]) + "@" +
                         std::to_string(k * 0.02);
            }
        }
        EXPECT_EQ(quiet, 0) << "after it came back at " << i * 0.02 << " s:" << where;
        EXPECT_EQ(moved, 0) << "after it came back at " << i * 0.02 << " s:" << where;
        EXPECT_GT(times[last - 1], kChirpSeconds - 0.2) << "heard to its end";
    }
}

// The chirp as sox and ffmpeg write it into a pipe (a data size past the file's end, zeros in
// RF64's sizes) and as a plain file, played from its start or with its clock set, in the frame it
// is played, anywhere in it (its last 4% among them): what the device plays is heard from that
// time to the sound's end, once, under fast frames and slow ones.
TEST_F(SoundDeviceClock, AWavFromAPipePlaysWholeAndASetClockIsHeardFromItsTime)
{
    const std::string chirp = "sox -D -n -r 44100 -c 1 -b 16 -t wav - synth 4 sine 300:1500 vol 0.5";
    ASSERT_TRUE(realtools::Run(chirp + " | cat > " + (mFolder / "sox.wav"), mFolder / "sox.log"));
    ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -loglevel error -i " + (mFolder / "sox.wav") +
                                   " -c:a pcm_s16le -rf64 always -f wav - | cat > " + (mFolder / "rf64.wav"),
                               mFolder / "ffmpeg.log"));
    const tone::Bytes plain = tone::Wav(Chirp(), 1, kRate);
    mFolder.Write("plain.wav", std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
    struct Case {
        const char* file;
        float from;
        double frame;
    };
    const Case cases[] = {
        {"sox.wav", 0.0f, 0.02}, {"rf64.wav", 0.0f, 0.02}, {"sox.wav", 3.85f, 0.02}, {"rf64.wav", 3.85f, 0.1},
        {"plain.wav", 3.85f, 0.02}, {"plain.wav", 1.5f, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " from " + std::to_string(c.from) + " s, frames of " +
                     std::to_string(c.frame) + " s");
        ASSERT_TRUE(InitializeAudio());
        Ptr<PC> controller = new PC();
        controller->SetLength(float(kChirpSeconds));
        controller->Play();
        Handle<SoundData> data;
        data.SetObjectByName(String(c.file));
        ASSERT_NE(Sound::PlayUnder(data, controller.Get(), true), nullptr);
        if (c.from > 0.0f) {
            // What "ControllerSetTime" does.
            controller->SetTime(c.from);
            controller->mFlags.Set(PC::eTimeSet);
        }
        mLast = WallClock::now();
        for (int frame = 0; !controller->HasAny(PC::eDone); ++frame) {
            ASSERT_LT(frame, 2000) << "the clock never ends";
            Frame(c.frame);
        }
        // What the device holds of the sound is played out before the file is read.
        ASSERT_TRUE(FramesUntilPlayed(10, 0.3)) << "the device stands still";
        ShutdownAudio();
        const std::vector<double> times = HeardTimes(ReadRaw(mRaw));
        size_t first = 0;
        while (first < times.size() && times[first] < 0.0)
            ++first;
        ASSERT_LT(first, times.size()) << "nothing was heard";
        size_t last = times.size() - 1;
        while (times[last] < 0.0)
            --last;
        // A window that is partly silent reads its chirp wrong: the one at each end may be off.
        EXPECT_NEAR(times[first + 1], c.from + 0.02, 0.06) << "heard from the time set";
        EXPECT_GT(times[last - 1], kChirpSeconds - 0.1) << "heard to its end";
        EXPECT_NEAR(double(last - first + 1) * 0.02, kChirpSeconds - c.from, 0.08) << "heard once, whole";
    }
}

} // namespace

namespace {

// The device the engine plays through: the one SDL reports playing.
SDL_AudioDeviceID PlayingDevice()
{
    for (SDL_AudioDeviceID id = 1; id < 64; ++id) {
        if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING)
            return id;
    }
    return 0;
}

} // namespace

// A quit while a sound plays at full level fades it out on the device, not in a click: the file
// the device wrote ends with the fade the mix made, played out before the device closed.
TEST_F(SoundDeviceClock, AQuitMidSoundFadesOutOnTheDevice)
{
    const std::vector<int16_t> tone = tone::Sine(441, 0.9, 4.0, kRate, 1);
    const tone::Bytes wav = tone::Wav(tone, 1, kRate);
    mFolder.Write("steady.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    Ptr<PC> controller = new PC();
    controller->SetLength(4.0f);
    controller->mFlags.Set(PC::eMusic);
    controller->Play();
    Handle<SoundData> data;
    data.SetObjectByName(String("steady.wav"));
    ASSERT_NE(Sound::PlayUnder(data, controller.Get(), true), nullptr);
    while (controller->mTime < 0.5f)
        Frame(0.02);
    ShutdownAudio();
    const std::vector<int16_t> heard = ReadRaw(mRaw);
    ASSERT_GT(heard.size(), 2u * kRate / 4);
    // From the last frame at the tone's full level to the first after which all is quiet.
    const int full = int(0.8 * 0.9 * 32767.0);
    size_t lastFull = 0;
    for (size_t i = 0; i < heard.size() / 2; ++i) {
        if (std::abs(int(heard[2 * i])) >= full)
            lastFull = i;
    }
    size_t quietFrom = heard.size() / 2;
    while (quietFrom > lastFull && std::abs(int(heard[2 * quietFrom - 2])) < 100)
        --quietFrom;
    ASSERT_GT(lastFull, 0u) << "heard at full level";
    ASSERT_LT(quietFrom, heard.size() / 2) << "the device played on to silence before it closed";
    // The fade lasts the mix's ramp (5 ms), not the tenth of it a click takes.
    EXPECT_GT(quietFrom - lastFull, size_t(audio::AudioMixer::kRampFrames) / 2);
    EXPECT_LE(LargestStep(heard, 0, lastFull, heard.size() / 2), LargestStep(AsHeard(tone, 1)) + 200);
}

// The output lost (the sound server gone, a card unplugged) is said once, opened again on the
// frames after, and the sound that played is heard again.
TEST_F(SoundDeviceClock, ALostOutputIsOpenedAgainAndHeard)
{
    const std::vector<int16_t> tone = tone::Sine(441, 0.5, 4.0, kRate, 1);
    const tone::Bytes wav = tone::Wav(tone, 1, kRate);
    mFolder.Write("steady.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    Ptr<PC> controller = new PC();
    controller->SetLength(4.0f);
    controller->mFlags.Set(PC::eMusic | PC::eLooping);
    controller->Play();
    Handle<SoundData> data;
    data.SetObjectByName(String("steady.wav"));
    ASSERT_NE(Sound::PlayUnder(data, controller.Get(), true), nullptr);
    for (int frame = 0; frame < 10; ++frame)
        Frame(0.02);
    const SDL_AudioDeviceID device = PlayingDevice();
    ASSERT_NE(device, 0u);
    SDL_Event removed{};
    removed.type = SDL_AUDIODEVICEREMOVED;
    removed.adevice.which = device;
    removed.adevice.iscapture = 0;
    ASSERT_EQ(SDL_PushEvent(&removed), 1);
    ASSERT_TRUE(FramesUntilPlayed(20, 0.3)) << "the device stands still";
    EXPECT_EQ(mConsole.Count("Sound: the sound output (disk) was lost; opening it again"), 1u);
    EXPECT_EQ(mConsole.Count("Sound: the sound output was opened again: sdl (disk)"), 1u);
    EXPECT_EQ(GetAudioSystem()->GetOutputName(), "sdl (disk)");
    EXPECT_NE(PlayingDevice(), 0u) << "a device plays again";
    ShutdownAudio();
    // The reopened device wrote its file afresh: what it holds is the sound, heard again.
    const std::vector<int16_t> heard = ReadRaw(mRaw);
    ASSERT_GT(heard.size(), 2u * kRate / 10);
    EXPECT_GT(LevelOfPitch(heard, 441.0, 0.02, 0.1), 0.5 * 0.5 * 32767.0);
    // It takes the mix over mid-waveform, fading in: no step larger than the tone's own.
    EXPECT_LT(std::abs(int(heard[0])), LargestStep(AsHeard(tone, 1)) + 200);
    EXPECT_LE(LargestStep(heard, 0, 0, 2000), LargestStep(AsHeard(tone, 1)) + 200);
    controller->Kill();
}

// A game started while no output could be opened (the sound server comes up a moment later) plays
// silently in time, tries the output at its first frame and every half second after, and once it
// opens is heard from where the sounds have got to, fading in, with one line that says so.
TEST_F(SoundDeviceClock, AnOutputMissingAtStartIsTriedAgainAndHeardOnceItOpens)
{
    ShutdownAudio();
    mDevice.Set("SDL_AUDIODRIVER", "zarn-no-such-driver");
    ASSERT_TRUE(InitializeAudio());
    ASSERT_EQ(GetAudioSystem()->GetOutputName(), "none");
    const std::vector<int16_t> tone = tone::Sine(441, 0.5, 4.0, kRate, 1);
    const tone::Bytes wav = tone::Wav(tone, 1, kRate);
    mFolder.Write("steady.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    Ptr<PC> controller = new PC();
    controller->SetLength(4.0f);
    controller->mFlags.Set(PC::eMusic | PC::eLooping);
    controller->Play();
    Handle<SoundData> data;
    data.SetObjectByName(String("steady.wav"));
    ASSERT_NE(Sound::PlayUnder(data, controller.Get(), true), nullptr);
    for (int frame = 0; frame < 10; ++frame)
        Frame(0.02);
    const uint64_t silentlyPlayed = GetAudioSystem()->GetPlayedFrames();
    EXPECT_GT(silentlyPlayed, uint64_t(kRate / 10)) << "time passed without an output";
    mDevice.Set("SDL_AUDIODRIVER", "disk");
    // Tried every half second of the silent clock: frames until it opened, then until it played.
    for (int frame = 0; frame < 40 || GetAudioSystem()->GetOutputName() != "sdl (disk)"; ++frame) {
        ASSERT_LT(frame, 30000) << "the output is never opened";
        Frame(0.02);
    }
    ASSERT_TRUE(FramesUntilPlayed(0, 0.3)) << "the device stands still";
    EXPECT_EQ(mConsole.Count("Sound: the sound output was opened: sdl (disk)"), 1u);
    EXPECT_EQ(GetAudioSystem()->GetOutputName(), "sdl (disk)");
    EXPECT_EQ(GetAudioSystem()->GetOutputProblem(), "");
    EXPECT_GE(GetAudioSystem()->GetPlayedFrames(), silentlyPlayed) << "the clock goes on, never back";
    ShutdownAudio();
    const std::vector<int16_t> heard = ReadRaw(mRaw);
    ASSERT_GT(heard.size(), 2u * kRate / 10);
    EXPECT_GT(LevelOfPitch(heard, 441.0, 0.02, 0.1), 0.5 * 0.5 * 32767.0);
    EXPECT_LT(std::abs(int(heard[0])), LargestStep(AsHeard(tone, 1)) + 200);
    EXPECT_LE(LargestStep(heard, 0, 0, 2000), LargestStep(AsHeard(tone, 1)) + 200);
    controller->Kill();
}
