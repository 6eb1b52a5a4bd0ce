/*
 * Works out how much room each texel format takes and converts texels between stored bytes and
 * floats. The sizes rest on two tables, BytesPerTexel and BytesPerBlock, and a format has an entry
 * in one of them at most; pitch, row count and the test for a known format follow from that.
 * DecodeTexels and EncodeTexels walk the plain formats texel by texel and send the block formats
 * through an 8-bit BGRA buffer to the DXT coder. The plain walks ask StopAsked before each row, so
 * a return does not prove that every row was done.
 */
#include "image/PixelFormat.h"

#include "image/Dxt.h"
#include "image/Stop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace image {

namespace {

constexpr float kInv255 = 1.0f / 255.0f;

uint8_t Unsigned8(float value)
{
    // NaN compares false both ways and lands on 0.
    if (!(value > 0.0f))
        return 0;
    // Caught before the cast, since turning a float beyond the byte's range into an integer is
    // undefined.
    if (value >= 1.0f)
        return 255;
    // Adding a half makes the cast round to nearest: 0.5 gives 127.5 + 0.5 = 128.
    return uint8_t(value * 255.0f + 0.5f);
}

uint8_t Signed8(float value)
{
    if (!(value > -1.0f))
        return uint8_t(int8_t(-127));
    if (value >= 1.0f)
        return 127;
    // The scale is 127 both ways, so -128 is not written and 0 stays exact. -0.5 gives -63.5,
    // which lround takes away from zero to -64, stored as 0xC0.
    return uint8_t(int8_t(std::lround(value * 127.0f)));
}

// Byte 0x80 is -128, which would come out just below -1; the max brings it back to -1.
float FromSigned8(uint8_t byte) { return std::max(float(int8_t(byte)) / 127.0f, -1.0f); }

uint32_t Unsigned(float value, uint32_t top)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return top;
    // With top 63, 0.5 gives 31.5 + 0.5 = 32.
    return uint32_t(value * float(top) + 0.5f);
}

// A signed field of bits bits (two's complement) from -1..1.
uint32_t SignedField(float value, uint32_t bits)
{
    const int top = (1 << (bits - 1)) - 1;
    // NaN is replaced first, because clamp would pass it on and lround has no defined result for
    // it.
    float v = std::clamp(std::isnan(value) ? 0.0f : value, -1.0f, 1.0f);
    const int n = int(std::lround(v * float(top)));
    // The mask drops the sign bits above the field, so it can be joined to its neighbours: with 5
    // bits, -1 becomes -15 and is stored as 17.
    return uint32_t(n) & ((1u << bits) - 1);
}

float FromSignedField(uint32_t field, uint32_t bits)
{
    const int top = (1 << (bits - 1)) - 1;
    int n = int(field & ((1u << bits) - 1));
    // A set top bit means a negative number, so the field's whole span is taken off: with 5 bits,
    // 17 - 32 = -15, which is -1 again. The lowest field, 16, gives -16/15 and is held at -1.
    if (n & (1 << (bits - 1)))
        n -= 1 << bits;
    return std::max(float(n) / float(top), -1.0f);
}

// The weights add up to 1, so white stays white and a grey texel keeps its level.
float Luminance(const float* t) { return 0.2125f * t[0] + 0.7154f * t[1] + 0.0721f * t[2]; }

void DecodeBlocks(Format format, const uint8_t* source, uint32_t pitch, uint32_t width, uint32_t height, float* texels)
{
    const uint32_t bgraPitch = width * 4;
    std::vector<uint8_t> bgra(size_t(bgraPitch) * height);
    DecodeDxt(format, source, pitch, width, height, bgra.data(), bgraPitch);
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i) {
        // The buffer has blue first and the floats have red first, so bytes 0 and 2 change places.
        texels[i * 4 + 0] = float(bgra[i * 4 + 2]) * kInv255;
        texels[i * 4 + 1] = float(bgra[i * 4 + 1]) * kInv255;
        texels[i * 4 + 2] = float(bgra[i * 4 + 0]) * kInv255;
        texels[i * 4 + 3] = float(bgra[i * 4 + 3]) * kInv255;
    }
}

void EncodeBlocks(Format format, const float* texels, uint32_t width, uint32_t height, uint8_t* dest, uint32_t pitch)
{
    // Asked before the buffer is made; a stop here leaves dest as it was.
    if (StopAsked())
        return;
    const uint32_t bgraPitch = width * 4;
    std::vector<uint8_t> bgra(size_t(bgraPitch) * height);
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i) {
        bgra[i * 4 + 0] = Unsigned8(texels[i * 4 + 2]);
        bgra[i * 4 + 1] = Unsigned8(texels[i * 4 + 1]);
        bgra[i * 4 + 2] = Unsigned8(texels[i * 4 + 0]);
        bgra[i * 4 + 3] = Unsigned8(texels[i * 4 + 3]);
    }
    EncodeDxt(format, bgra.data(), bgraPitch, width, height, dest, pitch);
}

} // namespace

