/*
 * Reads the frame back from the device, then either encodes it as the new reference or decodes
 * both it and the stored PNG to floats and compares them channel by channel, alpha included.
 */
#pragma once
// The device's back buffer against the expected picture of that name in tests/fixtures/render,
// within one level per channel. ZARN_WRITE_REFERENCES=1 writes the picture instead (only on
// purpose, with the reason in the commit).

#include "image/ImageFile.h"
#include "image/PixelFormat.h"
#include "render/device/RenderDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The ASSERT macros return from this function alone, so a caller carries on after a failure here.
// Width and height must be the back buffer's own size: they set the buffer sizes and the row pitch
// below.
inline void ExpectBackBufferPicture(const std::string& name, uint32_t width, uint32_t height)
{
    gfx::Image picture;
    ASSERT_EQ(RenderDevice::GetDevice()->ReadPicture(gfx::Picture::kBackBuffer, picture), gfx::Result::kOk);
    const std::string path = std::string(ZARN_FIXTURES) + "/render/" + name + ".png";
    image::ImageView view;
    ASSERT_TRUE(view.SetPackedLevels(gfx::Format::kA8B8G8R8, picture.mWidth, picture.mHeight, 1,
                                     picture.mPixels.data(), picture.mPixels.size()));
    // Only the variable's presence is tested, so even a value of 0 selects writing.
    if (std::getenv("ZARN_WRITE_REFERENCES")) {
        std::vector<uint8_t> png;
        std::string error;
        ASSERT_TRUE(image::WriteImage(image::FileKind::kPng, view, png, error)) << error;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no expected picture " << path;
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    image::Image storage;
    image::ImageView expected;
    image::ImageInfo info;
    std::string error;
    ASSERT_TRUE(image::ReadImage(file.data(), file.size(), storage, expected, info, error)) << error;
    ASSERT_EQ(expected.mWidth, picture.mWidth);
    ASSERT_EQ(expected.mHeight, picture.mHeight);
    // Four floats a texel: a 32 by 16 picture gives 2048 in each buffer.
    std::vector<float> want(size_t(width) * height * 4), got(want.size());
    image::DecodeTexels(expected.mFormat, expected.mLevels[0].mpData, expected.mLevels[0].mPitch, width, height,
                        want.data());
    image::DecodeTexels(gfx::Format::kA8B8G8R8, picture.mPixels.data(), width * 4, width, height, got.data());
    int worst = 0;
    // Rounding to whole levels before subtracting makes the limit exact: 128 against 127 passes,
    // 130 against 128 fails.
    for (size_t i = 0; i < want.size(); ++i)
        worst = std::max(worst, std::abs(int(std::lround(want[i] * 255.0f)) - int(std::lround(got[i] * 255.0f))));
    EXPECT_LE(worst, 1) << name << " differs from its expected picture by " << worst << " levels";
}
