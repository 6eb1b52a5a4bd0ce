// More sounds at once than real channels: which are heard (in the capture, by each tone's own
// pitch), which are virtual, and where a virtual one is heard from once it gets a channel back.
#include "platform/audio/CaptureRun.h"
#include "platform/audio/ToneFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace audio;

namespace {

constexpr int kReal = 24;
constexpr int kRate = 44100;

// Each tone its own whole number of hertz, 40 Hz apart, so a second loops without a seam and a
// fifth of a second tells every tone from its neighbours.
double PitchOf(int tone) { return 300.0 + 40.0 * tone; }

double LevelOf(const std::vector<int16_t>& stereo, double hz, double from, double to)
{
    return LevelOfPitch(stereo, hz, from, to);
}

struct Tones {
    CaptureRun run;
    std::vector<Sound*> sounds;
    std::vector<Channel> channels;

    explicit Tones(int count, double seconds = 1.0)
    {
        for (int i = 0; i < count; ++i) {
            const std::string name = "tone" + std::to_string(i) + ".wav";
            sounds.push_back(run.Load(name, tone::Wav(tone::Sine(PitchOf(i), 0.9, seconds, kRate, 1), 1, kRate),
                                      kModeLoopNormal));
        }
    }
    Channel& Play(int i, float volume, int32_t priority, int32_t rank = 0)
    {
        channels.push_back(run.Play(sounds[size_t(i)]));
        channels.back().SetVolume(volume);
        channels.back().SetPriority(priority, rank);
        return channels.back();
    }
    bool IsVirtual(int i)
    {
        bool isVirtual = false;
        EXPECT_EQ(channels[size_t(i)].IsVirtual(&isVirtual), Result::kOk);
        return isVirtual;
    }
};

} // namespace

