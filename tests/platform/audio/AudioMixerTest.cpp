// What reaches the output: captured mixes of test tones, checked sample by sample where the mix is
// exact and by level where it is not.
#include "platform/audio/CaptureRun.h"
#include "platform/audio/ToneFiles.h"

#include "audio/SoundRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace audio;

namespace {

const std::vector<int16_t> kTone = tone::Sine(1000, 0.9, 0.2, 44100, 2);  // 8820 frames

int Peak(const std::vector<int16_t>& samples, size_t from = 0, size_t to = ~size_t(0))
{
    int peak = 0;
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

// Interleaved samples from the first non-zero one to the last.
size_t HeardSamples(const std::vector<int16_t>& samples)
{
    auto first = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
    auto last = std::find_if(samples.rbegin(), samples.rend(), [](int16_t s) { return s != 0; });
    return first == samples.end() ? 0 : size_t(samples.rend() - last) - size_t(first - samples.begin());
}

} // namespace

TEST(AudioMixerTest, ACaptureHoldsExactlyTheFrameTimeReleased)
{
    CaptureRun run;
    const float frames[] = {0.1f, 0.016667f, 0.0333f, 0.0f, -1.0f, 0.05f};
    double total = 0;
    for (float seconds : frames) {
        run.Update(seconds);
        total += seconds > 0 ? double(seconds) : 0.0;
    }
    const std::vector<int16_t> samples = run.Finish();
    EXPECT_EQ(samples.size(), size_t(2 * std::llround(total * 44100)));

    const std::vector<uint8_t>& h = run.Header();
    ASSERT_EQ(h.size(), 44u);
    auto u32 = [&](size_t at) { return uint32_t(h[at] | h[at + 1] << 8 | h[at + 2] << 16 | uint32_t(h[at + 3]) << 24); };
    auto u16 = [&](size_t at) { return uint32_t(h[at] | h[at + 1] << 8); };
    EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
    EXPECT_EQ(u32(4), 36 + samples.size() * 2);
    EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1u);  // PCM
    EXPECT_EQ(u16(22), 2u);
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(u32(40), samples.size() * 2);
}

// A process ended before its capture stops (a quit's forced end) leaves a WAV file that holds no
// frames, not an empty file.
TEST(AudioMixerTest, ACaptureIsAWavFileFromItsStart)
{
    CaptureRun run;
    std::vector<uint8_t> header;
    EXPECT_TRUE(ReadCaptureSamples(run.Path(), &header).empty());
    ASSERT_EQ(header.size(), 44u);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(header.begin() + 36, header.begin() + 40), "data");
}

TEST(AudioMixerTest, AChannelAtVolumeOneReachesTheOutputSampleForSample)
{
    CaptureRun run;
    run.Play(run.Load("tone.wav", tone::Wav(kTone, 2, 44100)));
    run.Update(0.1f, 3);
    const std::vector<int16_t> samples = run.Finish();
    const std::vector<int16_t> heard = AsHeard(kTone, 2);
    ASSERT_GE(samples.size(), heard.size());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), samples.begin()));
    EXPECT_EQ(Peak(samples, heard.size()), 0);  // and nothing after its end's fade
}

// Eight tones at full scale at once, then a second and a half of nothing, then a tone at 0.9:
// the eight are turned down together below full scale (loud still, and no sample clipped), and
// the level comes back so that the last tone plays sample for sample.
TEST(AudioMixerTest, ManyLoudSourcesAreLimitedBelowFullScaleAndTheLevelComesBack)
{
    CaptureRun run;
    for (int k = 0; k < 8; ++k) {
        const std::string name = "loud" + std::to_string(k) + ".wav";
        run.Play(run.Load(name, tone::Wav(tone::Sine(300 + 170 * k, 1.0, 0.3, 44100, 1), 1, 44100)));
    }
    run.Update(0.1f, 18);
    Sound* quiet = run.Load("tone.wav", tone::Wav(kTone, 2, 44100));
    run.Play(quiet);
    run.Update(0.1f, 3);
    const std::vector<int16_t> samples = run.Finish();
    const size_t loudEnd = 2 * 13230 + kLateSamples + kFadeSamples;
    const size_t quietStart = 2 * 79380 + kLateSamples;
    ASSERT_GE(samples.size(), quietStart + kTone.size());
    const auto clipped = std::count_if(samples.begin(), samples.end(), [](int16_t s) { return s >= 32767 || s <= -32767; });
    EXPECT_EQ(clipped, 0) << "samples at full scale";
    EXPECT_GE(Peak(samples, 0, loudEnd), 30000) << "turned down, not silenced";
    EXPECT_EQ(Peak(samples, loudEnd, quietStart), 0);
    EXPECT_TRUE(std::equal(kTone.begin(), kTone.end(), samples.begin() + long(quietStart)))
        << "the level came back to unity";
}

