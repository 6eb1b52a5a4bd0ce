#pragma once
// Which of the ten standard vertex elements a program reads, one bit each (bit 0 positions,
// bit 1 texture coordinates set 0, bit 2 normals, ... bit 9 texture coordinates set 2).

#include <cstdint>

struct VertexElementMask {
    uint32_t mBits = 0;

    VertexElementMask& Set(int bit)
    {
        mBits |= 1u << (unsigned(bit) & 31u);
        return *this;
    }
    VertexElementMask& Clear(int bit)
    {
        mBits &= ~(1u << (unsigned(bit) & 31u));
        return *this;
    }
};
