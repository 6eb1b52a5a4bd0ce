// Pictures as phones store them: the sensor's rows, with an EXIF orientation that says how the
// picture stands. The files are the engine's own JPEG and PNG with the EXIF block written in by
// hand, in both byte orders.
#include "image/ExifOrientation.h"
#include "image/ImageFile.h"
#include "image/Jpeg.h"
#include "image/Png.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace image;

namespace {

struct Rgb {
    int r, g, b;
};
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// 32x16, stored as the camera's rows: red | green over blue | white.
Image Stored()
{
    Image picture;
    picture.Allocate(Format::kX8R8G8B8, 32, 16);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            const Rgb c = y < 8 ? (x < 16 ? kRed : kGreen) : (x < 16 ? kBlue : kWhite);
            uint8_t* t = &picture.mPixels[(size_t(y) * 32 + x) * 4];
            t[0] = uint8_t(c.b), t[1] = uint8_t(c.g), t[2] = uint8_t(c.r), t[3] = 0xFF;
        }
    }
    return picture;
}

// The TIFF body of an EXIF block holding one orientation tag.
std::vector<uint8_t> Tiff(int orientation, bool bigEndian)
{
    std::vector<uint8_t> t;
    const auto u16 = [&](uint32_t v) {
        if (bigEndian)
            t.push_back(uint8_t(v >> 8)), t.push_back(uint8_t(v));
        else
            t.push_back(uint8_t(v)), t.push_back(uint8_t(v >> 8));
    };
    const auto u32 = [&](uint32_t v) { bigEndian ? (u16(v >> 16), u16(v)) : (u16(v), u16(v >> 16)); };
    const char* head = bigEndian ? "MM" : "II";
    t.push_back(uint8_t(head[0])), t.push_back(uint8_t(head[1]));
    u16(42), u32(8);
    u16(2);                                 // two entries: a resolution before the orientation
    u16(0x011A), u16(5), u32(1), u32(38);   // x resolution, a rational stored after the directory
    u16(0x0112), u16(3), u32(1), u16(uint32_t(orientation)), u16(0);
    u32(0);
    u32(72), u32(1);
    return t;
}

std::vector<uint8_t> JpegWith(int orientation, bool bigEndian, bool afterJfif)
{
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(WriteJpeg(Stored(), 95, file, error)) << error;
    std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
    const std::vector<uint8_t> tiff = Tiff(orientation, bigEndian);
    block.insert(block.end(), tiff.begin(), tiff.end());
    std::vector<uint8_t> segment = {0xFF, 0xE1, uint8_t((block.size() + 2) >> 8), uint8_t(block.size() + 2)};
    segment.insert(segment.end(), block.begin(), block.end());
    size_t at = 2;
    if (afterJfif) {
        EXPECT_EQ(file[3], 0xE0);
        at += 2 + (size_t(file[4]) << 8 | file[5]);
    }
    file.insert(file.begin() + long(at), segment.begin(), segment.end());
    return file;
}

