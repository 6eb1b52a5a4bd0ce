#include "image/Bmp.h"
#include "image/Bytes.h"
#include "image/ImageFile.h"
#include "image/Jpeg.h"
#include "image/Png.h"
#include "image/Tga.h"

#include "ImageTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace image;
using imagetest::Pattern;

namespace {

struct Kind {
    FileKind mKind;
    bool mbKeepsAlpha;
    int mTolerance; // JPEG blurs the pattern's sharp steps; a wrong channel order is far beyond it
};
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
        EXPECT_EQ(storage.mPixels, picture.mPixels) << FileKindExtension(kind);
    }
}

TEST(ImagePictureFiles, GreyPicturesComeOutGrey)
{
    Image grey;
    grey.Allocate(Format::kA8L8, 3, 2);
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
        for (size_t cut : {size_t(0), size_t(1), size_t(10), size_t(30), file.size() / 2, file.size() - 20}) {
            std::vector<uint8_t> part(file.begin(), file.begin() + long(std::min(cut, file.size())));
            Image storage;
            ImageView view;
            ImageInfo info;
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
    StoreU32(&bmp[46], 2);
    bmp[54 + 2] = 255;            // entry 0: red
    bmp[58 + 1] = 255;            // entry 1: green
    bmp[62] = 1, bmp[63] = 0;     // bottom row: green, red
    bmp[66] = 0, bmp[67] = 1;     // top row: red, green
    Image picture;
    std::string error;
    ASSERT_TRUE(ReadBmp(bmp.data(), bmp.size(), picture, error)) << error;
    EXPECT_EQ(picture.mFormat, Format::kX8R8G8B8);
    const std::vector<uint8_t> expected = {0, 0, 255, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    EXPECT_EQ(picture.mPixels, expected);

    // A 3x1 run-length grey TGA: a run of two 50s, then one raw 90, top row first.
    std::vector<uint8_t> tga(18, 0);
    tga[2] = 11, tga[12] = 3, tga[14] = 1, tga[16] = 8, tga[17] = 0x20;
    tga.insert(tga.end(), {0x81, 50, 0x00, 90});
    ASSERT_TRUE(ReadTga(tga.data(), tga.size(), picture, error)) << error;
    EXPECT_EQ(picture.mFormat, Format::kL8);
    EXPECT_EQ(picture.mPixels, (std::vector<uint8_t>{50, 50, 90}));
    // The same with the raw packet's byte missing.
    tga.pop_back();
    EXPECT_FALSE(ReadTga(tga.data(), tga.size(), picture, error));
    // A grey picture that also claims a long colour map of 0-bit entries: the map would be read
    // with no bytes per entry, so the file is refused.
    tga.push_back(90);
    tga[1] = 1, tga[5] = 0x80, tga[6] = 0x80, tga[7] = 0;
    EXPECT_FALSE(ReadTga(tga.data(), tga.size(), picture, error));
}

TEST(ImagePictureFiles, PicturesTooLargeAreRefusedBeforeAnythingIsMade)
{
    std::vector<uint8_t> bmp(14 + 40, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    StoreU32(&bmp[14], 40);
    StoreU32(&bmp[18], 100000);
    StoreU32(&bmp[22], 100000);
    StoreU16(&bmp[28], 24);
    Image picture;
    std::string error;
    EXPECT_FALSE(ReadBmp(bmp.data(), bmp.size(), picture, error));
    EXPECT_TRUE(picture.mPixels.empty());
    EXPECT_EQ(DetectFileKind(bmp.data(), 1), FileKind::kUnknown);
}

} // namespace
