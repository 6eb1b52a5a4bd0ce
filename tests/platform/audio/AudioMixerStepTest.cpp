// What the mixer must not add to a sound: a step from one sample to the next larger than the
// sound's own, whatever changes its gain (volume, groups, mute, pause, a stop, the sound's end,
// the limiter's own level). Each case is a low, loud tone changed where it is far from zero.
#include "platform/audio/CaptureRun.h"
#include "platform/audio/ToneFiles.h"

#include <gtest/gtest.h>

#include <functional>

using namespace audio;

namespace {

// 97 Hz at 0.9: its own largest step is about 408, and after a tenth of a second (9.7 cycles) it
// stands at -0.95 of its peak.
const std::vector<int16_t> kLow = tone::Sine(97, 0.9, 1.0, 44100, 1);
const int kOwnStep = LargestStep(AsHeard(kLow, 1));
// A ramp of the tone's peak (29490) over kRampFrames moves about 134 a frame beside its own step.
constexpr int kAllowed = 150;

struct Scene {
    CaptureRun& run;
    Sound* sound;
    Channel channel;
    ChannelGroup* master;
    ChannelGroup* group;
};

} // namespace

TEST(AudioMixerStepTest, EveryChangeOfGainMovesWithoutAStep)
{
    struct Case {
        const char* name;
        std::function<void(Scene&)> before;  // at the start, or null
        std::function<void(Scene&)> change;  // a tenth of a second in
        std::function<void(Scene&)> after;   // gap seconds later, or null
        float gap;
    };
    const Case cases[] = {
        {"channel volume down", nullptr, [](Scene& s) { s.channel.SetVolume(0.1f); }, nullptr, 0},
        {"channel volume up", [](Scene& s) { s.channel.SetVolume(0.1f); }, [](Scene& s) { s.channel.SetVolume(1.0f); },
         nullptr, 0},
        {"group volume to nothing", nullptr, [](Scene& s) { s.group->SetVolume(0.0f); }, nullptr, 0},
        {"master volume", nullptr, [](Scene& s) { s.master->SetVolume(0.3f); }, nullptr, 0},
        {"mute and back", nullptr, [](Scene& s) { s.master->SetMute(true); },
         [](Scene& s) { s.master->SetMute(false); }, 0.1f},
        {"channel pause and resume", nullptr, [](Scene& s) { s.channel.SetPaused(true); },
         [](Scene& s) { s.channel.SetPaused(false); }, 0.1f},
        {"group pause and resume", nullptr, [](Scene& s) { s.group->SetPaused(true); },
         [](Scene& s) { s.group->SetPaused(false); }, 0.1f},
        {"resume inside the pause's fade", nullptr, [](Scene& s) { s.channel.SetPaused(true); },
         [](Scene& s) { s.channel.SetPaused(false); }, 0.002f},
        {"stop", nullptr, [](Scene& s) { s.channel.Stop(); }, nullptr, 0},
        {"stop inside a pause's fade", nullptr, [](Scene& s) { s.channel.SetPaused(true); },
         [](Scene& s) { s.channel.Stop(); }, 0.002f},
        {"the sound released while it plays", nullptr, [](Scene& s) { s.sound->Release(); }, nullptr, 0},
    };
    ASSERT_LT(kOwnStep, 420);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureRun run;
        Scene s{run, run.Load("low.wav", tone::Wav(kLow, 1, 44100)), Channel(), nullptr, nullptr};
        run.System().GetMasterChannelGroup(&s.master);
        run.System().CreateChannelGroup("sfx", &s.group);
        s.master->AddGroup(s.group);
        s.channel = run.Play(s.sound, true);
        s.channel.SetChannelGroup(s.group);
        if (c.before)
            c.before(s);
        s.channel.SetPaused(false);
        run.Update(0.1f);
        c.change(s);
        if (c.after) {
            run.Update(c.gap);
            c.after(s);
        }
        run.Update(0.1f);
        const std::vector<int16_t> samples = run.Finish();
        ASSERT_GE(samples.size(), 2 * 8820u);
        EXPECT_LE(LargestStep(samples), kOwnStep + kAllowed);
    }
}

