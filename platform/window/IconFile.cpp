/*
 * Reads an icon file in two stages: Parse checks the directory and copies the bytes, then a decode
 * call turns one image into RGBA rows, top first. DecodeClosest only picks an index and hands it
 * to Decode, which looks at the image's first bytes to choose between the PNG and the bitmap path.
 * The decoders trust the offsets and lengths that Parse checked, so it has to succeed first. Both
 * write to the output only after their own checks have passed, so a refused image leaves the
 * caller's picture as it was.
 */
#include "window/IconFile.h"

#include "image/Png.h"
#include "image/PixelFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// The largest side a directory entry can express. It also bounds a decoded bitmap to 256 * 256 * 4
// = 262144 bytes, whatever its header claims.
constexpr int kMaxSide = 256;

// The fields are little-endian and may lie at any address, so they are put together byte by byte
// rather than read through a cast pointer.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

// Returns false always, so a check can store its reason and leave in one statement; a null error
// drops the reason.
bool Fail(std::string* error, const std::string& what)
{
    if (error)
        *error = what;
    return false;
}

// Bytes of one bitmap row: bits padded to a 32-bit boundary.
size_t RowBytes(int width, int bits) { return ((size_t(width) * size_t(bits) + 31) / 32) * 4; }

}  // namespace

bool IconFile::Parse(const uint8_t* data, size_t size, std::string* error)
{
    mData.clear();
    mEntries.clear();
    if (!data || size < 6)
        return Fail(error, "icon file too short");
    if (U16(data) != 0 || U16(data + 2) != 1)
        return Fail(error, "not an icon file");
    size_t count = U16(data + 4);
    if (count == 0)
        return Fail(error, "icon file holds no image");
    // A 6-byte header is followed by 16 bytes per image: three images need 54 bytes before any
    // picture data.
    if (6 + count * 16 > size)
        return Fail(error, "icon directory runs past the end of the file");
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* d = data + 6 + i * 16;
        Entry e;
        // One byte cannot hold 256, so 0 stands for it.
        e.width = d[0] ? d[0] : 256;
        e.height = d[1] ? d[1] : 256;
        e.bitCount = U16(d + 6);
        e.length = U32(d + 8);
        e.offset = U32(d + 12);
        // The offset is tested first so that size - e.offset cannot wrap; adding offset and length
        // instead could overflow 32 bits and let a bad entry through.
        if (e.length == 0 || e.offset > size || e.length > size - e.offset)
            return Fail(error, "icon image " + std::to_string(i) + " lies outside the file");
        mEntries.push_back(e);
    }
    // The copy makes the entries' offsets independent of the caller's buffer, which may go away
    // after this.
    mData.assign(data, data + size);
    return true;
}

bool IconFile::DecodeClosest(int size, IconImage& out, std::string* error) const
{
    if (mEntries.empty())
        return Fail(error, "no icon image");
    // For size 32, widths 16 and 48 are both 16 away, so the deeper one wins; with equal depth
    // too, the earlier one stays.
    int best = 0;
    for (int i = 1; i < GetImageCount(); ++i) {
        int d = std::abs(mEntries[i].width - size), bd = std::abs(mEntries[best].width - size);
        if (d < bd || (d == bd && mEntries[i].bitCount > mEntries[best].bitCount))
            best = i;
    }
    return Decode(best, out, error);
}

bool IconFile::Decode(int index, IconImage& out, std::string* error) const
{
    if (index < 0 || index >= GetImageCount())
        return Fail(error, "no icon image " + std::to_string(index));
    const Entry& e = mEntries[index];
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The length test keeps the comparison inside the image. The directory has no field for the
    // kind of image, so the PNG signature decides.
    if (e.length >= 8 && std::memcmp(mData.data() + e.offset, kPng, 8) == 0)
        return DecodePng(e, out, error);
    return DecodeBitmap(e, out, error);
}

