/*
 * Keeps a file's bytes in separately allocated blocks of equal size, reached through an array of
 * pointers that grows by doubling. Read and Write split a request at block boundaries: position
 * divided by kBlockSize picks the block, the remainder the place in it. Write raises the size when
 * the position passes the old end, and Seek clamps to that size. Growth reallocates only the
 * pointer array, so the blocks keep their addresses until Close frees them.
 */
#include "meta/FileMemory.h"

#include "foundation/Heap.h"

#include <algorithm>
#include <climits>
#include <cstring>

FileMemory::FileMemory()
{
    mFlags = kFlagReadable | kFlagWritable;
}

FileMemory::~FileMemory()
{
    // Close frees the blocks but keeps the pointer array for reuse, so the array needs its own
    // Free here.
    Close();
    GetHeap().Free(mpBlocks);
}

bool FileMemory::Open(const String&, int, uint32_t)
{
    return true;
}

bool FileMemory::Close()
{
    for (int i = 0; i < mBlockCount; ++i)
        GetHeap().Free(mpBlocks[i]);
    // The array and its capacity stay, with freed pointers in the slots. A zero count makes
    // GrowBlockArray clear each slot before it is used again.
    mBlockCount = 0;
    mPosition = 0;
    mSize = 0;
    return true;
}

int FileMemory::Seek(int offset, int origin)
{
    // Held in 64 bits so the sum cannot wrap before the clamp. With size 100, offset 30 from the
    // end gives 70, and offset 500 from the start gives 100.
    int64_t pos = mPosition;
    if (origin == kSeekSet)
        pos = offset;
    else if (origin == kSeekCur)
        pos = int64_t(mPosition) + offset;
    else if (origin == kSeekEnd)
        pos = int64_t(mSize) - offset;
    mPosition = int(std::clamp<int64_t>(pos, 0, mSize));
    return mPosition;
}

int FileMemory::Read(void* buffer, int count)
{
    if (buffer == nullptr || count <= 0)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int done = 0;
    while (done < count && mPosition < mSize) {
        const int block = mPosition / kBlockSize;
        const int inBlock = mPosition % kBlockSize;
        // The smallest of what is still wanted, what is left of the block and what is left of the
        // file. In a long file, 100 bytes at position 65500 are read as 36 and then 64.
        const int step = std::min({count - done, kBlockSize - inBlock, mSize - mPosition});
        const uint8_t* src = block < mBlockCount ? mpBlocks[block] : nullptr;
        if (src != nullptr)
            std::memcpy(out + done, src + inBlock, size_t(step));
        else
            std::memset(out + done, 0, size_t(step)); // a gap reads as zeros, never as stale memory
        done += step;
        mPosition += step;
    }
    return done;
}

const uint8_t* FileMemory::LendBytes(int offset, int count)
{
    // Compared by subtraction, since offset + count could overflow.
    if (offset < 0 || count <= 0 || offset > mSize - count)
        return nullptr;
    const int block = offset / kBlockSize;
    const int inBlock = offset % kBlockSize;
    if (count > kBlockSize - inBlock || block >= mBlockCount || mpBlocks[block] == nullptr)
        return nullptr;
    return mpBlocks[block] + inBlock;
}

bool FileMemory::GrowBlockArray(int blockCount)
{
    if (blockCount <= mBlockCapacity) {
        for (; mBlockCount < blockCount; ++mBlockCount)
            mpBlocks[mBlockCount] = nullptr;
        return true;
    }
    int capacity = mBlockCapacity > 0 ? mBlockCapacity : 8;
    while (capacity < blockCount)
        capacity *= 2;
    void* grown = GetHeap().Realloc(mpBlocks, uint32_t(capacity) * uint32_t(sizeof(uint8_t*)));
    // The members change only after success, so on failure mpBlocks and mBlockCapacity still
    // describe the old array.
    if (grown == nullptr)
        return false;
    mpBlocks = static_cast<uint8_t**>(grown);
    mBlockCapacity = capacity;
    for (; mBlockCount < blockCount; ++mBlockCount)
        mpBlocks[mBlockCount] = nullptr;
    return true;
}

int FileMemory::Write(const void* buffer, int count)
{
    if (buffer == nullptr || count <= 0)
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    // Most writes are a few bytes into the block that holds the position; the last block ends
    // one past the 32-bit position range, which such a write may not reach either.
    const int at = mPosition / kBlockSize;
    const int inAt = mPosition % kBlockSize;
    if (count <= kBlockSize - inAt && count <= INT_MAX - mPosition && at < mBlockCount && mpBlocks[at] != nullptr) {
        std::memcpy(mpBlocks[at] + inAt, in, size_t(count));
        mPosition += count;
        // Overwriting bytes in the middle must not shrink the file, hence the maximum.
        mSize = std::max(mSize, mPosition);
        return count;
    }
    // Positions are 32-bit signed; a write never wraps them.
    count = int(std::min<int64_t>(count, int64_t(INT_MAX) - mPosition));
    int done = 0;
    while (done < count) {
        const int block = mPosition / kBlockSize;
        const int inBlock = mPosition % kBlockSize;
        // A failed allocation ends the loop, and the bytes stored up to then are still counted in
        // the result.
        if (block >= mBlockCount && !GrowBlockArray(block + 1))
            break;
        if (mpBlocks[block] == nullptr) {
            // Left unfilled: a seek never passes the end, so a new block starts at the end and
            // nothing past what was written in it is ever read.
            mpBlocks[block] = static_cast<uint8_t*>(GetHeap().Alloc(kBlockSize));
            if (mpBlocks[block] == nullptr)
                break;
        }
        const int step = std::min(count - done, kBlockSize - inBlock);
        std::memcpy(mpBlocks[block] + inBlock, in + done, size_t(step));
        done += step;
        mPosition += step;
        mSize = std::max(mSize, mPosition);
    }
    return done;
}

int FileMemory::CopyTo(FileInterface& dest)
{
    // Reads the blocks directly, so this file's own position never moves.
    for (int block = 0; block * kBlockSize < mSize; ++block) {
        const int length = std::min(kBlockSize, mSize - block * kBlockSize);
        const uint8_t* src = block < mBlockCount ? mpBlocks[block] : nullptr;
        if (src != nullptr)
            dest.Write(src, length);
        else
            dest.Seek(length, kSeekCur);
    }
    return mSize;
}
