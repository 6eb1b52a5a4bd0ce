// Movies read through the file system: only names its folders hold open, and they decode whole.
#include "app/movies/MovieFile.h"
#include "app/movies/MovieLibrary.h"
#include "meta/MetaSerializeTestUtil.h"
#include "meta/MetaStreamTestUtil.h"
#include "movie/Movie.h"
#include "movie/MovieWriter.h"
#include "foundation/ConsoleCapture.h"
#include "resources/ZipTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

// A clip of two pictures as the movie writer makes it; empty when it cannot be made.
std::vector<uint8_t> TwoFrameClip()
{
    movie::ClipSpec spec;
    spec.frames = {{81, 90, 240, 255}, {145, 54, 34, 255}};
    std::vector<uint8_t> clip;
    if (!movie::WriteClip(spec, &clip, nullptr))
        clip.clear();
    return clip;
}

int64_t Clock(void*) { return 0; }

// A movie opened by name as the player opens one, waited for as long as its open goes on (a busy
// machine stretches it past the player's own wait): null with *error once the open failed.
std::unique_ptr<MovieHandle> OpenNow(const char* name, String* error)
{
    std::unique_ptr<MovieHandle> m = OpenMovie(name, error);
    if (!m)
        return nullptr;
    const auto standsStill = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    do
        m->WaitForOpen();
    while (m->PollOpen() == MovieHandle::OpenState::kOpening && std::chrono::steady_clock::now() < standsStill);
    if (m->PollOpen() == MovieHandle::OpenState::kOpen)
        return m;
    *error = m->LastError();
    return nullptr;
}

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

// A movie streamed from a zip reaches its decoder only once the entry's checksum is known: a
// stored clip with one byte flipped gives the decoder no byte at all, and one line names the zip
// and the entry; the sound clip beside it still plays whole.
TEST(MovieFile, AMovieFromADamagedZipEntryGivesItsDecoderNothing)
{
    streamtest::ScratchFolder scratch;
    const std::vector<uint8_t> clip = TwoFrameClip();
    ASSERT_FALSE(clip.empty());
    const std::string bytes(clip.begin(), clip.end());
    ASSERT_TRUE(ziptest::WriteZip(scratch.Host("clips.zip"), {{"tv.nut", bytes, false, ""}, {"sound.nut", bytes, true, ""}}));
    std::ifstream in(scratch.Host("clips.zip"), std::ios::binary);
    std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const size_t at = zip.find(bytes);
    ASSERT_NE(at, std::string::npos);
    zip[at + bytes.size() * 3 / 4] ^= char(0x5A);
    ASSERT_TRUE(metatest::WriteHostFile(scratch.Host("clips.zip"), streamtest::Bytes(zip.begin(), zip.end())));
    scratch.Directory().ScanSubArchives();
    ConsoleCapture console;

    auto file = MovieFile::Open("tv.nut");
    ASSERT_TRUE(file);
    uint8_t piece[16];
    int64_t given = 0;
    for (int32_t n = file->Read(piece, sizeof piece); n > 0; n = file->Read(piece, sizeof piece))
        given += n;
    EXPECT_EQ(given, 0) << "of " << file->Size();
    EXPECT_EQ(console.Count("Zip entry \"tv.nut\" of \"" + scratch.Host("clips.zip") + "\" does not match its checksum"), 1u);
    file.reset();

    String error;
    EXPECT_FALSE(OpenNow("tv.nut", &error));
    auto m = OpenNow("sound.nut", &error);
    ASSERT_TRUE(m) << error.c_str();
    EXPECT_EQ(m->FrameCount(), 2u);
}

TEST(MovieLibrary, OpensByNameThroughTheFileSystem)
{
    streamtest::ScratchFolder scratch;
    const std::vector<uint8_t> clip = TwoFrameClip();
    ASSERT_FALSE(clip.empty());
    ASSERT_TRUE(metatest::WriteHostFile(scratch.Host("tv.nut"), streamtest::Bytes(clip.begin(), clip.end())));
    ASSERT_TRUE(metatest::WriteHostFile(scratch.Host("junk.nut"), streamtest::Bytes(64, 7)));

    String error;
    EXPECT_FALSE(OpenMovie("missing.nut", &error));
    EXPECT_EQ(error, String("cannot be located"));
    EXPECT_FALSE(OpenNow("junk.nut", &error));
    EXPECT_NE(error, String("cannot be located"));
    EXPECT_FALSE(error.Empty());

    auto m = OpenNow("tv.nut", &error);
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
    // The player never waits for a picture: a frame shows the first once its thread has decoded
    // it, however long a busy machine makes that. Paused, the movie's clock stays on it meanwhile.
    m->Pause(true);
    const auto standsStill = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    for (;;) {
        ASSERT_TRUE(m->DoFrame()) << m->LastError().c_str();
        if (m->CurrentFrame() != 0)
            break;
        ASSERT_LT(std::chrono::steady_clock::now(), standsStill) << "the first picture is never decoded";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(m->CurrentFrame(), 1u);
    m->GetFrameBuffersInfo(&fb);
    EXPECT_EQ(planes[fb.currentSet][int(movie::Plane::kY)][0], 81);
}

} // namespace
