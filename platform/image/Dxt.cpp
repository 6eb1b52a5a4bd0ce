/*
 * Compresses and expands DXT pictures one 4x4 block at a time. The level functions choose a codec
 * by format and walk the blocks; encoding gathers 16 texels, and decoding goes through a 16-texel
 * buffer so that partial blocks write only inside the picture. The formats share one colour coder,
 * which fits two end colours and picks the nearest palette entry for each texel; DXT3 and DXT5 put
 * their alpha in the eight bytes before it.
 */
#include "image/Dxt.h"
#include "image/Stop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace image {

namespace {

using gfx::Format;

uint32_t Load16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Load32(const uint8_t* p) { return Load16(p) | Load16(p + 2) << 16; }

// The top bits are repeated in the low ones so that the full range is reached: red 31 gives 248 |
// 7 = 255, and 16 gives 128 | 4 = 132.
void Expand565(uint32_t c, uint8_t* bgra)
{
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    bgra[0] = uint8_t(b << 3 | b >> 2);
    bgra[1] = uint8_t(g << 2 | g >> 4);
    bgra[2] = uint8_t(r << 3 | r >> 2);
    bgra[3] = 255;
}

// Rounds to the nearest step: a red of 128 gives (128 * 31 + 127) / 255 = 16. The clamp matters
// because fitted ends can lie outside 0 to 255.
uint32_t Pack565(int r, int g, int b)
{
    auto q = [](int v, int top) { return uint32_t(std::clamp((v * top + 127) / 255, 0, top)); };
    return q(r, 31) << 11 | q(g, 63) << 5 | q(b, 31);
}

// The colour half of every block: a palette of four from the two end colours, then 2-bit indices.
void DecodeColours(const uint8_t* block, uint8_t* bgra, bool threeColourMode)
{
    const uint32_t c0 = Load16(block), c1 = Load16(block + 2);
    uint8_t palette[4][4];
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    // Only DXT1 reads meaning into the order of the ends; DXT3 and DXT5 blocks have four colours
    // either way. Channel ends of 255 and 0 give inner values 170 and 85 here, or 127 in the
    // three-colour branch.
    if (c0 > c1 || !threeColourMode) {
        for (int i = 0; i < 3; ++i) {
            palette[2][i] = uint8_t((2 * palette[0][i] + palette[1][i] + 1) / 3);
            palette[3][i] = uint8_t((palette[0][i] + 2 * palette[1][i] + 1) / 3);
        }
        palette[2][3] = palette[3][3] = 255;
    } else {
        for (int i = 0; i < 3; ++i)
            palette[2][i] = uint8_t((palette[0][i] + palette[1][i]) / 2);
        palette[2][3] = 255;
        std::memset(palette[3], 0, 4);
    }
    // Texel 0 has the lowest two bits, so shifting right walks the texels in row order.
    uint32_t indices = Load32(block + 4);
    for (int i = 0; i < 16; ++i, indices >>= 2)
        std::memcpy(bgra + i * 4, palette[indices & 3], 4);
}

// Builds the eight values that 3-bit indices choose from; the order of the ends selects the mode.
// Ends 255 and 0 get six steps between them, from 219 down to 36. Ends 0 and 100 get four, 20, 40,
// 60 and 80, then fixed 0 and 255.
void AlphaPalette(uint32_t a0, uint32_t a1, uint8_t* palette)
{
    palette[0] = uint8_t(a0);
    palette[1] = uint8_t(a1);
    if (a0 > a1) {
        for (uint32_t i = 2; i < 8; ++i)
            palette[i] = uint8_t(((8 - i) * a0 + (i - 1) * a1 + 3) / 7);
    } else {
        for (uint32_t i = 2; i < 6; ++i)
            palette[i] = uint8_t(((6 - i) * a0 + (i - 1) * a1 + 2) / 5);
        palette[6] = 0;
        palette[7] = 255;
    }
}

struct Rgb {
    float r, g, b;
};

float Distance2(const Rgb& p, const uint8_t* bgra)
{
    const float dr = p.r - bgra[2], dg = p.g - bgra[1], db = p.b - bgra[0];
    return dr * dr + dg * dg + db * db;
}

// End colours along the main axis of the texels that count, slightly inset so that the palette's
// inner colours sit where the texels are.
void FitEnds(const uint8_t* bgra, const bool* counts, Rgb& high, Rgb& low)
{
    // At least one texel must count, or the mean divides by zero; EncodeColours returns early when
    // none does.
    float mean[3] = {0, 0, 0};
    int n = 0;
    for (int i = 0; i < 16; ++i) {
        if (!counts[i])
            continue;
        mean[0] += bgra[i * 4 + 2], mean[1] += bgra[i * 4 + 1], mean[2] += bgra[i * 4 + 0];
        ++n;
    }
    for (float& m : mean)
        m /= float(n);
    // Upper half of the symmetric covariance matrix: rr, rg, rb, gg, gb, bb.
    float cov[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        if (!counts[i])
            continue;
        const float d[3] = {bgra[i * 4 + 2] - mean[0], bgra[i * 4 + 1] - mean[1], bgra[i * 4 + 0] - mean[2]};
        cov[0] += d[0] * d[0], cov[1] += d[0] * d[1], cov[2] += d[0] * d[2];
        cov[3] += d[1] * d[1], cov[4] += d[1] * d[2], cov[5] += d[2] * d[2];
    }
    // Power iteration: repeated multiplication by the matrix turns the vector towards the
    // direction of greatest spread, and dividing by the largest component keeps it in range. A
    // block of one colour has an all-zero matrix, so the loop stops before dividing by zero and
    // both ends fall on the mean.
    float axis[3] = {1.0f, 1.0f, 1.0f};
    for (int iteration = 0; iteration < 6; ++iteration) {
        const float x = cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2];
        const float y = cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2];
        const float z = cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2];
        const float length = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
        if (length < 1e-6f)
            break;
        axis[0] = x / length, axis[1] = y / length, axis[2] = z / length;
    }
    float lo = 0.0f, hi = 0.0f;
    bool first = true;
    for (int i = 0; i < 16; ++i) {
        if (!counts[i])
            continue;
        const float t = (bgra[i * 4 + 2] - mean[0]) * axis[0] + (bgra[i * 4 + 1] - mean[1]) * axis[1] +
                        (bgra[i * 4 + 0] - mean[2]) * axis[2];
        lo = first ? t : std::min(lo, t);
        hi = first ? t : std::max(hi, t);
        first = false;
    }
    // The axis is not of unit length, so the projections are divided by its squared length to
    // become multiples of it.
    const float axis2 = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
    if (axis2 > 0.0f) {
        lo /= axis2, hi /= axis2;
    }
    // Each end moves in by a sixteenth of the span: -8 to 8 becomes -7 to 7.
    const float inset = (hi - lo) / 16.0f;
    lo += inset, hi -= inset;
    high = {mean[0] + axis[0] * hi, mean[1] + axis[1] * hi, mean[2] + axis[2] * hi};
    low = {mean[0] + axis[0] * lo, mean[1] + axis[1] * lo, mean[2] + axis[2] * lo};
}

