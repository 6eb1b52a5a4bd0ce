/*
 * Serves a movie from a block of bytes through the MovieSource interface, copying from a read
 * position that stays between 0 and the block's size.
 */
#pragma once
// A movie held in memory that the caller keeps alive: clips made at run time, tests, tools.

#include "movie/MovieTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace movie {

class MemorySource : public MovieSource {
public:
    MemorySource(const uint8_t* data, size_t size) : mpData(data), mSize(size) {}

    int32_t Read(uint8_t* buffer, int32_t size) override
    {
        // The position cannot exceed mSize, so the subtraction does not wrap. With 10 bytes,
        // position 8 and size 4, 2 are copied.
        const size_t count = std::min<size_t>(size_t(std::max(size, 0)), mSize - mPosition);
        if (count == 0)
            return 0;
        std::memcpy(buffer, mpData + mPosition, count);
        mPosition += count;
        return int32_t(count);
    }
    bool Seek(int64_t position) override
    {
        if (position < 0 || uint64_t(position) > mSize)
            return false;
        mPosition = size_t(position);
        return true;
    }
    int64_t Size() const override { return int64_t(mSize); }
    size_t Position() const { return mPosition; }

private:
    const uint8_t* mpData;
    size_t mSize;
    size_t mPosition = 0;
};

} // namespace movie
