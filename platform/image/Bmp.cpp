#include "image/Bmp.h"

#include "image/Bytes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace image {

namespace {

constexpr uint32_t kFileHeader = 14;
enum : uint32_t { kRgb = 0, kBitFields = 3 };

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

} // namespace

bool ReadBmp(const uint8_t* data, size_t size, Image& image, std::string& error)
{
    if (data == nullptr || size < kFileHeader + 40 || data[0] != 'B' || data[1] != 'M') {
        error = "not a BMP file";
        return false;
    }
    const uint32_t pixelsAt = LoadU32(data + 10);
    const uint8_t* info = data + kFileHeader;
    const uint32_t infoSize = LoadU32(info);
    const int32_t width = int32_t(LoadU32(info + 4));
    const int32_t rawHeight = int32_t(LoadU32(info + 8));
    const uint32_t bits = LoadU16(info + 14);
    const uint32_t compression = LoadU32(info + 16);
    uint32_t colours = LoadU32(info + 32);
    if (infoSize < 40 || infoSize > size - kFileHeader) {
        error = "the BMP header is damaged";
        return false;
    }
    const bool topDown = rawHeight < 0;
    const int64_t height = topDown ? -int64_t(rawHeight) : int64_t(rawHeight);
    if (width <= 0 || height <= 0 || uint32_t(width) > kMaxDimension || height > kMaxDimension) {
        error = SizeRefusal("BMP", uint64_t(std::max(width, 0)), uint64_t(height));
        return false;
    }
    uint32_t masks[4] = {0, 0, 0, 0};
    bool alpha = false;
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
        if (paletteAt + uint64_t(colours) * 4 > size) {
            error = "the BMP palette is cut short";
            return false;
        }
        std::memcpy(paletteBytes, data + paletteAt, size_t(colours) * 4);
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
    return true;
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
