// The device on OpenGL: what a frame presents. Skips where the machine has no OpenGL 3.3.

#include "RenderDeviceFixture.h"

#include <SDL.h>

#include <cstdlib>

using namespace gfx;
namespace RD = RenderDevice;

namespace {

class RenderDeviceGl : public RenderDeviceFixture {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        RenderDeviceFixture::SetUp();
        if (!RD::StartDriver())
            GTEST_SKIP() << RD::GetDriverError();
        mWindow = SDL_CreateWindow("render test", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!mWindow)
            GTEST_SKIP() << SDL_GetError();
    }

    void TearDown() override
    {
        // The device goes before its window, and the driver (which holds the video system) after.
        RD::ResetState();
        if (mWindow)
            SDL_DestroyWindow(mWindow);
        RD::ReleaseDevice();
        RenderDeviceFixture::TearDown();
    }

    SDL_Window* mWindow = nullptr;
};

TEST_F(RenderDeviceGl, ThePresentedPictureShowsTheBackgroundColourOfThePreferences)
{
    mPrefs.Set("Window Size", Vector2(64, 48));
    mPrefs.Set("Background Color", Color(0.2f, 0.4f, 0.8f, 1.0f));
    ASSERT_TRUE(RD::CreateDevice(mWindow));
    EXPECT_EQ(RD::GetDeviceWindow(), mWindow);
    RD::ClearTargetAndDepth();
    ASSERT_TRUE(RD::BeginScene());
    RD::EndScene();
    ASSERT_EQ(RD::Present(), Result::kOk);

    Image picture;
    ASSERT_EQ(RD::GetDevice()->ReadPicture(Picture::kPresented, picture), Result::kOk);
    ASSERT_EQ(picture.mWidth, 64u);
    ASSERT_EQ(picture.mHeight, 48u);
    const uint8_t expected[3] = {51, 102, 204}; // each channel times 255, truncated
    for (size_t pixel : {size_t(0), size_t(64 * 24 + 32), size_t(64 * 48 - 1)}) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(picture.mPixels[pixel * 4 + c], expected[c]) << "pixel " << pixel << " channel " << c;
    }

    // A new colour through the preferences shows at the next frame.
    mPrefs.Set("Background Color", Color(1, 0, 0, 1));
    mPrefs.ProcessModified();
    RD::ClearTargetAndDepth();
    ASSERT_EQ(RD::Present(), Result::kOk);
    ASSERT_EQ(RD::GetDevice()->ReadPicture(Picture::kPresented, picture), Result::kOk);
    EXPECT_EQ(picture.mPixels[0], 255);
    EXPECT_EQ(picture.mPixels[1], 0);
}

TEST_F(RenderDeviceGl, AWindowSizeChangeResetsTheDeviceAtTheNextPresent)
{
    mPrefs.Set("Window Size", Vector2(64, 48));
    ASSERT_TRUE(RD::CreateDevice(mWindow));
    RD::SetWindowSize(Vector2(32, 16));
    RD::SetBlendMode(RD::kBlendAdd);
    ASSERT_EQ(RD::Present(), Result::kOk);
    EXPECT_TRUE(RD::IsDeviceReady());
    EXPECT_EQ(RD::GetDevice()->GetPresentParameters().mBackBufferWidth, 32u);
    uint32_t blending = 1;
    ASSERT_TRUE(RD::GetRenderState(RenderState::kAlphaBlendEnable, blending));
    EXPECT_EQ(blending, 0u); // a reset brings the states back to their defaults
}

} // namespace
