// Sounds as the world's tools make them (sox and oggenc, run here): an Ogg Vorbis file with bytes
// after its data, and two recordings chained one after the other.
#include "platform/audio/MemoryFiles.h"

#include "audio/AudioResult.h"
#include "audio/SoundDecoder.h"
#include "audio/SoundFile.h"
#include "foundation/RealTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

using namespace audio;

namespace {

class RealSoundFiles : public ::testing::Test {
protected:
    RealSoundFiles()
    {
        char pattern[] = "/tmp/zarn-sounds-XXXXXX";
        mFolder = mkdtemp(pattern);
    }
    ~RealSoundFiles() override
    {
        std::error_code ec;
        std::filesystem::remove_all(mFolder, ec);
    }

    // `seconds` of a tone at `rate`, through sox and oggenc.
    std::vector<uint8_t> Ogg(const std::string& name, double seconds, int rate, int channels = 1)
    {
        const std::string wav = mFolder + "/" + name + ".wav";
        const std::string ogg = mFolder + "/" + name + ".ogg";
        EXPECT_TRUE(realtools::Run("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 " +
                                       wav + " synth " + std::to_string(seconds) + " sine 440 vol 0.5",
                                   wav + ".log"));
        EXPECT_TRUE(realtools::Run("oggenc -Q -o " + ogg + " " + wav, ogg + ".log"));
        std::ifstream in(ogg, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    Result Open(MemoryFiles& files, std::vector<uint8_t> bytes, std::unique_ptr<SoundDecoder>& decoder)
    {
        files.Add("sound", std::move(bytes));
        std::unique_ptr<SoundFile> file;
        const Result result = SoundFile::Open("sound", MemoryFiles::Callbacks(), 0, 0, file);
        if (result != Result::kOk)
            return result;
        return OpenDecoder(std::move(file), kModeDefault, nullptr, decoder);
    }

    static uint64_t DecodedFrames(SoundDecoder& decoder)
    {
        std::vector<int16_t> block(2 * 4096);
        uint64_t frames = 0;
        for (;;) {
            const int32_t got = decoder.Read(block.data(), 4096);
            frames += uint64_t(got);
            if (got < 4096)
                return frames;
        }
    }

    std::string mFolder;
};

// Two seconds of sound followed by zeros or by random bytes: the open and the whole play read the
// data and a bounded stretch past it, not the tail (which the decoder's own open would search
// backwards in small steps, again and again), and the sound is its two seconds.
TEST_F(RealSoundFiles, ASoundWithBytesAfterItsDataReadsABoundedPartOfThem)
{
    const std::vector<uint8_t> clean = Ogg("tone", 2.0, 22050);
    ASSERT_FALSE(clean.empty());
    struct Case {
        const char* name;
        size_t tail;
        bool random;
    };
    for (const Case& c : {Case{"no tail", 0, false}, Case{"16 MB of zeros", 16u << 20, false},
                          Case{"64 MB of zeros", 64u << 20, false}, Case{"16 MB of random bytes", 16u << 20, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> padded = clean;
        padded.resize(clean.size() + c.tail, 0);
        if (c.random) {
            std::mt19937 random(7);
            for (size_t i = clean.size(); i < padded.size(); ++i)
                padded[i] = uint8_t(random());
        }
        MemoryFiles files;
        MemoryFiles::BytesRead() = 0;
        std::unique_ptr<SoundDecoder> decoder;
        ASSERT_EQ(Open(files, std::move(padded), decoder), Result::kOk);
        EXPECT_EQ(decoder->GetFormat().frames, 44100u);
        EXPECT_EQ(DecodedFrames(*decoder), 44100u);
        EXPECT_LT(MemoryFiles::BytesRead(), 4 * clean.size() + (1u << 20));
    }
}

} // namespace

namespace {

// Two recordings one after the other, as `cat a.ogg b.ogg` makes them: of one layout they play as
// one sound of both lengths; of two rates the file is refused, saying why, rather than played
// silent at the first one's rate.
TEST_F(RealSoundFiles, ChainedRecordingsPlayWhole_OrAreRefusedSayingWhy)
{
    const std::vector<uint8_t> first = Ogg("first", 1.0, 8000);
    const std::vector<uint8_t> second = Ogg("second", 3.0, 8000);
    const std::vector<uint8_t> other = Ogg("other", 3.0, 44100);
    std::vector<uint8_t> same = first;
    same.insert(same.end(), second.begin(), second.end());
    MemoryFiles files;
    std::unique_ptr<SoundDecoder> decoder;
    ASSERT_EQ(Open(files, same, decoder), Result::kOk);
    EXPECT_EQ(decoder->GetFormat().frames, 32000u);
    EXPECT_EQ(DecodedFrames(*decoder), 32000u);

    std::vector<uint8_t> mixed = first;
    mixed.insert(mixed.end(), other.begin(), other.end());
    EXPECT_EQ(Open(files, mixed, decoder), Result::kErrFormat);
    EXPECT_STREQ(FailureDetail(),
                 "a chain of recordings of different layouts (8000 Hz mono, then 44100 Hz mono), which this engine "
                 "does not play");
}

} // namespace