// oneBitAlpha is set for DXT1 only. Without it every texel counts, transparent stays false and the
// first end comes out at or above the second.
void EncodeColours(const uint8_t* bgra, uint8_t* block, bool oneBitAlpha)
{
    bool counts[16];
    bool transparent = false;
    int opaque = 0;
    for (int i = 0; i < 16; ++i) {
        counts[i] = !oneBitAlpha || bgra[i * 4 + 3] >= 128;
        transparent = transparent || !counts[i];
        opaque += counts[i] ? 1 : 0;
    }
    if (opaque == 0) {
        // Three-colour mode (first end not above the second), every texel transparent.
        std::memset(block, 0, 4);
        std::memset(block + 4, 0xFF, 4);
        return;
    }
    Rgb high, low;
    FitEnds(bgra, counts, high, low);
    uint32_t c0 = Pack565(int(std::lround(high.r)), int(std::lround(high.g)), int(std::lround(high.b)));
    uint32_t c1 = Pack565(int(std::lround(low.r)), int(std::lround(low.g)), int(std::lround(low.b)));
    // Four colours need the first end above the second, three (with transparency) the opposite.
    if (transparent ? c0 > c1 : c0 < c1)
        std::swap(c0, c1);
    // The ends are expanded again from their 5:6:5 form, so that distances are measured against
    // the rounded colours the block can hold, not the exact fit.
    uint8_t ends[2][4];
    Expand565(c0, ends[0]);
    Expand565(c1, ends[1]);
    Rgb palette[4];
    for (int e = 0; e < 2; ++e)
        palette[e] = {float(ends[e][2]), float(ends[e][1]), float(ends[e][0])};
    int colours = 4;
    if (transparent) {
        palette[2] = {(palette[0].r + palette[1].r) / 2, (palette[0].g + palette[1].g) / 2,
                      (palette[0].b + palette[1].b) / 2};
        colours = 3;
    } else {
        palette[2] = {(2 * palette[0].r + palette[1].r) / 3, (2 * palette[0].g + palette[1].g) / 3,
                      (2 * palette[0].b + palette[1].b) / 3};
        palette[3] = {(palette[0].r + 2 * palette[1].r) / 3, (palette[0].g + 2 * palette[1].g) / 3,
                      (palette[0].b + 2 * palette[1].b) / 3};
    }
    uint32_t indices = 0;
    // Runs from the last texel to the first, so that texel 0 ends in the lowest bits. Texels that
    // do not count keep index 3, the transparent entry of three-colour mode.
    for (int i = 15; i >= 0; --i) {
        uint32_t best = 3;
        if (counts[i]) {
            best = 0;
            // Equal ends make a block of one colour: index 0 reads the same in either mode.
            float bestDistance = Distance2(palette[0], bgra + i * 4);
            for (int p = 1; p < colours && c0 != c1; ++p) {
                const float d = Distance2(palette[p], bgra + i * 4);
                if (d < bestDistance)
                    bestDistance = d, best = uint32_t(p);
            }
        }
        indices = indices << 2 | best;
    }
    block[0] = uint8_t(c0), block[1] = uint8_t(c0 >> 8);
    block[2] = uint8_t(c1), block[3] = uint8_t(c1 >> 8);
    for (int i = 0; i < 4; ++i)
        block[4 + i] = uint8_t(indices >> (8 * i));
}

