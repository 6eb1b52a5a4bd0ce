#pragma once
// The block compression formats DXT1 to DXT5: each 4x4 texel block is 8 bytes (DXT1: two 5:6:5
// end colours and 2-bit indices; a block whose first colour is not above the second has three
// colours and transparent black) or 16 (DXT2/3: 4-bit alpha per texel, then a four-colour block;
// DXT4/5: two end alphas and 3-bit indices, then a four-colour block). DXT2 and DXT4 decode as
// DXT3 and DXT5; their colours are stored premultiplied, which is the writer's concern.
//
// Pictures here are BGRA8 (gfx kA8R8G8B8 byte order). Partial blocks at the right and bottom
// edges are encoded from the texels that exist and decoded only where texels exist.

#include "gfx/Format.h"

#include <cstdint>

namespace image {

// 16 texels, row by row, four bytes each (blue, green, red, alpha).
void DecodeDxt1Block(const uint8_t* block, uint8_t* bgra);
void DecodeDxt3Block(const uint8_t* block, uint8_t* bgra);
void DecodeDxt5Block(const uint8_t* block, uint8_t* bgra);

// DXT1 keeps alpha as one bit: texels with alpha below 128 become transparent black.
void EncodeDxt1Block(const uint8_t* bgra, uint8_t* block);
void EncodeDxt3Block(const uint8_t* bgra, uint8_t* block);
void EncodeDxt5Block(const uint8_t* bgra, uint8_t* block);

// Whole levels; blockPitch is the bytes of one row of blocks. format is one of kDXT1 to kDXT5.
void DecodeDxt(gfx::Format format, const uint8_t* blocks, uint32_t blockPitch, uint32_t width, uint32_t height,
               uint8_t* bgra, uint32_t bgraPitch);
void EncodeDxt(gfx::Format format, const uint8_t* bgra, uint32_t bgraPitch, uint32_t width, uint32_t height,
               uint8_t* blocks, uint32_t blockPitch);

} // namespace image
