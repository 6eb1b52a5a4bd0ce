#pragma once
// A picture in one of the texel formats, with its mip levels: Image owns one level's bytes,
// ImageView points at levels kept elsewhere (the bytes of a file in memory, a texture's levels).
// Levels are packed rows (PixelFormat.h: RowPitch, RowCount), the top row first; level i is
// LevelDimension(width, i) x LevelDimension(height, i).

#include "image/PixelFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace image {

struct ImageLevel {
    const uint8_t* mpData = nullptr;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mPitch = 0;
    size_t mSize = 0;
};

struct ImageView {
    Format mFormat = Format::kUnknown;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mLevelCount = 0;
    ImageLevel mLevels[kMaxLevels];

    // Fills level i from data that holds the levels one after the other; false when the format is
    // unknown, a size is 0 or above kMaxDimension, the count is 0 or too long for the size, or
    // the levels need more than size bytes.
    bool SetPackedLevels(Format format, uint32_t width, uint32_t height, uint32_t levelCount, const uint8_t* data,
                         size_t size);
};

// Why a picture of this size is not read: "the PNG picture is 9000x20 pixels; ..." (kind "PNG").
std::string SizeRefusal(const char* kind, uint64_t width, uint64_t height);

struct Image {
    Format mFormat = Format::kUnknown;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    std::vector<uint8_t> mPixels; // one level
    // What the reader read past to show the picture (a colour profile it could not use), for the
    // console; empty when nothing.
    std::string mNote;

    // Sizes the pixels for the format and size (zero-filled); false for a size the layer refuses.
    bool Allocate(Format format, uint32_t width, uint32_t height);
    // The same, but the pixels are left empty with room for them all, for a reader that writes
    // them a row at a time and grows them as it goes: tens of megabytes are not filled first.
    bool Reserve(Format format, uint32_t width, uint32_t height);
    uint32_t GetPitch() const { return RowPitch(mFormat, mWidth); }
    ImageView View() const;
};

} // namespace image
