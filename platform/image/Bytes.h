/*
 * Reads and writes 16-bit and 32-bit little-endian fields one byte at a time, so neither the
 * host's byte order nor the pointer's alignment matters.
 */
#pragma once
// Little-endian fields of the picture files.

#include <cstdint>

namespace image {

inline uint32_t LoadU16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t LoadU32(const uint8_t* p) { return LoadU16(p) | LoadU16(p + 2) << 16; }
inline void StoreU16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v)
{
    StoreU16(p, v);
    StoreU16(p + 2, v >> 16);
}

} // namespace image
