#pragma once
// The context of one animation load, handed to every value's Serialize: the stream being read
// and the scratch block from which packed tracks carve their data.

#include <cstdint>

class MetaStream;

struct LinearAllocator {
    MetaStream* mpStream = nullptr;
    uint8_t* mpBase = nullptr;
    int32_t mCapacity = 0;
    int32_t mUsed = 0;
};
