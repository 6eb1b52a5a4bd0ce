/*
 * The tests build icon files byte by byte in memory, parse them and compare the decoded RGBA
 * pixels with the ones put in. Bitmap makes one image's data, Ico wraps such data or a PNG in a
 * directory, and Pixel reads the result back. Parse checks the header and directory and Decode the
 * image itself, so some damage shows up only in the second step. Parse therefore has to succeed
 * before an image can be decoded.
 */
#include "window/IconFile.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

using namespace platform;

namespace {

// Both helpers write the low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& v, uint16_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
void Put32(std::vector<uint8_t>& v, uint32_t x) { for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i))); }

// A device-independent bitmap as icon files hold it: header, palette, colour rows and mask rows,
// both bottom row first and padded to four bytes.
std::vector<uint8_t> Bitmap(int w, int h, int bits, const std::vector<uint32_t>& palette,
                            const std::vector<std::vector<uint8_t>>& topDownRows,
                            const std::vector<std::vector<uint8_t>>& topDownMask)
{
    std::vector<uint8_t> v;
    // The header is 40 bytes, which the size field states and the damage offsets further down
    // count on.
    Put32(v, 40);
    Put32(v, uint32_t(w));
    // The height field covers the colour rows and the mask rows together, so it is twice the
    // image's height.
    Put32(v, uint32_t(h * 2));
    Put16(v, 1);
    Put16(v, uint16_t(bits));
    Put32(v, 0);
    Put32(v, 0);
    Put32(v, 0);
    Put32(v, 0);
    // The number of palette entries that follow; zero when there is no palette.
    Put32(v, uint32_t(palette.size()));
    Put32(v, 0);
    // An entry 0x00RRGGBB written low byte first lies in the file as blue, green, red, zero.
    for (uint32_t c : palette)
        Put32(v, c);
    for (int y = h - 1; y >= 0; --y) {
        // A copy, since padding changes its length: two 24-bit pixels take 6 bytes and are padded
        // to 8.
        std::vector<uint8_t> row = topDownRows[y];
        while (row.size() % 4)
            row.push_back(0);
        v.insert(v.end(), row.begin(), row.end());
    }
    // With an empty mask no mask rows are written, though the height field is still doubled.
    for (int y = h - 1; y >= 0 && !topDownMask.empty(); --y) {
        std::vector<uint8_t> row = topDownMask[y];
        while (row.size() % 4)
            row.push_back(0);
        v.insert(v.end(), row.begin(), row.end());
    }
    return v;
}

// The size and depth here go into the directory entry alone. The data has its own header, and the
// two may disagree, which the test of the closest size makes use of.
struct Image {
    int w, h, bits;
    std::vector<uint8_t> data;
};

// Lays out a 6-byte header, one 16-byte entry per image, and then the data of the images in the
// same order.
std::vector<uint8_t> Ico(const std::vector<Image>& images)
{
    std::vector<uint8_t> v;
    Put16(v, 0);
    Put16(v, 1);
    Put16(v, uint16_t(images.size()));
    // The data starts after the whole directory: with three images, at 6 + 48 = 54. Each entry
    // then moves the offset on by its own length.
    uint32_t offset = 6 + 16 * uint32_t(images.size());
    for (const Image& im : images) {
        // The field is one byte, so 256 is stored as 0.
        v.push_back(uint8_t(im.w == 256 ? 0 : im.w));
        v.push_back(uint8_t(im.h == 256 ? 0 : im.h));
        v.push_back(0);
        v.push_back(0);
        Put16(v, 1);
        Put16(v, uint16_t(im.bits));
        Put32(v, uint32_t(im.data.size()));
        Put32(v, offset);
        offset += uint32_t(im.data.size());
    }
    for (const Image& im : images)
        v.insert(v.end(), im.data.begin(), im.data.end());
    return v;
}

