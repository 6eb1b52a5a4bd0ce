#pragma once
// Small pictures for the image tests, made in the test.

#include "image/Image.h"

#include <cstdint>
#include <vector>

namespace imagetest {

// width x height A8R8G8B8 texels whose channels differ everywhere: blue x*37, green y*53,
// red (x+y)*11, alpha (x*y*29 + 7).
inline image::Image Pattern(uint32_t width, uint32_t height, image::Format format = image::Format::kA8R8G8B8)
{
    image::Image picture;
    picture.Allocate(format, width, height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* t = &picture.mPixels[(size_t(y) * width + x) * 4];
            t[0] = uint8_t(x * 37), t[1] = uint8_t(y * 53), t[2] = uint8_t((x + y) * 11);
            t[3] = format == image::Format::kX8R8G8B8 ? 0xFF : uint8_t(x * y * 29 + 7);
        }
    }
    return picture;
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

} // namespace imagetest