// The image is laid out as header, palette, colour rows, then mask rows, each part found from the
// size of those before it.
bool IconFile::DecodeBitmap(const Entry& e, IconImage& out, std::string* error) const
{
    const uint8_t* p = mData.data() + e.offset;
    size_t left = e.length;
    // The fields read below lie within the first 40 bytes. A longer header is accepted, and its
    // own stated size says where the palette starts.
    if (left < 40 || U32(p) < 40 || U32(p) > left)
        return Fail(error, "icon bitmap header damaged");
    size_t headerSize = U32(p);
    int32_t width = I32(p + 4), doubled = I32(p + 8);
    int bits = U16(p + 14);
    uint32_t compression = U32(p + 16), colours = U32(p + 32);
    // The height counts the colour rows and the mask rows together.
    if (width <= 0 || width > kMaxSide || doubled <= 0 || doubled % 2 != 0 || doubled / 2 > kMaxSide)
        return Fail(error, "icon bitmap size out of range");
    int height = doubled / 2;
    if (compression != 0)
        return Fail(error, "compressed icon bitmaps are not supported");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return Fail(error, "icon bitmap depth " + std::to_string(bits) + " not supported");
    // A colour count of 0 means the full palette, 16 entries at 4 bits. Deeper images are taken to
    // have none.
    size_t paletteCount = bits <= 8 ? (colours ? colours : (1u << bits)) : 0;
    if (paletteCount > 256)
        return Fail(error, "icon palette too large");
    size_t colourRow = RowBytes(width, bits), maskRow = RowBytes(width, 1);
    // A 32 x 32 image at 4 bits has 16-byte colour rows and 4-byte mask rows: 40 + 64 + 512 = 616
    // bytes are required, and 744 with the mask. A file that ends before the mask is still
    // decoded, without it.
    size_t need = headerSize + paletteCount * 4 + colourRow * height;
    bool hasMask = need + maskRow * height <= left;
    if (need > left)
        return Fail(error, "icon bitmap truncated");
    const uint8_t* palette = p + headerSize;
    const uint8_t* pixels = palette + paletteCount * 4;
    const uint8_t* mask = hasMask ? pixels + colourRow * height : nullptr;

    out.width = width;
    out.height = height;
    out.rgba.assign(size_t(width) * height * 4, 0);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + colourRow * (height - 1 - y);  // rows are stored bottom first
        uint8_t* dst = out.rgba.data() + size_t(y) * width * 4;
        for (int x = 0; x < width; ++x, dst += 4) {
            uint8_t b, g, r, a = 255;
            if (bits <= 8) {
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 gives shift 4 and
                // x = 1 gives shift 0 in the same byte.
                int shift = 8 - bits - (x * bits) % 8;
                size_t entry = (row[(size_t(x) * bits) / 8] >> shift) & ((1 << bits) - 1);
                // A palette may be shorter than the depth allows, so an index past its end takes
                // colour 0 instead of reading into the pixels.
                if (entry >= paletteCount)
                    entry = 0;
                b = palette[entry * 4];
                g = palette[entry * 4 + 1];
                r = palette[entry * 4 + 2];
            } else {
                // Stored as blue, green, red; the order is turned round when written out.
                const uint8_t* px = row + size_t(x) * (bits / 8);
                b = px[0];
                g = px[1];
                r = px[2];
                if (bits == 32) {
                    a = px[3];
                    anyAlpha |= a != 0;
                }
            }
            dst[0] = r;
            dst[1] = g;
            dst[2] = b;
            dst[3] = a;
        }
    }
    // Without an alpha channel (or with one left all zero) the mask says what is transparent.
    if (mask && !(bits == 32 && anyAlpha)) {
        // A set mask bit means transparent, highest bit first, and replaces the 255 or 0 alpha
        // left by the colour pass. The mask rows are bottom first as well.
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = mask + maskRow * (height - 1 - y);
            uint8_t* dst = out.rgba.data() + size_t(y) * width * 4;
            for (int x = 0; x < width; ++x)
                dst[x * 4 + 3] = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        }
    }
    return true;
}

// Through the picture layer's PNG reader, so that an icon's colours are read as every other
// picture's (its bit depth, gamma and profile).
bool IconFile::DecodePng(const Entry& e, IconImage& out, std::string* error) const
{
    image::Image picture;
    std::string why;
    if (!image::ReadPng(mData.data() + e.offset, e.length, picture, why))
        return Fail(error, "icon PNG damaged: " + why);
    if (picture.mWidth > kMaxSide || picture.mHeight > kMaxSide)
        return Fail(error, "icon PNG size out of range");
    // Four floats per pixel, whatever format the reader chose, so one loop converts them all.
    std::vector<float> texels(size_t(picture.mWidth) * picture.mHeight * 4);
    image::DecodeTexels(picture.mFormat, picture.mPixels.data(), picture.GetPitch(), picture.mWidth, picture.mHeight,
                        texels.data());
    out.width = static_cast<int>(picture.mWidth);
    out.height = static_cast<int>(picture.mHeight);
    out.rgba.resize(texels.size());
    // Clamping comes first because a value above 1 would wrap round in a byte; 0.5 becomes 127.5
    // and rounds to 128.
    for (size_t i = 0; i < texels.size(); ++i)
        out.rgba[i] = uint8_t(std::lround(std::clamp(texels[i], 0.0f, 1.0f) * 255.0f));
    return true;
}

}  // namespace platform
