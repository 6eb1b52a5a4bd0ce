#include "image/Bmp.h"

#include "image/Bytes.h"
#include "image/ColourSpace.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace image {

namespace {

constexpr uint32_t kFileHeader = 14;
constexpr uint32_t kCoreHeader = 12;
// OS/2's second header is 64 bytes long at most and gives compressions 3 and 4 other meanings.
// A writer may keep only its first fields, 16 bytes at least, ending on a field; those left out
// are 0 (no compression, every colour the bits allow). 40 bytes is read as Windows' first header,
// which it matches but for those compressions, and 52 and 56 bytes are Windows' own.
bool Os2Header(uint32_t size)
{
    switch (size) {
    case 16: case 20: case 24: case 28: case 32: case 36: case 42: case 44: case 46: case 48: case 60: case 64:
        return true;
    default:
        return false;
    }
}
constexpr uint32_t kVersion5Header = 124;
enum : uint32_t { kRgb = 0, kBitFields = 3 };
// How a version 4 or 5 header says where its colours stand: an ICC profile inside the file.
constexpr uint32_t kProfileEmbedded = 0x4D424544; // "MBED"

// A channel of a masked texel scaled to 8 bits; 255 for an absent alpha channel is the caller's.
uint8_t Channel(uint32_t texel, uint32_t mask)
{
    if (mask == 0)
        return 0;
    uint32_t shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    uint32_t bits = 0;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1) != 0)
        ++bits;
    const uint32_t value = (texel & mask) >> shift;
    const uint32_t top = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    return uint8_t((uint64_t(value) * 255 + top / 2) / top);
}

// A version 5 header may carry an ICC profile inside the file; the picture read so far is taken
// from it into sRGB (left as it is, with a note, when the profile cannot be used). Other colour-space kinds (sRGB, the system's, a profile named by a file we
// never open, calibration values next to no writer sets) leave the values as they are.
bool ApplyProfile(const uint8_t* data, size_t size, const uint8_t* info, uint32_t infoSize, Image& image,
                  std::string& error)
{
    if (infoSize < kVersion5Header || LoadU32(info + 56) != kProfileEmbedded)
        return true;
    const uint64_t at = uint64_t(kFileHeader) + LoadU32(info + 112);
    const uint32_t length = LoadU32(info + 116);
    if (length == 0 || at > size || length > size - at) {
        image.mNote = "the BMP file's colour profile is not used (it lies outside the file): the picture shows as "
                      "sRGB; save it again with a profile that fits, or without one";
        return true;
    }
    ColourSpace space;
    space.mProfile.assign(data + at, data + at + length);
    const bool alpha = image.mFormat == Format::kA8R8G8B8;
    const uint32_t channels = alpha ? 4 : 3;
    SrgbConversion conversion;
    if (!conversion.Prepare(space, channels, 8, "BMP", error))
        return false;
    if (!(image.mNote = conversion.Note()).empty())
        return true;
    std::vector<uint8_t> row(size_t(image.mWidth) * channels);
    for (uint32_t y = 0; y < image.mHeight; ++y) {
        const uint8_t* texel = image.mPixels.data() + size_t(y) * image.GetPitch();
        for (uint32_t x = 0; x < image.mWidth; ++x, texel += 4) {
            uint8_t* sample = row.data() + size_t(x) * channels;
            sample[0] = texel[2], sample[1] = texel[1], sample[2] = texel[0];
            if (alpha)
                sample[3] = texel[3];
        }
        conversion.ConvertRow(row.data(), image, y);
    }
    return true;
}

} // namespace