TEST(AudioMixerTest, VolumesOfChannelAndGroupsMultiply)
{
    const std::vector<int16_t> full = tone::Sine(1000, 1.0, 0.1, 44100, 1);
    struct Case {
        const char* name;
        float channel, group, master;
        int peak;
    };
    const Case cases[] = {
        {"channel half", 0.5f, 1.0f, 1.0f, 16384},
        {"group half", 1.0f, 0.5f, 1.0f, 16384},
        {"master half", 1.0f, 1.0f, 0.5f, 16384},
        {"all half", 0.5f, 0.5f, 0.5f, 4096},
        {"silent group", 1.0f, 0.0f, 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureRun run;
        ChannelGroup* master = nullptr;
        ChannelGroup* group = nullptr;
        run.System().GetMasterChannelGroup(&master);
        run.System().CreateChannelGroup("sfx", &group);
        master->AddGroup(group);
        group->SetVolume(c.group);
        master->SetVolume(c.master);
        Channel channel = run.Play(run.Load("tone.wav", tone::Wav(full, 1, 44100)), true);
        channel.SetChannelGroup(group);
        channel.SetVolume(c.channel);
        channel.SetPaused(false);
        run.Update(0.1f);
        EXPECT_NEAR(Peak(run.Finish()), c.peak, 2);
    }
}

TEST(AudioMixerTest, MuteSilencesWhileTimePassesAndPauseHoldsThePlace)
{
    const std::vector<int16_t> mono = tone::Sine(500, 0.5, 1.0, 44100, 1);
    CaptureRun run;
    ChannelGroup* master = nullptr;
    run.System().GetMasterChannelGroup(&master);
    Channel muted = run.Play(run.Load("a.wav", tone::Wav(mono, 1, 44100)));
    master->SetMute(true);
    run.Update(0.1f);
    uint32_t position = 0;
    muted.GetPosition(&position, TimeUnit::kMs);
    EXPECT_EQ(position, 100u);
    master->SetMute(false);

    master->SetPaused(true);
    run.Update(0.1f);
    muted.GetPosition(&position, TimeUnit::kMs);
    EXPECT_EQ(position, 100u);
    master->SetPaused(false);
    run.Update(0.1f);
    const std::vector<int16_t> samples = run.Finish();
    EXPECT_EQ(Peak(samples, 0, kLateSamples + 2 * 8820), 0);
    // After the pause it goes on from where the mute left it (fading in).
    const size_t from = kLateSamples + 2 * 8820;
    // The release mid-sound adds the stop's fade, which the limiter's look-ahead delays.
    ASSERT_EQ(samples.size(), 2 * (13230u + uint32_t(AudioMixer::kRampFrames + Limiter::kLookAheadFrames)));
    for (size_t i = 0; 2 * i + from < samples.size() - kFadeSamples - kLateSamples; ++i) {
        if (i < size_t(AudioMixer::kRampFrames))
            ASSERT_LE(std::abs(samples[from + 2 * i]), std::abs(mono[4410 + i]) + 1) << i;
        else
            ASSERT_EQ(samples[from + 2 * i], mono[4410 + i]) << i;
    }
}

TEST(AudioMixerTest, FrequencyResamplesTheSound)
{
    const std::vector<int16_t> mono = tone::Sine(200, 0.5, 0.2, 22050, 1);  // 4410 frames
    struct Case {
        float frequency;
        size_t heardFrames;
    };
    // Each heard to its end, then its last frame (about -934) fading out for 219 frames.
    for (const Case& c : {Case{22050.0f, 8820 + 219}, Case{44100.0f, 4410 + 219}, Case{11025.0f, 17640 + 219}}) {
        SCOPED_TRACE(c.frequency);
        CaptureRun run;
        Channel channel = run.Play(run.Load("low.wav", tone::Wav(mono, 1, 22050)), true);
        float frequency = 0;
        channel.GetFrequency(&frequency);
        EXPECT_EQ(frequency, 22050.0f);
        channel.SetFrequency(c.frequency);
        channel.SetPaused(false);
        run.Update(0.5f);
        EXPECT_NEAR(double(HeardSamples(run.Finish()) / 2), double(c.heardFrames), 3.0);
    }
}

TEST(AudioMixerTest, ALoopCountRepeatsTheSoundThatOftenMore)
{
    const std::vector<int16_t> shortTone = tone::Sine(1000, 0.5, 0.05, 44100, 2);  // 2205 frames
    CaptureRun run;
    Sound* sound = run.Load("loop.wav", tone::Wav(shortTone, 2, 44100), kModeLoopNormal);
    sound->SetLoopCount(2);
    run.Play(sound);
    run.Update(0.2f);
    const std::vector<int16_t> samples = run.Finish();
    for (size_t copy = 0; copy < 3; ++copy) {
        EXPECT_TRUE(std::equal(shortTone.begin(), shortTone.end(),
                               samples.begin() + long(kLateSamples + copy * shortTone.size())));
    }
    EXPECT_EQ(Peak(samples, kLateSamples + 3 * shortTone.size() + kFadeSamples), 0);
}

// A loop at half the output's rate reads between its last frame and its first as between any two:
// 450 Hz in 2205 frames at 22.05 kHz is 45 whole cycles, so the loop is one unbroken tone.
TEST(AudioMixerTest, ALoopAtHalfTheOutputRateGoesFromItsLastFrameToItsFirst)
{
    const std::vector<int16_t> cycle = tone::Sine(450, 0.5, 0.1, 22050, 1);
    ASSERT_EQ(cycle.size(), 2205u);
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "sample");
        CaptureRun run;
        run.Play(run.Load("loop.wav", tone::Wav(cycle, 1, 22050), stream ? kModeLoopNormal | kModeCreateStream
                                                                          : Mode(kModeLoopNormal)));
        run.Update(0.1f, 10);  // ten times round
        const std::vector<int16_t> samples = run.Finish();
        int worst = 0;
        for (size_t out = 0; out < 10 * 4410; ++out) {
            const size_t at = (out / 2) % cycle.size();
            const float next = float(cycle[(at + 1) % cycle.size()]);
            const float expected = out % 2 == 0 ? float(cycle[at]) : 0.5f * (float(cycle[at]) + next);
            worst = std::max(worst, int(std::lround(std::fabs(float(samples[kLateSamples + 2 * out]) - expected))));
        }
        EXPECT_LE(worst, 1) << "out of " << 0.5 * 32767;
    }
}

