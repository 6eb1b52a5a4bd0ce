/*
 * Keeps the levels of a texture back to back in one block and hands out pointers into it. Locks
 * are bits in a mask, one per level, so different levels can be locked at once. Unlocking, or
 * MarkLevelChanged after a direct write, reports the level through OnLevelChanged.
 */
#include "gfx/Texture.h"

namespace gfx {

Texture::Texture(uint32_t width, uint32_t height, uint32_t levelCount, uint32_t usage, Format format, Pool pool,
                 bool keepMemory, uint32_t id)
    : mFormat(format), mWidth(width), mHeight(height), mLevelCount(levelCount), mUsage(usage), mPool(pool), mId(id)
{
    size_t offset = 0;
    for (uint32_t i = 0; i < levelCount; ++i) {
        mOffsets[i] = offset;
        offset += size_t(image::LevelBytes(format, image::LevelDimension(width, i), image::LevelDimension(height, i)));
    }
    // The entry past the last level is the total size: a 4x4 kA8R8G8B8 texture with 3 levels has
    // offsets 0, 64, 80 and 84.
    mOffsets[levelCount] = offset;
    if (keepMemory)
        mBytes.resize(offset);
}

uint32_t Texture::Release()
{
    // Held in a local because mRefCount is gone after the delete.
    const uint32_t left = --mRefCount;
    if (left == 0)
        delete this;
    return left;
}

Result Texture::GetLevelDesc(uint32_t level, LevelDesc& desc) const
{
    if (level >= mLevelCount)
        return Result::kInvalidCall;
    desc.mFormat = mFormat;
    desc.mWidth = image::LevelDimension(mWidth, level);
    desc.mHeight = image::LevelDimension(mHeight, level);
    desc.mUsage = mUsage;
    desc.mPool = mPool;
    return Result::kOk;
}

Result Texture::LockRect(uint32_t level, LockedRect& locked, uint32_t flags)
{
    // A refused lock leaves both masks and the caller's LockedRect untouched.
    if (level >= mLevelCount || IsLocked(level) || !HasMemory())
        return Result::kInvalidCall;
    mLockedLevels |= 1u << level;
    if (flags & LockFlag::kReadOnly)
        mReadOnlyLocks |= 1u << level;
    locked.mPitch = image::RowPitch(mFormat, image::LevelDimension(mWidth, level));
    locked.mpBits = mBytes.data() + mOffsets[level];
    return Result::kOk;
}

Result Texture::UnlockRect(uint32_t level)
{
    if (!IsLocked(level))
        return Result::kInvalidCall;
    // Read before the bits are cleared, or a read-only lock would be reported as a change.
    const bool readOnly = (mReadOnlyLocks & (1u << level)) != 0;
    mLockedLevels &= ~(1u << level);
    mReadOnlyLocks &= ~(1u << level);
    // The level already counts as unlocked when OnLevelChanged runs.
    if (!readOnly)
        OnLevelChanged(level);
    return Result::kOk;
}

image::ImageView Texture::View() const
{
    image::ImageView view;
    if (HasMemory())
        view.SetPackedLevels(mFormat, mWidth, mHeight, mLevelCount, mBytes.data(), mBytes.size());
    // Without memory this is still the default-constructed view.
    return view;
}

uint8_t* Texture::GetLevelData(uint32_t level)
{
    return HasMemory() && level < mLevelCount ? mBytes.data() + mOffsets[level] : nullptr;
}

const uint8_t* Texture::GetLevelData(uint32_t level) const
{
    return HasMemory() && level < mLevelCount ? mBytes.data() + mOffsets[level] : nullptr;
}

void Texture::MarkLevelChanged(uint32_t level)
{
    if (level < mLevelCount)
        OnLevelChanged(level);
}

} // namespace gfx
