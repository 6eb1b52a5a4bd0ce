#pragma once
// What the image layer knows of each texel format (gfx/Format.h gives the byte layouts): the
// sizes of rows and levels, and the conversion of texels to and from four floats each (red,
// green, blue, alpha in 0..1; the signed channels of the bump formats in -1..1). Every copy between
// two formats goes through the floats, so an 8-bit channel survives a round trip exactly.

#include "gfx/Format.h"

#include <cstdint>

namespace image {

using gfx::Format;

// The largest level side the layer makes or reads, and the most levels a chain can have.
constexpr uint32_t kMaxDimension = 8192;
constexpr uint32_t kMaxLevels = 14;

// Texture formats (the depth formats are not pictures).
bool IsKnownFormat(Format format);
bool IsBlockCompressed(Format format);
// Whether the format stores alpha (DXT1 counts: its transparent texels).
bool HasAlpha(Format format);
// Bytes of one texel, 0 for the block formats; bytes of one 4x4 block, 0 for the others.
uint32_t BytesPerTexel(Format format);
uint32_t BytesPerBlock(Format format);
// A level's rows as stored: the bytes of one row (of blocks), how many rows (of blocks), and the
// whole level. Rows are packed; 0 for an unknown format.
uint32_t RowPitch(Format format, uint32_t width);
uint32_t RowCount(Format format, uint32_t height);
uint64_t LevelBytes(Format format, uint32_t width, uint32_t height);
// The side of a level (never below 1) and the length of a full chain down to 1x1.
inline uint32_t LevelDimension(uint32_t size, uint32_t level) { return level >= 32 || (size >> level) == 0 ? 1 : size >> level; }
uint32_t FullLevelCount(uint32_t width, uint32_t height);
// "A8R8G8B8", "DXT5", ... for messages; "unknown" for anything else.
const char* FormatName(Format format);

// width x height texels from rows pitch bytes apart into four floats each, rows packed, top row
// first. The format must be known.
void DecodeTexels(Format format, const uint8_t* source, uint32_t pitch, uint32_t width, uint32_t height, float* texels);
// The other way; values outside a channel's range are clamped.
void EncodeTexels(Format format, const float* texels, uint32_t width, uint32_t height, uint8_t* dest, uint32_t pitch);

} // namespace image
