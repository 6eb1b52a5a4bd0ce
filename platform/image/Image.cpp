/*
 * Checks picture sizes and lays out level storage. SetPackedLevels works out where each level lies
 * in a run of bytes, and Image sizes its own buffer by the same LevelBytes, so View can pass that
 * buffer through SetPackedLevels as a single level.
 */
#include "image/Image.h"

#include <string>

namespace image {

bool ImageView::SetPackedLevels(Format format, uint32_t width, uint32_t height, uint32_t levelCount,
                                const uint8_t* data, size_t size)
{
    if (!IsKnownFormat(format) || width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension ||
        levelCount == 0 || levelCount > kMaxLevels || levelCount > FullLevelCount(width, height))
        return false;
    size_t offset = 0;
    for (uint32_t i = 0; i < levelCount; ++i) {
        ImageLevel& level = mLevels[i];
        level.mWidth = LevelDimension(width, i);
        level.mHeight = LevelDimension(height, i);
        level.mPitch = RowPitch(format, level.mWidth);
        level.mSize = size_t(LevelBytes(format, level.mWidth, level.mHeight));
        // offset never exceeds size, so the subtraction cannot wrap. With 70 bytes and levels of
        // 64 and 16, the second is refused because 16 > 6.
        if (level.mSize > size - offset)
            return false;
        level.mpData = data + offset;
        offset += level.mSize;
    }
    // Set only once all levels fit. After a failure a fresh view still has a count of 0, though
    // some mLevels entries may be filled.
    mFormat = format;
    mWidth = width;
    mHeight = height;
    mLevelCount = levelCount;
    return true;
}

std::string SizeRefusal(const char* kind, uint64_t width, uint64_t height)
{
    std::string why = std::string("the ") + kind + " picture is " + std::to_string(width) + "x" + std::to_string(height) +
                      " pixels";
    if (width == 0 || height == 0)
        return why + ", which holds nothing";
    return why + "; pictures of at most " + std::to_string(kMaxDimension) + " pixels a side are read";
}

bool Image::Allocate(Format format, uint32_t width, uint32_t height)
{
    if (!IsKnownFormat(format) || width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension)
        return false;
    mFormat = format;
    mWidth = width;
    mHeight = height;
    mPixels.assign(size_t(LevelBytes(format, width, height)), 0);
    return true;
}

bool Image::Reserve(Format format, uint32_t width, uint32_t height)
{
    if (!IsKnownFormat(format) || width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension)
        return false;
    mFormat = format;
    mWidth = width;
    mHeight = height;
    // size() stays 0 until the reader appends, so rows must be added to the vector, not written by
    // index.
    mPixels.clear();
    mPixels.reserve(size_t(LevelBytes(format, width, height)));
    return true;
}

ImageView Image::View() const
{
    ImageView view;
    // The view points into mPixels and lasts only until they are resized or freed. An Image not
    // yet filled gives a view with mLevelCount 0.
    view.SetPackedLevels(mFormat, mWidth, mHeight, 1, mPixels.data(), mPixels.size());
    return view;
}

} // namespace image
