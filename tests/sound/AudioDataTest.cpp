// Audio files: the header's fields, what reading makes of them, the data offset of each file, the
// header rewrite, and playing two files whose headers differ in length.
#include "SoundDataTestEnv.h"

#include <cmath>
#include <filesystem>

using namespace soundtest;

namespace {

// Sound files made by WriteAud are loaded back through the meta system and compared with the raw
// bytes on disk, so that the offsets in the header are tied to where the Ogg data really starts.
// LoadAudio hands each loaded header to a smart pointer that releases it through the class
// description instead of plain delete. Some tests then alter the bytes or rewrite the header and
// load the file again, and others pass it on to SoundData to see whether it can be played.
struct AudioDataDelete {
    void operator()(AudioData* audio) const { GetMetaClassDescription<AudioData>()->Delete(audio); }
};
using AudioPtr = std::unique_ptr<AudioData, AudioDataDelete>;

// A header that is refused comes back as a null pointer, for which the deleter is not called.
AudioPtr LoadAudio(const std::string& name) { return AudioPtr(SoundMeta::LoadAudioData(String(name.c_str()))); }

} // namespace

TEST_F(SoundDataTest, AnAudioHeaderReadsBackWithItsOffsetsAndExtraSize)
{
    const std::vector<uint8_t> ogg = WriteAud("music.aud", "music_source.wav", tone::Sine(330, 0.5, 0.5, 22050, 1), 22050);
    AudioPtr audio = LoadAudio("music.aud");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->mFilename, String("music_source.wav"));
    EXPECT_NEAR(audio->mLength, 0.5f, 0.0001f);
    EXPECT_EQ(audio->mChannels, 1);
    EXPECT_EQ(audio->mBitsPerSample, 16);
    EXPECT_EQ(audio->mSamplesPerSec, 22050u);
    // 22050 samples of one 16-bit channel take 22050 * 2 = 44100 bytes a second, and one sample
    // frame takes 2 bytes, the block align below.
    EXPECT_EQ(audio->mAvgBytesPerSec, 44100u);
    EXPECT_EQ(audio->mBlockAlign, 2);
    EXPECT_EQ(audio->mFormatTag, 1);
    EXPECT_EQ(audio->mExtraSize, AudioData::kReadExtraSize);
    const std::vector<uint8_t> file = HostBytes(mFolder, "music.aud");
    EXPECT_EQ(audio->mDataLength, int32_t(ogg.size()));
    // The file is the header followed directly by the Ogg data, so the header's length is also the
    // offset of the first data byte.
    EXPECT_EQ(audio->mHeaderLength, int32_t(file.size() - ogg.size()));
    EXPECT_TRUE(std::equal(ogg.begin(), ogg.end(), file.begin() + audio->mHeaderLength));
    EXPECT_EQ(audio->mFileName, String("music.aud"));
}

TEST_F(SoundDataTest, TheTwoTrailingWordsOfAnAudioHeaderAreSkipped)
{
    WriteAud("music.aud", "a.wav", tone::Sine(330, 0.5, 0.2, 22050, 1), 22050);
    AudioPtr zeros = LoadAudio("music.aud");
    ASSERT_NE(zeros, nullptr);
    std::vector<uint8_t> file = HostBytes(mFolder, "music.aud");
    // Counting back from the data, i = 1 is the header's last byte and i = 8 the first of the two
    // 32-bit words. Starting at 0 would damage the Ogg data instead.
    for (int i = 1; i <= 8; ++i)
        file[size_t(zeros->mHeaderLength - i)] = uint8_t(0xA0 + i);
    mFolder.Write("words.aud", std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    AudioPtr words = LoadAudio("words.aud");
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->mChannels, zeros->mChannels);
    EXPECT_EQ(words->mFormatTag, zeros->mFormatTag);
    EXPECT_EQ(words->mSamplesPerSec, zeros->mSamplesPerSec);
    EXPECT_EQ(words->mHeaderLength, zeros->mHeaderLength);
    EXPECT_EQ(words->mDataLength, zeros->mDataLength);
}