// Moving a channel that is heard, and hearing one first away from its start, make no step: the
// one fades out where it was and in where it goes, the other fades in.
TEST(AudioMixerTest, AChannelMovedOrFirstHeardMidSoundFadesInstead)
{
    // 97 Hz: its own step is about 408; it stands near its peak a quarter cycle in.
    const std::vector<int16_t> low = tone::Sine(97, 0.9, 1.0, 44100, 1);
    const int own = LargestStep(AsHeard(low, 1));
    for (const char* what : {"moved while heard", "first heard mid-sound"}) {
        SCOPED_TRACE(what);
        CaptureRun run;
        Channel channel = run.Play(run.Load("low.wav", tone::Wav(low, 1, 44100)), true);
        if (std::string(what) == "moved while heard") {
            channel.SetPaused(false);
            run.Update(0.1f);
        }
        ASSERT_EQ(channel.SetPosition(114, TimeUnit::kMs), Result::kOk);  // near the tone's trough
        channel.SetPaused(false);
        run.Update(0.1f);
        const std::vector<int16_t> samples = run.Finish();
        EXPECT_LE(LargestStep(samples), own + 150);
        EXPECT_GT(Peak(samples), 25000) << "it was heard";
    }
}

// A system released while a sound plays (a game quit mid-sound) lets the stop's fade be heard.
TEST(AudioMixerTest, ReleasingTheSystemMidSoundFadesItOut)
{
    const std::vector<int16_t> low = tone::Sine(97, 0.9, 1.0, 44100, 1);
    CaptureRun run;
    run.Play(run.Load("low.wav", tone::Wav(low, 1, 44100)));
    run.Update(0.1f);
    const std::vector<int16_t> samples = run.Finish();
    ASSERT_GE(samples.size(), 2 * 4410u);
    EXPECT_LE(LargestStep(samples), LargestStep(AsHeard(low, 1)) + 150);
    EXPECT_LE(std::abs(samples[samples.size() - 2]), 200) << "the capture ends faded";
}

