#pragma once
// Little-endian IEEE float fields of the stored forms, whatever the host's byte order.

#include "foundation/ByteOrder.h"

#include <bit>
#include <cstdint>

inline void StoreFloatLE(uint8_t* out, float value)
{
    StoreU32LE(out, std::bit_cast<uint32_t>(value));
}

inline float LoadFloatLE(const uint8_t* in)
{
    return std::bit_cast<float>(LoadU32LE(in));
}