bool IsKnownFormat(Format format)
{
    // A format counts as known once either size table has it. The decode and encode switches need
    // their own case for a new plain format, or it decodes to zeros and encodes to nothing.
    return BytesPerTexel(format) != 0 || BytesPerBlock(format) != 0;
}

bool IsBlockCompressed(Format format) { return BytesPerBlock(format) != 0; }

bool HasAlpha(Format format)
{
    switch (format) {
    case Format::kA8R8G8B8:
    case Format::kA8B8G8R8:
    case Format::kA8:
    case Format::kA8L8:
    case Format::kDXT1:
    case Format::kDXT2:
    case Format::kDXT3:
    case Format::kDXT4:
    case Format::kDXT5:
        return true;
    // X8R8G8B8 and X8B8G8R8 end up here: they have a fourth byte, but decoding ignores it and
    // gives alpha 1.
    default:
        return false;
    }
}

uint32_t BytesPerTexel(Format format)
{
    switch (format) {
    case Format::kA8:
    case Format::kL8:
        return 1;
    case Format::kA8L8:
    case Format::kV8U8:
    case Format::kL6V5U5:
        return 2;
    case Format::kR8G8B8:
        return 3;
    case Format::kA8R8G8B8:
    case Format::kX8R8G8B8:
    case Format::kA8B8G8R8:
    case Format::kX8B8G8R8:
    case Format::kX8L8V8U8:
        return 4;
    // The block formats answer 0 too, as they have no size for a single texel: DXT1 spends 8 bytes
    // on 16 texels.
    default:
        return 0;
    }
}

uint32_t BytesPerBlock(Format format)
{
    switch (format) {
    case Format::kDXT1:
        return 8;
    case Format::kDXT2:
    case Format::kDXT3:
    case Format::kDXT4:
    case Format::kDXT5:
        return 16;
    default:
        return 0;
    }
}

uint32_t RowPitch(Format format, uint32_t width)
{
    // A part block at the edge takes a whole one: a width of 5 makes (5 + 3) / 4 = 2 blocks, 16
    // bytes in DXT1 and 32 in DXT5.
    if (uint32_t block = BytesPerBlock(format))
        return (width + 3) / 4 * block;
    return width * BytesPerTexel(format);
}

uint32_t RowCount(Format format, uint32_t height) { return IsBlockCompressed(format) ? (height + 3) / 4 : height; }

uint64_t LevelBytes(Format format, uint32_t width, uint32_t height)
{
    // Widened before the product, which could otherwise wrap at 32 bits. A 5x5 DXT1 level is 16
    // bytes by 2 rows, 32 in all.
    return uint64_t(RowPitch(format, width)) * RowCount(format, height);
}

