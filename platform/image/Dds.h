#pragma once
// The DDS picture file: "DDS ", a 124-byte header (size, flags, height, width, pitch or linear
// size, depth, level count, a 32-byte pixel format of flags, four characters, bit count and four
// channel masks, and the caps), then every level's packed rows, largest first. Formats are named
// by their four characters (DXT1 to DXT5, or a format number in their place) or by flags and masks.
// Cube maps, volumes and the extended header are not textures here and are refused.

#include "image/Image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace image {

constexpr uint32_t kDdsMagic = 0x20534444; // "DDS "
constexpr size_t kDdsHeaderSize = 128;      // magic included

// The view points into data, which must outlive it. Every length is checked against size.
bool ReadDds(const uint8_t* data, size_t size, ImageView& view, std::string& error);
// The header alone: format, sizes and level count, without checking that the levels are there.
bool ReadDdsHeader(const uint8_t* data, size_t size, Format& format, uint32_t& width, uint32_t& height,
                   uint32_t& levelCount, std::string& error);
// Writes all levels of the view.
bool WriteDds(const ImageView& view, std::vector<uint8_t>& out, std::string& error);

} // namespace image
