/*
 * Finds the orientation number in an EXIF block and turns a picture's texels to match. The JPEG
 * and PNG readers walk their file's segments or chunks until they meet the EXIF one and hand its
 * body to the TIFF reader, which looks through the directory the block's header points to. Where
 * no usable value is found the answer is 1, for which ApplyOrientation does nothing, so a caller
 * can pass the result straight on.
 */
#include "image/ExifOrientation.h"

#include <cstring>
#include <utility>

namespace image {

namespace {

constexpr uint32_t kOrientationTag = 0x0112;
constexpr uint32_t kTypeShort = 3;
constexpr size_t kIfdEntryBytes = 12;

// Reads numbers in the block's own byte order. Nothing here checks bounds, so an offset must be
// tested against size before it is used.
struct TiffReader {
    const uint8_t* data;
    size_t size;
    bool big;

    uint32_t U16(size_t at) const
    {
        return big ? uint32_t(data[at]) << 8 | data[at + 1] : uint32_t(data[at + 1]) << 8 | data[at];
    }
    uint32_t U32(size_t at) const { return big ? U16(at) << 16 | U16(at + 2) : U16(at + 2) << 16 | U16(at); }
};

uint32_t BigU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

} // namespace

int ReadTiffOrientation(const uint8_t* tiff, size_t size)
{
    if (tiff == nullptr || size < 8)
        return 1;
    TiffReader in{tiff, size, false};
    // The mark is the byte order, then 42 written in that order. It holds a zero byte, so it is
    // compared with memcmp.
    if (std::memcmp(tiff, "MM\0*", 4) == 0)
        in.big = true;
    else if (std::memcmp(tiff, "II*\0", 4) != 0)
        return 1;
    // The offset counts from the start of the block. Keeping it at most size - 2 leaves room for
    // the entry count.
    const uint32_t ifd = in.U32(4);
    if (ifd > size - 2)
        return 1;
    const uint32_t count = in.U16(ifd);
    // Makes every entry below readable, and dividing avoids a product: 26 bytes with the directory
    // at 8 hold (26 - 8 - 2) / 12 = 1 entry.
    if (count > (size - ifd - 2) / kIfdEntryBytes)
        return 1;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = ifd + 2 + size_t(i) * kIfdEntryBytes;
        if (in.U16(entry) != kOrientationTag)
            continue;
        if (in.U16(entry + 2) != kTypeShort || in.U32(entry + 4) != 1)
            return 1;
        const uint32_t value = in.U16(entry + 8);  // a short sits at the start of the value field
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

int ReadJpegOrientation(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return 1;
    size_t at = 2;
    // at never passes size, so the subtraction cannot wrap. Four bytes cover a marker and its
    // length.
    while (size - at >= 4) {
        if (data[at] != 0xFF)
            return 1;
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // The picture data begins (start of scan) or the file ends: no block came before.
        if (marker == 0xDA || marker == 0xD9)
            return 1;
        // The length counts its own two bytes but not the marker, hence the step of 2 + length
        // below.
        const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
        if (length < 2 || length > size - at - 2)
            return 1;
        const uint8_t* body = data + at + 4;
        const size_t bodySize = length - 2;
        // APP1 can carry other data, such as XMP, so the name is checked and other blocks are
        // passed over.
        if (marker == 0xE1 && bodySize >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0)
            return ReadTiffOrientation(body + 6, bodySize - 6);
        at += 2 + length;
    }
    return 1;
}

int ReadPngOrientation(const uint8_t* data, size_t size)
{
    constexpr size_t kSignatureBytes = 8;
    if (data == nullptr || size < kSignatureBytes)
        return 1;
    size_t at = kSignatureBytes;
    // Each chunk has 12 bytes around its data: length, type and checksum.
    while (size - at >= 12) {
        const uint32_t length = BigU32(data + at);
        const uint8_t* type = data + at + 4;
        if (length > size - at - 12)
            return 1;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
            return 1;
        if (std::memcmp(type, "eXIf", 4) == 0)
            return ReadTiffOrientation(data + at + 8, length);
        at += 12 + size_t(length);
    }
    return 1;
}

bool ApplyOrientation(Image& image, int orientation)
{
    // Upright and out-of-range values both count as done, with the picture untouched.
    if (orientation <= 1 || orientation > 8)
        return true;
    if (IsBlockCompressed(image.mFormat) || image.mWidth == 0 || image.mHeight == 0)
        return false;
    const uint32_t texel = BytesPerTexel(image.mFormat);
    const uint32_t w = image.mWidth, h = image.mHeight;
    const bool swaps = orientation >= 5;
    Image turned;
    if (!turned.Allocate(image.mFormat, swaps ? h : w, swaps ? w : h))
        return false;
    const uint32_t outW = turned.mWidth, outH = turned.mHeight;
    const uint32_t inPitch = image.GetPitch(), outPitch = turned.GetPitch();
    // Goes over the result and fetches each texel from its source. For orientation 6 a 3x2 picture
    // becomes 2x3, and its top left texel comes from (0, 1), the stored bottom left.
    for (uint32_t y = 0; y < outH; ++y) {
        uint8_t* row = turned.mPixels.data() + size_t(y) * outPitch;
        for (uint32_t x = 0; x < outW; ++x) {
            // The stored texel that stands at (x, y) once turned.
            uint32_t sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;                     // mirrored left to right
            case 3: sx = w - 1 - x, sy = h - 1 - y; break;     // turned half round
            case 4: sy = h - 1 - y; break;                     // mirrored top to bottom
            case 5: sx = y, sy = x; break;                     // mirrored along the main diagonal
            case 6: sx = y, sy = h - 1 - x; break;             // to be turned a quarter clockwise
            case 7: sx = w - 1 - y, sy = h - 1 - x; break;     // mirrored along the other diagonal
            case 8: sx = w - 1 - y, sy = x; break;             // to be turned a quarter anticlockwise
            }
            std::memcpy(row + size_t(x) * texel, image.mPixels.data() + size_t(sy) * inPitch + size_t(sx) * texel,
                        texel);
        }
    }
    // The whole object is replaced next, so the note has to be carried over first.
    turned.mNote = std::move(image.mNote);
    image = std::move(turned);
    return true;
}

} // namespace image
