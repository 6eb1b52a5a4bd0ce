#pragma once
// BMP picture files: 1, 4 and 8 bits with a palette, 16 and 32 bits with or without channel
// masks, 24 bits; bottom-up or top-down; no run-length compression; every header from OS/2's
// 12 bytes to version 5's, whose embedded colour profile is honoured. Pictures without alpha come
// out as kX8R8G8B8, those whose masks carry alpha as kA8R8G8B8.

#include "image/Image.h"

#include <string>
#include <vector>

namespace image {

bool ReadBmp(const uint8_t* data, size_t size, Image& image, std::string& error);
// image is kA8R8G8B8 (written with its alpha, 32 bits with masks) or kX8R8G8B8 (24 bits).
bool WriteBmp(const Image& image, std::vector<uint8_t>& out, std::string& error);

} // namespace image
