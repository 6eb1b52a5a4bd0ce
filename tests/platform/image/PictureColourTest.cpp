// What a picture's colour chunks, profile or silence say, read into sRGB: files written here by
// libpng, libjpeg and by hand, so that no outside tool is needed (ToolPictureColourTest has the
// tools' own files).
#include "image/Bmp.h"
#include "image/Bytes.h"
#include "image/ImageFile.h"
#include "image/Jpeg.h"
#include "image/Png.h"

#include "ColourPngs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

using namespace image;
using namespace colourmodel;

namespace picturecolour {

const uint8_t kColours[][3] = {{0, 0, 0},     {16, 16, 16},   {128, 128, 128}, {200, 100, 50},
                               {255, 0, 0},   {0, 255, 0},    {30, 160, 220},  {255, 255, 255}};
constexpr uint32_t kCount = uint32_t(std::size(kColours));

// Texel x of a picture read as red, green, blue.
std::array<int, 3> Shown(const Image& picture, uint32_t x)
{
    if (picture.mFormat == Format::kL8)
        return {picture.mPixels[x], picture.mPixels[x], picture.mPixels[x]};
    const uint8_t* t = picture.mPixels.data() + size_t(x) * 4;
    return {t[2], t[1], t[0]};
}

void ExpectColours(const Image& picture, int tolerance, bool grey = false)
{
    ASSERT_EQ(picture.mWidth, kCount);
    for (uint32_t x = 0; x < kCount; ++x) {
        const std::array<int, 3> got = Shown(picture, x);
        for (int c = 0; c < 3; ++c) {
            const int want = grey ? kColours[x][0] : kColours[x][c];
            EXPECT_LE(std::abs(got[c] - want), tolerance) << "colour " << x << " channel " << c << ": " << got[c]
                                                          << ", the source has " << want;
        }
    }
}

TEST(PictureColour, SixteenBitPngsWithoutColourChunksReadAsSrgbValues)
{
    for (const bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        PngChunks chunks;
        chunks.mBits = 16;
        chunks.mbGrey = grey;
        const std::vector<uint8_t> file = PngOf(chunks, kCount, [](uint32_t x, int c) { return kColours[x][c] * 257u; });
        Image picture;
        std::string error;
        ASSERT_TRUE(ReadPng(file.data(), file.size(), picture, error)) << error;
        ExpectColours(picture, 0, grey);
    }
}

// gAMA near 1/2.2 and an sRGB chunk are sRGB; gAMA 1.0 is light itself, at either depth.
TEST(PictureColour, PngGammaChunksAreHonouredAtEveryDepth)
{
    for (const int bits : {8, 16}) {
        for (const double fileGamma : {0.45455, 1.0}) {
            for (const bool srgbChunk : {false, true}) {
                if (srgbChunk && fileGamma != 0.45455)
                    continue; // libpng writes no sRGB chunk beside another gamma
                SCOPED_TRACE(std::to_string(bits) + " bits, gAMA " + std::to_string(fileGamma) +
                             (srgbChunk ? ", sRGB chunk" : ""));
                PngChunks chunks;
                chunks.mBits = bits;
                chunks.mFileGamma = fileGamma;
                chunks.mbSrgb = srgbChunk;
                const bool linear = fileGamma == 1.0 && !srgbChunk;
                const double top = bits == 16 ? 65535 : 255;
                const std::vector<uint8_t> file = PngOf(chunks, kCount, [&](uint32_t x, int c) {
                    const double value = kColours[x][c] / 255.0;
                    return uint32_t(std::lround((linear ? SrgbToLight(value) : value) * top));
                });
                Image picture;
                std::string error;
                ASSERT_TRUE(ReadPng(file.data(), file.size(), picture, error)) << error;
                // 8-bit light is too coarse in the dark for 16 to come back within a level.
                ExpectColours(picture, linear && bits == 8 ? 6 : 1);
            }
        }
    }
}

TEST(PictureColour, EmbeddedProfilesAreReadIntoSrgbInPngJpegAndBmp)
{
    const std::vector<uint8_t> adobe = ProfileOf(kAdobe);
    ASSERT_FALSE(adobe.empty());
    // PNG at 16 bits: what the file holds is exact, so the colours come back within a level.
    PngChunks chunks;
    chunks.mBits = 16;
    chunks.mProfile = adobe;
    std::vector<uint8_t> png =
        PngOf(chunks, kCount, [](uint32_t x, int c) { return uint32_t(Into16(kColours[x], kAdobe)[size_t(c)]); });
    Image picture;
    std::string error;
    ASSERT_TRUE(ReadPng(png.data(), png.size(), picture, error)) << error;
    ExpectColours(picture, 1);

    // The same picture as a BMP of version 5 with the profile inside (as ImageMagick writes one);
    // at 8 bits a channel the file holds less, as ToolPictureColourTest works out.
    Image held;
    held.Allocate(Format::kX8R8G8B8, kCount, 1);
    for (uint32_t x = 0; x < kCount; ++x)
        for (int c = 0; c < 3; ++c)
            held.mPixels[x * 4 + 2 - c] = uint8_t((Into16(kColours[x], kAdobe)[size_t(c)] + 128) / 257);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(WriteBmp(held, bmp, error));
    // Our writer's 40-byte header grows to version 5's 124, the profile after the pixels.
    std::vector<uint8_t> v5(bmp.begin(), bmp.begin() + 14 + 40);
    v5.resize(14 + 124, 0);
    const uint32_t pixelsAt = 14 + 124;
    v5.insert(v5.end(), bmp.begin() + 14 + 40, bmp.end());
    StoreU32(&v5[10], pixelsAt);
    StoreU32(&v5[14], 124);
    StoreU32(&v5[14 + 56], 0x4D424544); // "MBED"
    StoreU32(&v5[14 + 112], uint32_t(v5.size() - 14));
    StoreU32(&v5[14 + 116], uint32_t(adobe.size()));
    v5.insert(v5.end(), adobe.begin(), adobe.end());
    StoreU32(&v5[2], uint32_t(v5.size()));
    Image fromBmp;
    ASSERT_TRUE(ReadBmp(v5.data(), v5.size(), fromBmp, error)) << error;
    for (uint32_t x = 0; x < kCount; ++x) {
        const Span span = HeldColours(kColours[x], kAdobe);
        const std::array<int, 3> got = Shown(fromBmp, x);
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(got[c] >= span.mLow[c] - 1 && got[c] <= span.mHigh[c] + 1)
                << "colour " << x << " channel " << c << ": " << got[c];
    }
    // Without the profile the same BMP shows Adobe's values as they are: far from the source.
    StoreU32(&v5[14 + 56], 0x73524742); // "sRGB"
    Image unprofiled;
    ASSERT_TRUE(ReadBmp(v5.data(), v5.size(), unprofiled, error)) << error;
    EXPECT_GT(std::abs(Shown(unprofiled, 5)[0] - 0), 100) << "green's red channel";
}

// One 8x8 JPEG of a colour, with the profile bytes as APP2 blocks.
std::vector<uint8_t> JpegWithProfile(bool grey, const uint8_t* colour, const std::vector<uint8_t>& profile)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (!profile.empty())
        jpeg_write_icc_profile(&info, profile.data(), unsigned(profile.size()));
    std::vector<uint8_t> row(size_t(8) * info.input_components);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = colour[grey ? 0 : i % 3];
    while (info.next_scanline < 8) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> file(buffer, buffer + size);
    std::free(buffer);
    return file;
}

