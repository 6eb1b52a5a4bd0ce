/*
 * Moves pictures between DDS bytes in memory and ImageView. Reading checks the header first, turns
 * its pixel format into a Format, then lays the view over the bytes after the header without
 * copying them. Writing goes the other way, building the header from the view and appending each
 * level's bytes. Both directions use kMaskFormats for layouts described by masks, so a row there
 * serves reading and writing alike.
 */
#include "image/Dds.h"

#include "image/Bytes.h"

#include <cstring>
#include <iterator>

namespace image {

namespace {

// Which header fields are filled in. Only WriteDds uses these; the reader goes by the fields
// themselves. Pitch and linear size exclude each other, since both describe the one field at h +
// 16.
enum : uint32_t {
    kFlagCaps = 0x1,
    kFlagHeight = 0x2,
    kFlagWidth = 0x4,
    kFlagPitch = 0x8,
    kFlagPixelFormat = 0x1000,
    kFlagMipMapCount = 0x20000,
    kFlagLinearSize = 0x80000,
};

enum : uint32_t {
    kPfAlphaPixels = 0x1,
    kPfAlpha = 0x2,
    kPfFourCC = 0x4,
    kPfRgb = 0x40,
    kPfLuminance = 0x20000,
    kPfBumpLuminance = 0x40000,
    kPfBumpDuDv = 0x80000,
};

enum : uint32_t { kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000 };
enum : uint32_t { kCaps2CubeMap = 0x200, kCaps2Volume = 0x200000 };

struct MaskFormat {
    Format mFormat;
    uint32_t mKind; // the pixel-format flags, alpha-pixels included
    uint32_t mBits;
    uint32_t mMasks[4]; // red, green, blue, alpha
};

// Rows that share a kind and bit count, such as kA8R8G8B8 and kA8B8G8R8, are told apart by their
// masks alone. The first matching row wins when reading.
const MaskFormat kMaskFormats[] = {
    {Format::kR8G8B8, kPfRgb, 24, {0xFF0000, 0xFF00, 0xFF, 0}},
    {Format::kA8R8G8B8, kPfRgb | kPfAlphaPixels, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {Format::kX8R8G8B8, kPfRgb, 32, {0xFF0000, 0xFF00, 0xFF, 0}},
    {Format::kA8B8G8R8, kPfRgb | kPfAlphaPixels, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {Format::kX8B8G8R8, kPfRgb, 32, {0xFF, 0xFF00, 0xFF0000, 0}},
    {Format::kA8, kPfAlpha, 8, {0, 0, 0, 0xFF}},
    {Format::kL8, kPfLuminance, 8, {0xFF, 0, 0, 0}},
    {Format::kA8L8, kPfLuminance | kPfAlphaPixels, 16, {0xFF, 0, 0, 0xFF00}},
    {Format::kV8U8, kPfBumpDuDv, 16, {0xFF, 0xFF00, 0, 0}},
    {Format::kL6V5U5, kPfBumpLuminance, 16, {0x1F, 0x3E0, 0xFC00, 0}},
    {Format::kX8L8V8U8, kPfBumpLuminance, 32, {0xFF, 0xFF00, 0xFF0000, 0}},
};

// pf points at the 32-byte pixel format inside the header, its own size field first. A
// four-character code takes precedence over bit count and masks. On failure error is set and
// format is left alone.
bool FormatFromPixelFormat(const uint8_t* pf, Format& format, std::string& error)
{
    const uint32_t flags = LoadU32(pf + 4), fourCC = LoadU32(pf + 8), bits = LoadU32(pf + 12);
    if (flags & kPfFourCC) {
        const Format named = Format(fourCC);
        if (IsKnownFormat(named)) {
            format = named;
            return true;
        }
        // The four characters have no closing zero, so the length is given.
        error = "the DDS file's format " + std::string(reinterpret_cast<const char*>(pf + 8), 4) + " is not supported";
        return false;
    }
    const uint32_t kinds = kPfRgb | kPfAlpha | kPfLuminance | kPfBumpLuminance | kPfBumpDuDv | kPfAlphaPixels;
    for (const MaskFormat& m : kMaskFormats) {
        // Alpha-pixels is part of the comparison: 32 bits with flags 0x41 can only match a row
        // with alpha, and with 0x40 only one without.
        if ((flags & kinds) != m.mKind || bits != m.mBits)
            continue;
        bool same = true;
        for (int c = 0; c < 4; ++c) {
            // A mask the format's flags do not use carries no meaning.
            const bool used = c < 3 ? (m.mKind & kPfAlpha) == 0 : (m.mKind & (kPfAlphaPixels | kPfAlpha)) != 0;
            if (used && LoadU32(pf + 16 + 4 * c) != m.mMasks[c])
                same = false;
        }
        if (same) {
            format = m.mFormat;
            return true;
        }
    }
    error = "the DDS file's pixel layout (" + std::to_string(bits) + " bits) is not supported";
    return false;
}

} // namespace

bool ReadDdsHeader(const uint8_t* data, size_t size, Format& format, uint32_t& width, uint32_t& height,
                   uint32_t& levelCount, std::string& error)
{
    if (data == nullptr || size < kDdsHeaderSize || LoadU32(data) != kDdsMagic) {
        error = "not a DDS file";
        return false;
    }
    // Offsets from here on count from the header's size field, four bytes into the file. Height
    // comes before width.
    const uint8_t* h = data + 4;
    if (LoadU32(h) != 124 || LoadU32(h + 72) != 32) {
        error = "the DDS header has the wrong size";
        return false;
    }
    // Stored before they are checked, so a caller may use them only when the function returns
    // true.
    height = LoadU32(h + 8);
    width = LoadU32(h + 12);
    const uint32_t mips = LoadU32(h + 24);
    const uint32_t caps2 = LoadU32(h + 108);
    if (caps2 & (kCaps2CubeMap | kCaps2Volume)) {
        error = "the DDS file holds a cube map or a volume";
        return false;
    }
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) {
        error = "the DDS picture's size " + std::to_string(width) + "x" + std::to_string(height) + " is not usable";
        return false;
    }
    if (!FormatFromPixelFormat(h + 72, format, error))
        return false;
    // A count of 0 is read as the one picture without mip levels. A 4x4 picture can name at most
    // three: 4x4, 2x2 and 1x1.
    levelCount = mips == 0 ? 1 : mips;
    if (levelCount > FullLevelCount(width, height)) {
        error = "the DDS file names " + std::to_string(mips) + " levels for a picture of " + std::to_string(width) +
                "x" + std::to_string(height);
        return false;
    }
    return true;
}

bool ReadDds(const uint8_t* data, size_t size, ImageView& view, std::string& error)
{
    Format format = Format::kUnknown;
    uint32_t width = 0, height = 0, levels = 0;
    if (!ReadDdsHeader(data, size, format, width, height, levels, error))
        return false;
    // The subtraction cannot wrap, because ReadDdsHeader has refused anything shorter than the
    // header.
    if (!view.SetPackedLevels(format, width, height, levels, data + kDdsHeaderSize, size - kDdsHeaderSize)) {
        error = "the DDS file ends before its levels do";
        return false;
    }
    return true;
}

bool WriteDds(const ImageView& view, std::vector<uint8_t>& out, std::string& error)
{
    if (!IsKnownFormat(view.mFormat) || view.mLevelCount == 0 || view.mLevelCount > kMaxLevels) {
        error = "nothing to write as DDS";
        return false;
    }
    // Zero-filled, so fields not set below, such as depth and the second caps word, are written as
    // 0.
    uint8_t header[kDdsHeaderSize] = {};
    uint8_t* h = header + 4;
    StoreU32(header, kDdsMagic);
    StoreU32(h, 124);
    const bool blocks = IsBlockCompressed(view.mFormat);
    uint32_t flags = kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat | (blocks ? kFlagLinearSize : kFlagPitch);
    if (view.mLevelCount > 1)
        flags |= kFlagMipMapCount;
    StoreU32(h + 4, flags);
    StoreU32(h + 8, view.mHeight);
    StoreU32(h + 12, view.mWidth);
    // Compressed pictures give the byte size of the whole top level here, others the bytes of one
    // row.
    StoreU32(h + 16, blocks ? uint32_t(view.mLevels[0].mSize) : view.mLevels[0].mPitch);
    StoreU32(h + 24, view.mLevelCount);
    uint8_t* pf = h + 72;
    StoreU32(pf, 32);
    if (blocks) {
        StoreU32(pf + 4, kPfFourCC);
        // A compressed Format's value is its four-character code, which is why the reader can cast
        // it back.
        StoreU32(pf + 8, uint32_t(view.mFormat));
    } else {
        const MaskFormat* m = nullptr;
        for (const MaskFormat& candidate : kMaskFormats)
            if (candidate.mFormat == view.mFormat)
                m = &candidate;
        StoreU32(pf + 4, m->mKind);
        StoreU32(pf + 12, m->mBits);
        for (int c = 0; c < 4; ++c)
            StoreU32(pf + 16 + 4 * c, m->mMasks[c]);
    }
    StoreU32(h + 104, kCapsTexture | (view.mLevelCount > 1 ? kCapsComplex | kCapsMipMap : 0));
    // Summed first so that the inserts below need no further allocation. Three DXT1 levels of 8
    // bytes each, from 4x4 down, give 128 + 24 = 152.
    size_t total = kDdsHeaderSize;
    for (uint32_t i = 0; i < view.mLevelCount; ++i)
        total += view.mLevels[i].mSize;
    out.clear();
    out.reserve(total);
    out.insert(out.end(), std::begin(header), std::end(header));
    for (uint32_t i = 0; i < view.mLevelCount; ++i) {
        const ImageLevel& level = view.mLevels[i];
        if (level.mpData == nullptr) {
            error = "a level of the picture is missing";
            return false;
        }
        out.insert(out.end(), level.mpData, level.mpData + level.mSize);
    }
    return true;
}

} // namespace image
