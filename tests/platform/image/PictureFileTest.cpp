/*
 * Round-trips small pictures through the BMP, TGA, PNG, JPEG and DDS writers and readers, then
 * feeds the readers files that are cut short, oversized or of a sort they do not take. Most reads
 * go through ReadImage, which must find the kind from the bytes before it fills the storage, view
 * and info; a few call one format's reader directly to pin down its decoding. Files our writers
 * cannot supply are built by libjpeg, libpng or byte by byte. A refused read has to return false,
 * and where the reason matters the test looks for a phrase of it in the error text.
 */
#include "image/Bmp.h"
#include "image/Bytes.h"
#include "image/ImageFile.h"
#include "image/Jpeg.h"
#include "image/Png.h"
#include "image/Tga.h"

#include "ImageTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

using namespace image;
using imagetest::Pattern;

namespace {

// What a round trip through one file kind may change. A kind that keeps no alpha must come back as
// kX8R8G8B8 with 255 in every fourth byte; the tolerance is the largest difference allowed in any
// single byte.
struct Kind {
    FileKind mKind;
    bool mbKeepsAlpha;
    int mTolerance; // JPEG blurs the pattern's sharp steps; a wrong channel order is far beyond it
};
// Shared by the round-trip and truncation tests, so a row added here puts its kind under both.
const Kind kKinds[] = {
    {FileKind::kBmp, true, 0}, {FileKind::kTga, true, 0}, {FileKind::kPng, true, 0}, {FileKind::kJpeg, false, 40},
    {FileKind::kDds, true, 0},
};

TEST(ImagePictureFiles, EveryKindReadsBackWhatItWrote)
{
    const Image picture = Pattern(7, 5);
    for (const Kind& kind : kKinds) {
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(WriteImage(kind.mKind, picture.View(), file, error)) << FileKindExtension(kind.mKind) << error;
        // Detection gets only the bytes, with no file name or extension to help it.
        EXPECT_EQ(DetectFileKind(file.data(), file.size()), kind.mKind);
        Image storage;
        ImageView view;
        ImageInfo info;
        ASSERT_TRUE(ReadImage(file.data(), file.size(), storage, view, info, error))
            << FileKindExtension(kind.mKind) << ": " << error;
        EXPECT_EQ(info.mKind, kind.mKind);
        ASSERT_EQ(view.mWidth, 7u);
        ASSERT_EQ(view.mHeight, 5u);
        ASSERT_EQ(view.mFormat, kind.mbKeepsAlpha ? Format::kA8R8G8B8 : Format::kX8R8G8B8)
            << FileKindExtension(kind.mKind);
        // The flat index below needs the view's rows packed as the picture's are: 7 x 5 texels of
        // 4 bytes, 140 bytes. The size and format asserts above stop the test before a different
        // layout could be read wrongly.
        const uint8_t* back = view.mLevels[0].mpData;
        for (size_t i = 0; i < picture.mPixels.size(); ++i) {
            const int expected = (i % 4 == 3 && !kind.mbKeepsAlpha) ? 255 : picture.mPixels[i];
            EXPECT_LE(std::abs(int(back[i]) - expected), kind.mTolerance)
                << FileKindExtension(kind.mKind) << " byte " << i;
        }
    }
}

TEST(ImagePictureFiles, PicturesWithoutAlphaStayOpaqueColour)
{
    const Image picture = Pattern(4, 4, Format::kX8R8G8B8);
    for (FileKind kind : {FileKind::kBmp, FileKind::kTga, FileKind::kPng}) {
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(WriteImage(kind, picture.View(), file, error));
        Image storage;
        ImageView view;
        ImageInfo info;
        ASSERT_TRUE(ReadImage(file.data(), file.size(), storage, view, info, error)) << error;
        EXPECT_EQ(view.mFormat, Format::kX8R8G8B8) << FileKindExtension(kind);
        // Compares the unused fourth bytes too, so a reader must restore those as well as the
        // colours.
        EXPECT_EQ(storage.mPixels, picture.mPixels) << FileKindExtension(kind);
    }
}

TEST(ImagePictureFiles, GreyPicturesComeOutGrey)
{
    Image grey;
    grey.Allocate(Format::kA8L8, 3, 2);
    // 3 x 2 texels of two bytes make 12 bytes; the values wrap at 256, so byte 7 is 280 - 256 =
    // 24.
    for (size_t i = 0; i < grey.mPixels.size(); ++i)
        grey.mPixels[i] = uint8_t(i * 40);
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(WritePng(grey, file, error));
    Image back;
    ASSERT_TRUE(ReadPng(file.data(), file.size(), back, error));
    EXPECT_EQ(back.mFormat, Format::kA8L8);
    EXPECT_EQ(back.mPixels, grey.mPixels);

    Image l8;
    l8.Allocate(Format::kL8, 8, 8);
    for (size_t i = 0; i < l8.mPixels.size(); ++i)
        l8.mPixels[i] = uint8_t(i * 3);
    // The vector still holds the PNG, so the writer has to replace its contents rather than
    // append. JPEG is lossy, hence only the format is checked afterwards.
    ASSERT_TRUE(WriteJpeg(l8, 95, file, error));
    ASSERT_TRUE(ReadJpeg(file.data(), file.size(), back, error)) << error;
    EXPECT_EQ(back.mFormat, Format::kL8);
}

TEST(ImagePictureFiles, TruncatedFilesFailWithAReason)
{
    const Image picture = Pattern(9, 9);
    for (const Kind& kind : kKinds) {
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(WriteImage(kind.mKind, picture.View(), file, error));
        // The min below keeps the end iterator inside the file should one be shorter than a fixed
        // cut.
        for (size_t cut : {size_t(0), size_t(1), size_t(10), size_t(30), file.size() / 2, file.size() - 20}) {
            std::vector<uint8_t> part(file.begin(), file.begin() + long(std::min(cut, file.size())));
            Image storage;
            ImageView view;
            ImageInfo info;
            // Without this, a reason left by the previous cut would satisfy the check for a
            // non-empty error.
            error.clear();
            EXPECT_FALSE(ReadImage(part.data(), part.size(), storage, view, info, error))
                << FileKindExtension(kind.mKind) << " cut to " << cut;
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(ImagePictureFiles, PalettedBmpAndRunLengthTga)
{
    // A 2x2 BMP of 8 bits: palette red and green, rows bottom-up and padded to 4 bytes.
    std::vector<uint8_t> bmp(14 + 40 + 8 + 8, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    StoreU32(&bmp[10], 14 + 40 + 8);
    StoreU32(&bmp[14], 40);
    StoreU32(&bmp[18], 2);
    StoreU32(&bmp[22], 2);
    StoreU16(&bmp[26], 1);
    StoreU16(&bmp[28], 8);
    // States two palette entries. Left at 0 it would mean all 256 that 8 bits allow, and the
    // palette here has room for two.
    StoreU32(&bmp[46], 2);
    bmp[54 + 2] = 255;            // entry 0: red
    bmp[58 + 1] = 255;            // entry 1: green
    bmp[62] = 1, bmp[63] = 0;     // bottom row: green, red
    bmp[66] = 0, bmp[67] = 1;     // top row: red, green
    Image picture;
    std::string error;
    ASSERT_TRUE(ReadBmp(bmp.data(), bmp.size(), picture, error)) << error;
    EXPECT_EQ(picture.mFormat, Format::kX8R8G8B8);
    // Top row first, blue byte first: red, green, then green, red. The palette's fourth bytes are
    // 0, yet each texel's must come out as 255.
    const std::vector<uint8_t> expected = {0, 0, 255, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    EXPECT_EQ(picture.mPixels, expected);

    // A 3x1 run-length grey TGA: a run of two 50s, then one raw 90, top row first.
    std::vector<uint8_t> tga(18, 0);
    // Type 11 is run-length grey, 3 wide, 1 high, 8 bits, and 0x20 puts the top row first. In a
    // packet's head the high bit marks a run and the low seven hold the count less one: 0x81 is a
    // run of 2, 0x00 one raw texel.
    tga[2] = 11, tga[12] = 3, tga[14] = 1, tga[16] = 8, tga[17] = 0x20;
    tga.insert(tga.end(), {0x81, 50, 0x00, 90});
    ASSERT_TRUE(ReadTga(tga.data(), tga.size(), picture, error)) << error;
    EXPECT_EQ(picture.mFormat, Format::kL8);
    EXPECT_EQ(picture.mPixels, (std::vector<uint8_t>{50, 50, 90}));
    // The same with the raw packet's byte missing.
    tga.pop_back();
    EXPECT_FALSE(ReadTga(tga.data(), tga.size(), picture, error));
    // A grey picture that also carries a long colour map of 0-bit entries it does not use: the map
    // is skipped unread and the texels come out as before.
    tga.push_back(90);
    // The map's length is 0x8080, or 32896 entries, but at 0 bits each it takes no bytes, so the
    // packets still begin at byte 18.
    tga[1] = 1, tga[5] = 0x80, tga[6] = 0x80, tga[7] = 0;
    ASSERT_TRUE(ReadTga(tga.data(), tga.size(), picture, error)) << error;
    EXPECT_EQ(picture.mPixels, (std::vector<uint8_t>{50, 50, 90}));
}

TEST(ImagePictureFiles, PicturesTooLargeAreRefusedBeforeAnythingIsMade)
{
    std::vector<uint8_t> bmp(14 + 40, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    StoreU32(&bmp[14], 40);
    // Ten billion texels, more than 32 bits can count, claimed by a file of 54 bytes.
    StoreU32(&bmp[18], 100000);
    StoreU32(&bmp[22], 100000);
    StoreU16(&bmp[28], 24);
    Image picture;
    std::string error;
    EXPECT_FALSE(ReadBmp(bmp.data(), bmp.size(), picture, error));
    EXPECT_TRUE(picture.mPixels.empty());
    // With a stated size of 1 only the 'B' may be looked at, which is too little to name a kind.
    EXPECT_EQ(DetectFileKind(bmp.data(), 1), FileKind::kUnknown);
}

// A file the reader refuses says what is wrong with it, in words a person can act on: each made
// here by libjpeg, libpng or by hand.
std::vector<uint8_t> JpegOf(J_COLOR_SPACE space, int components, uint32_t width, uint32_t height)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before the compressor is created. libjpeg's standard
    // one exits the process on a fatal error, so no failure comes back to be checked.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one itself; the pointer and size are final only after
    // jpeg_finish_compress, and the caller frees it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = space;
    // Must follow in_color_space, from which it picks the colours the file stores: CMYK input
    // stays CMYK, which the CMYK case relies on.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(width) * size_t(components), 90);
    while (info.next_scanline < info.image_height) {
        // Keeps bits 24 to 31 of the product, so 0, 1, 2 give 0, 158, 60; each row starts 131
        // steps further on.
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = uint8_t((i + info.next_scanline * 131) * 2654435761u >> 24);  // noise: the data outweighs the headers
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

std::vector<uint8_t> GreyPngOf(uint32_t width, uint32_t height)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> pixels(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 2654435761u >> 24);  // noise, so that the packed data is long
    // An upper bound for the buffer. The write call replaces it with the length really used, and
    // the resize drops the rest, which would otherwise throw off a cut made at a share of the
    // file's size.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&png, out.data(), &size, 0, pixels.data(), 0, nullptr));
    out.resize(size);
    return out;
}

std::vector<uint8_t> BmpHeader(int32_t width, int32_t height, uint16_t bits, uint32_t compression)
{
    // Room for 256 palette entries of 4 bytes and 64 bytes of pixels, all zero, whatever the
    // depth. That is far less than 8193 texels of 24 bits need (24580 bytes), so the wide case
    // passes only if the size limit is reported ahead of the missing pixels.
    std::vector<uint8_t> bmp(14 + 40 + 1024 + 64, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    StoreU32(&bmp[2], uint32_t(bmp.size()));
    StoreU32(&bmp[10], 14 + 40 + 1024);
    StoreU32(&bmp[14], 40);
    StoreU32(&bmp[18], uint32_t(width));
    StoreU32(&bmp[22], uint32_t(height));
    StoreU16(&bmp[26], 1);
    StoreU16(&bmp[28], bits);
    StoreU32(&bmp[30], compression);
    return bmp;
}

TEST(ImagePictureFiles, RefusalsSayWhatIsWrongWithTheFile)
{
    // Both sources are noise so that a cut at 6/10 lands in the picture data, after the headers
    // have been read.
    const std::vector<uint8_t> png = GreyPngOf(64, 64);
    const std::vector<uint8_t> jpeg = JpegOf(JCS_RGB, 3, 64, 64);
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        const char* said;
    } cases[] = {
        {"CMYK JPEG", JpegOf(JCS_CMYK, 4, 8, 8), "the JPEG picture is in CMYK colour"},
        {"wide JPEG", JpegOf(JCS_GRAYSCALE, 1, 9000, 8), "the JPEG picture is 9000x8 pixels; pictures of at most 8192"},
        {"tall PNG", GreyPngOf(1, 8200), "the PNG picture is 1x8200 pixels; pictures of at most 8192 pixels a side"},
        {"wide BMP", BmpHeader(8193, 1, 24, 0), "the BMP picture is 8193x1 pixels; pictures of at most 8192"},
        {"cut PNG", std::vector<uint8_t>(png.begin(), png.begin() + long(png.size() * 6 / 10)), "the PNG file is cut short"},
        {"cut JPEG", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 6 / 10)),
         "the JPEG file is cut short"},
        {"RLE8 BMP", BmpHeader(4, 4, 8, 1), "the BMP file is compressed with RLE8 at 8 bits, which is not read"},
        {"RLE4 BMP", BmpHeader(4, 4, 4, 2), "the BMP file is compressed with RLE4 at 4 bits, which is not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image storage;
        ImageView view;
        ImageInfo info;
        std::string error;
        EXPECT_FALSE(ReadImage(c.file.data(), c.file.size(), storage, view, info, error));
        // A substring is enough, so the text around the expected phrase may change freely.
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
}

} // namespace