// The same ImageMagick-like version 5 BMP a test builds: our writer's 40-byte header grown to
// 124 bytes, the profile after the pixels (its stated length `said`, 0 for its own).
std::vector<uint8_t> BmpWithProfile(const uint8_t* colour, const std::vector<uint8_t>& profile, uint32_t said = 0)
{
    Image held;
    held.Allocate(Format::kX8R8G8B8, 8, 1);
    for (uint32_t x = 0; x < 8; ++x)
        for (int c = 0; c < 3; ++c)
            held.mPixels[x * 4 + 2 - c] = colour[c];
    std::vector<uint8_t> bmp;
    std::string error;
    if (!WriteBmp(held, bmp, error))
        return {};
    std::vector<uint8_t> v5(bmp.begin(), bmp.begin() + 14 + 40);
    v5.resize(14 + 124, 0);
    v5.insert(v5.end(), bmp.begin() + 14 + 40, bmp.end());
    StoreU32(&v5[10], 14 + 124);
    StoreU32(&v5[14], 124);
    StoreU32(&v5[14 + 56], 0x4D424544); // "MBED"
    StoreU32(&v5[14 + 112], uint32_t(v5.size() - 14));
    StoreU32(&v5[14 + 116], said ? said : uint32_t(profile.size()));
    v5.insert(v5.end(), profile.begin(), profile.end());
    StoreU32(&v5[2], uint32_t(v5.size()));
    return v5;
}

