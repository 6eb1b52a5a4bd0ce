// The corpus of the keyframed_value, compressed_keys and bitpacked_track fuzz harnesses is the
// fixtures of these tests as harness inputs. This test rebuilds them with our writers and checks that the committed
// files are exactly that; run it with ZARN_WRITE_CORPUS=1 to write them instead.
#include "AnimationFixtures.h"
#include "BitPackedTrackFixtures.h"

#include "foundation/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using animtest::Bytes;

struct Entry {
    std::string name;
    Bytes input;
};

Bytes Prefixed(const Bytes& options, const Bytes& stream)
{
    Bytes input = options;
    input.insert(input.end(), stream.begin(), stream.end());
    return input;
}

// Each file also cut by one byte and with its count (found at countAt) made absurd.
void AddVariants(std::vector<Entry>& corpus, const std::string& name, const Bytes& input, size_t countAt,
                 const Bytes& absurdCount)
{
    corpus.push_back({name, input});
    corpus.push_back({name + "-cut", Bytes(input.begin(), input.end() - 1)});
    Bytes absurd = input;
    std::copy(absurdCount.begin(), absurdCount.end(), absurd.begin() + long(countAt));
    corpus.push_back({name + "-absurd-count", absurd});
}

// Option byte: bit 0 no sections, high nibble the value type (0 float, 1 String).
std::vector<Entry> KeyframedCorpus()
{
    const Bytes huge = {0xFF, 0xFF, 0xFF, 0x7F};
    std::vector<Entry> corpus;
    KeyframedValue<float> floats;
    animtest::FillFloatTrack(floats);
    EXPECT_TRUE(animtest::WriteValue("c:\\save\\corpus.bin", floats));
    const Bytes floatFile = animtest::PlainCopy("c:\\save\\corpus.bin");
    AddVariants(corpus, "float-track", Prefixed({0x00}, floatFile), 1 + animtest::SampleCountOffset(floatFile, 3),
                huge);

    KeyframedValue<String> strings;
    animtest::FillStringTrack(strings);
    EXPECT_TRUE(animtest::WriteValue("c:\\save\\corpus.bin", strings));
    const Bytes stringFile = animtest::PlainCopy("c:\\save\\corpus.bin");
    AddVariants(corpus, "string-track", Prefixed({0x10}, stringFile), 1 + animtest::SampleCountOffset(stringFile, 2),
                huge);

    const Bytes sectionless = Prefixed({0x11}, animtest::SectionlessStringFile());
    corpus.push_back({"string-track-sectionless", sectionless});
    corpus.push_back({"string-track-sectionless-cut", Bytes(sectionless.begin(), sectionless.end() - 1)});
    corpus.push_back({"string-track-sectionless-absurd-count", Prefixed({0x11}, animtest::SectionlessStringFile(0x7FFFFFFF))});
    return corpus;
}

// A stream whose body is a time track and then compressed keys, as the harness reads them.
Bytes TimesThenKeys(const animtest::EncodedBytes& times, const animtest::FiveKeys* keys)
{
    MetaStream out;
    EXPECT_TRUE(out.Open(String("c:\\save\\corpus.bin"), MetaStream::eMode_Write));
    EXPECT_TRUE(animtest::WriteTimeTrack(out, times));
    animtest::FiveKeys copy = keys != nullptr ? *keys : animtest::FiveKeys();
    EXPECT_TRUE(animtest::WriteCompressedKeys(out, copy.values, copy.times, copy.modes, keys != nullptr ? 5 : 0));
    EXPECT_TRUE(out.Close());
    return animtest::PlainCopy("c:\\save\\corpus.bin");
}

// Options: value type (0 float), scratch size (16 bits), keys asked of the time track.
std::vector<Entry> CompressedCorpus()
{
    constexpr size_t kBody = 4 + 8;  // options, then magic and an empty version table
    std::vector<Entry> corpus;
    const animtest::FiveKeys five;
    AddVariants(corpus, "five-float-keys", Prefixed({0, 0x00, 0x01, 0}, TimesThenKeys({}, &five)), kBody + 1,
                {0xFF, 0xFF});
    AddVariants(corpus, "times-raw-range", Prefixed({0, 0x40, 0x00, 7}, TimesThenKeys(animtest::RawRangeTimes(), nullptr)),
                kBody, {0xFF, 0xFF, 0xFF});
    AddVariants(corpus, "times-thirty-per-second",
                Prefixed({0, 0x40, 0x00, 40}, TimesThenKeys(animtest::ThirtyPerSecondTimes(), nullptr)), kBody,
                {0xFF, 0xFF, 0xFF});
    return corpus;
}