uint32_t Crc(const uint8_t* p, size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

std::vector<uint8_t> PngWith(int orientation, bool bigEndian)
{
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(WritePng(Stored(), file, error)) << error;
    const std::vector<uint8_t> tiff = Tiff(orientation, bigEndian);
    std::vector<uint8_t> chunk = {uint8_t(tiff.size() >> 24), uint8_t(tiff.size() >> 16), uint8_t(tiff.size() >> 8),
                                  uint8_t(tiff.size()), 'e', 'X', 'I', 'f'};
    chunk.insert(chunk.end(), tiff.begin(), tiff.end());
    const uint32_t crc = Crc(chunk.data() + 4, chunk.size() - 4);
    chunk.insert(chunk.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    file.insert(file.begin() + 8 + 25, chunk.begin(), chunk.end());  // after the header chunk
    return file;
}

// The colour at the middle of each quarter of the picture as it stands.
void ExpectQuarters(const Image& shown, const Rgb (&quarters)[4], bool sideways)
{
    ASSERT_EQ(shown.mWidth, sideways ? 16u : 32u);
    ASSERT_EQ(shown.mHeight, sideways ? 32u : 16u);
    const uint32_t w = shown.mWidth, h = shown.mHeight;
    const uint32_t xs[2] = {w / 4, w * 3 / 4}, ys[2] = {h / 4, h * 3 / 4};
    for (int q = 0; q < 4; ++q) {
        const uint8_t* t = &shown.mPixels[(size_t(ys[q / 2]) * w + xs[q % 2]) * 4];
        SCOPED_TRACE(q);
        EXPECT_LE(std::abs(t[2] - quarters[q].r), 8);
        EXPECT_LE(std::abs(t[1] - quarters[q].g), 8);
        EXPECT_LE(std::abs(t[0] - quarters[q].b), 8);
    }
}

// Each of the eight orientations, with the picture as a person sees it: its quarters top left,
// top right, bottom left, bottom right.
struct Case {
    int orientation;
    Rgb quarters[4];
};
const Case kCases[] = {
    {1, {kRed, kGreen, kBlue, kWhite}},  // upright
    {2, {kGreen, kRed, kWhite, kBlue}},  // mirrored left to right
    {3, {kWhite, kBlue, kGreen, kRed}},  // upside down
    {4, {kBlue, kWhite, kRed, kGreen}},  // mirrored top to bottom
    {5, {kRed, kBlue, kGreen, kWhite}},  // mirrored along the diagonal
    {6, {kBlue, kRed, kWhite, kGreen}},  // turned a quarter clockwise
    {7, {kWhite, kGreen, kBlue, kRed}},  // mirrored along the other diagonal
    {8, {kGreen, kWhite, kRed, kBlue}},  // turned a quarter anticlockwise
};

TEST(ExifOrientation, JpegPicturesStandAsTheirOrientationSays)
{
    for (const Case& c : kCases) {
        for (const bool bigEndian : {false, true}) {
            for (const bool afterJfif : {false, true}) {
                SCOPED_TRACE(std::to_string(c.orientation) + (bigEndian ? " MM" : " II") + (afterJfif ? " after JFIF" : ""));
                const std::vector<uint8_t> file = JpegWith(c.orientation, bigEndian, afterJfif);
                Image storage;
                ImageView view;
                ImageInfo info;
                std::string error;
                ASSERT_TRUE(ReadImage(file.data(), file.size(), storage, view, info, error)) << error;
                ExpectQuarters(storage, c.quarters, c.orientation >= 5);
                EXPECT_EQ(info.mWidth, c.orientation >= 5 ? 16u : 32u);
            }
        }
    }
}

TEST(ExifOrientation, PngPicturesStandAsTheirEXifChunkSays)
{
    for (const Case& c : kCases) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::to_string(c.orientation) + (bigEndian ? " MM" : " II"));
            const std::vector<uint8_t> file = PngWith(c.orientation, bigEndian);
            Image shown;
            std::string error;
            ASSERT_TRUE(ReadPng(file.data(), file.size(), shown, error)) << error;
            ExpectQuarters(shown, c.quarters, c.orientation >= 5);
        }
    }
}

// A damaged or foreign EXIF block leaves the picture upright: counts and offsets past the block,
// a value outside 1 to 8, the wrong type, a block cut short.
TEST(ExifOrientation, DamagedBlocksLeaveThePictureUpright)
{
    std::vector<uint8_t> good = Tiff(6, false);
    EXPECT_EQ(ReadTiffOrientation(good.data(), good.size()), 6);
    const auto changed = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> t = good;
        for (size_t i = 0; i < bytes.size(); ++i)
            t[at + i] = bytes[i];
        return t;
    };
    const std::vector<std::vector<uint8_t>> cases = {
        changed(4, {0xF0, 0xFF, 0xFF, 0xFF}),  // directory past the block
        changed(8, {0xFF, 0xFF}),              // more entries than the block holds
        changed(30, {9, 0}),                   // no such orientation
        changed(24, {4, 0}),                   // a long, not a short
        changed(0, {'I', 'X'}),                // not TIFF
        std::vector<uint8_t>(good.begin(), good.begin() + 20),
        {},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ReadTiffOrientation(cases[i].data(), cases[i].size()), 1) << i;
    std::vector<uint8_t> jpeg = JpegWith(6, false, false);
    jpeg[4] = 0xFF;  // the block's length runs past the file
    EXPECT_EQ(ReadJpegOrientation(jpeg.data(), jpeg.size()), 1);
}

}  // namespace
