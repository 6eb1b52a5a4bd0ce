// The corpus of the anm fuzz harness is the animation file fixtures as harness inputs (an option
// byte, then the plain stream file): each whole, cut short, with its value count off by one and
// with an unknown type. This test rebuilds them with our writer and checks that the committed
// files are exactly that; run it with ZARN_WRITE_CORPUS=1 to write them instead.
#include "AnimationFileFixtures.h"

#include "foundation/ConsoleCapture.h"
#include "meta/MetaTypeRegistration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace animtest;

struct FileEntry {
    std::string name;
    Bytes input;
    bool loads;
};

Bytes FilePrefixed(uint8_t options, const Bytes& stream)
{
    Bytes input = {options};
    input.insert(input.end(), stream.begin(), stream.end());
    return input;
}

void AddFileVariants(std::vector<FileEntry>& corpus, const std::string& name, uint8_t options, const AnimationFile& file)
{
    const Bytes whole = WriteAnimationBytes(file);
    corpus.push_back({name, FilePrefixed(options, whole), true});
    corpus.push_back({name + "-cut", FilePrefixed(options, Bytes(whole.begin(), whole.end() - 1)), false});
    corpus.push_back({name + "-count-off-by-one", FilePrefixed(options, WriteAnimationBytes(WithCountOffByOne(file))), false});
    corpus.push_back({name + "-unknown-type", FilePrefixed(options, WriteAnimationBytes(WithUnknownType(file))), false});
}

std::vector<FileEntry> AnimationCorpus()
{
    std::vector<FileEntry> corpus;
    const Version4Fixture v4;
    AddFileVariants(corpus, "layout4-coded-names", 0x01, v4.file);
    const OlderFixture v1(1);
    AddFileVariants(corpus, "layout1", 0x00, v1.file);
    const OlderFixture v2(2);
    AddFileVariants(corpus, "layout2", 0x00, v2.file);
    const Bytes empty = EngineEmptyFile();
    corpus.push_back({"engine-empty", FilePrefixed(0x00, empty), true});
    corpus.push_back({"engine-empty-cut", FilePrefixed(0x00, Bytes(empty.begin(), empty.end() - 1)), false});
    Bytes counted = empty;
    PutU32At(counted, counted.size() - 4, 1);
    corpus.push_back({"engine-empty-count-off-by-one", FilePrefixed(0x00, counted), false});
    return corpus;
}

TEST(AnimationFileCorpus, TheHarnessReplaysTheAnimationFixtures)
{
    Meta::InitializeTypes();
    streamtest::ScratchFolder scratch;
    const std::filesystem::path folder = std::filesystem::path(ZARN_FIXTURES) / ".." / "fuzz" / "corpus" / "anm";
    const bool write = std::getenv("ZARN_WRITE_CORPUS") != nullptr;
    if (write)
        std::filesystem::create_directories(folder);
    for (const FileEntry& entry : AnimationCorpus()) {
        const std::string path = (folder / entry.name).string();
        if (write) {
            ASSERT_TRUE(metatest::WriteHostFile(path, entry.input)) << path;
        }
        EXPECT_EQ(streamtest::ReadHostFile(path), entry.input) << path << " is not what our writer makes";
    }
}

// Each whole fixture loads (with the table where its names are coded); each damaged one fails.
TEST(AnimationFileCorpus, WholeFixturesLoadAndDamagedOnesFail)
{
    Meta::InitializeTypes();
    streamtest::ScratchFolder scratch;
    ConsoleCapture console;
    const auto table = NameTable();
    for (const FileEntry& entry : AnimationCorpus()) {
        const Bytes stream(entry.input.begin() + 1, entry.input.end());
        Animation animation;
        EXPECT_EQ(ReadAnimation(animation, stream, (entry.input[0] & 1) ? table.get() : nullptr), entry.loads)
            << entry.name;
    }
}

} // namespace