// PNG's chunk check and zlib's, by hand: libpng checks a profile before it writes one, and the
// profiles here are ones it would not write.
uint32_t Crc(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFFu)
{
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc;
}

// An 8-texel PNG of the colour with an iCCP chunk of the profile bytes (stored, not packed).
std::vector<uint8_t> PngWithProfile(const uint8_t* colour, const std::vector<uint8_t>& profile)
{
    std::vector<uint8_t> png = PngOf(PngChunks(), 8, [&](uint32_t, int c) { return uint32_t(colour[c]); });
    std::vector<uint8_t> body = {'i', 'C', 'C', 'P', 'm', 'a', 'd', 'e', 0, 0, 0x78, 0x01};
    for (size_t at = 0; at < profile.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, profile.size() - at);
        const bool last = at + n >= profile.size();
        body.push_back(last ? 1 : 0);
        body.push_back(uint8_t(n)), body.push_back(uint8_t(n >> 8));
        body.push_back(uint8_t(~n)), body.push_back(uint8_t(~n >> 8));
        body.insert(body.end(), profile.begin() + long(at), profile.begin() + long(at + n));
        if (last)
            break;
    }
    uint32_t a = 1, b = 0;
    for (const uint8_t byte : profile)
        a = (a + byte) % 65521, b = (b + a) % 65521;
    for (const uint32_t v : {b >> 8, b, a >> 8, a})
        body.push_back(uint8_t(v));
    const uint32_t length = uint32_t(body.size() - 4);
    std::vector<uint8_t> chunk = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
    chunk.insert(chunk.end(), body.begin(), body.end());
    const uint32_t crc = ~Crc(body.data(), body.size());
    for (const int shift : {24, 16, 8, 0})
        chunk.push_back(uint8_t(crc >> shift));
    // After the signature and IHDR.
    png.insert(png.begin() + 8 + 25, chunk.begin(), chunk.end());
    return png;
}