std::vector<uint8_t> Pixel(const IconImage& im, int x, int y)
{
    // Rows are top first and four bytes a pixel: in an image 2 wide, pixel (1, 1) starts at (1 * 2
    // + 1) * 4 = 12. The caller must stay inside the image.
    const uint8_t* p = im.rgba.data() + (size_t(y) * im.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// 2 × 2, 32 bits: top row red and green, bottom row blue and half-transparent white (BGRA in file).
Image TrueColour2x2()
{
    return {2, 2, 32, Bitmap(2, 2, 32, {}, {{0, 0, 255, 255, 0, 255, 0, 255}, {255, 0, 0, 255, 255, 255, 255, 128}}, {{0}, {0}})};
}

}  // namespace

TEST(IconFile, TrueColourPixelsComeOutTopRowFirst)
{
    auto bytes = Ico({TrueColour2x2()});
    IconFile ico;
    std::string error;
    ASSERT_TRUE(ico.Parse(bytes.data(), bytes.size(), &error)) << error;
    ASSERT_EQ(ico.GetImageCount(), 1);
    IconImage im;
    ASSERT_TRUE(ico.Decode(0, im, &error)) << error;
    ASSERT_EQ(im.width, 2);
    ASSERT_EQ(im.height, 2);
    // The file holds this pixel as 0, 0, 255, 255 in BGRA order, in the row written last.
    EXPECT_EQ(Pixel(im, 0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(im, 1, 0), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(im, 0, 1), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(im, 1, 1), (std::vector<uint8_t>{255, 255, 255, 128}));
}

// The mask has one bit a pixel, the leftmost in the highest bit, so 0x40 covers the second pixel.
// A 32-bit image whose alpha is zero throughout is treated as having none; otherwise it would
// vanish entirely.
TEST(IconFile, TheMaskMakesPixelsTransparentWhenThereIsNoAlpha)
{
    struct Case {
        const char* what;
        Image image;
    } cases[] = {
        {"24 bits", {2, 1, 24, Bitmap(2, 1, 24, {}, {{10, 20, 30, 40, 50, 60}}, {{0x40}})}},
        {"32 bits with alpha all zero", {2, 1, 32, Bitmap(2, 1, 32, {}, {{10, 20, 30, 0, 40, 50, 60, 0}}, {{0x40}})}},
    };
    for (const Case& c : cases) {
        auto bytes = Ico({c.image});
        IconFile ico;
        IconImage im;
        ASSERT_TRUE(ico.Parse(bytes.data(), bytes.size()));
        ASSERT_TRUE(ico.Decode(0, im)) << c.what;
        EXPECT_EQ(Pixel(im, 0, 0), (std::vector<uint8_t>{30, 20, 10, 255})) << c.what;
        // The masked pixel keeps its colour and loses only its alpha.
        EXPECT_EQ(Pixel(im, 1, 0), (std::vector<uint8_t>{60, 50, 40, 0})) << c.what;
    }
}

TEST(IconFile, PalettedBitmapsLookUpTheirColours)
{
    // Four entries, fewer than either depth could address, so the header's count decides where the
    // pixel rows begin.
    const std::vector<uint32_t> palette = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};  // black, blue, green, red
    struct Case {
        int bits;
        std::vector<uint8_t> row;  // pixel indices 3, 0, 1, 2, 3 packed at this depth
    } cases[] = {
        {8, {3, 0, 1, 2, 3}},
        {4, {0x30, 0x12, 0x30}},
    };
    for (const Case& c : cases) {
        // Mask 0x08 is 0000 1000, the bit of pixel 4.
        auto bytes = Ico({{5, 1, c.bits, Bitmap(5, 1, c.bits, palette, {c.row}, {{0x08}})}});
        IconFile ico;
        IconImage im;
        ASSERT_TRUE(ico.Parse(bytes.data(), bytes.size()));
        ASSERT_TRUE(ico.Decode(0, im)) << c.bits;
        EXPECT_EQ(Pixel(im, 0, 0), (std::vector<uint8_t>{255, 0, 0, 255})) << c.bits;
        EXPECT_EQ(Pixel(im, 1, 0), (std::vector<uint8_t>{0, 0, 0, 255})) << c.bits;
        EXPECT_EQ(Pixel(im, 2, 0), (std::vector<uint8_t>{0, 0, 255, 255})) << c.bits;
        EXPECT_EQ(Pixel(im, 3, 0), (std::vector<uint8_t>{0, 255, 0, 255})) << c.bits;
        EXPECT_EQ(Pixel(im, 4, 0)[3], 0) << "masked out, " << c.bits;
    }
    // 1 bit: 9 pixels wide, so the row spans two bytes.
    auto bytes = Ico({{9, 1, 1, Bitmap(9, 1, 1, {0x000000, 0xFFFFFF}, {{0xA0, 0x80}}, {{0, 0}})}});
    IconFile ico;
    IconImage im;
    ASSERT_TRUE(ico.Parse(bytes.data(), bytes.size()));
    ASSERT_TRUE(ico.Decode(0, im));
    const int expected[9] = {1, 0, 1, 0, 0, 0, 0, 0, 1};
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(Pixel(im, x, 0)[0], expected[x] ? 255 : 0) << x;
}

TEST(IconFile, PngImagesDecode)
{
    uint8_t pixels[3 * 2 * 4];
    for (int i = 0; i < 24; ++i)
        pixels[i] = uint8_t(i * 10);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer this call just works out the size; the second one writes the data and
    // sets size to what it used.
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr));
    std::vector<uint8_t> png(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, pixels, 0, nullptr));
    png.resize(size);

    // The PNG stands whole in the place of a bitmap, with no bitmap header or mask.
    auto bytes = Ico({{3, 2, 32, png}});
    IconFile ico;
    IconImage im;
    std::string error;
    ASSERT_TRUE(ico.Parse(bytes.data(), bytes.size()));
    ASSERT_TRUE(ico.Decode(0, im, &error)) << error;
    ASSERT_EQ(im.width, 3);
    ASSERT_EQ(im.height, 2);
    EXPECT_EQ(0, std::memcmp(im.rgba.data(), pixels, sizeof pixels));

    png[20] ^= 0xFF;  // inside the header chunk: its checksum no longer matches
    bytes = Ico({{3, 2, 32, png}});
    // The directory is still sound, so Parse accepts the file and the damage comes out in Decode.
    ASSERT_TRUE(ico.Parse(bytes.data(), bytes.size()));
    EXPECT_FALSE(ico.Decode(0, im, &error));
    EXPECT_NE(error.find("PNG"), std::string::npos) << error;
}

