// Sounds heard through the engine's audio system: read through the engine's files (a stream from
// the mixing thread too), and sent to the scene's reverb.
#include "SoundTestEnv.h"

#include "platform/audio/HeardMix.h"

#include <cmath>

namespace {

const std::vector<int16_t> kBurst = tone::Sine(800, 0.8, 0.1, 44100, 1);  // 4410 frames

double Energy(const std::vector<int16_t>& samples, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        sum += double(samples[i]) * samples[i];
    return sum;
}

// The first frames of the capture are the mono sound as the mixer lets it out, then silence.
bool LeftIsDry(const std::vector<int16_t>& samples, const std::vector<int16_t>& mono, size_t frames)
{
    const std::vector<int16_t> dry = AsHeard(mono, 1);
    for (size_t i = 0; i < 2 * frames; ++i) {
        if (samples[i] != (i < dry.size() ? dry[i] : 0))
            return false;
    }
    return true;
}

} // namespace

TEST_F(SoundTest, AStreamReadsThroughTheEngineFilesFromTheMixingThread)
{
    const std::vector<int16_t> longer = tone::Sine(440, 0.5, 1.0, 44100, 1);
    audio::Sound* stream = LoadSound("music.wav", longer, 1, 44100, audio::kModeCreateStream);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->IsStream());
    Play(stream);
    for (int frame = 0; frame < 12; ++frame)
        UpdateAudio(0.1f);
    EXPECT_TRUE(LeftIsDry(FinishCapture(), longer, 52920));
}

TEST_F(SoundTest, TheReverbAddsOnlyWhatThePresetAndTheSendAllow)
{
    struct Case {
        const char* name;
        int32_t preset;
        int32_t send;  // mB
        bool dry;      // the output is the dry sound exactly
    };
    const Case cases[] = {
        {"Off at full send", 0, 0, true},
        {"Hangar with no send", 11, -10000, true},
        {"Hangar at full send", 11, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(InitializeAudio());  // again after the previous case's capture
        SetSceneReverbPreset(c.preset);
        audio::Channel channel = Play(LoadSound("burst.wav", kBurst, 1, 44100));
        audio::ChannelReverbProperties send;
        send.room = c.send;
        channel.SetReverbProperties(send);
        for (int frame = 0; frame < 6; ++frame)
            UpdateAudio(0.1f);
        const std::vector<int16_t> samples = FinishCapture();
        ASSERT_EQ(samples.size(), size_t(2 * 26460));
        EXPECT_EQ(LeftIsDry(samples, kBurst, 26460), c.dry);
        if (!c.dry) {
            // The hall rings on for long after the burst is over.
            const double burst = Energy(samples, 0, 2 * kBurst.size());
            EXPECT_GT(Energy(samples, 2 * 13230, 2 * 26460), burst * 0.001);
        }
    }
}