TEST(AudioMixerStepTest, APauseHoldsThePlaceAndLosesNothing)
{
    // What plays before the pause and after it is the tone, in order: the fade out at the pause
    // takes the next kRampFrames, and the fade in goes on from there.
    CaptureRun run;
    Channel channel = run.Play(run.Load("low.wav", tone::Wav(kLow, 1, 44100)));
    run.Update(0.1f);
    channel.SetPaused(true);
    run.Update(0.2f);
    uint32_t position = 0;
    channel.GetPosition(&position, TimeUnit::kPcm);
    EXPECT_EQ(position, 4410u + uint32_t(AudioMixer::kRampFrames));
    channel.SetPaused(false);
    run.Update(0.1f);
    const std::vector<int16_t> samples = run.Finish();
    const size_t resumed = kLateSamples / 2 + 13230;
    ASSERT_GT(samples.size() / 2, resumed + 2 * size_t(AudioMixer::kRampFrames));
    EXPECT_EQ(LargestStep(samples, 0, resumed - 4410 + size_t(AudioMixer::kRampFrames), resumed), 0)
        << "silent while paused";
    for (size_t i = size_t(AudioMixer::kRampFrames); i < 2 * size_t(AudioMixer::kRampFrames); ++i)
        ASSERT_EQ(samples[2 * (resumed + i)], kLow[4410 + size_t(AudioMixer::kRampFrames) + i]) << i;
    EXPECT_LE(LargestStep(samples), kOwnStep + kAllowed);
}

TEST(AudioMixerStepTest, ASoundThatEndsAwayFromZeroFadesOut)
{
    // A tenth of a second of the tone ends at -0.95 of its peak.
    const std::vector<int16_t> cut(kLow.begin(), kLow.begin() + 4410);
    ASSERT_LT(cut.back(), -27000);
    for (bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "sample");
        CaptureRun run;
        run.Play(run.Load("cut.wav", tone::Wav(cut, 1, 44100), stream ? kModeCreateStream : kModeDefault));
        run.Update(0.2f);
        const std::vector<int16_t> samples = run.Finish();
        EXPECT_LE(LargestStep(samples), kOwnStep + kAllowed);
        const std::vector<int16_t> heard = AsHeard(cut, 1);
        EXPECT_TRUE(std::equal(heard.begin(), heard.end(), samples.begin()));
    }
}

TEST(AudioMixerStepTest, TheLimiterTurnsTheLevelDownWithoutAStep)
{
    // A steady tone on the right; a tenth of a second in, eight loud tones on the left. Both sides
    // are turned down alike, the right one without a step of its own.
    std::vector<int16_t> right(2 * 22050, 0);
    for (size_t i = 0; i < 22050; ++i)
        right[2 * i + 1] = kLow[i];
    CaptureRun run;
    run.Play(run.Load("right.wav", tone::Wav(right, 2, 44100)));
    run.Update(0.1f);
    for (int k = 0; k < 8; ++k) {
        std::vector<int16_t> left(2 * 8820, 0);
        const std::vector<int16_t> loud = tone::Sine(300 + 170 * k, 1.0, 0.2, 44100, 1);
        for (size_t i = 0; i < loud.size(); ++i)
            left[2 * i] = loud[i];
        const std::string name = "loud" + std::to_string(k) + ".wav";
        run.Play(run.Load(name, tone::Wav(left, 2, 44100)));
    }
    run.Update(0.3f);
    const std::vector<int16_t> samples = run.Finish();
    const size_t loudFrom = kLateSamples / 2 + 4410;
    ASSERT_GT(samples.size() / 2, loudFrom + 8820);
    EXPECT_LE(LargestStep(samples, 1), kOwnStep + kAllowed);
    int rightPeak = 0;
    int leftPeak = 0;
    for (size_t i = loudFrom; i < loudFrom + 8820; ++i) {
        rightPeak = std::max(rightPeak, std::abs(int(samples[2 * i + 1])));
        leftPeak = std::max(leftPeak, std::abs(int(samples[2 * i])));
    }
    EXPECT_LT(rightPeak, 20000) << "the right side was turned down too";
    EXPECT_LE(leftPeak, int(Limiter::kLimit));
    EXPECT_GE(leftPeak, 30000);
}