// Equal priorities keep the loudest heard; a higher priority, or rank, keeps a channel over any
// level; a newcomer that matters more takes one within a block, from the one that matters least
// (of equals, the newest).
TEST(ChannelPriorityTest, TheSoundsThatMatterMostAreTheOnesHeard)
{
    struct Case {
        const char* what;
        int count;
        // For each tone: its volume and priority and rank.
        float (*volume)(int);
        int32_t (*priority)(int);
        int32_t (*rank)(int);
        bool (*heard)(int);
    };
    const Case cases[] = {
        {"25 at one level, the last of higher priority", 25, [](int) { return 0.02f; },
         [](int i) { return i == 24 ? 1000 : 0; }, [](int) { return 0; }, [](int i) { return i != 23; }},
        {"25, the quietest dropped", 25, [](int i) { return i == 7 ? 0.005f : 0.02f; }, [](int) { return 0; },
         [](int) { return 0; }, [](int i) { return i != 7; }},
        {"25, the last a voice however quiet", 25, [](int i) { return i == 24 ? 0.002f : 0.02f; },
         [](int) { return 0; }, [](int i) { return i == 24 ? 2 : 0; }, [](int i) { return i != 23; }},
        {"64, the last 24 of higher priority", 64, [](int) { return 0.01f; },
         [](int i) { return i >= 40 ? 5 : 0; }, [](int) { return 0; }, [](int i) { return i >= 40; }},
        {"64, louder ones later", 64, [](int i) { return i >= 40 ? 0.02f : 0.01f; }, [](int) { return 0; },
         [](int) { return 0; }, [](int i) { return i >= 40; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tones tones(c.count);
        for (int i = 0; i < c.count; ++i) {
            tones.Play(i, c.volume(i), c.priority(i), c.rank(i));
            // One block between plays: the earlier are heard and hold their channels.
            tones.run.Update(0.01f);
        }
        tones.run.Update(0.02f, 10);
        int heard = 0;
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(tones.IsVirtual(i), !c.heard(i)) << "tone " << i;
            heard += tones.IsVirtual(i) ? 0 : 1;
        }
        EXPECT_EQ(heard, kReal);
        const double playing = 0.01 * c.count;
        const std::vector<int16_t> mix = tones.run.Finish();
        for (int i = 0; i < c.count; ++i) {
            // Each tone at its level through the limiter: a tenth of it shows it is there.
            const double level = LevelOf(mix, PitchOf(i), playing + 0.02, playing + 0.2);
            const double full = 0.9 * 32767.0 * c.volume(i);
            if (c.heard(i))
                EXPECT_GT(level, 0.1 * full) << "tone " << i << " is heard";
            else
                EXPECT_LT(level, 0.02 * 0.9 * 32767.0 * 0.01) << "tone " << i << " is silent";
        }
    }
}

// A sound made virtual goes on in time: once a channel is free it is heard from where it would
// be, not from where it was dropped nor from its start, and it fades in.
TEST(ChannelPriorityTest, AVirtualSoundIsHeardAgainWhereItWouldBe)
{
    Tones tones(kReal + 1, 4.0);
    for (int i = 0; i < kReal; ++i)
        tones.Play(i, 0.02f, 1);
    tones.run.Update(0.01f);
    Channel& late = tones.Play(kReal, 0.02f, 0);
    tones.run.Update(0.02f, 25);  // half a second unheard
    EXPECT_TRUE(tones.IsVirtual(kReal));
    uint32_t ms = 0;
    ASSERT_EQ(late.GetPosition(&ms, TimeUnit::kMs), Result::kOk);
    EXPECT_NEAR(double(ms), 500.0, 25.0) << "its time went on";
    tones.channels[0].Stop();
    tones.run.Update(0.02f, 10);
    EXPECT_FALSE(tones.IsVirtual(kReal));
    ASSERT_EQ(late.GetPosition(&ms, TimeUnit::kMs), Result::kOk);
    EXPECT_NEAR(double(ms), 700.0, 25.0);
    const std::vector<std::string> log = tones.run.LogLines();
    const std::vector<int16_t> mix = tones.run.Finish();
    EXPECT_LT(LevelOf(mix, PitchOf(kReal), 0.05, 0.5), 10.0) << "not heard while virtual";
    EXPECT_GT(LevelOf(mix, PitchOf(kReal), 0.55, 0.71), 0.5 * 0.9 * 32767.0 * 0.02) << "heard once it has a channel";
    // In phase with where it would be had it been heard all along: its own tone from its start
    // matches the capture there sample for sample, but for level.
    const size_t at = size_t(0.6 * kRate);
    double dot = 0.0, self = 0.0;
    const double w = 2.0 * M_PI * PitchOf(kReal) / kRate;
    // When it was asked for, and the limiter's delay.
    const double startedAt = 0.01 * kRate + Limiter::kLookAheadFrames;
    for (size_t i = at; i < at + 4410; ++i) {
        const double expected = std::sin(w * (double(i) - startedAt));
        dot += mix[2 * i] * expected;
        self += expected * expected;
    }
    EXPECT_GT(dot / self, 0.5 * 0.9 * 32767.0 * 0.02) << "heard at the place its time has reached";
    int heardLines = 0;
    for (const std::string& line : log)
        heardLines += line.find(" start tone24.wav ") != std::string::npos;
    EXPECT_EQ(heardLines, 1);
}

// A sound made virtual by one that matters more is heard again once that one stops.
TEST(ChannelPriorityTest, ASoundDroppedForAMoreImportantOneComesBack)
{
    Tones tones(kReal + 1);
    for (int i = 0; i < kReal; ++i)
        tones.Play(i, i == 3 ? 0.01f : 0.02f, 0);
    tones.run.Update(0.02f);
    Channel& urgent = tones.Play(kReal, 0.02f, 0, 2);
    tones.run.Update(0.02f);
    EXPECT_FALSE(tones.IsVirtual(kReal)) << "taken at once";
    EXPECT_TRUE(tones.IsVirtual(3)) << "the quietest gave way";
    urgent.Stop();
    tones.run.Update(0.02f);
    EXPECT_FALSE(tones.IsVirtual(3));
    tones.run.Finish();
}

