#pragma once
// Pixel formats and the two index formats, numbered as the renderer's tables name them. The
// block-compressed ones carry the four characters of their name as a little-endian word. The
// image layer reads and writes pictures in these same formats, so this header stands on its own.
//
// Texel layouts are byte orders in memory: kA8R8G8B8 is blue, green, red, alpha; kR8G8B8 is blue,
// green, red; kA8B8G8R8 is red, green, blue, alpha; kA8L8 is luminance, then alpha; kV8U8 is U,
// then V (signed); kX8L8V8U8 is U, V (signed), luminance, unused; kL6V5U5 is one little-endian
// 16-bit word with U in bits 0-4, V in bits 5-9 (both signed) and luminance in bits 10-15.

#include <cstdint>

namespace gfx {

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

enum class Format : uint32_t {
    kUnknown = 0,
    kR8G8B8 = 20,
    kA8R8G8B8 = 21,
    kX8R8G8B8 = 22,
    kA8 = 28,
    kA8B8G8R8 = 32,
    kX8B8G8R8 = 33,
    kL8 = 50,
    kA8L8 = 51,
    kV8U8 = 60,
    kL6V5U5 = 61,
    kX8L8V8U8 = 62,
    kD24S8 = 75,
    kD24X8 = 77,
    kD16 = 80,
    kIndex16 = 101, // index buffers: 16-bit indices
    kIndex32 = 102, // index buffers: 32-bit indices
    kDXT1 = FourCC('D', 'X', 'T', '1'),
    kDXT2 = FourCC('D', 'X', 'T', '2'),
    kDXT3 = FourCC('D', 'X', 'T', '3'),
    kDXT4 = FourCC('D', 'X', 'T', '4'),
    kDXT5 = FourCC('D', 'X', 'T', '5'),
};

} // namespace gfx
