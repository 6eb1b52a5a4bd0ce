#pragma once
// TGA picture files: true colour of 16, 24 or 32 bits, grey of 8 or 16 bits (with alpha) and
// colour-mapped 8-bit indices, plain or run-length encoded, in either row order. 16 and 32 bits
// come out as kA8R8G8B8 when they carry alpha, 24 bits as kX8R8G8B8, grey as kL8 or kA8L8.

#include "image/Image.h"

#include <string>
#include <vector>

namespace image {

// TGA has no magic number: a header that is not a TGA picture's fails here.
bool LooksLikeTga(const uint8_t* data, size_t size);
bool ReadTga(const uint8_t* data, size_t size, Image& image, std::string& error);
// image is kA8R8G8B8 (32 bits) or kX8R8G8B8 (24 bits), written uncompressed, top row first.
bool WriteTga(const Image& image, std::vector<uint8_t>& out, std::string& error);

} // namespace image