// The directory gives sizes 16 and 32, but the bitmaps are 1 and 2 pixels wide. The choice must
// rest on the directory, and the decoded width and colour tell which image was taken.
TEST(IconFile, TheClosestSizeIsPickedAndTheDeeperAmongEquals)
{
    auto small4 = Image{16, 16, 4, Bitmap(1, 1, 4, {0x0000FF}, {{0}}, {{0}})};
    auto small32 = Image{16, 16, 32, Bitmap(1, 1, 32, {}, {{0, 255, 0, 255}}, {{0}})};
    auto large = Image{32, 32, 32, Bitmap(2, 2, 32, {}, {{0, 0, 0, 255, 0, 0, 0, 255}, {0, 0, 0, 255, 0, 0, 0, 255}}, {{0}, {0}})};
    auto bytes = Ico({small4, large, small32});
    IconFile ico;
    IconImage im;
    ASSERT_TRUE(ico.Parse(bytes.data(), bytes.size()));
    ASSERT_TRUE(ico.DecodeClosest(16, im));
    EXPECT_EQ(Pixel(im, 0, 0), (std::vector<uint8_t>{0, 255, 0, 255})) << "the 32-bit one of the two 16s";
    // 30 is 2 away from 32 and 14 away from 16; 48 is beyond them all and also gets the 32.
    ASSERT_TRUE(ico.DecodeClosest(30, im));
    EXPECT_EQ(im.width, 2);
    ASSERT_TRUE(ico.DecodeClosest(48, im));
    EXPECT_EQ(im.width, 2);
}

TEST(IconFile, DamagedFilesFailWithAReason)
{
    const auto good = Ico({TrueColour2x2()});
    // Offsets from 6 lie in the directory entry and offsets from dib in the bitmap header: width
    // at 4, doubled height at 8, depth at 14, compression at 16, palette count at 32.
    const size_t dib = 6 + 16;  // where the one bitmap starts
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        bool parses;  // the directory is fine, the image is not
    } cases[] = {
        {"empty", [](auto& v) { v.clear(); }, false},
        {"cut inside the header", [](auto& v) { v.resize(4); }, false},
        {"a cursor file", [](auto& v) { v[2] = 2; }, false},
        {"no images", [](auto& v) { v[4] = 0; }, false},
        {"directory longer than the file", [](auto& v) { v[4] = 200; }, false},
        {"image offset past the end", [](auto& v) { v[6 + 12] = 0xFF; v[6 + 13] = 0xFF; }, false},
        {"image length wraps around", [](auto& v) { v[6 + 8] = 0xFF; v[6 + 9] = 0xFF; v[6 + 10] = 0xFF; v[6 + 11] = 0xFF; }, false},
        {"bitmap header size too large", [=](auto& v) { v[dib + 1] = 0x10; }, true},
        {"width 0", [=](auto& v) { v[dib + 4] = 0; }, true},
        {"width 300", [=](auto& v) { v[dib + 4] = 0x2C; v[dib + 5] = 1; }, true},
        {"negative width", [=](auto& v) { v[dib + 7] = 0x80; }, true},
        {"odd doubled height", [=](auto& v) { v[dib + 8] = 3; }, true},
        {"16 bits per pixel", [=](auto& v) { v[dib + 14] = 16; }, true},
        {"compressed", [=](auto& v) { v[dib + 16] = 1; }, true},
        {"palette of 4096 colours", [=](auto& v) { v[dib + 14] = 8; v[dib + 33] = 0x10; }, true},
        {"pixel rows cut off", [=](auto& v) { v[dib + 8] = 40; v[dib + 9] = 0; }, true},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so the damage does not add up.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        IconFile ico;
        IconImage im;
        std::string error;
        bool parsed = ico.Parse(bytes.data(), bytes.size(), &error);
        EXPECT_EQ(parsed, c.parses) << c.what << ": " << error;
        if (parsed) {
            EXPECT_FALSE(ico.Decode(0, im, &error)) << c.what;
        }
        // Holds for both steps: whichever of Parse and Decode refused must have given the reason.
        EXPECT_FALSE(error.empty()) << c.what;
    }
    IconFile ico;
    IconImage im;
    // A null buffer is refused even with a length, and with nothing parsed both ways of decoding
    // fail too. The error argument may be left out.
    EXPECT_FALSE(ico.Parse(nullptr, 10));
    EXPECT_FALSE(ico.Decode(0, im));
    EXPECT_FALSE(ico.DecodeClosest(32, im));
}
