// Movies let go of while they decode: ended off the caller's thread, on the list of the engine that
// made them, and closed before the file system that opened their files goes.
#include "app/movies/LetGoMovies.h"
#include "app/movies/MovieLibrary.h"
#include "foundation/ConsoleCapture.h"
#include "meta/MetaSerializeTestUtil.h"
#include "meta/MetaStreamTestUtil.h"
#include "movie/MovieWriter.h"

#include "../platform/movie/HeldPictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

namespace {

// A movie open by name, its frame buffers registered and its first picture shown, so that its
// picture thread decodes on ahead.
struct PlayingMovie {
    std::unique_ptr<MovieHandle> handle;
    std::vector<uint8_t> planes[movie::kFrameBufferSets][movie::kPlaneCount];

    bool Open(const char* name)
    {
        String error;
        handle = OpenMovie(name, &error);
        if (!handle)
            return false;
        handle->WaitForOpen();
        if (handle->PollOpen() != MovieHandle::OpenState::kOpen)
            return false;
        movie::FrameBuffers fb;
        handle->GetFrameBuffersInfo(&fb);
        for (int s = 0; s < movie::kFrameBufferSets; ++s)
            for (int p = 0; p < movie::kPlaneCount; ++p) {
                planes[s][p].resize(size_t(fb.planes[p].width) * fb.planes[p].height);
                fb.sets[s][p] = {planes[s][p].data(), int32_t(fb.planes[p].width)};
            }
        handle->RegisterFrameBuffers(fb);
        return handle->DoFrame();
    }
};

TEST(LetGoMovies, AMovieLetGoOfWhileItDecodesEndsOffTheCallerAndIsClosedBeforeItsFileSystemGoes)
{
    movie::ClipSpec spec;
    for (int i = 0; i < 40; ++i)
        spec.frames.push_back({uint8_t(20 + i * 5), 90, 200, 255});
    spec.soundRate = 22050;
    std::vector<uint8_t> clip;
    std::string writeError;
    ASSERT_TRUE(movie::WriteClip(spec, &clip, &writeError)) << writeError;

    // Several runs in a row, each with its own file system and its own list, as tests and restarts
    // make them: nothing one left behind is closed through the next one's.
    for (int run = 0; run < 3; ++run) {
        streamtest::ScratchFolder scratch;
        ASSERT_TRUE(metatest::WriteHostFile(scratch.Host("tv.nut"), streamtest::Bytes(clip.begin(), clip.end())));
        LetGoMovies list;
        LetGoMovies::SetCurrent(&list);
        {
            // One picture for the open; the picture thread stops inside the next and stays there.
            HeldPictures held(1);
            PlayingMovie playing;
            ASSERT_TRUE(playing.Open("tv.nut")) << (playing.handle ? playing.handle->LastError().c_str() : "");
            playing.handle->WaitForDecoding();
            // Letting go returns while the decoder is still held (waiting for it would never end).
            auto letGo = std::async(std::launch::async, [&] { playing.handle.reset(); });
            const bool returned = letGo.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
            EXPECT_TRUE(returned) << "letting go of the movie waited for its decoder";
            EXPECT_EQ(list.Count(), 1u);
            list.CloseEnded();
            EXPECT_EQ(list.Count(), 1u) << "a movie still decoding is not closed";
            held.Open();
            letGo.wait();
            // Before the gate goes: the picture thread may still be on its way out of it.
            list.CloseAll();
        }
        EXPECT_EQ(list.Count(), 0u);
        LetGoMovies::SetCurrent(nullptr);
    }
}

// A movie whose ending never comes (its decoder held by the test, as a read that never returns
// would hold it) at shut-down: closing waits only so long, says so once, and keeps the movie's file
// open (it is closed once the movie has ended, never under it).
TEST(LetGoMovies, AMovieStillEndingAtShutDownIsToldOfOnceAndKeptOpenPastTheWait)
{
    movie::ClipSpec spec;
    for (int i = 0; i < 40; ++i)
        spec.frames.push_back({uint8_t(20 + i * 5), 90, 200, 255});
    std::vector<uint8_t> clip;
    ASSERT_TRUE(movie::WriteClip(spec, &clip, nullptr));
    streamtest::ScratchFolder scratch;
    ASSERT_TRUE(metatest::WriteHostFile(scratch.Host("tv.nut"), streamtest::Bytes(clip.begin(), clip.end())));
    LetGoMovies list;
    LetGoMovies::SetCurrent(&list);
    {
        HeldPictures held(1);
        PlayingMovie playing;
        ASSERT_TRUE(playing.Open("tv.nut"));
        playing.handle->WaitForDecoding();
        auto letGo = std::async(std::launch::async, [&] { playing.handle.reset(); });
        ASSERT_EQ(letGo.wait_for(std::chrono::minutes(2)), std::future_status::ready);
        ConsoleCapture console;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(list.CloseAll(std::chrono::milliseconds(300)));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1)) << "the wait has a deadline";
        EXPECT_EQ(console.Count("1 movie let go of still reads after 300 ms at shut-down"), 1u);
        EXPECT_EQ(console.Lines().size(), 1u);
        EXPECT_EQ(list.Count(), 1u) << "the movie's file is not closed under it";
        held.Open();
        EXPECT_TRUE(list.CloseAll());
    }
    EXPECT_EQ(list.Count(), 0u);
    LetGoMovies::SetCurrent(nullptr);
}

TEST(LetGoMovies, WithoutAListAMovieLetGoOfEndsWhereItIsLetGoOf)
{
    movie::ClipSpec spec;
    spec.frames = {{81, 90, 240, 255}, {145, 54, 34, 255}, {60, 60, 60, 255}};
    std::vector<uint8_t> clip;
    ASSERT_TRUE(movie::WriteClip(spec, &clip, nullptr));
    streamtest::ScratchFolder scratch;
    ASSERT_TRUE(metatest::WriteHostFile(scratch.Host("tv.nut"), streamtest::Bytes(clip.begin(), clip.end())));
    ASSERT_EQ(LetGoMovies::Current(), nullptr);
    PlayingMovie playing;
    ASSERT_TRUE(playing.Open("tv.nut"));
    playing.handle.reset();
    // Nothing is left to close later through a file system that may be gone by then.
    CloseLetGoMovies(true);
}

} // namespace
