/*
 * Moves 16-bit and 32-bit words through a MetaStream as little-endian bytes, whatever the host's
 * own order. The readers clear the result first, so a short read returns false with 0 in it
 * instead of a stale value.
 */
#include "animation/StreamWords.h"

#include "foundation/ByteOrder.h"
#include "meta/MetaStream.h"

namespace StreamWords {

bool ReadU16(MetaStream& stream, uint16_t& value)
{
    uint8_t bytes[2];
    value = 0;
    if (stream.ReadData(bytes, 2) != 2)
        return false;
    value = LoadU16LE(bytes);
    return true;
}

bool ReadU32(MetaStream& stream, uint32_t& value)
{
    uint8_t bytes[4];
    value = 0;
    if (stream.ReadData(bytes, 4) != 4)
        return false;
    value = LoadU32LE(bytes);
    return true;
}

bool WriteU16(MetaStream& stream, uint16_t value)
{
    uint8_t bytes[2];
    StoreU16LE(bytes, value);
    return stream.WriteData(bytes, 2) == 2;
}

bool WriteU32(MetaStream& stream, uint32_t value)
{
    uint8_t bytes[4];
    StoreU32LE(bytes, value);
    return stream.WriteData(bytes, 4) == 4;
}

} // namespace StreamWords