// A stream whose body is one bit-packed track, written through the track's own Serialize.
template <class Track>
Bytes TrackFile(const animtest::EncodedBytes& values, const animtest::EncodedBytes& times)
{
    MetaStream out;
    EXPECT_TRUE(out.Open(String("c:\\save\\corpus.bin"), MetaStream::eMode_Write));
    EXPECT_TRUE(animtest::WriteTrack<Track>(out, values, times));
    EXPECT_TRUE(out.Close());
    return animtest::PlainCopy("c:\\save\\corpus.bin");
}

// Each track whole, cut by one byte, and with its key count one too high. Options: the scratch
// size (16 bits).
template <class Track>
void AddTrack(std::vector<Entry>& corpus, const std::string& name, const animtest::EncodedBytes& values,
              const animtest::EncodedBytes& times, uint32_t keyCount)
{
    const Bytes options = {0x00, 0x02};
    const Bytes whole = Prefixed(options, TrackFile<Track>(values, times));
    corpus.push_back({name, whole});
    corpus.push_back({name + "-cut", Bytes(whole.begin(), whole.end() - 1)});
    corpus.push_back(
        {name + "-count-too-high", Prefixed(options, TrackFile<Track>(animtest::WithKeyCount(values, keyCount + 1), times))});
}

std::vector<Entry> BitPackedCorpus()
{
    std::vector<Entry> corpus;
    const animtest::VectorFixture vector;
    AddTrack<CompressedVector3Keys2>(corpus, "vector-two-blocks", vector.values, vector.timeData, 8);
    const animtest::QuaternionFixture rotation;
    AddTrack<CompressedQuaternionKeys2>(corpus, "rotation-sign-flip", rotation.values, rotation.timeData, 3);
    const animtest::PhonemeFixture zero = animtest::PhonemeFixture::ZeroWidths();
    AddTrack<CompressedPhonemeKeys>(corpus, "phonemes-zero-widths", zero.values, zero.timeData, 3);
    const animtest::PhonemeFixture neutral = animtest::PhonemeFixture::EndingInNeutral();
    AddTrack<CompressedPhonemeKeys>(corpus, "phonemes-neutral", neutral.values, neutral.timeData, 4);
    return corpus;
}

void CheckCorpus(const std::string& harness, const std::vector<Entry>& corpus)
{
    const std::filesystem::path folder = std::filesystem::path(ZARN_FIXTURES) / ".." / "fuzz" / "corpus" / harness;
    const bool write = std::getenv("ZARN_WRITE_CORPUS") != nullptr;
    for (const Entry& entry : corpus) {
        const std::string path = (folder / entry.name).string();
        if (write) {
            ASSERT_TRUE(metatest::WriteHostFile(path, entry.input)) << path;
        }
        EXPECT_EQ(streamtest::ReadHostFile(path), entry.input) << path << " is not what our writers make";
    }
}

TEST(AnimationCorpus, TheHarnessesReplayTheTrackFixtures)
{
    streamtest::ScratchFolder folder;
    CheckCorpus("keyframed_value", KeyframedCorpus());
    CheckCorpus("compressed_keys", CompressedCorpus());
    CheckCorpus("bitpacked_track", BitPackedCorpus());
}

// The corpus loads as the tests say: each whole track loads, its cut and over-counted forms fail.
TEST(AnimationCorpus, TheBitPackedFixturesLoadWholeAndFailCutOrOverCounted)
{
    streamtest::ScratchFolder folder;
    ConsoleCapture console;
    for (const Entry& entry : BitPackedCorpus()) {
        const Bytes stream(entry.input.begin() + 2, entry.input.end());
        MetaStream in;
        ASSERT_TRUE(streamtest::OpenBytes(in, stream)) << entry.name;
        std::vector<uint8_t> scratch(512);
        LinearAllocator allocator;
        allocator.mpStream = &in;
        allocator.mpBase = scratch.data();
        allocator.mCapacity = 512;
        std::unique_ptr<AnimationValueInterfaceBase> track;
        if (entry.name.rfind("vector", 0) == 0)
            track.reset(new CompressedVector3Keys2);
        else if (entry.name.rfind("rotation", 0) == 0)
            track.reset(new CompressedQuaternionKeys2);
        else
            track.reset(new CompressedPhonemeKeys);
        const bool whole = entry.name.find("-cut") == std::string::npos &&
                           entry.name.find("-count-too-high") == std::string::npos;
        EXPECT_EQ(track->Serialize(allocator, 0), whole) << entry.name;
    }
}

} // namespace
