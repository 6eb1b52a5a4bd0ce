#pragma once
// A device on OpenGL drawing into a small hidden window, and the comparison of its back buffer
// with an expected picture in tests/fixtures/render within one level per channel.
// ZARN_WRITE_REFERENCES=1 writes the pictures instead (only on purpose, with the reason in the
// commit). Skips where the machine has no OpenGL 3.3.

#include "ExpectPicture.h"
#include "StaticResourceFixture.h"

#include "image/ImageFile.h"
#include "image/PixelFormat.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

class GlPictureFixture : public StaticResourceFixture {
protected:
    GlPictureFixture(uint32_t width, uint32_t height) : mWidth(width), mHeight(height) {}

    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        StaticResourceFixture::SetUp();
        if (!RenderDevice::StartDriver())
            GTEST_SKIP() << RenderDevice::GetDriverError();
        mWindow = SDL_CreateWindow("pictures", 0, 0, int(mWidth), int(mHeight), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!mWindow)
            GTEST_SKIP() << SDL_GetError();
        mPrefs.Set("Window Size", Vector2(float(mWidth), float(mHeight)));
        ASSERT_TRUE(RenderDevice::CreateDevice(mWindow));
    }

    void TearDown() override
    {
        mTextures.clear();
        ReleaseDeviceAndEffects();
        if (mWindow)
            SDL_DestroyWindow(mWindow);
        StaticResourceFixture::TearDown();
    }

    void Clear()
    {
        RenderDevice::GetDevice()->Clear(gfx::ClearFlag::kTarget | gfx::ClearFlag::kZBuffer, 0xFF202020u, 1.0f, 0);
    }

    // The back buffer against the expected picture of that name.
    void ExpectPicture(const std::string& name) { ExpectBackBufferPicture(name, mWidth, mHeight); }

    uint32_t mWidth;
    uint32_t mHeight;
    SDL_Window* mWindow = nullptr;
};
