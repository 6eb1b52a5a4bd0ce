/*
 * Values are assembled from single bytes by shifting, so pointers need no alignment; the caller
 * guarantees the full width is accessible.
 */
#pragma once
// Little-endian loads and stores of the stored layouts, whatever the host's byte order.

#include <cstdint>

constexpr uint16_t LoadU16LE(const uint8_t* p)
{
    return uint16_t(uint32_t(p[0]) | uint32_t(p[1]) << 8);
}

constexpr uint32_t LoadU32LE(const uint8_t* p)
{
    // Each byte is widened to unsigned first: a promoted int shifted by 24 would reach the sign
    // bit from 0x80 up.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint64_t LoadU64LE(const uint8_t* p)
{
    return uint64_t(LoadU32LE(p)) | uint64_t(LoadU32LE(p + 4)) << 32;
}

constexpr int32_t LoadI32LE(const uint8_t* p)
{
    // Bytes FE FF FF FF give -2.
    return int32_t(LoadU32LE(p));
}

constexpr void StoreU16LE(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

constexpr void StoreU32LE(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

constexpr void StoreU64LE(uint8_t* p, uint64_t v)
{
    StoreU32LE(p, uint32_t(v));
    StoreU32LE(p + 4, uint32_t(v >> 32));
}
