#include "animation/LinearAllocator.h"

void* LinearAllocator::Alloc(uint32_t size)
{
    if (mpBase == nullptr || mUsed < 0 || mUsed > mCapacity)
        return nullptr;
    const uint32_t left = uint32_t(mCapacity - mUsed);
    if (size > left)
        return nullptr;
    void* piece = mpBase + mUsed;
    // The rounding of the last piece may reach past a block whose size is not a multiple of 4;
    // the piece itself lies inside, and nothing fits after it.
    const uint32_t rounded = (size + 3) & ~uint32_t(3);
    mUsed += int32_t(rounded < left ? rounded : left);
    return piece;
}
