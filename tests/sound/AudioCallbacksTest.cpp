// The engine's side of the audio layer's callbacks: sound memory from the pool, files from the
// engine's file system.
#include "SoundTestEnv.h"

#include "sound/AudioFileCallbacks.h"
#include "sound/SoundData.h"

#include "foundation/DebugOutput.h"

#include <filesystem>

#include "audio/AudioMemory.h"

namespace {

class DebugLines : public DebugOutputListener {
public:
    void OnDebugOutput(const char* text) override { mText += text; }
    std::string mText;
};

// A short tone as a WAV file's bytes.
std::string ToneWavText()
{
    const tone::Bytes bytes = tone::Wav(tone::Sine(880, 0.5, 0.1, 22050, 1), 1, 22050);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace

TEST_F(SoundTest, ARefusedPoolBlockIsReportedAndForcesTheNextMemoryCheck)
{
    // Memory far below the ceiling: only a forced check frees the data nobody plays.
    SoundData::SetMemoryInUseForTest([] { return int32_t(1024); });
    mFolder.Write("idle.wav", ToneWavText());
    SoundData idle{String("idle.wav")};
    ASSERT_NE(idle.GetLibrarySound(), nullptr);
    DebugLines debug;
    void* small = audio::MemoryAlloc(1024);
    EXPECT_NE(small, nullptr);
    EXPECT_FALSE(IsAudioOutOfMemory());
    EXPECT_EQ(audio::MemoryAlloc(kAudioPoolBytes + 1), nullptr);  // more than the whole pool
    EXPECT_EQ(audio::MemoryRealloc(small, kAudioPoolBytes + 1), nullptr);
    EXPECT_TRUE(IsAudioOutOfMemory());
    audio::MemoryFree(small);

    // Said by the audio frame, once however many blocks it refused.
    EXPECT_EQ(debug.mText, "");
    UpdateAudio(0.016f);
    EXPECT_EQ(debug.mText, "Audio layer has run out of memory!\n");
    EXPECT_FALSE(IsAudioOutOfMemory());
    EXPECT_EQ(idle.GetImpl(), nullptr) << "the forced check freed it";
    // The next frame's check is not forced.
    ASSERT_NE(idle.GetLibrarySound(), nullptr);
    UpdateAudio(0.016f);
    EXPECT_NE(idle.GetImpl(), nullptr);
}

TEST_F(SoundTest, TheFileCallbacksReadThroughTheEngineFileSystem)
{
    mFolder.Write("data.bin", "0123456789");
    uint32_t size = 0;
    void* handle = nullptr;
    ASSERT_EQ(AudioFileOpen("data.bin", &size, &handle), audio::Result::kOk);
    EXPECT_EQ(size, 10u);
    char buffer[16] = {};
    uint32_t read = 0;
    EXPECT_EQ(AudioFileRead(handle, buffer, 4, &read), audio::Result::kOk);
    EXPECT_EQ(read, 4u);
    // A read that comes up short is the end of the file.
    EXPECT_EQ(AudioFileRead(handle, buffer, 16, &read), audio::Result::kErrFileEof);
    EXPECT_EQ(read, 6u);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(AudioFileSeek(handle, 2), audio::Result::kOk);
    EXPECT_EQ(AudioFileRead(handle, buffer, 1, &read), audio::Result::kOk);
    EXPECT_EQ(buffer[0], '2');
    EXPECT_EQ(AudioFileClose(handle), audio::Result::kOk);
}

TEST_F(SoundTest, AFileThatDoesNotOpenIsNotFoundWithoutAHandle)
{
    for (const char* name : {"missing.wav", "..\\outside.wav"}) {
        uint32_t size = 7;
        void* handle = &size;
        EXPECT_EQ(AudioFileOpen(name, &size, &handle), audio::Result::kErrFileNotFound) << name;
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(size, 0u);
    }
    audio::Sound* sound = nullptr;
    EXPECT_EQ(GetAudioSystem()->CreateSound("missing.wav", audio::kModeDefault, nullptr, &sound),
              audio::Result::kErrFileNotFound);
}

// A sound file past 2 GB (sparse here) is refused at open with that reason: the layer's places
// and counts are 32-bit, and the engine's file size would be seen cut to its low 32 bits, playing
// a piece of it or nothing.
TEST_F(SoundTest, ASoundFileLargerThanTwoGigabytesIsRefusedSayingSo)
{
    mFolder.Write("large.wav", ToneWavText());
    std::filesystem::resize_file(mFolder / "large.wav", (uint64_t(1) << 32) + 4096);
    uint32_t size = 7;
    void* handle = &size;
    audio::SetFailureDetail(nullptr);
    EXPECT_EQ(AudioFileOpen("large.wav", &size, &handle), audio::Result::kErrFileBad);
    EXPECT_EQ(handle, nullptr);
    EXPECT_STREQ(audio::FailureDetail(), "it is larger than 2 GB, which this engine does not play");
}
