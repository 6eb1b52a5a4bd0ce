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

// The shortest sounds: a WAV of one to ten samples, converted as the authoring tool converts it,
// opens as that many samples and without a word of damage; a WAV of one sample plays as itself;
// one of none is refused with a line naming it.
TEST_F(SoundDataTest, TheShortestSoundsGoThroughConversionAndBack)
{
    const int rate = 22050;
    for (const size_t samples : {size_t(1), size_t(2), size_t(5), size_t(10)}) {
        SCOPED_TRACE(std::to_string(samples) + " samples");
        std::vector<int16_t> pcm = tone::Sine(440, 0.5, 1.0, rate, 1);
        pcm.resize(samples);
        const std::string stem = "short" + std::to_string(samples);
        mFolder.Write(stem + ".wav", enctest::Text(tone::Wav(pcm, 1, rate)));
        ASSERT_EQ(AudioDataConvert((mFolder / (stem + ".wav")).c_str(), (mFolder / (stem + ".aud")).c_str(), 4.0f,
                                   rate),
                  0);
        AudioData header;
        header.mFilename = String((stem + ".wav").c_str());
        header.mLength = float(double(samples) / rate);
        header.mFileName = String((stem + ".aud").c_str());
        ASSERT_EQ(Meta::PerformOperation(&header, GetMetaClassDescription<AudioData>(), nullptr, kRewriteHeader,
                                         nullptr),
                  eMetaOp_Succeed);
        for (const std::string& name : {stem + ".aud", stem + ".wav"}) {
            SCOPED_TRACE(name);
            mConsole.Clear();
            SoundData data{String(name.c_str())};
            audio::Sound* sound = data.GetLibrarySound();
            ASSERT_NE(sound, nullptr);
            uint32_t frames = 0;
            ASSERT_EQ(sound->GetLength(&frames, audio::TimeUnit::kPcm), audio::Result::kOk);
            EXPECT_EQ(frames, samples);
            for (const ConsoleCapture::Line& line : mConsole.Lines())
                EXPECT_NE(line.level, 0) << line.text;
        }
    }
    mFolder.Write("none.wav", enctest::Text(tone::Wav(std::vector<int16_t>(), 1, rate)));
    mConsole.Clear();
    SoundData none{String("none.wav")};
    EXPECT_EQ(none.GetLibrarySound(), nullptr);
    EXPECT_EQ(mConsole.Count("Sound \"none.wav\" cannot play: the file holds no sound"), 1u);
}
