// Movies read through the file system: only names its folders hold open, and they decode whole.
#include "app/MovieFile.h"
#include "meta/MetaSerializeTestUtil.h"
#include "meta/MetaStreamTestUtil.h"
#include "movie/Movie.h"
#include "movie/MovieWriter.h"

#include <gtest/gtest.h>

namespace {

int64_t Clock(void*) { return 0; }

TEST(MovieFile, OnlyNamesTheFoldersHoldAreLocated)
{
    streamtest::ScratchFolder scratch;
    movie::ClipSpec spec;
    spec.frames = {{81, 90, 240, 255}};
    std::vector<uint8_t> clip;
    ASSERT_TRUE(movie::WriteClip(spec, &clip, nullptr));
    ASSERT_TRUE(metatest::WriteHostFile(scratch.Host("tv.nut"), streamtest::Bytes(clip.begin(), clip.end())));

    EXPECT_TRUE(MovieFile::CanLocate("tv.nut"));
    const char* refused[] = {"", "missing.nut", "../tv.nut", "c:\\save\\tv.nut", "/tmp/tv.nut"};
    for (const char* name : refused) {
        EXPECT_FALSE(MovieFile::CanLocate(name)) << name;
        EXPECT_FALSE(MovieFile::Open(name)) << name;
    }
    const std::string host = scratch.Host("tv.nut");
    EXPECT_FALSE(MovieFile::CanLocate(String(host.c_str()))) << "a host path is never opened";

    auto file = MovieFile::Open("tv.nut");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Size(), int64_t(clip.size()));
    std::string error;
    auto m = movie::Movie::Open(*file, Clock, nullptr, &error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->FrameCount(), 1u);
}

} // namespace
