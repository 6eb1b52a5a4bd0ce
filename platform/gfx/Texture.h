#pragma once
// A texture of the device: a chain of levels of one format, each level half the one above (never
// below 1). Textures the engine fills (the managed, system-memory and scratch pools) keep every
// level in memory as the device's own copy; a back-end sends a changed level to the hardware when
// the texture is next bound. Render targets (the default pool) live on the hardware only and
// cannot be locked.
//
// Counted: Device::CreateTexture gives the caller one reference, each binding on the device
// holds one more, and the last Release frees the texture. Main thread only.

#include "gfx/Format.h"
#include "gfx/Pool.h"
#include "gfx/Result.h"
#include "image/Image.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace gfx {

// Texel memory that comes zeroed from the system (calloc) and is left as it comes: a big texture's
// pages are touched as its texels are written, not all in the frame that makes it.
template <class T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n)
    {
        if (void* p = std::calloc(n, sizeof(T)))
            return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, size_t) noexcept { std::free(p); }
    // Made without a value: already zero.
    template <class U>
    void construct(U*) noexcept
    {
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const ZeroedAllocator<U>&) const noexcept
    {
        return true;
    }
};

struct LevelDesc {
    Format mFormat = Format::kUnknown;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mUsage = 0;
    Pool mPool = Pool::kManaged;
};

// A locked level: rows (of blocks, for the block formats) mPitch bytes apart.
struct LockedRect {
    uint32_t mPitch = 0;
    uint8_t* mpBits = nullptr;
};

class Texture {
public:
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    uint32_t AddRef() { return ++mRefCount; }
    // The count left; 0 means the texture is gone.
    uint32_t Release();

    uint32_t GetLevelCount() const { return mLevelCount; }
    Format GetFormat() const { return mFormat; }
    uint32_t GetWidth() const { return mWidth; }
    uint32_t GetHeight() const { return mHeight; }
    uint32_t GetUsage() const { return mUsage; }
    Pool GetPool() const { return mPool; }
    // The number its device gave it (1 for the first texture a driver's devices made), for logs.
    uint32_t GetId() const { return mId; }
    bool HasMemory() const { return !mBytes.empty(); }

    // kInvalidCall for a level that does not exist.
    Result GetLevelDesc(uint32_t level, LevelDesc& desc) const;
    // kInvalidCall for a missing level, a level already locked, or a texture without memory.
    Result LockRect(uint32_t level, LockedRect& locked, uint32_t flags = 0);
    // kInvalidCall for a level that is not locked.
    Result UnlockRect(uint32_t level);
    bool IsLocked(uint32_t level) const { return level < mLevelCount && (mLockedLevels & (1u << level)) != 0; }
    bool IsAnyLevelLocked() const { return mLockedLevels != 0; }

    // The levels in memory, for the copy and file helpers (null without memory). Writing through
    // GetLevelData must be followed by MarkLevelChanged.
    image::ImageView View() const;
    uint8_t* GetLevelData(uint32_t level);
    const uint8_t* GetLevelData(uint32_t level) const;
    void MarkLevelChanged(uint32_t level);

protected:
    // levelCount must already be checked against the size (Device::CheckTextureRequest).
    Texture(uint32_t width, uint32_t height, uint32_t levelCount, uint32_t usage, Format format, Pool pool,
            bool keepMemory, uint32_t id);
    virtual ~Texture() = default;
    // A level's memory changed; the back-end sends it again at the next binding.
    virtual void OnLevelChanged(uint32_t) {}

private:
    Format mFormat;
    uint32_t mWidth;
    uint32_t mHeight;
    uint32_t mLevelCount;
    uint32_t mUsage;
    Pool mPool;
    uint32_t mId;
    uint32_t mRefCount = 1;
    uint32_t mLockedLevels = 0;
    uint32_t mReadOnlyLocks = 0;
    std::vector<uint8_t, ZeroedAllocator<uint8_t>> mBytes;
    size_t mOffsets[image::kMaxLevels + 1] = {};
};

} // namespace gfx