namespace {

struct Heard {
    int ends = 0;
    int virtuals = 0;
    int32_t command = -1;
    std::thread::id thread;
    Channel channel;
};
Heard gHeard;

Result Record(Channel channel, ChannelCallbackType type, int32_t command1, int32_t)
{
    if (type == ChannelCallbackType::kEnd) {
        ++gHeard.ends;
    } else {
        ++gHeard.virtuals;
        gHeard.command = command1;
    }
    gHeard.thread = std::this_thread::get_id();
    gHeard.channel = channel;
    return Result::kOk;
}

} // namespace

TEST(AudioMixerTest, TheEndIsReportedByTheNextUpdateOnItsThreadAndTheHandleThenLapses)
{
    gHeard = Heard();
    CaptureRun run;
    Channel channel = run.Play(run.Load("tone.wav", tone::Wav(kTone, 2, 44100)));
    channel.SetCallback(ChannelCallbackType::kEnd, Record, 0);
    run.Update(0.1f);  // half of it
    run.Update(0.1f);  // the rest
    EXPECT_EQ(gHeard.ends, 0);
    bool playing = false;
    EXPECT_EQ(channel.IsPlaying(&playing), Result::kOk);
    EXPECT_FALSE(playing);  // played out, not yet reported
    run.Update(0.1f);
    EXPECT_EQ(gHeard.ends, 1);
    EXPECT_EQ(gHeard.thread, std::this_thread::get_id());
    EXPECT_EQ(gHeard.channel, channel);
    EXPECT_EQ(channel.IsPlaying(&playing), Result::kErrInvalidHandle);
    EXPECT_EQ(channel.SetVolume(0.5f), Result::kErrInvalidHandle);
    run.Update(0.1f);
    EXPECT_EQ(gHeard.ends, 1);
}

TEST(AudioMixerTest, PlaysBeyondTheRealChannelsBecomeVirtual)
{
    gHeard = Heard();
    CaptureRun run;
    Sound* sound = run.Load("tone.wav", tone::Wav(kTone, 2, 44100), kModeLoopNormal);
    std::vector<Channel> channels;
    for (int i = 0; i < 25; ++i) {
        channels.push_back(run.Play(sound));
        channels.back().SetCallback(ChannelCallbackType::kVirtualVoice, Record, 0);
        channels.back().SetVolume(0.01f);
    }
    bool isVirtual = true;
    channels[23].IsVirtual(&isVirtual);
    EXPECT_FALSE(isVirtual);
    channels[24].IsVirtual(&isVirtual);
    EXPECT_TRUE(isVirtual);
    run.Update(0.01f);
    EXPECT_EQ(gHeard.virtuals, 1);
    EXPECT_EQ(gHeard.command, 1);  // became virtual
    EXPECT_EQ(gHeard.channel, channels[24]);
    run.Update(0.01f);
    EXPECT_EQ(gHeard.virtuals, 1);  // once

    // A real channel that stops leaves room for the next play.
    channels[0].Stop();
    channels[24].Stop();
    Channel next = run.Play(sound);
    next.IsVirtual(&isVirtual);
    EXPECT_FALSE(isVirtual);
    run.Finish();
    const std::vector<std::string> log = run.LogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "1 virtual tone.wav master"), log.end());
}

TEST(AudioMixerTest, StopEndsTheChannelAtOnceAndRunsItsEndCallback)
{
    gHeard = Heard();
    CaptureRun run;
    Channel channel = run.Play(run.Load("tone.wav", tone::Wav(kTone, 2, 44100)));
    channel.SetCallback(ChannelCallbackType::kEnd, Record, 0);
    run.Update(0.05f);
    EXPECT_EQ(channel.Stop(), Result::kOk);
    EXPECT_EQ(gHeard.ends, 1);
    bool playing = true;
    EXPECT_EQ(channel.IsPlaying(&playing), Result::kErrInvalidHandle);
    EXPECT_FALSE(playing);
    EXPECT_EQ(channel.Stop(), Result::kErrInvalidHandle);
    run.Update(0.05f);
    const std::vector<int16_t> samples = run.Finish();
    EXPECT_EQ(Peak(samples, kLateSamples + 2 * 2205 + kFadeSamples), 0) << "silent once it has faded";
    EXPECT_EQ(run.LogLines(), (std::vector<std::string>{"0 start tone.wav master", "1 stop tone.wav master"}));
}