bool ReadBmp(const uint8_t* data, size_t size, Image& image, std::string& error)
{
    if (data == nullptr || size < kFileHeader + kCoreHeader || data[0] != 'B' || data[1] != 'M') {
        error = "not a BMP file";
        return false;
    }
    const uint32_t pixelsAt = LoadU32(data + 10);
    const uint8_t* info = data + kFileHeader;
    const uint32_t infoSize = LoadU32(info);
    const bool os2 = Os2Header(infoSize);
    if (infoSize > size - kFileHeader || (infoSize != kCoreHeader && infoSize < 40 && !os2)) {
        error = infoSize > size - kFileHeader
                    ? "the BMP file ends inside its header (" + std::to_string(infoSize) + " bytes are said)"
                    : "the BMP header is " + std::to_string(infoSize) +
                          " bytes long, which no version of the format has (12, 16 to 64 ending on a field, or 40 "
                          "and more)";
        return false;
    }
    // A field a short header leaves out reads as 0.
    const auto field = [&](uint32_t at) { return at + 4 <= infoSize ? LoadU32(info + at) : 0u; };
    // OS/2's and the first Windows header: 16-bit sizes, no compression, 3-byte palette entries.
    const bool core = infoSize == kCoreHeader;
    const int32_t width = core ? int32_t(LoadU16(info + 4)) : int32_t(LoadU32(info + 4));
    const int32_t rawHeight = core ? int32_t(LoadU16(info + 6)) : int32_t(LoadU32(info + 8));
    const uint32_t bits = core ? LoadU16(info + 10) : LoadU16(info + 14);
    const uint32_t compression = core ? kRgb : field(16);
    uint32_t colours = core ? 0 : field(32);
    const uint32_t paletteEntry = core ? 3 : 4;
    const bool topDown = rawHeight < 0;
    const int64_t height = topDown ? -int64_t(rawHeight) : int64_t(rawHeight);
    if (width <= 0 || height <= 0 || uint32_t(width) > kMaxDimension || height > kMaxDimension) {
        error = SizeRefusal("BMP", uint64_t(std::max(width, 0)), uint64_t(height));
        return false;
    }
    uint32_t masks[4] = {0, 0, 0, 0};
    bool alpha = false;
    if (os2 && (compression == 3 || compression == 4)) {
        error = std::string("the BMP file (OS/2's version 2) is compressed with ") +
                (compression == 3 ? "Huffman 1D" : "RLE24") + ", which is not read: save it uncompressed";
        return false;
    }
    if (compression == kBitFields && (bits == 16 || bits == 32)) {
        // The masks follow a 40-byte header; longer headers hold them (and alpha) themselves.
        if (size - kFileHeader < 40 + 12) {
            error = "the BMP channel masks are missing";
            return false;
        }
        for (int c = 0; c < 3; ++c)
            masks[c] = LoadU32(info + 40 + 4 * c);
        if (infoSize >= 56) {
            masks[3] = LoadU32(info + 52);
            alpha = masks[3] != 0;
        }
    } else if (compression != kRgb ||
               (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        static const char* const kCompressions[] = {"none", "RLE8", "RLE4", "bit fields", "JPEG", "PNG"};
        if (compression != kRgb && compression < std::size(kCompressions)) {
            error = std::string("the BMP file is compressed with ") + kCompressions[compression] + " at " +
                    std::to_string(bits) + " bits, which is not read: save it uncompressed";
        } else {
            error = "the BMP file's encoding (" + std::to_string(bits) + " bits, compression " +
                    std::to_string(compression) + ") is not read: save it uncompressed at 24 or 32 bits";
        }
        return false;
    } else if (bits == 16) {
        masks[0] = 0x7C00, masks[1] = 0x3E0, masks[2] = 0x1F;
    } else if (bits == 32) {
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }

    uint8_t paletteBytes[256 * 4] = {}; // entries past the stored ones read as black
    if (bits <= 8) {
        const uint32_t most = 1u << bits;
        if (colours == 0 || colours > most)
            colours = most;
        const uint64_t paletteAt = uint64_t(kFileHeader) + infoSize;
        // OS/2's header counts no colours: the palette runs up to the pixels.
        if (core && pixelsAt > paletteAt)
            colours = uint32_t(std::min<uint64_t>(most, (pixelsAt - paletteAt) / paletteEntry));
        if (paletteAt + uint64_t(colours) * paletteEntry > size) {
            error = "the BMP palette is cut short";
            return false;
        }
        for (uint32_t i = 0; i < colours; ++i)
            std::memcpy(paletteBytes + size_t(i) * 4, data + paletteAt + size_t(i) * paletteEntry, 3);
    }
    const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    if (pixelsAt > size || stride * uint64_t(height) > size - pixelsAt) {
        error = "the BMP file ends before its pixels do";
        return false;
    }
    if (!image.Allocate(alpha ? Format::kA8R8G8B8 : Format::kX8R8G8B8, uint32_t(width), uint32_t(height))) {
        error = SizeRefusal("BMP", uint64_t(width), uint64_t(height));
        return false;
    }
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = data + pixelsAt + size_t(stride) * size_t(topDown ? y : height - 1 - y);
        uint8_t* out = image.mPixels.data() + size_t(y) * image.GetPitch();
        for (int32_t x = 0; x < width; ++x, out += 4) {
            if (bits <= 8) {
                const uint32_t bit = uint32_t(x) * bits;
                const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                const uint8_t* entry = paletteBytes + 4 * size_t(index);
                out[0] = entry[0], out[1] = entry[1], out[2] = entry[2];
                out[3] = 0xFF;
            } else if (bits == 24) {
                out[0] = row[x * 3], out[1] = row[x * 3 + 1], out[2] = row[x * 3 + 2], out[3] = 0xFF;
            } else {
                const uint32_t texel = bits == 16 ? LoadU16(row + x * 2) : LoadU32(row + size_t(x) * 4);
                out[2] = Channel(texel, masks[0]);
                out[1] = Channel(texel, masks[1]);
                out[0] = Channel(texel, masks[2]);
                out[3] = alpha ? Channel(texel, masks[3]) : 0xFF;
            }
        }
    }
    return ApplyProfile(data, size, info, infoSize, image, error);
}