// A profile that cannot be used (damaged, cut short, or for other colours than the picture's) is
// read past alike in every format: the picture shows its values as they are, as sRGB, and one note
// names the file's kind and why.
TEST(PictureColour, ProfilesThatCannotBeUsedLeaveThePictureAsSrgbWithANote)
{
    const uint8_t colour[3] = {200, 100, 50};
    const std::vector<uint8_t> adobe = ProfileOf(kAdobe);
    ASSERT_GT(adobe.size(), 200u);
    std::vector<uint8_t> damaged = adobe;
    // The tag table's offsets run past the profile.
    for (size_t at = 132; at < 132 + 9 * 12; at += 12)
        StoreU32(&damaged[at + 4], 0x7FFFFFF0);
    const std::vector<uint8_t> cut(adobe.begin(), adobe.begin() + long(adobe.size() / 2));
    // One tag (the first, one the conversion needs not) runs a little past the profile's end.
    std::vector<uint8_t> tagPast = adobe;
    const uint32_t firstAt = uint32_t(adobe[136]) << 24 | uint32_t(adobe[137]) << 16 | uint32_t(adobe[138]) << 8 |
                             adobe[139];
    ASSERT_LT(firstAt, adobe.size());
    StoreU32(&tagPast[140], uint32_t(adobe.size()) - firstAt + 16);
    std::vector<uint8_t> cmyk = adobe;
    std::memcpy(&cmyk[16], "CMYK", 4);
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    const std::vector<uint8_t> grey = SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    const std::vector<uint8_t> lab = SaveProfile(cmsCreateLab4Profile(nullptr));
    const struct {
        const char* what;
        const std::vector<uint8_t>& profile;
    } profiles[] = {
        {"damaged", damaged}, {"a tag past its end", tagPast}, {"cut short", cut}, {"CMYK on RGB", cmyk}, {"grey on RGB", grey}, {"Lab on RGB", lab},
    };
    const struct {
        const char* kind;
        std::vector<uint8_t> (*make)(const uint8_t*, const std::vector<uint8_t>&);
        int tolerance;
    } formats[] = {
        {"PNG", &PngWithProfile, 0},
        {"JPEG", [](const uint8_t* c, const std::vector<uint8_t>& p) { return JpegWithProfile(false, c, p); }, 3},
        {"BMP", [](const uint8_t* c, const std::vector<uint8_t>& p) { return BmpWithProfile(c, p); }, 0},
    };
    for (const auto& format : formats)
        for (const auto& profile : profiles) {
            SCOPED_TRACE(std::string(format.kind) + ", " + profile.what);
            const std::vector<uint8_t> file = format.make(colour, profile.profile);
            ASSERT_FALSE(file.empty());
            Image storage;
            ImageView view;
            ImageInfo info;
            std::string error;
            ASSERT_TRUE(ReadImage(file.data(), file.size(), storage, view, info, error)) << error;
            const std::array<int, 3> got = Shown(storage, 3);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[size_t(c)], colour[c], format.tolerance) << "channel " << c;
            EXPECT_EQ(info.mNote.find(std::string("the ") + format.kind + " file's colour profile is not used ("), 0u)
                << info.mNote;
            EXPECT_NE(info.mNote.find("the picture shows as sRGB"), std::string::npos) << info.mNote;
        }
    // A BMP whose profile is said to run past the file's end is one cut short too.
    const std::vector<uint8_t> outside = BmpWithProfile(colour, adobe, 4000);
    Image picture;
    std::string error;
    ASSERT_TRUE(ReadBmp(outside.data(), outside.size(), picture, error)) << error;
    EXPECT_EQ(Shown(picture, 3)[0], 200);
    EXPECT_NE(picture.mNote.find("lies outside the file"), std::string::npos) << picture.mNote;
    // A JPEG profile in more pieces than the format can number is refused saying so.
    const std::vector<uint8_t> plain = JpegWithProfile(false, colour, {});
    ASSERT_GT(plain.size(), 2u);
    std::vector<uint8_t> many(plain.begin(), plain.begin() + 2);
    constexpr int kPieces = 300, kPieceBytes = 100;
    for (int i = 0; i < kPieces; ++i) {
        const int length = 2 + 14 + kPieceBytes;
        const uint8_t head[] = {0xFF, 0xE2, uint8_t(length >> 8), uint8_t(length)};
        many.insert(many.end(), head, head + 4);
        const char tag[] = "ICC_PROFILE";
        many.insert(many.end(), tag, tag + 12);
        many.push_back(uint8_t(i + 1));
        many.push_back(uint8_t(kPieces));
        many.insert(many.end(), kPieceBytes, 0);
    }
    many.insert(many.end(), plain.begin() + 2, plain.end());
    Image pieced;
    ASSERT_TRUE(ReadJpeg(many.data(), many.size(), pieced, error)) << error;
    EXPECT_NEAR(Shown(pieced, 3)[0], 200, 3);
    EXPECT_EQ(pieced.mNote.find("the JPEG file's colour profile is not used (its 30000 bytes come in 300 pieces, and "
                                "a JPEG file holds a profile in 255 at most)"),
              0u)
        << pieced.mNote;
    // A JPEG whose profile is sRGB's own is read as it is, with nothing to say.
    const std::vector<uint8_t> srgb = JpegWithProfile(false, colour, ProfileOf(kSrgb));
    Image exact;
    ASSERT_TRUE(ReadJpeg(srgb.data(), srgb.size(), exact, error)) << error;
    EXPECT_NEAR(Shown(exact, 3)[0], 200, 2);
    EXPECT_EQ(exact.mNote, "");
}