TEST(AudioMixerTest, StreamsAndSamplesSoundTheSame)
{
    const std::vector<int16_t> longTone = tone::Sine(300, 0.7, 0.6, 44100, 2);
    for (const char* kind : {"wav", "ogg"}) {
        SCOPED_TRACE(kind);
        const tone::Bytes bytes =
            std::string(kind) == "wav" ? tone::Wav(longTone, 2, 44100) : tone::Ogg(longTone, 2, 44100);
        std::vector<int16_t> heard[2];
        for (int stream = 0; stream < 2; ++stream) {
            CaptureRun run;
            Sound* sound = run.Load("tone", bytes, (stream ? kModeCreateStream : kModeDefault) | kModeLoopNormal);
            EXPECT_EQ(sound->IsStream(), stream == 1);
            sound->SetLoopCount(1);
            Channel channel = run.Play(sound, true);
            channel.SetFrequency(40000.0f);  // reads across the stream's windows unevenly
            channel.SetPaused(false);
            run.Update(0.1f, 16);
            heard[stream] = run.Finish();
        }
        // Twice through, then the last frame (about -980) fading out for 219 frames.
        EXPECT_NEAR(double(HeardSamples(heard[0])), 2.0 * double(longTone.size()) * 44100.0 / 40000.0 + 2 * 219, 8.0);
        ASSERT_EQ(heard[0].size(), heard[1].size());
        auto differ = std::mismatch(heard[0].begin(), heard[0].end(), heard[1].begin());
        EXPECT_EQ(differ.first, heard[0].end()) << "first difference at sample " << (differ.first - heard[0].begin());
    }
}

// Two plays of one sound are two voices, whether it streams or not: a stream played again while
// it plays reads its file a second time, so what is heard is what a sample played twice gives.
TEST(AudioMixerTest, TwoPlaysOfOneStreamAreTwoVoicesLikeASamplesAre)
{
    const std::vector<int16_t> tone = tone::Sine(440, 0.3, 1.0, 44100, 2);
    std::vector<int16_t> heard[2];
    for (int stream = 0; stream < 2; ++stream) {
        SCOPED_TRACE(stream ? "stream" : "sample");
        CaptureRun run;
        Sound* sound = nullptr;
        MemoryFiles files;
        if (stream) {
            files.Add("music", tone::Wav(tone, 2, 44100));
            ASSERT_EQ(run.System().CreateStream("music", kModeDefault, nullptr, &sound), Result::kOk);
        } else {
            sound = run.Load("music", tone::Wav(tone, 2, 44100));
        }
        Channel first = run.Play(sound);
        run.Update(0.25f);
        run.Play(sound);
        bool playing = false;
        EXPECT_EQ(first.IsPlaying(&playing), Result::kOk);
        EXPECT_TRUE(playing) << "the first play goes on";
        run.Update(0.1f, 15);
        heard[stream] = run.Finish();
        EXPECT_EQ(run.LogLines(), (std::vector<std::string>{"0 start music master", "1 start music master",
                                                            "10 end music master", "12 end music master"}));
    }
    ASSERT_EQ(heard[0].size(), heard[1].size());
    const auto differ = std::mismatch(heard[0].begin(), heard[0].end(), heard[1].begin());
    EXPECT_EQ(differ.first, heard[0].end()) << "first difference at sample " << (differ.first - heard[0].begin());
    // Both are heard at once: twice the tone's level where they overlap.
    int16_t loudest = 0;
    for (int16_t sample : heard[1])
        loudest = std::max<int16_t>(loudest, int16_t(std::abs(sample)));
    EXPECT_GT(loudest, int16_t(0.5 * 32767));
}

// A live stream cannot be read twice: a second play of it takes over from the first.
TEST(AudioMixerTest, ALiveStreamPlayedAgainLeavesItsEarlierChannel)
{
    CaptureRun run;
    auto ring = std::make_shared<SoundRing>(2, 4096, 0);
    Sound* live = nullptr;
    ASSERT_EQ(run.System().CreateLiveStream("live", ring, 44100, &live), Result::kOk);
    Channel first = run.Play(live);
    const Channel second = run.Play(live);
    bool playing = false;
    EXPECT_EQ(first.IsPlaying(&playing), Result::kErrInvalidHandle);
    EXPECT_EQ(second.IsPlaying(&playing), Result::kOk);
    EXPECT_TRUE(playing);
}

TEST(AudioMixerTest, TheLogNamesEachEventsUpdateSoundAndGroup)
{
    CaptureRun run;
    ChannelGroup* music = nullptr;
    run.System().CreateChannelGroup("music", &music);
    Sound* sound = run.Load("theme.wav", tone::Wav(kTone, 2, 44100));
    run.Update(0.01f);
    Channel channel = run.Play(sound, true);
    channel.SetChannelGroup(music);
    run.Update(0.01f);
    channel.SetPaused(false);
    channel.SetPaused(true);
    channel.SetPaused(false);  // a channel starts once
    run.Update(0.3f);
    run.Update(0.01f);
    run.Finish();
    EXPECT_EQ(run.LogLines(), (std::vector<std::string>{"2 start theme.wav music", "4 end theme.wav music"}));
}

