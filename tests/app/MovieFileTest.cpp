// Movies read through the file system: only names its folders hold open, and they decode whole.
#include "app/MovieFile.h"
#include "app/MovieLibrary.h"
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

TEST(MovieLibrary, OpensByNameThroughTheFileSystem)
{
    streamtest::ScratchFolder scratch;
    movie::ClipSpec spec;
    spec.frames = {{81, 90, 240, 255}, {145, 54, 34, 255}};
    std::vector<uint8_t> clip;
    ASSERT_TRUE(movie::WriteClip(spec, &clip, nullptr));
    ASSERT_TRUE(metatest::WriteHostFile(scratch.Host("tv.nut"), streamtest::Bytes(clip.begin(), clip.end())));
    ASSERT_TRUE(metatest::WriteHostFile(scratch.Host("junk.nut"), streamtest::Bytes(64, 7)));

    String error;
    EXPECT_FALSE(OpenMovie("missing.nut", &error));
    EXPECT_EQ(error, String("cannot be located"));
    EXPECT_FALSE(OpenMovie("junk.nut", &error));
    EXPECT_NE(error, String("cannot be located"));

    auto m = OpenMovie("tv.nut", &error);
    ASSERT_TRUE(m) << error.c_str();
    EXPECT_EQ(m->FrameCount(), 2u);
    movie::FrameBuffers fb;
    m->GetFrameBuffersInfo(&fb);
    std::vector<uint8_t> planes[movie::kFrameBufferSets][movie::kPlaneCount];
    for (int s = 0; s < movie::kFrameBufferSets; ++s)
        for (int p = 0; p < movie::kPlaneCount; ++p) {
            planes[s][p].resize(size_t(fb.planes[p].width) * fb.planes[p].height);
            fb.sets[s][p] = {planes[s][p].data(), int32_t(fb.planes[p].width)};
        }
    m->RegisterFrameBuffers(fb);
    ASSERT_TRUE(m->DoFrame()) << m->LastError().c_str();
    EXPECT_EQ(m->CurrentFrame(), 1u);
    m->GetFrameBuffersInfo(&fb);
    EXPECT_EQ(planes[fb.currentSet][int(movie::Plane::kY)][0], 81);
}

} // namespace