// OS/2's 12-byte header (ImageMagick's BMP2): 16-bit sizes and 3-byte palette entries.
TEST(PictureColour, Os2HeaderBmpsAreRead)
{
    for (const int bits : {24, 4}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const uint32_t width = 3, height = 2;
        const uint32_t stride = (width * bits + 31) / 32 * 4;
        const uint32_t palette = bits == 24 ? 0 : 16 * 3;
        const uint32_t pixelsAt = 14 + 12 + palette;
        std::vector<uint8_t> bmp(pixelsAt + stride * height, 0);
        bmp[0] = 'B', bmp[1] = 'M';
        StoreU32(&bmp[2], uint32_t(bmp.size()));
        StoreU32(&bmp[10], pixelsAt);
        StoreU32(&bmp[14], 12);
        StoreU16(&bmp[18], width);
        StoreU16(&bmp[20], height);
        StoreU16(&bmp[22], 1);
        StoreU16(&bmp[24], uint32_t(bits));
        // Texel (x, y) is colour x + 3 * y; rows stored bottom-up, blue first.
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* colour = kColours[x + 3 * y];
                uint8_t* row = &bmp[pixelsAt + (height - 1 - y) * stride];
                if (bits == 24) {
                    row[x * 3] = colour[2], row[x * 3 + 1] = colour[1], row[x * 3 + 2] = colour[0];
                } else {
                    const uint32_t index = x + 3 * y;
                    uint8_t* entry = &bmp[14 + 12 + index * 3];
                    entry[0] = colour[2], entry[1] = colour[1], entry[2] = colour[0];
                    row[x / 2] |= uint8_t(index << (x % 2 ? 0 : 4));
                }
            }
        Image picture;
        std::string error;
        ASSERT_TRUE(ReadBmp(bmp.data(), bmp.size(), picture, error)) << error;
        ASSERT_EQ(picture.mWidth, width);
        ASSERT_EQ(picture.mHeight, height);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* t = picture.mPixels.data() + size_t(y) * picture.GetPitch() + x * 4;
                const uint8_t* colour = kColours[x + 3 * y];
                EXPECT_EQ(t[2], colour[0]) << x << "," << y;
                EXPECT_EQ(t[1], colour[1]) << x << "," << y;
                EXPECT_EQ(t[0], colour[2]) << x << "," << y;
            }
    }
}

