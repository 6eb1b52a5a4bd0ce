#pragma once
// JPEG picture files through libjpeg: colour comes out as kX8R8G8B8, grey as kL8. CMYK pictures
// are refused.

#include "image/Image.h"

#include <string>
#include <vector>

namespace image {

bool ReadJpeg(const uint8_t* data, size_t size, Image& image, std::string& error);
// kA8R8G8B8 or kX8R8G8B8 (alpha dropped) or kL8, at the given quality (1 to 100).
bool WriteJpeg(const Image& image, int quality, std::vector<uint8_t>& out, std::string& error);

} // namespace image
