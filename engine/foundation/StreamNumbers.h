#pragma once
// Little-endian numbers through any stream that moves raw bytes (ReadData and WriteData give the
// bytes moved): the stored form of counts, sizes and symbols. Each answers false when the stream
// could not move all the bytes; a failed read leaves the value alone.

#include "foundation/ByteOrder.h"

#include <cstdint>

template <class Stream>
bool WriteU32LE(Stream& stream, uint32_t value)
{
    uint8_t bytes[4];
    StoreU32LE(bytes, value);
    return stream.WriteData(bytes, 4) == 4;
}

template <class Stream>
bool WriteU64LE(Stream& stream, uint64_t value)
{
    uint8_t bytes[8];
    StoreU64LE(bytes, value);
    return stream.WriteData(bytes, 8) == 8;
}

template <class Stream>
bool ReadU32LE(Stream& stream, uint32_t& value)
{
    uint8_t bytes[4];
    if (stream.ReadData(bytes, 4) != 4)
        return false;
    value = LoadU32LE(bytes);
    return true;
}

template <class Stream>
bool ReadI32LE(Stream& stream, int32_t& value)
{
    uint8_t bytes[4];
    if (stream.ReadData(bytes, 4) != 4)
        return false;
    value = LoadI32LE(bytes);
    return true;
}

template <class Stream>
bool ReadU64LE(Stream& stream, uint64_t& value)
{
    uint8_t bytes[8];
    if (stream.ReadData(bytes, 8) != 8)
        return false;
    value = LoadU64LE(bytes);
    return true;
}