namespace {

Result StopOnEnd(Channel channel, ChannelCallbackType, int32_t, int32_t)
{
    channel.Stop();  // what the engine's sound controller does with a channel that has ended
    return Result::kOk;
}

} // namespace

TEST(AudioMixerTest, AChannelStoppedFromItsEndCallbackIsLoggedAsEndedOnce)
{
    CaptureRun run;
    Channel channel = run.Play(run.Load("theme.wav", tone::Wav(kTone, 2, 44100)));
    channel.SetCallback(ChannelCallbackType::kEnd, StopOnEnd, 0);
    run.Update(0.3f);
    run.Update(0.01f);
    run.Finish();
    EXPECT_EQ(run.LogLines(), (std::vector<std::string>{"0 start theme.wav master", "2 end theme.wav master"}));
}

// A channel that has played to its end is logged as ended however it goes before the next update
// says so: its sound released (a movie's, when the game opens its next scene as the movie ends),
// the channel stopped, or the whole system shut down.
TEST(AudioMixerTest, AChannelThatEndedAndGoesBeforeTheNextUpdateIsLoggedAsEnded)
{
    struct Case {
        const char* name;
        void (*close)(CaptureRun& run, Sound* sound, Channel channel);
    };
    const Case cases[] = {
        {"sound released", [](CaptureRun&, Sound* sound, Channel) { sound->Release(); }},
        {"channel stopped", [](CaptureRun&, Sound*, Channel channel) { channel.Stop(); }},
        {"system released", [](CaptureRun&, Sound*, Channel) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureRun run;
        Sound* sound = run.Load("intro.wav", tone::Wav(kTone, 2, 44100));
        Channel channel = run.Play(sound);
        run.Update(0.3f);  // mixed past its end; the update that would log it has not come
        c.close(run, sound, channel);
        run.Finish();
        EXPECT_EQ(run.LogLines(), (std::vector<std::string>{"0 start intro.wav master", "1 end intro.wav master"}));
    }
}

// A live stream (a movie's sound) at any rate the mixer takes plays at its pitch, as a sound of
// that rate from a file does: a 1,000 Hz tone written into the ring at 44.1, 48, 96, 100 and
// 192 kHz is heard at 1,000 Hz, without side tones from gaps or repeats.
TEST(AudioMixerTest, ALiveStreamAtAnyRatePlaysAtItsPitch)
{
    for (const int rate : {44100, 48000, 96000, 100000, 192000}) {
        SCOPED_TRACE(rate);
        CaptureRun run;
        auto ring = std::make_shared<SoundRing>(2, uint32_t(rate * 2), 0);
        std::vector<int16_t> tone(size_t(rate) * 3 / 2 * 2);
        for (size_t i = 0; i < tone.size() / 2; ++i)
            tone[2 * i] = tone[2 * i + 1] = int16_t(std::lround(8000 * std::sin(2 * M_PI * 1000.0 * double(i) / rate)));
        ASSERT_EQ(ring->Write(tone.data(), uint32_t(tone.size() / 2)), uint32_t(tone.size() / 2));
        Sound* live = nullptr;
        ASSERT_EQ(run.System().CreateLiveStream("live", ring, rate, &live), Result::kOk);
        run.Play(live);
        run.Update(0.01f, 100);
        const std::vector<int16_t> heard = run.Finish();
        const size_t frames = heard.size() / 2;
        ASSERT_GT(frames, size_t(30000));
        // Rising zero crossings of the left side, past the start's ramp and before the release's
        // fade (a live stream's stop between blocks fades its last frame out, not its tone).
        int crossings = 0;
        size_t first = 0, last = 0;
        for (size_t i = 2000; i < std::min(frames, size_t(44100)); ++i) {
            if (heard[2 * (i - 1)] < 0 && heard[2 * i] >= 0) {
                if (crossings++ == 0)
                    first = i;
                last = i;
            }
        }
        ASSERT_GT(crossings, 100);
        EXPECT_NEAR(double(crossings - 1) * 44100.0 / double(last - first), 1000.0, 0.5);
        EXPECT_EQ(ring->GetUnderruns(), 0u);
    }
}