uint32_t FullLevelCount(uint32_t width, uint32_t height)
{
    // The longer side sets the length: 256x64 has 9 levels, and 8192 gives 14, the value of
    // kMaxLevels. Halving rounds down, so 5 goes 5, 2, 1.
    uint32_t side = std::max(width, height), levels = 1;
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

const char* FormatName(Format format)
{
    switch (format) {
    case Format::kR8G8B8: return "R8G8B8";
    case Format::kA8R8G8B8: return "A8R8G8B8";
    case Format::kX8R8G8B8: return "X8R8G8B8";
    case Format::kA8: return "A8";
    case Format::kA8B8G8R8: return "A8B8G8R8";
    case Format::kX8B8G8R8: return "X8B8G8R8";
    case Format::kL8: return "L8";
    case Format::kA8L8: return "A8L8";
    case Format::kV8U8: return "V8U8";
    case Format::kL6V5U5: return "L6V5U5";
    case Format::kX8L8V8U8: return "X8L8V8U8";
    case Format::kDXT1: return "DXT1";
    case Format::kDXT2: return "DXT2";
    case Format::kDXT3: return "DXT3";
    case Format::kDXT4: return "DXT4";
    case Format::kDXT5: return "DXT5";
    default: return "unknown";
    }
}

void DecodeTexels(Format format, const uint8_t* source, uint32_t pitch, uint32_t width, uint32_t height, float* texels)
{
    if (IsBlockCompressed(format)) {
        DecodeBlocks(format, source, pitch, width, height, texels);
        return;
    }
    // The source moves by pitch and the floats by packed rows, so padding in the source is
    // skipped.
    for (uint32_t y = 0; y < height && !StopAsked(); ++y) {
        const uint8_t* s = source + size_t(y) * pitch;
        float* t = texels + size_t(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x, t += 4) {
            // Each case moves s on by its own texel size, which must agree with BytesPerTexel or
            // the rest of the row is read askew.
            switch (format) {
            case Format::kR8G8B8:
                t[0] = s[2] * kInv255, t[1] = s[1] * kInv255, t[2] = s[0] * kInv255, t[3] = 1.0f;
                s += 3;
                break;
            case Format::kA8R8G8B8:
            case Format::kX8R8G8B8:
                t[0] = s[2] * kInv255, t[1] = s[1] * kInv255, t[2] = s[0] * kInv255;
                t[3] = format == Format::kA8R8G8B8 ? s[3] * kInv255 : 1.0f;
                s += 4;
                break;
            case Format::kA8B8G8R8:
            case Format::kX8B8G8R8:
                t[0] = s[0] * kInv255, t[1] = s[1] * kInv255, t[2] = s[2] * kInv255;
                t[3] = format == Format::kA8B8G8R8 ? s[3] * kInv255 : 1.0f;
                s += 4;
                break;
            case Format::kA8:
                // A8 stores no colour, so the texel comes out black.
                t[0] = t[1] = t[2] = 0.0f, t[3] = s[0] * kInv255;
                s += 1;
                break;
            case Format::kL8:
                t[0] = t[1] = t[2] = s[0] * kInv255, t[3] = 1.0f;
                s += 1;
                break;
            case Format::kA8L8:
                t[0] = t[1] = t[2] = s[0] * kInv255, t[3] = s[1] * kInv255;
                s += 2;
                break;
            case Format::kV8U8:
                // Only two channels are stored; blue and alpha are filled with 1.
                t[0] = FromSigned8(s[0]), t[1] = FromSigned8(s[1]), t[2] = 1.0f, t[3] = 1.0f;
                s += 2;
                break;
            case Format::kL6V5U5: {
                // The word is put together low byte first, whatever the host's order: five signed
                // bits, five signed bits, then six unsigned. Bytes 0x11, 0xFC make 0xFC11, whose
                // fields 17, 0 and 63 decode to -1, 0 and 1.
                const uint32_t word = uint32_t(s[0]) | uint32_t(s[1]) << 8;
                t[0] = FromSignedField(word, 5), t[1] = FromSignedField(word >> 5, 5);
                t[2] = float(word >> 10) / 63.0f, t[3] = 1.0f;
                s += 2;
                break;
            }
            case Format::kX8L8V8U8:
                t[0] = FromSigned8(s[0]), t[1] = FromSigned8(s[1]), t[2] = s[2] * kInv255, t[3] = 1.0f;
                s += 4;
                break;
            default:
                t[0] = t[1] = t[2] = t[3] = 0.0f;
                break;
            }
        }
    }
}

void EncodeTexels(Format format, const float* texels, uint32_t width, uint32_t height, uint8_t* dest, uint32_t pitch)
{
    // Blocks span four rows, so they cannot go through the row loop below.
    if (IsBlockCompressed(format)) {
        EncodeBlocks(format, texels, width, height, dest, pitch);
        return;
    }
    for (uint32_t y = 0; y < height && !StopAsked(); ++y) {
        uint8_t* d = dest + size_t(y) * pitch;
        const float* t = texels + size_t(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x, t += 4) {
            switch (format) {
            case Format::kR8G8B8:
                d[0] = Unsigned8(t[2]), d[1] = Unsigned8(t[1]), d[2] = Unsigned8(t[0]);
                d += 3;
                break;
            case Format::kA8R8G8B8:
            case Format::kX8R8G8B8:
                d[0] = Unsigned8(t[2]), d[1] = Unsigned8(t[1]), d[2] = Unsigned8(t[0]);
                // The unused byte is set to 0xFF whatever the float alpha says, so it reads as
                // opaque if taken for alpha.
                d[3] = format == Format::kA8R8G8B8 ? Unsigned8(t[3]) : 0xFF;
                d += 4;
                break;
            case Format::kA8B8G8R8:
            case Format::kX8B8G8R8:
                d[0] = Unsigned8(t[0]), d[1] = Unsigned8(t[1]), d[2] = Unsigned8(t[2]);
                d[3] = format == Format::kA8B8G8R8 ? Unsigned8(t[3]) : 0xFF;
                d += 4;
                break;
            case Format::kA8:
                d[0] = Unsigned8(t[3]);
                d += 1;
                break;
            case Format::kL8:
                // Colour is weighed down to one grey value; L8 drops the alpha.
                d[0] = Unsigned8(Luminance(t));
                d += 1;
                break;
            case Format::kA8L8:
                d[0] = Unsigned8(Luminance(t)), d[1] = Unsigned8(t[3]);
                d += 2;
                break;
            case Format::kV8U8:
                d[0] = Signed8(t[0]), d[1] = Signed8(t[1]);
                d += 2;
                break;
            case Format::kL6V5U5: {
                // Both signed fields come masked to 5 bits and the last is 63 at most, so none
                // spills into the next.
                const uint32_t word = SignedField(t[0], 5) | SignedField(t[1], 5) << 5 | Unsigned(t[2], 63) << 10;
                d[0] = uint8_t(word), d[1] = uint8_t(word >> 8);
                d += 2;
                break;
            }
            case Format::kX8L8V8U8:
                // The spare byte is written as 0, so the output does not depend on what dest held.
                d[0] = Signed8(t[0]), d[1] = Signed8(t[1]), d[2] = Unsigned8(t[2]), d[3] = 0;
                d += 4;
                break;
            default:
                break;
            }
        }
    }
}

} // namespace image
