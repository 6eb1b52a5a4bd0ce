// The video libraries come in with the first movie, not with the program: a program of the
// platform layer starts without them, and the first clip written and opened loads and uses them.
#include "MovieClips.h"
#include "movie/AvLibrary.h"
#include "movie/MovieLayer.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool Mapped(const char* soname)
{
    void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

#define AV_SONAME(library, major) "lib" #library ".so." AV_STRINGIFY(major)
constexpr const char* kFormat = AV_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kCodec = AV_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR);

// Runs in a process of its own (the death-test child re-runs only this test), so nothing an
// earlier test did has loaded the libraries.
[[noreturn]] void FirstMovieInAFreshProcess()
{
    const auto fail = [](const char* why) {
        std::fprintf(stderr, "%s\n", why);
        std::exit(1);
    };
    if (Mapped(kFormat) || Mapped(kCodec) || movie::IsAvLibraryLoaded())
        fail("the video libraries were loaded before any movie");
    movie::StartLayer();
    if (Mapped(kFormat))
        fail("starting the layer loaded the video libraries");
    movie::ClipSpec spec;
    spec.frames = {{81, 90, 240, 255}, {145, 54, 34, 255}};
    std::vector<uint8_t> bytes;
    std::string error;
    if (!movie::WriteClip(spec, &bytes, &error))
        fail(error.c_str());
    if (!Mapped(kFormat) || !Mapped(kCodec) || !movie::IsAvLibraryLoaded())
        fail("the first clip did not load the video libraries");
    FailingSource source(bytes);
    ManualClock clock;
    auto m = movie::Movie::Open(source, ManualClock::Read, &clock, &error);
    if (!m)
        fail(error.c_str());
    PlaneMemory memory;
    const movie::FrameBuffers fb = memory.Register(*m);
    if (m->FrameCount() != 2 || !m->DoFrame())
        fail("the first movie did not decode its first frame");
    bool firstColour = false;
    for (const auto& set : fb.sets)
        firstColour = firstColour || std::abs(set[int(movie::Plane::kY)].data[0] - 81) <= 4;
    if (!firstColour)
        fail("the first frame decoded to the wrong colour");
    std::exit(0);
}

TEST(AvLibraryTest, TheFirstMovieLoadsTheVideoLibraries)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FirstMovieInAFreshProcess(), ::testing::ExitedWithCode(0), "");
}

TEST(AvLibraryTest, LoadingAgainKeepsTheFirstResult)
{
    std::string error;
    ASSERT_TRUE(movie::LoadAvLibrary(&error)) << error;
    const auto open = movie::Av().avformat_open_input;
    EXPECT_TRUE(movie::LoadAvLibrary(nullptr));
    EXPECT_EQ(movie::Av().avformat_open_input, open);
    EXPECT_NE(open, nullptr);
}

} // namespace