// The block of texels (x, y) of a level, edge texels repeated where the level ends.
void GatherBlock(const uint8_t* bgra, uint32_t pitch, uint32_t width, uint32_t height, uint32_t bx, uint32_t by,
                 uint8_t* block)
{
    // width and height must be at least 1, or the subtractions wrap. In a level 5 wide, the block
    // at bx = 4 reads column 4 four times.
    for (uint32_t y = 0; y < 4; ++y) {
        const uint32_t sy = std::min(by + y, height - 1);
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t sx = std::min(bx + x, width - 1);
            std::memcpy(block + (y * 4 + x) * 4, bgra + size_t(sy) * pitch + size_t(sx) * 4, 4);
        }
    }
}

struct BlockCodec {
    void (*mpDecode)(const uint8_t*, uint8_t*);
    void (*mpEncode)(const uint8_t*, uint8_t*);
    uint32_t mBytes;
};

// Whatever is not DXT1 to DXT3 gets the DXT5 codec, so callers must pass a DXT format.
BlockCodec CodecOf(Format format)
{
    if (format == Format::kDXT1)
        return {&DecodeDxt1Block, &EncodeDxt1Block, 8};
    if (format == Format::kDXT2 || format == Format::kDXT3)
        return {&DecodeDxt3Block, &EncodeDxt3Block, 16};
    return {&DecodeDxt5Block, &EncodeDxt5Block, 16};
}

} // namespace

void DecodeDxt1Block(const uint8_t* block, uint8_t* bgra) { DecodeColours(block, bgra, true); }

void DecodeDxt3Block(const uint8_t* block, uint8_t* bgra)
{
    // Colours go first, since DecodeColours writes alpha into each texel and the loop then
    // replaces it.
    DecodeColours(block + 8, bgra, false);
    for (int i = 0; i < 16; ++i) {
        // Even texels sit in the low half of a byte. Times 17 spreads 0 to 15 over 0 to 255: 8
        // gives 136.
        const uint32_t nibble = (block[i / 2] >> ((i & 1) * 4)) & 15;
        bgra[i * 4 + 3] = uint8_t(nibble * 17);
    }
}