bool WriteBmp(const Image& image, std::vector<uint8_t>& out, std::string& error)
{
    const bool alpha = image.mFormat == Format::kA8R8G8B8;
    if ((!alpha && image.mFormat != Format::kX8R8G8B8) || image.mWidth == 0 || image.mHeight == 0) {
        error = "a BMP file is written from 32-bit colour";
        return false;
    }
    const uint32_t infoSize = alpha ? 108 : 40;
    const uint32_t bits = alpha ? 32 : 24;
    const uint32_t stride = (image.mWidth * bits + 31) / 32 * 4;
    const uint32_t pixelsAt = kFileHeader + infoSize;
    const uint64_t total = uint64_t(pixelsAt) + uint64_t(stride) * image.mHeight;
    out.assign(size_t(total), 0);
    uint8_t* d = out.data();
    d[0] = 'B', d[1] = 'M';
    StoreU32(d + 2, uint32_t(total));
    StoreU32(d + 10, pixelsAt);
    uint8_t* info = d + kFileHeader;
    StoreU32(info, infoSize);
    StoreU32(info + 4, image.mWidth);
    StoreU32(info + 8, image.mHeight);
    StoreU16(info + 12, 1);
    StoreU16(info + 14, bits);
    StoreU32(info + 16, alpha ? kBitFields : kRgb);
    StoreU32(info + 20, stride * image.mHeight);
    if (alpha) {
        StoreU32(info + 40, 0xFF0000);
        StoreU32(info + 44, 0xFF00);
        StoreU32(info + 48, 0xFF);
        StoreU32(info + 52, 0xFF000000);
        StoreU32(info + 56, 0x73524742); // "sRGB" colour space
    }
    for (uint32_t y = 0; y < image.mHeight; ++y) {
        const uint8_t* in = image.mPixels.data() + size_t(y) * image.GetPitch();
        uint8_t* row = d + pixelsAt + size_t(stride) * (image.mHeight - 1 - y);
        for (uint32_t x = 0; x < image.mWidth; ++x, in += 4) {
            if (alpha) {
                std::memcpy(row + size_t(x) * 4, in, 4);
            } else {
                row[x * 3] = in[0], row[x * 3 + 1] = in[1], row[x * 3 + 2] = in[2];
            }
        }
    }
    return true;
}

} // namespace image