TEST_F(SoundDataTest, ADamagedOrEncipheredAudioHeaderIsRefused)
{
    WriteAud("music.aud", "a.wav", tone::Sine(330, 0.5, 0.2, 22050, 1), 22050);
    AudioPtr good = LoadAudio("music.aud");
    ASSERT_NE(good, nullptr);
    // Cut inside the format fields.
    const std::vector<uint8_t> file = HostBytes(mFolder, "music.aud");
    // The last 8 bytes of the header are the skipped words, so dropping 12 also removes 4 bytes of
    // the fields before them.
    mFolder.Write("cut.aud", std::string_view(reinterpret_cast<const char*>(file.data()), size_t(good->mHeaderLength - 12)));
    // The same header through an enciphering stream.
    MetaStream stream;
    ASSERT_TRUE(stream.Open(String(GamePath("hidden.aud").c_str()), MetaStream::eMode_Write));
    Meta::MetaOperation_SerializeDefault(good.get(), GetMetaClassDescription<AudioData>(), nullptr, &stream);
    // The stream has to be closed before the loop below reads the file back.
    ASSERT_TRUE(stream.Close());
    for (const char* name : {"cut.aud", "hidden.aud"}) {
        SCOPED_TRACE(name);
        mConsole.Clear();
        EXPECT_EQ(LoadAudio(name), nullptr);
        // Counted before SoundData tries the same file, so that lines from that second attempt are
        // not included.
        EXPECT_EQ(mConsole.Lines().size(), 1u);
        SoundData data{String(name)};
        EXPECT_EQ(data.GetLibrarySound(), nullptr);
    }
}

TEST_F(SoundDataTest, RewritingAnAudioHeaderKeepsItsOggData)
{
    const std::vector<uint8_t> ogg = WriteAud("music.aud", "a.wav", tone::Sine(330, 0.5, 0.3, 22050, 1), 22050);
    {
        // This object is released at the end of the block, and the checks after it use a fresh
        // load, so they see what reached the disk.
        AudioPtr audio = LoadAudio("music.aud");
        ASSERT_NE(audio, nullptr);
        const int32_t before = audio->mHeaderLength;
        audio->mFilename = String("a much longer name for the source of this music.wav");
        EXPECT_EQ(Meta::PerformOperation(audio.get(), GetMetaClassDescription<AudioData>(), nullptr, 29, nullptr),
                  eMetaOp_Succeed);
        // The operation also updates the object in memory, whose header grew with the longer name.
        EXPECT_GT(audio->mHeaderLength, before);
    }
    AudioPtr audio = LoadAudio("music.aud");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->mFilename, String("a much longer name for the source of this music.wav"));
    const std::vector<uint8_t> file = HostBytes(mFolder, "music.aud");
    // Nothing of the old header may remain between the new one and the data. The sizes must agree
    // before the comparison below, which reads ogg.size() bytes from the offset.
    ASSERT_EQ(file.size(), size_t(audio->mHeaderLength) + ogg.size());
    EXPECT_TRUE(std::equal(ogg.begin(), ogg.end(), file.begin() + audio->mHeaderLength));
    SoundData data{String("music.aud")};
    EXPECT_NE(data.GetLibrarySound(), nullptr);
}

TEST_F(SoundDataTest, TwoAudioFilesWithHeadersOfDifferentLengthsBothPlay)
{
    // The two source names differ in length and so do the headers, which means an offset kept from
    // one file would be wrong for the other.
    WriteAud("first.aud", "a.wav", tone::Sine(440, 0.5, 0.5, 22050, 1), 22050);
    WriteAud("second.aud", "a source name that is a good deal longer.wav", tone::Sine(660, 0.5, 0.5, 22050, 1),
             22050);
    SoundData first{String("first.aud")};
    SoundData second{String("second.aud")};
    audio::Sound* sounds[] = {first.GetLibrarySound(), second.GetLibrarySound()};
    for (audio::Sound* sound : sounds) {
        ASSERT_NE(sound, nullptr);
        // Starts at a value that cannot pass, so a call that leaves it unset fails the check.
        int32_t loops = 99;
        sound->GetLoopCount(&loops);
        EXPECT_EQ(loops, 0);  // half a second: played once
    }
    EXPECT_FALSE(mConsole.Contains("Failed to create"));
    ExpectPlayedOnceEachASecondApart(sounds[0], sounds[1], 0.45);
}
