#pragma once
// A fresh OpenGL driver, hidden window and 16x8 device for each test, offscreen and in software
// unless the environment says otherwise; without OpenGL 3.3 the test skips. CreateDevice makes
// the device again (after the test let the first one go).
#include "gfx/GlDevice.h"
#include "gfx/GlDriver.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

class GlDeviceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        std::string error;
        mDriver = gfx::GlDriver::Create(error);
        if (!mDriver)
            GTEST_SKIP() << error;
        mWindow = SDL_CreateWindow("gl test", 0, 0, 16, 8, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!mWindow)
            GTEST_SKIP() << SDL_GetError();
        CreateDevice();
    }

    void TearDown() override
    {
        mDevice.reset();
        if (mWindow)
            SDL_DestroyWindow(mWindow);
        mDriver.reset();
    }

    void CreateDevice()
    {
        gfx::PresentParameters p;
        p.mBackBufferWidth = 16;
        p.mBackBufferHeight = 8;
        p.mBackBufferFormat = gfx::Format::kA8R8G8B8;
        p.mPresentationInterval = gfx::PresentInterval::kImmediate;
        ASSERT_EQ(mDriver->CreateDevice(0, gfx::DeviceType::kHal, mWindow, p, mDevice), gfx::Result::kOk);
    }

    std::unique_ptr<gfx::GlDriver> mDriver;
    SDL_Window* mWindow = nullptr;
    std::unique_ptr<gfx::Device> mDevice;
};
