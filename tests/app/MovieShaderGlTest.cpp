// A decoded movie frame drawn through the frame program on OpenGL and read back: studio-range
// black, a mid grey and full luma come out as the conversion says (nothing clamped before the
// framebuffer); a phone's 10-bit portrait movie from ffmpeg shows upright. Skips where the machine
// has no OpenGL 3.3.
#include "HandMovieClock.h"

#include "app/movies/MovieLibrary.h"
#include "app/movies/MoviePlayer.h"
#include "meta/MetaSerializeTestUtil.h"
#include "meta/MetaStreamTestUtil.h"
#include "movie/MovieWriter.h"
#include "foundation/RealTools.h"
#include "render/device/RenderDevice.h"
#include "render/movie/MovieTextures.h"
#include "joints/RenderJointsAlone.h"
#include "render/device/RenderPreferences.h"

#include "gfx/Device.h"
#include "gfx/Draw.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

namespace RD = RenderDevice;

// The conversion of one sample to a framebuffer level, as the frame program computes it.
int Expected(int channel, int y, int cb, int cr)
{
    const double Y = y / 255.0, Cr = cr / 255.0, Cb = cb / 255.0;
    const double crc[3] = {1.595794678, -0.813476563, 0.0};
    const double crb[3] = {0.0, -0.391448975, 2.017822266};
    const double adj[3] = {-0.87065506, 0.529705048, -1.081668854};
    const double p = Y * 1.164123535 + crc[channel] * Cr + crb[channel] * Cb + adj[channel];
    return int(std::lround(std::clamp(p, 0.0, 1.0) * 255.0));
}

class MovieShaderGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        RD::ResetState();
        // The device alone, over the test's preferences.
        RD::SetAloneForTest(true);
        spTest = this;
        mRenderJoints->GetPreferences = [] { return static_cast<RenderPreferences*>(&spTest->mPrefs); };
        if (!RD::StartDriver())
            GTEST_SKIP() << RD::GetDriverError();
        mWindow = SDL_CreateWindow("movie", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!mWindow)
            GTEST_SKIP() << SDL_GetError();
        mPrefs.Set("Window Size", Vector2(16.0f, 16.0f));
        ASSERT_TRUE(RD::CreateDevice(mWindow));
    }
    void TearDown() override
    {
        RD::ReleaseDevice();
        if (mWindow)
            SDL_DestroyWindow(mWindow);
        RD::ResetState();
        RD::SetDriver(nullptr);
        RD::SetAloneForTest(false);
    }

    // The frame on screen drawn over the whole back buffer; the centre pixel, RGBA.
    std::array<int, 4> DrawFrame(MoviePlayer& player)
    {
        gfx::Device* device = RD::GetDevice();
        device->Clear(gfx::ClearFlag::kTarget | gfx::ClearFlag::kZBuffer, 0xFF808080u, 1.0f, 0);
        struct Vertex {
            float x, y, z;
            uint32_t colour;
            float u, v;
        } quad[4] = {{-1, -1, 0.5f, 0xFFFFFFFFu, 0, 1}, {-1, 1, 0.5f, 0xFFFFFFFFu, 0, 0},
                     {1, -1, 0.5f, 0xFFFFFFFFu, 1, 1}, {1, 1, 0.5f, 0xFFFFFFFFu, 1, 0}};
        RD::SetRenderState(gfx::RenderState::kCullMode, gfx::Cull::kNone);
        RD::SetRenderState(gfx::RenderState::kZEnable, 0);
        RD::SetFVF(gfx::Fvf::kPositionColourTex1);
        MovieTextures::BindForDraw(player.mFrameBuffers);
        EXPECT_EQ(device->DrawPrimitiveUP(gfx::PrimitiveType::kTriangleStrip, 2, quad, sizeof(Vertex)), gfx::Result::kOk)
            << device->GetLastError();
        MovieTextures::UnbindAfterDraw();
        gfx::Image& picture = mPicture;
        EXPECT_EQ(device->ReadPicture(gfx::Picture::kBackBuffer, picture), gfx::Result::kOk);
        const size_t at = (size_t(8) * picture.mWidth + 8) * 4;
        return {picture.mPixels[at], picture.mPixels[at + 1], picture.mPixels[at + 2], picture.mPixels[at + 3]};
    }

    // What the last DrawFrame read back.
    std::array<int, 3> PixelAt(uint32_t x, uint32_t y) const
    {
        const size_t at = (size_t(y) * mPicture.mWidth + x) * 4;
        return {mPicture.mPixels[at], mPicture.mPixels[at + 1], mPicture.mPixels[at + 2]};
    }

    gfx::Image mPicture;
    streamtest::ScratchFolder mFolder;
    RenderPreferenceValues mPrefs;
    // The device runs here without the app above it.
    RenderJointsAlone mRenderJoints;
    static inline MovieShaderGl* spTest = nullptr;
    SDL_Window* mWindow = nullptr;
};

