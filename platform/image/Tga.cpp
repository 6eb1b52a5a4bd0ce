/*
 * Reads TGA pictures into an Image and writes 32-bit colour images as uncompressed TGA. ReadTga
 * first runs the header check of LooksLikeTga, and its later steps rely on the non-empty size and
 * known bit depths this ensures. It then takes in the colour map, chooses the output format and
 * decodes the pixels, with plain and run-length files sharing one lambda that places each texel. A
 * file whose pixels are cut short fails after the image has been allocated and perhaps partly
 * filled.
 */
#include "image/Tga.h"

#include "image/Bytes.h"

#include <cstring>

namespace image {

namespace {

constexpr size_t kHeader = 18;

struct Header {
    uint32_t mIdLength, mMapType, mType, mMapFirst, mMapLength, mMapBits, mWidth, mHeight, mBits, mDescriptor;
};

Header ParseHeader(const uint8_t* d)
{
    // The order must match the fields of Header. Bytes 8 to 11, the picture's origin, are passed
    // over.
    return {d[0], d[1], d[2], LoadU16(d + 3), LoadU16(d + 5), d[7], LoadU16(d + 12), LoadU16(d + 14), d[16], d[17]};
}

bool IsSupported(const Header& h)
{
    // The low three bits give the kind (1 colour-mapped, 2 true colour, 3 grey) and 8 marks
    // run-length encoding, so type 10 is run-length true colour.
    const uint32_t base = h.mType & 7;
    if (h.mWidth == 0 || h.mHeight == 0 || h.mMapType > 1 || (h.mType & ~8u) > 3 || base == 0)
        return false;
    if (base == 1)
        return h.mMapType == 1 && h.mBits == 8 && (h.mMapBits == 15 || h.mMapBits == 16 || h.mMapBits == 24 || h.mMapBits == 32);
    if (base == 2)
        return h.mBits == 15 || h.mBits == 16 || h.mBits == 24 || h.mBits == 32;
    return h.mBits == 8 || h.mBits == 16;
}

// One stored texel (or colour-map entry) of bytes bytes as blue, green, red, alpha.
void Expand(const uint8_t* s, uint32_t bytes, uint8_t* bgra)
{
    if (bytes == 2) {
        const uint32_t v = LoadU16(s);
        const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        // Repeating the top bits at the bottom stretches five bits over the full range: 31 becomes
        // 255 and 16 becomes 132.
        bgra[0] = uint8_t(b << 3 | b >> 2), bgra[1] = uint8_t(g << 3 | g >> 2), bgra[2] = uint8_t(r << 3 | r >> 2);
        bgra[3] = (v & 0x8000) ? 255 : 0;
    } else {
        bgra[0] = s[0], bgra[1] = s[1], bgra[2] = s[2];
        bgra[3] = bytes == 4 ? s[3] : 255;
    }
}

} // namespace

bool LooksLikeTga(const uint8_t* data, size_t size)
{
    // The size test must come before ParseHeader, which reads all 18 header bytes unchecked.
    return data != nullptr && size >= kHeader && IsSupported(ParseHeader(data));
}

bool ReadTga(const uint8_t* data, size_t size, Image& image, std::string& error)
{
    if (!LooksLikeTga(data, size)) {
        error = "not a TGA file this reader supports";
        return false;
    }
    const Header h = ParseHeader(data);
    const uint32_t base = h.mType & 7;
    const bool rle = (h.mType & 8) != 0;
    // Rounds up, so 15-bit texels take two bytes.
    const uint32_t texelBytes = (h.mBits + 7) / 8;
    const uint32_t alphaBits = h.mDescriptor & 15;
    size_t at = kHeader + h.mIdLength;

    uint8_t map[256][4] = {};
    if (h.mMapType == 1) {
        const uint32_t entryBytes = (h.mMapBits + 7) / 8;
        const size_t mapBytes = size_t(h.mMapLength) * entryBytes;
        // Testing at against size first keeps the unsigned subtraction from wrapping.
        if (at > size || mapBytes > size - at) {
            error = "the TGA colour map is cut short";
            return false;
        }
        // Only colour-mapped pictures have checked entry sizes; the others may carry a map they
        // do not use, which is skipped unread.
        for (uint32_t i = 0; base == 1 && i < h.mMapLength; ++i) {
            const uint32_t index = h.mMapFirst + i;
            // Texels index the map with one byte, so entries from 256 up can never be used.
            if (index < 256) {
                Expand(data + at + size_t(i) * entryBytes, entryBytes, map[index]);
                if (h.mMapBits != 32 && !(h.mMapBits == 16 && alphaBits > 0))
                    map[index][3] = 255;
            }
        }
        at += mapBytes;
    }

    Format format = Format::kX8R8G8B8;
    // Grey is settled first, so 16-bit grey does not reach the 16-bit colour test. Colour of 16
    // bits has alpha only if the descriptor declares alpha bits; 32-bit colour has it regardless.
    if (base == 3)
        format = h.mBits == 16 ? Format::kA8L8 : Format::kL8;
    else if ((base == 2 && h.mBits == 32) || (h.mBits == 16 && alphaBits > 0) || (base == 1 && h.mMapBits == 32))
        format = Format::kA8R8G8B8;
    if (!image.Allocate(format, h.mWidth, h.mHeight)) {
        error = SizeRefusal("TGA", h.mWidth, h.mHeight);
        return false;
    }
    const uint32_t outBytes = BytesPerTexel(format);
    const bool topDown = (h.mDescriptor & 0x20) != 0, rightToLeft = (h.mDescriptor & 0x10) != 0;
    const size_t count = size_t(h.mWidth) * h.mHeight;

    // n counts texels in file order. In a 4 x 3 file stored bottom row first and left to right, n
    // = 9 gives x0 = 1 and y0 = 2, and lands in row 0.
    auto store = [&](size_t n, const uint8_t* s) {
        const uint32_t x0 = uint32_t(n % h.mWidth), y0 = uint32_t(n / h.mWidth);
        const uint32_t x = rightToLeft ? h.mWidth - 1 - x0 : x0;
        const uint32_t y = topDown ? y0 : h.mHeight - 1 - y0;
        uint8_t* out = image.mPixels.data() + size_t(y) * image.GetPitch() + size_t(x) * outBytes;
        if (base == 3) {
            out[0] = s[0];
            if (h.mBits == 16)
                out[1] = s[1];
        } else if (base == 1) {
            std::memcpy(out, map[s[0]], 4);
        } else {
            Expand(s, texelBytes, out);
            // Expand turns a clear top bit of a 16-bit texel into alpha 0; without declared alpha
            // bits that bit must not count.
            if (format == Format::kX8R8G8B8)
                out[3] = 255;
        }
    };

    size_t n = 0;
    while (n < count) {
        if (!rle) {
            // One check covers all the pixels, so the loop below needs none per texel.
            if (at > size || size - at < (count - n) * texelBytes) {
                error = "the TGA file ends before its pixels do";
                return false;
            }
            for (; n < count; ++n, at += texelBytes)
                store(n, data + at);
            break;
        }
        if (at >= size) {
            error = "the TGA file ends before its pixels do";
            return false;
        }
        const uint32_t packet = data[at++];
        // The low seven bits hold the length less one: 0x82 repeats one texel three times, 0x02 is
        // followed by three separate texels. A packet may run over a row's end, but one reaching
        // past the picture is cut.
        const size_t run = std::min<size_t>((packet & 0x7F) + 1, count - n);
        const size_t stored = (packet & 0x80) ? 1 : run;
        if (size - at < stored * texelBytes) {
            error = "the TGA file ends before its pixels do";
            return false;
        }
        for (size_t i = 0; i < run; ++i)
            store(n + i, data + at + ((packet & 0x80) ? 0 : i * texelBytes));
        at += stored * texelBytes;
        n += run;
    }
    return true;
}

bool WriteTga(const Image& image, std::vector<uint8_t>& out, std::string& error)
{
    const bool alpha = image.mFormat == Format::kA8R8G8B8;
    // The header has only 16 bits for each side, hence the limit of 0xFFFF.
    if ((!alpha && image.mFormat != Format::kX8R8G8B8) || image.mWidth == 0 || image.mHeight == 0 ||
        image.mWidth > 0xFFFF || image.mHeight > 0xFFFF) {
        error = "a TGA file is written from 32-bit colour";
        return false;
    }
    const uint32_t bytes = alpha ? 4 : 3;
    // Header bytes not set below stay zero, which means no identification text and no colour map.
    out.assign(kHeader + size_t(image.mWidth) * image.mHeight * bytes, 0);
    uint8_t* d = out.data();
    d[2] = 2;
    StoreU16(d + 12, image.mWidth);
    StoreU16(d + 14, image.mHeight);
    d[16] = uint8_t(bytes * 8);
    // 0x20 says that the top row comes first; the low bits give the number of alpha bits.
    d[17] = uint8_t(0x20 | (alpha ? 8 : 0));
    uint8_t* o = d + kHeader;
    for (uint32_t y = 0; y < image.mHeight; ++y) {
        const uint8_t* in = image.mPixels.data() + size_t(y) * image.GetPitch();
        // The source steps four bytes in both formats; copying three drops the unused last byte.
        for (uint32_t x = 0; x < image.mWidth; ++x, in += 4, o += bytes)
            std::memcpy(o, in, bytes);
    }
    return true;
}

} // namespace image
