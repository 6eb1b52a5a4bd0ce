// Audio files made for authoring: AudioDataConvert encodes at the quality and rate asked, takes
// any file name as a name, and what it makes plays once its header is put in front.
#include "EncoderTestEnv.h"
#include "SoundDataTestEnv.h"

#include "sound/AudioDataConvert.h"

using namespace soundtest;

namespace {

// The type operation that puts a file's header in front of its data.
constexpr int kRewriteHeader = 29;

} // namespace

TEST_F(SoundDataTest, AudioDataConvertEncodesAtTheQualityAndRateAsked)
{
    const tone::Bytes wav = tone::Wav(tone::Sine(440, 0.5, 0.5, 44100, 2), 2, 44100);
    mFolder.Write("in.wav", enctest::Text(wav));
    const struct {
        float quality;
        int32_t rate;
        long expectedRate;
    } cases[] = {{4.0f, 22050, 22050}, {4.0f, 44100, 44100}, {12.0f, 0, 44100}, {0.0f, 32000, 32000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.quality) + " at " + std::to_string(c.rate));
        ASSERT_EQ(AudioDataConvert((mFolder / "in.wav").c_str(), (mFolder / "out.ogg").c_str(), c.quality, c.rate), 0);
        const enctest::Decoded d = enctest::Decode(mFolder / "out.ogg");
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.rate, c.expectedRate);
        EXPECT_NEAR(enctest::Frequency(d.samples[0], d.rate), 440.0, 10.0);
    }
    // A missing input is the encoder's failure, reported as such.
    EXPECT_EQ(AudioDataConvert((mFolder / "absent.wav").c_str(), (mFolder / "x.ogg").c_str(), 4.0f, 22050), 1);
}

TEST_F(SoundDataTest, ConvertedAudioFilesPlayIncludingOneNamedLikeAnOption)
{
    // Tones under half a second play once, so that each one's end can be heard.
    mFolder.Write("-q.wav", enctest::Text(tone::Wav(tone::Sine(440, 0.5, 0.4, 44100, 1), 1, 44100)));
    mFolder.Write("tone.aif", enctest::Text(tone::Aiff(tone::Sine(660, 0.5, 0.4, 22050, 2), 2, 22050)));
    // Relative names, as a tool run from the data folder gives them: "-q.wav" must stay a name.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(mFolder.Path());
    const int first = AudioDataConvert("-q.wav", "first.aud", 4.0f, 22050);
    const int second = AudioDataConvert("tone.aif", "second.aud", 4.0f, 22050);
    std::filesystem::current_path(previous);
    ASSERT_EQ(first, 0);
    ASSERT_EQ(second, 0);
    for (const char* name : {"first.aud", "second.aud"}) {
        AudioData header;
        header.mFilename = String(name);
        header.mLength = 0.4f;
        header.mFileName = String(name);
        EXPECT_EQ(Meta::PerformOperation(&header, GetMetaClassDescription<AudioData>(), nullptr, kRewriteHeader,
                                         nullptr),
                  eMetaOp_Succeed);
    }
    SoundData firstData{String("first.aud")};
    SoundData secondData{String("second.aud")};
    audio::Sound* sounds[] = {firstData.GetLibrarySound(), secondData.GetLibrarySound()};
    ASSERT_NE(sounds[0], nullptr);
    ASSERT_NE(sounds[1], nullptr);
    ExpectPlayedOnceEachASecondApart(sounds[0], sounds[1], 0.35);
}