void DecodeDxt5Block(const uint8_t* block, uint8_t* bgra)
{
    DecodeColours(block + 8, bgra, false);
    uint8_t palette[8];
    AlphaPalette(block[0], block[1], palette);
    // The 16 three-bit indices fill 48 bits, joined low byte first with texel 0 lowest.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i, bits >>= 3)
        bgra[i * 4 + 3] = palette[bits & 7];
}

void EncodeDxt1Block(const uint8_t* bgra, uint8_t* block) { EncodeColours(bgra, block, true); }

void EncodeDxt3Block(const uint8_t* bgra, uint8_t* block)
{
    for (int i = 0; i < 8; ++i) {
        // Rounded to the nearest of 16 steps: alpha 128 gives (1920 + 127) / 255 = 8.
        const uint32_t a = (uint32_t(bgra[(i * 2) * 4 + 3]) * 15 + 127) / 255;
        const uint32_t b = (uint32_t(bgra[(i * 2 + 1) * 4 + 3]) * 15 + 127) / 255;
        block[i] = uint8_t(a | b << 4);
    }
    EncodeColours(bgra, block + 8, false);
}

void EncodeDxt5Block(const uint8_t* bgra, uint8_t* block)
{
    uint32_t lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i) {
        lo = std::min<uint32_t>(lo, bgra[i * 4 + 3]);
        hi = std::max<uint32_t>(hi, bgra[i * 4 + 3]);
    }
    uint8_t palette[8];
    // The higher alpha goes first, which selects the palette with six steps between the ends. When
    // all alphas are equal the search below is skipped, and index 0 gives that value exactly.
    AlphaPalette(hi, lo, palette);
    uint64_t bits = 0;
    for (int i = 15; i >= 0; --i) {
        const int a = bgra[i * 4 + 3];
        uint32_t best = 0;
        int bestDistance = 256;
        for (uint32_t p = 0; p < 8 && hi != lo; ++p) {
            const int d = std::abs(int(palette[p]) - a);
            if (d < bestDistance)
                bestDistance = d, best = p;
        }
        bits = bits << 3 | best;
    }
    block[0] = uint8_t(hi);
    block[1] = uint8_t(lo);
    for (int i = 0; i < 6; ++i)
        block[2 + i] = uint8_t(bits >> (8 * i));
    EncodeColours(bgra, block + 8, false);
}

void DecodeDxt(Format format, const uint8_t* blocks, uint32_t blockPitch, uint32_t width, uint32_t height,
               uint8_t* bgra, uint32_t bgraPitch)
{
    const BlockCodec codec = CodecOf(format);
    uint8_t texels[64];
    for (uint32_t by = 0; by < height; by += 4) {
        const uint8_t* block = blocks + size_t(by / 4) * blockPitch;
        const uint32_t rows = std::min(4u, height - by);
        for (uint32_t bx = 0; bx < width; bx += 4, block += codec.mBytes) {
            codec.mpDecode(block, texels);
            // With a width of 6 the second block writes two columns, 8 bytes a row, and the rest
            // of its texels are dropped.
            const uint32_t columns = std::min(4u, width - bx);
            for (uint32_t y = 0; y < rows; ++y)
                std::memcpy(bgra + size_t(by + y) * bgraPitch + size_t(bx) * 4, texels + y * 16, columns * 4);
        }
    }
}

void EncodeDxt(Format format, const uint8_t* bgra, uint32_t bgraPitch, uint32_t width, uint32_t height,
               uint8_t* blocks, uint32_t blockPitch)
{
    const BlockCodec codec = CodecOf(format);
    uint8_t texels[64];
    // The stop request is looked at once per row of blocks. After a stop the remaining rows keep
    // what the buffer held, and nothing is returned to say so.
    for (uint32_t by = 0; by < height && !StopAsked(); by += 4) {
        uint8_t* block = blocks + size_t(by / 4) * blockPitch;
        for (uint32_t bx = 0; bx < width; bx += 4, block += codec.mBytes) {
            GatherBlock(bgra, bgraPitch, width, height, bx, by, texels);
            codec.mpEncode(texels, block);
        }
    }
}

} // namespace image