// OS/2's second header at every length a writer may keep of it (16 bytes up to 64, ending on a
// field) and every depth it allows: the fields left out read as 0 (no compression, every colour
// the bits allow), palette entries are 4 bytes, and a stated count of colours is honoured.
TEST(PictureColour, Os2SecondHeaderBmpsOfEveryLengthAreRead)
{
    const uint32_t width = 3, height = 2;
    for (const uint32_t header : {16u, 20u, 24u, 28u, 32u, 36u, 40u, 42u, 44u, 46u, 48u, 60u, 64u})
        for (const uint32_t bits : {1u, 4u, 8u, 24u}) {
            SCOPED_TRACE(std::to_string(header) + "-byte header, " + std::to_string(bits) + " bits");
            const uint32_t used = bits == 24 ? 0 : std::min(6u, 1u << bits);
            // A header that can say how many colours it uses says; a shorter one holds them all.
            const bool counts = header >= 36;
            const uint32_t entries = bits == 24 ? 0 : counts ? used : 1u << bits;
            const uint32_t stride = (width * bits + 31) / 32 * 4;
            const uint32_t pixelsAt = 14 + header + entries * 4;
            std::vector<uint8_t> bmp(pixelsAt + stride * height, 0);
            bmp[0] = 'B', bmp[1] = 'M';
            StoreU32(&bmp[2], uint32_t(bmp.size()));
            StoreU32(&bmp[10], pixelsAt);
            StoreU32(&bmp[14], header);
            StoreU32(&bmp[18], width);
            StoreU32(&bmp[22], height);
            StoreU16(&bmp[26], 1);
            StoreU16(&bmp[28], uint16_t(bits));
            if (counts)
                StoreU32(&bmp[14 + 32], used);
            const auto index = [&](uint32_t x, uint32_t y) { return used ? (x + 3 * y) % used : x + 3 * y; };
            for (uint32_t i = 0; i < used; ++i) {
                uint8_t* entry = &bmp[14 + header + i * 4];
                entry[0] = kColours[i][2], entry[1] = kColours[i][1], entry[2] = kColours[i][0];
            }
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x) {
                    uint8_t* row = &bmp[pixelsAt + (height - 1 - y) * stride];
                    const uint32_t i = index(x, y);
                    if (bits == 24) {
                        row[x * 3] = kColours[i][2], row[x * 3 + 1] = kColours[i][1], row[x * 3 + 2] = kColours[i][0];
                    } else {
                        const uint32_t bit = x * bits;
                        row[bit / 8] |= uint8_t(i << (8 - bits - bit % 8));
                    }
                }
            Image picture;
            std::string error;
            ASSERT_TRUE(ReadBmp(bmp.data(), bmp.size(), picture, error)) << error;
            ASSERT_EQ(picture.mWidth, width);
            ASSERT_EQ(picture.mHeight, height);
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x) {
                    const uint8_t* t = picture.mPixels.data() + size_t(y) * picture.GetPitch() + x * 4;
                    const uint8_t* colour = kColours[index(x, y)];
                    EXPECT_EQ(t[2], colour[0]) << x << "," << y;
                    EXPECT_EQ(t[1], colour[1]) << x << "," << y;
                    EXPECT_EQ(t[0], colour[2]) << x << "," << y;
                }
        }
}

// Headers of no version and OS/2's own compressions: each says what it is.
TEST(PictureColour, BmpHeadersThatCannotBeReadSayWhy)
{
    std::vector<uint8_t> bmp(14 + 124 + 4, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    StoreU32(&bmp[10], 14 + 124);
    StoreU32(&bmp[14], 124);
    StoreU32(&bmp[18], 1);
    StoreU32(&bmp[22], 1);
    StoreU16(&bmp[26], 1);
    StoreU16(&bmp[28], 24);
    std::vector<uint8_t> odd = bmp;
    StoreU32(&odd[14], 18);
    std::vector<uint8_t> huffman = bmp;
    StoreU32(&huffman[14], 64);
    StoreU16(&huffman[28], 1);
    StoreU32(&huffman[30], 3);
    const struct {
        const char* what;
        const std::vector<uint8_t>& file;
        const char* said;
    } cases[] = {
        {"18-byte header", odd, "the BMP header is 18 bytes long, which no version of the format has"},
        {"OS/2 Huffman", huffman, "compressed with Huffman 1D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image picture;
        std::string error;
        EXPECT_FALSE(ReadBmp(c.file.data(), c.file.size(), picture, error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
}

} // namespace picturecolour
