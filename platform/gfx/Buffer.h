#pragma once
// Vertex and index buffers of the device: runs of bytes the engine fills through Lock and Unlock.
// Every buffer keeps its bytes in memory as the device's own copy, whatever its pool, so a lock
// always reaches them and a buffer outlives the device that made it. A back-end sends the locked
// range to the hardware at the unlock (the whole buffer after a discarding lock), and everything
// to a device that binds the buffer without having seen it.
//
// Counted as textures are: creation gives the caller one reference, each binding on a device
// holds one more, and the last Release frees the buffer. Main thread only.

#include "gfx/Format.h"
#include "gfx/Pool.h"
#include "gfx/Result.h"

#include <cstdint>

namespace gfx {

// The largest buffer a device makes.
constexpr uint32_t kMaxBufferLength = 1u << 28;
// Vertex streams 0 to kMaxStreams - 1.
constexpr uint32_t kMaxStreams = 10;

class Buffer {
public:
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    uint32_t AddRef() { return ++mRefCount; }
    // The count left; 0 means the buffer is gone.
    uint32_t Release();

    uint32_t GetLength() const { return mLength; }
    uint32_t GetUsage() const { return mUsage; }
    Pool GetPool() const { return mPool; }
    // The number its device gave it, for logs.
    uint32_t GetId() const { return mId; }

    // size 0 locks from offset to the end. kInvalidCall for a buffer already locked or a range
    // outside it; *data is then null.
    Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags = 0);
    // kInvalidCall when not locked.
    Result Unlock();
    bool IsLocked() const { return mbLocked; }

    // The bytes in memory, for the back-ends, for readers that never write and for tests.
    const uint8_t* GetData() const { return mpBytes; }

protected:
    // bytes: length bytes from AllocateBytes, owned from here on.
    Buffer(uint32_t length, uint32_t usage, Pool pool, uint32_t id, uint8_t* bytes);
    virtual ~Buffer();
    virtual void OnLock(uint32_t /*offset*/, uint32_t /*size*/, uint32_t /*flags*/) {}
    // The range the lock gave out, with the lock's flags: it changed unless kReadOnly is among them.
    virtual void OnUnlock(uint32_t /*offset*/, uint32_t /*size*/, uint32_t /*flags*/) {}

public:
    // Zero-filled memory for a buffer, or null when there is none to be had.
    static uint8_t* AllocateBytes(uint32_t length);

private:
    uint32_t mLength;
    uint32_t mUsage;
    Pool mPool;
    uint32_t mId;
    uint32_t mRefCount = 1;
    uint8_t* mpBytes;
    bool mbLocked = false;
    uint32_t mLockOffset = 0;
    uint32_t mLockSize = 0;
    uint32_t mLockFlags = 0;
};

class VertexBuffer : public Buffer {
protected:
    using Buffer::Buffer;
};

class IndexBuffer : public Buffer {
public:
    // Format::kIndex16 or Format::kIndex32.
    Format GetFormat() const { return mFormat; }

protected:
    IndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool, uint32_t id, uint8_t* bytes)
        : Buffer(length, usage, pool, id, bytes), mFormat(format)
    {
    }

private:
    Format mFormat;
};

} // namespace gfx
