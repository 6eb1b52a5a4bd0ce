/*
 * Keeps a buffer's contents in memory it owns and lends out a pointer into them between Lock and
 * Unlock, one lock at a time. OnLock and OnUnlock are called around that span with the range and
 * flags.
 */
#include "gfx/Buffer.h"

#include <cstring>
#include <new>

namespace gfx {

Buffer::Buffer(uint32_t length, uint32_t usage, Pool pool, uint32_t id, uint8_t* bytes)
    : mLength(length), mUsage(usage), mPool(pool), mId(id), mpBytes(bytes)
{
}

Buffer::~Buffer()
{
    delete[] mpBytes;
}

uint8_t* Buffer::AllocateBytes(uint32_t length)
{
    auto* bytes = new (std::nothrow) uint8_t[length];
    if (bytes)
        std::memset(bytes, 0, length);
    return bytes;
}

uint32_t Buffer::Release()
{
    const uint32_t left = --mRefCount;
    if (left == 0)
        delete this;
    return left;
}

Result Buffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags)
{
    if (data == nullptr)
        return Result::kInvalidCall;
    *data = nullptr;
    // Subtracting from mLength avoids the wrap that offset + size could have.
    if (mbLocked || offset > mLength || size > mLength - offset)
        return Result::kInvalidCall;
    mbLocked = true;
    mLockOffset = offset;
    // Size 0 means the rest: length 100 and offset 40 give 60. OnLock still receives the 0,
    // OnUnlock the 60.
    mLockSize = size == 0 ? mLength - offset : size;
    mLockFlags = flags;
    OnLock(offset, size, flags);
    *data = mpBytes + offset;
    return Result::kOk;
}

Result Buffer::Unlock()
{
    if (!mbLocked)
        return Result::kInvalidCall;
    mbLocked = false;
    OnUnlock(mLockOffset, mLockSize, mLockFlags);
    return Result::kOk;
}

} // namespace gfx
