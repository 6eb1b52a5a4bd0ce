#pragma once
// The context of one animation load, handed to every value's Serialize: the stream being read
// and the scratch block from which compressed tracks carve their data. The animation keeps the
// block for its lifetime; tracks refer into it and never free it.

#include <cstdint>

class MetaStream;

struct LinearAllocator {
    MetaStream* mpStream = nullptr;
    uint8_t* mpBase = nullptr;
    int32_t mCapacity = 0;
    int32_t mUsed = 0;

    // The next size bytes of the block, the request rounded up to a multiple of 4 so that every
    // piece starts on a word. Null, and nothing used, when the block has not size bytes left or
    // there is no block; a request of 0 answers the current position. Inline: a load carves three
    // pieces for every track.
    void* Alloc(uint32_t size)
    {
        if (mpBase == nullptr || mUsed < 0 || mUsed > mCapacity)
            return nullptr;
        const uint32_t left = uint32_t(mCapacity - mUsed);
        if (size > left)
            return nullptr;
        void* piece = mpBase + mUsed;
        // The rounding of the last piece may reach past a block whose size is not a multiple of
        // 4; the piece itself lies inside, and nothing fits after it.
        const uint32_t rounded = (size + 3) & ~uint32_t(3);
        mUsed += int32_t(rounded < left ? rounded : left);
        return piece;
    }
};
