// The corpus of the keyframed_value and compressed_keys fuzz harnesses is the fixtures of these
// tests as harness inputs. This test rebuilds them with our writers and checks that the committed
// files are exactly that; run it with ZARN_WRITE_CORPUS=1 to write them instead.
#include "AnimationFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
}

} // namespace
