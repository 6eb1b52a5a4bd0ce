#pragma once
// Little-endian IEEE float fields of the stored forms, whatever the host's byte order.

#include <bit>
#include <cstdint>

inline void StoreFloatLE(uint8_t* out, float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    out[0] = static_cast<uint8_t>(bits);
    out[1] = static_cast<uint8_t>(bits >> 8);
    out[2] = static_cast<uint8_t>(bits >> 16);
    out[3] = static_cast<uint8_t>(bits >> 24);
}

inline float LoadFloatLE(const uint8_t* in)
{
    const uint32_t bits = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
    return std::bit_cast<float>(bits);
}