TEST_F(MovieShaderGl, DecodedFramesConvertToTheirColours)
{
    // Y, Cb, Cr: video black, a mid grey, full luma, and a saturated red.
    const movie::ClipFrame frames[] = {{16, 128, 128, 255}, {128, 128, 128, 255}, {255, 128, 128, 255},
                                       {81, 90, 240, 255}};
    movie::ClipSpec spec;
    spec.frames.assign(std::begin(frames), std::end(frames));
    std::vector<uint8_t> clip;
    std::string error;
    ASSERT_TRUE(movie::WriteClip(spec, &clip, &error)) << error;
    ASSERT_TRUE(metatest::WriteHostFile(mFolder.Host("card.nut"), streamtest::Bytes(clip.begin(), clip.end())));

    // The movie's clock moves by hand, one frame (40 ms) at a time.
    HandMovieClock clock;
    clock.OpenMoviesOnIt();
    // Owned here, so that a failed check leaves no player to the tests after it.
    auto player = std::make_unique<MoviePlayer>();
    player->SetLooping(true);
    player->SetPlaying(true);
    player->SetMovieName("card.nut");
    // Nothing opens while the delay runs; the update after it starts the open off the frame loop,
    // which may end before that update returns on a busy machine.
    for (int i = 0; i < MoviePlayer::kOpenDelay; ++i)
        player->Update();
    ASSERT_FALSE(player->IsOpen());
    player->Update();
    player->WaitForOpen();
    for (uint32_t shown = 1; shown <= std::size(frames); ++shown) {
        const movie::ClipFrame& frame = frames[shown - 1];
        player->Update();
        ASSERT_TRUE(player->IsOpen());
        ASSERT_EQ(player->mpMovie->CurrentFrame(), shown);
        clock.now += 40000;
        const std::array<int, 4> got = DrawFrame(*player);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], Expected(c, frame.y, frame.cb, frame.cr), 2)
                << "channel " << c << " of Y " << int(frame.y) << " Cb " << int(frame.cb) << " Cr " << int(frame.cr);
        EXPECT_EQ(got[3], 255);
    }
    EXPECT_EQ(Expected(0, 16, 128, 128), 1) << "video black is just above 0 in red";
    EXPECT_EQ(Expected(0, 255, 128, 128), 255) << "luma 1.0 passes 1.0";
    player.reset();
    MovieLibrary::SetOpenerForTest(nullptr);
}

// A 10-bit HEVC movie recorded on its side as a phone records a portrait movie (its track's matrix
// turns it a quarter turn clockwise), with a red box in the top-left quarter of what it stores: on
// screen the box is in the top-right quarter and the rest is white.
TEST_F(MovieShaderGl, APhonesPortraitMovieShowsUpright)
{
    const std::string path = mFolder.Host("portrait.mp4");
    ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i color=c=white:size=64x32:rate=25,format=rgb24,"
                               "drawbox=x=0:y=0:w=32:h=16:color=red:t=fill -t 0.2 -c:v libx265 -pix_fmt yuv420p10le "
                               "-x265-params log-level=error " + path,
                               path + ".log"));
    // The matrix in the track's header, as the phone writes it.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const size_t header = bytes.find("tkhd");
    ASSERT_NE(header, std::string::npos);
    const uint8_t turn[36] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0x20, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0};
    bytes.replace(header + 44, sizeof(turn), reinterpret_cast<const char*>(turn), sizeof(turn));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    HandMovieClock clock;
    clock.OpenMoviesOnIt();
    auto player = std::make_unique<MoviePlayer>();
    player->SetPlaying(true);
    player->SetMovieName("portrait.mp4");
    for (int i = 0; i <= MoviePlayer::kOpenDelay; ++i)
        player->Update();
    player->WaitForOpen();
    player->Update();
    ASSERT_TRUE(player->IsOpen());
    ASSERT_EQ(player->mpMovie->CurrentFrame(), 1u);
    DrawFrame(*player);
    const struct {
        uint32_t x, y;
        bool red;
    } quarters[] = {{4, 4, false}, {12, 4, true}, {4, 12, false}, {12, 12, false}};
    for (const auto& q : quarters) {
        const std::array<int, 3> got = PixelAt(q.x, q.y);
        EXPECT_GE(got[0], 230) << q.x << "," << q.y;
        EXPECT_NEAR(got[1], q.red ? 0 : 255, 25) << q.x << "," << q.y;
        EXPECT_NEAR(got[2], q.red ? 0 : 255, 25) << q.x << "," << q.y;
    }
    player.reset();
    MovieLibrary::SetOpenerForTest(nullptr);
}

} // namespace
