#pragma once
// A device on OpenGL drawing into a small hidden window, and the comparison of its back buffer
// with an expected picture in tests/fixtures/render within one level per channel.
// ZARN_WRITE_REFERENCES=1 writes the pictures instead (only on purpose, with the reason in the
// commit). Skips where the machine has no OpenGL 3.3.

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
        RenderDevice::ReleaseDevice();
        if (mWindow)
            SDL_DestroyWindow(mWindow);
        StaticResourceFixture::TearDown();
    }

    void Clear()
    {
        RenderDevice::GetDevice()->Clear(gfx::ClearFlag::kTarget | gfx::ClearFlag::kZBuffer, 0xFF202020u, 1.0f, 0);
    }

    // The back buffer against the expected picture of that name.
    void ExpectPicture(const std::string& name)
    {
        gfx::Image picture;
        ASSERT_EQ(RenderDevice::GetDevice()->ReadPicture(gfx::Picture::kBackBuffer, picture), gfx::Result::kOk);
        const std::string path = std::string(ZARN_FIXTURES) + "/render/" + name + ".png";
        image::ImageView view;
        ASSERT_TRUE(view.SetPackedLevels(gfx::Format::kA8B8G8R8, picture.mWidth, picture.mHeight, 1,
                                         picture.mPixels.data(), picture.mPixels.size()));
        if (std::getenv("ZARN_WRITE_REFERENCES")) {
            std::vector<uint8_t> png;
            std::string error;
            ASSERT_TRUE(image::WriteImage(image::FileKind::kPng, view, png, error)) << error;
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
            return;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << "no expected picture " << path;
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        image::Image storage;
        image::ImageView expected;
        image::ImageInfo info;
        std::string error;
        ASSERT_TRUE(image::ReadImage(file.data(), file.size(), storage, expected, info, error)) << error;
        ASSERT_EQ(expected.mWidth, picture.mWidth);
        ASSERT_EQ(expected.mHeight, picture.mHeight);
        std::vector<float> want(size_t(mWidth) * mHeight * 4), got(want.size());
        image::DecodeTexels(expected.mFormat, expected.mLevels[0].mpData, expected.mLevels[0].mPitch, mWidth, mHeight,
                            want.data());
        image::DecodeTexels(gfx::Format::kA8B8G8R8, picture.mPixels.data(), mWidth * 4, mWidth, mHeight, got.data());
        int worst = 0;
        for (size_t i = 0; i < want.size(); ++i)
            worst = std::max(worst, std::abs(int(std::lround(want[i] * 255.0f)) - int(std::lround(got[i] * 255.0f))));
        EXPECT_LE(worst, 1) << name << " differs from its expected picture by " << worst << " levels";
    }

    uint32_t mWidth;
    uint32_t mHeight;
    SDL_Window* mWindow = nullptr;
};
