#pragma once
// PNG picture files through libpng. Colour comes out as kA8R8G8B8 or (without alpha)
// kX8R8G8B8, grey as kL8 or kA8L8, in sRGB as the file's colour chunks say (a file that says
// nothing is sRGB at every depth); 16-bit channels are reduced to 8.

#include "image/Image.h"

#include <string>
#include <vector>

namespace image {

bool ReadPng(const uint8_t* data, size_t size, Image& image, std::string& error);
// kA8R8G8B8 or kX8R8G8B8 (written without alpha), kL8 or kA8L8.
bool WritePng(const Image& image, std::vector<uint8_t>& out, std::string& error);

} // namespace image
