// Making, converting and transferring textures.
#include "TextureFixture.h"

#include "gfx/TextureFile.h"
#include "image/ImageFile.h"
#include "platform/image/ColourPngs.h"

namespace {

using gfx::Format;

// Runs textures through their life on the fixture's device: made, converted, resized, imported,
// saved, captured and released. After a step the tests look at the members that describe the
// texture, at the device texture's own bytes, or at both, because the two must agree. Many tests
// reuse one texture for several steps, which also shows that making a new image replaces the old
// one and its description. Failures are checked through the return value, the console lines and
// the texture being left empty.
class ZarnTextureOps : public TextureFixture {
protected:
    // The bytes of level 0 texel (x, y).
    static const uint8_t* Texel(const ZarnTexture& texture, uint32_t x, uint32_t y)
    {
        // The address is worked out from whole bytes per texel, so this suits uncompressed formats
        // only. Bytes come blue first: 0 is blue, 1 green, 2 red and 3 alpha where there is one.
        // The pointer leads into the texture itself, so use it before the texture is made anew.
        const gfx::Texture* t = texture.GetD3DTexture();
        return t->GetLevelData(0) + y * image::RowPitch(t->GetFormat(), t->GetWidth()) +
               x * image::BytesPerTexel(t->GetFormat());
    }
};

TEST_F(ZarnTextureOps, CreationDescribesWhatWasMade)
{
    ZarnTexture texture;
    ASSERT_TRUE(texture.Create(16, 8, true, true));
    EXPECT_TRUE(texture.mbHasTextureData);
    EXPECT_EQ(texture.mD3DFormat, int32_t(Format::kA8R8G8B8));
    // The full chain is 16x8, 8x4, 4x2, 2x1 and 1x1.
    EXPECT_EQ(texture.mNumMipLevels, 5u);
    EXPECT_TRUE(texture.mbIsMipMapped);
    EXPECT_EQ(texture.mType, ZarnTexture::eTxTypeOrdinary);

    ASSERT_TRUE(texture.Create(16, 8, false, false));
    EXPECT_EQ(texture.mD3DFormat, int32_t(Format::kR8G8B8));
    EXPECT_EQ(texture.GetLevelCount(), 1u);
    EXPECT_FALSE(texture.mbIsMipMapped);

    ASSERT_TRUE(texture.CreateBlank(3, 2));
    EXPECT_EQ(texture.mType, ZarnTexture::eTxTypeBlank);
    EXPECT_EQ(Texel(texture, 2, 1)[3], 0);

    EXPECT_TRUE(texture.CreateRenderTarget(32, 16, false));
    EXPECT_EQ(texture.mType, ZarnTexture::eTxTypeRenderTarget);
    EXPECT_EQ(texture.mD3DFormat, int32_t(Format::kX8R8G8B8));
    uint32_t pitch = 0;
    EXPECT_EQ(texture.Lock(0, pitch), nullptr); // render targets stay on the device

    texture.Release();
    EXPECT_FALSE(texture.mbHasTextureData);
    EXPECT_EQ(texture.mTextureDataFormats.Get(), 0u);
    EXPECT_EQ(texture.GetLevelCount(), 0u);
}

TEST_F(ZarnTextureOps, SolidColoursScaleBy254InTheFormatTheDeviceTook)
{
    // The typical adapter takes R8G8B8 (three bytes); one without it gives X8R8G8B8 (four).
    ZarnTexture texture;
    // 1.0 * 254 = 254 and 0.5 * 254 = 127; the bytes below read blue, green, red.
    ASSERT_TRUE(texture.CreateSolidColor(Color(1.0f, 0.5f, 0.0f, 1.0f)));
    EXPECT_EQ(texture.mD3DFormat, int32_t(Format::kR8G8B8));
    EXPECT_EQ((std::vector<uint8_t>(Texel(texture, 3, 3), Texel(texture, 3, 3) + 3)),
              (std::vector<uint8_t>{0, 127, 254}));

    gfx::RecordingAdapter adapter = gfx::RecordingAdapter::Typical();
    // The formats on offer come from the adapter, so the device has to be started again on the
    // changed one before the colour is asked for.
    std::erase(adapter.mTextureFormats, Format::kR8G8B8);
    UseDriver({adapter});
    CreateStarted();
    ASSERT_TRUE(texture.CreateSolidColor(Color(1.0f, 1.0f, 1.0f, 1.0f)));
    EXPECT_EQ(texture.mD3DFormat, int32_t(Format::kX8R8G8B8));
    // Three bytes are compared because the fourth is the unused X of X8R8G8B8.
    EXPECT_EQ((std::vector<uint8_t>(Texel(texture, 0, 0), Texel(texture, 0, 0) + 3)),
              (std::vector<uint8_t>{254, 254, 254}));
}

TEST_F(ZarnTextureOps, RampsStepEveryRunOfTexels)
{
    ZarnTexture texture;
    // Eight wide in four steps: runs of two, red from 0 to 0.75 by 0.25.
    ASSERT_TRUE(texture.CreateRamp(8, 2, Color(0.0f, 1.0f, 0.0f, 1.0f), 0.75f, 1.0f, 0.0f, 4));
    // Ramps scale by 255, unlike solid colours: 0.25 gives 63.75, 0.5 gives 127.5 and 0.75 gives
    // 191.25, each cut down to a whole number. The last run reaches the end value, so the step is
    // 0.75 / (4 - 1).
    const uint8_t reds[8] = {0, 0, 63, 63, 127, 127, 191, 191};
    for (uint32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(Texel(texture, x, 1)[2], reds[x]) << x;
        EXPECT_EQ(Texel(texture, x, 1)[3], 255);
    }
    // One step is the start colour all along, not a division by zero.
    ASSERT_TRUE(texture.CreateRamp(4, 1, Color(0.2f, 0.4f, 0.6f, 1.0f), 1.0f, 1.0f, 1.0f, 1));
    EXPECT_EQ(Texel(texture, 3, 0)[2], 51);
    EXPECT_EQ(Texel(texture, 3, 0)[0], 153);
    // No steps, or more steps than texels: nothing made.
    ZarnTexture none;
    EXPECT_FALSE(none.CreateRamp(4, 4, Color(), 1.0f, 1.0f, 1.0f, 0));
    // Five steps over four texels would make runs of 4 / 5 = 0 texels.
    EXPECT_FALSE(none.CreateRamp(4, 4, Color(), 1.0f, 1.0f, 1.0f, 5));
    EXPECT_EQ(none.GetD3DTexture(), nullptr);
}

TEST_F(ZarnTextureOps, CompressionFollowsTheFormat)
{
    struct Case {
        Format mFrom;
        uint8_t mAlpha; // of every texel, for the alpha formats
        Format mTo;
    };
    // For kA8 the texels decide: all 255 needs no alpha and gives DXT1, while 128 gives DXT5. DXT3
    // is already compressed and stays, and V8U8 is left alone; both still count as success.
    const Case cases[] = {
        {Format::kR8G8B8, 0, Format::kDXT1},   {Format::kX8R8G8B8, 0, Format::kDXT1},
        {Format::kA8R8G8B8, 9, Format::kDXT5}, {Format::kA8B8G8R8, 9, Format::kDXT5},
        {Format::kL8, 0, Format::kDXT1},       {Format::kA8, 255, Format::kDXT1},
        {Format::kA8, 128, Format::kDXT5},     {Format::kDXT3, 0, Format::kDXT3},
        {Format::kV8U8, 0, Format::kV8U8},
    };
    for (const Case& c : cases) {
        ZarnTexture texture;
        texture.mName = image::FormatName(c.mFrom);
        ASSERT_TRUE(texture.CreateWithFormat(8, 8, c.mFrom));
        if (c.mFrom == Format::kA8) {
            uint32_t pitch = 0;
            uint8_t* texels = texture.Lock(0, pitch);
            // 8 x 8 texels of one byte.
            std::fill(texels, texels + 64, c.mAlpha);
            texture.Unlock(0);
        }
        EXPECT_TRUE(texture.Compress());
        EXPECT_EQ(texture.mD3DFormat, int32_t(c.mTo)) << image::FormatName(c.mFrom);
        // V8U8 is the one case that ends uncompressed.
        EXPECT_TRUE(texture.IsCompressed() || c.mTo == Format::kV8U8);
    }
}

TEST_F(ZarnTextureOps, ConversionsKeepLevelsAndResizingRemakesThem)
{
    ZarnTexture texture;
    EXPECT_FALSE(texture.ConvertFormat(Format::kL8));
    ASSERT_TRUE(texture.Create(8, 8, true, true));
    // Converting to the format it already has succeeds.
    EXPECT_TRUE(texture.ConvertFormat(Format::kA8R8G8B8));
    ASSERT_TRUE(texture.ConvertFormat(Format::kA8L8));
    EXPECT_EQ(texture.mD3DFormat, int32_t(Format::kA8L8));
    EXPECT_EQ(texture.mNumMipLevels, 4u);

    ASSERT_TRUE(texture.Resize(4, 2));
    EXPECT_EQ(texture.mWidth, 4u);
    EXPECT_EQ(texture.mHeight, 2u);
    // The chain is remade from the new size: 4x2, 2x1 and 1x1.
    EXPECT_EQ(texture.mNumMipLevels, 3u);
    // False here means there was nothing to do, where ConvertFormat answers true for the same
    // situation.
    EXPECT_FALSE(texture.Resize(4, 2));

    ZarnTexture copy;
    ASSERT_TRUE(copy.CopyFrom(texture, Format::kA8R8G8B8));
    EXPECT_EQ(copy.mD3DFormat, int32_t(Format::kA8R8G8B8));
    EXPECT_EQ(copy.mNumMipLevels, 3u);
}

TEST_F(ZarnTextureOps, ReadPixelsCopiesIntoALargerPicture)
{
    ZarnTexture texture;
    MakeCounting(texture);
    std::vector<uint8_t> small(3 * 3 * 4);
    // The level is 4x4, so a 3x3 picture cannot hold it and the call must refuse instead of
    // writing past the buffer.
    EXPECT_FALSE(texture.ReadPixels(0, small.data(), 3, 3));
    // The 0xCD filling shows that the part beyond the level is cleared to zero and not merely left
    // untouched.
    std::vector<uint8_t> pixels(5 * 4 * 4, 0xCD);
    ASSERT_TRUE(texture.ReadPixels(0, pixels.data(), 5, 4));
    // In the level, (2, 1) is texel 1 * 4 + 2 = 6; in the picture, rows are five texels long, so
    // it lies at 1 * 5 + 2.
    EXPECT_EQ(pixels[(1 * 5 + 2) * 4 + 0], 6 * 16); // texel 6 at (2, 1)
    EXPECT_EQ(pixels[(1 * 5 + 4) * 4 + 3], 0);      // beyond the level
}

TEST_F(ZarnTextureOps, AlphaAtClampsIntoThePicture)
{
    const uint8_t texels[2 * 2 * 4] = {0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 40};
    // The pitch is 8, two texels of four bytes. (-5, 0) clamps to (0, 0) and (1, 9) to (1, 1).
    EXPECT_EQ(ZarnTexture::GetAlphaAt(-5, 0, 2, 2, texels, 8), 10);
    EXPECT_EQ(ZarnTexture::GetAlphaAt(1, 9, 2, 2, texels, 8), 40);
    EXPECT_EQ(ZarnTexture::GetAlphaAt(0, 1, 2, 2, texels, 8), 30);
}

TEST_F(ZarnTextureOps, ImportsMakePowerOfTwoTexturesOrSayWhyNot)
{
    // A 3x5 PNG written by the image layer.
    image::Image picture;
    picture.Allocate(Format::kA8R8G8B8, 3, 5);
    for (size_t i = 0; i < picture.mPixels.size(); ++i)
        picture.mPixels[i] = uint8_t(i * 5);
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(image::WriteImage(image::FileKind::kPng, picture.View(), png, error));
    WriteHost("wood.png", png);

    ZarnTexture texture;
    ASSERT_TRUE(texture.ImportFromFile(Host("wood.png").c_str(), true, false, false));
    EXPECT_EQ(texture.mImportName, String(Host("wood.png").c_str()));
    // 3x5 grows to the next powers of two, 4x8, whose chain is 4x8, 2x4, 1x2 and 1x1.
    EXPECT_EQ(texture.mWidth, 4u);
    EXPECT_EQ(texture.mHeight, 8u);
    EXPECT_EQ(texture.mNumMipLevels, 4u);
    ASSERT_TRUE(texture.ImportFromFile(Host("wood.png").c_str(), false, true, true));
    EXPECT_EQ(texture.mWidth, 3u);
    // The picture's alphas run 15, 35, 55 and so on, so it needs a format that keeps alpha.
    EXPECT_EQ(texture.mD3DFormat, int32_t(Format::kDXT5));

    // "tif" pictures are not read, and that is not a failure.
    EXPECT_TRUE(texture.ImportFromFile(Host("scan.TIF").c_str(), true, true, false));
    EXPECT_FALSE(texture.mbHasTextureData);

    // 40 bytes hold the PNG signature (8) and the header chunk (25) but no picture data, so the
    // size can be read and the texels cannot.
    WriteHost("broken.png", std::vector<uint8_t>(png.begin(), png.begin() + 40));
    for (const char* name : {"missing.png", "broken.png"}) {
        mConsole.Clear();
        EXPECT_FALSE(texture.ImportFromFile(Host(name).c_str(), true, true, false)) << name;
        EXPECT_EQ(RenderLines("Failed to load texture \"" + Host(name) + "\""), 1u) << name;
        EXPECT_EQ(texture.GetD3DTexture(), nullptr);
    }
    EXPECT_FALSE(texture.ImportFromFile(nullptr, true, true, false));
}

// Every picture path (zarnres quad and texture, TextureConvert) imports through here: a 16-bit
// PNG with no colour chunk and one with an Adobe RGB profile show the colours their files mean.
TEST_F(ZarnTextureOps, ImportsShowPicturesInTheColoursTheirFilesSay)
{
    const uint8_t colours[][3] = {{16, 16, 16}, {128, 128, 128}, {200, 100, 50}, {255, 0, 0}, {0, 255, 0}};
    const uint32_t count = uint32_t(std::size(colours));
    colourmodel::PngChunks plain;
    plain.mBits = 16;
    colourmodel::PngChunks adobe = plain;
    adobe.mProfile = colourmodel::ProfileOf(colourmodel::kAdobe);
    // Times 257 widens 8 bits to 16 exactly: 255 becomes 65535 and 128 becomes 0x8080.
    WriteHost("plain16.png", colourmodel::PngOf(plain, count, [&](uint32_t x, int c) { return colours[x][c] * 257u; }));
    // The same colours expressed in Adobe RGB: the stored numbers differ from the plain file's,
    // yet the import must arrive at the same texels.
    WriteHost("adobe16.png", colourmodel::PngOf(adobe, count, [&](uint32_t x, int c) {
                  return uint32_t(colourmodel::Into16(colours[x], colourmodel::kAdobe)[size_t(c)]);
              }));
    for (const char* name : {"plain16.png", "adobe16.png"}) {
        SCOPED_TRACE(name);
        ZarnTexture texture;
        std::string why;
        ASSERT_TRUE(texture.ImportFromFile(Host(name).c_str(), false, false, true, &why)) << why;
        ASSERT_EQ(texture.GetD3DTexture()->GetFormat(), Format::kX8R8G8B8);
        for (uint32_t x = 0; x < count; ++x) {
            // Texels are blue first and the table is red first, hence the crossed indices. The
            // tolerance of 1 allows for rounding.
            const uint8_t* t = Texel(texture, x, 0);
            EXPECT_NEAR(t[2], colours[x][0], 1) << "colour " << x;
            EXPECT_NEAR(t[1], colours[x][1], 1) << "colour " << x;
            EXPECT_NEAR(t[0], colours[x][2], 1) << "colour " << x;
        }
    }
}

// A picture whose colour profile cannot be used shows its values as they are, and the console
// says once which file and why.
TEST_F(ZarnTextureOps, AnUnusableProfileIsSaidOnceNamingTheFile)
{
    image::Image picture;
    picture.Allocate(Format::kX8R8G8B8, 4, 1);
    for (uint32_t x = 0; x < 4; ++x)
        picture.mPixels[x * 4 + 0] = 50, picture.mPixels[x * 4 + 1] = 100, picture.mPixels[x * 4 + 2] = 200;
    std::vector<uint8_t> bmp;
    std::string error;
    ASSERT_TRUE(image::WriteImage(image::FileKind::kBmp, picture.View(), bmp, error)) << error;
    // The 40-byte header grown to version 5's 124, saying a profile of 4000 bytes follows the pixels.
    std::vector<uint8_t> v5(bmp.begin(), bmp.begin() + 14 + 40);
    v5.resize(14 + 124, 0);
    v5.insert(v5.end(), bmp.begin() + 14 + 40, bmp.end());
    const auto store = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            v5[at + size_t(i)] = uint8_t(value >> (8 * i));
    };
    store(2, uint32_t(v5.size()));
    // The pixels moved back by 84 bytes, so their offset has to follow.
    store(10, 14 + 124);
    store(14, 124);
    store(14 + 56, 0x4D424544); // "MBED"
    // The profile's offset counts from the picture header, not from the start of the file, hence
    // the 14 taken off. It points at the very end of the file, so none of the 4000 bytes exist.
    store(14 + 112, uint32_t(v5.size() - 14));
    store(14 + 116, 4000);
    WriteHost("cut-profile.bmp", v5);
    mConsole.Clear();
    ZarnTexture texture;
    std::string why;
    ASSERT_TRUE(texture.ImportFromFile(Host("cut-profile.bmp").c_str(), false, false, true, &why)) << why;
    const uint8_t* t = Texel(texture, 2, 0);
    EXPECT_EQ(t[2], 200);
    EXPECT_EQ(t[1], 100);
    EXPECT_EQ(t[0], 50);
    EXPECT_EQ(RenderLines("\"" + Host("cut-profile.bmp") + "\": the BMP file's colour profile is not used"), 1u);
    // Together with the check above this shows that no second line, in other words, speaks of the
    // profile.
    EXPECT_EQ(RenderLines("colour profile"), 1u);
    // At the normal level: an author sees it without asking for detail.
    for (const ConsoleCapture::Line& line : mConsole.Lines())
        if (line.text.find("colour profile") != std::string::npos)
            EXPECT_EQ(line.level, 0) << line.text;
}

TEST_F(ZarnTextureOps, SavedFilesAreDdsPictures)
{
    ZarnTexture texture;
    MakeCounting(texture);
    ASSERT_TRUE(texture.SaveToFile(Host("out.dds").c_str()));
    const std::vector<uint8_t> file = ReadHost("out.dds");
    image::ImageInfo info;
    std::string error;
    ASSERT_TRUE(image::ReadImageInfo(file.data(), file.size(), info, error)) << error;
    EXPECT_EQ(info.mKind, image::FileKind::kDds);
    EXPECT_EQ(info.mFormat, Format::kA8R8G8B8);
    // A texture without an image has nothing to save.
    EXPECT_FALSE(ZarnTexture().SaveToFile(Host("nothing.dds").c_str()));
}

TEST_F(ZarnTextureOps, ThumbnailsAreFourThirdsOfTheScreenCompressed)
{
    // The picture shown is 800x450: a 4:3 crop keeps columns 100 to 699. The first hundred
    // columns are red, the rest blue.
    gfx::Device* device = RenderDevice::GetDevice();
    // Clearing keeps to the viewport, so the whole picture is made blue first and the narrow
    // viewport then limits the red to columns 0 to 99.
    gfx::Viewport left{0, 0, 100, 450, 0.0f, 1.0f};
    device->Clear(gfx::ClearFlag::kTarget, 0xFF0000FF, 1.0f, 0);
    device->SetViewport(left);
    device->Clear(gfx::ClearFlag::kTarget, 0xFFFF0000, 1.0f, 0);
    // The capture takes the picture shown, so the frame must be presented first.
    device->Present();
    ZarnTexture thumbnail;
    ASSERT_TRUE(thumbnail.CaptureScreenThumbnail());
    EXPECT_EQ(thumbnail.mWidth, 256u);
    EXPECT_EQ(thumbnail.mD3DFormat, int32_t(Format::kDXT1));
    std::vector<uint8_t> pixels(256 * 256 * 4);
    ASSERT_TRUE(thumbnail.ReadPixels(0, pixels.data(), 256, 256));
    // 450 rows at 4:3 make 600 columns, and (800 - 600) / 2 = 100 go from each side. Without the
    // crop, the red would fill about the first 32 of the 256 columns. The loose limits leave room
    // for scaling and compression.
    EXPECT_GT(pixels[0], 200); // blue at the left edge: the red columns were cropped away
    EXPECT_LT(pixels[2], 50);
}

TEST_F(ZarnTextureOps, ReleasingSaysWhenTheDeviceTextureWentToo)
{
    ZarnTexture texture;
    MakeCounting(texture, "said");
    // Binding gives the device a hold of its own on the device texture, so giving up the texture's
    // hold does not end it and nothing is said.
    RenderDevice::SetTexture(1, &texture);
    texture._ReleaseD3DTexture(); // still bound: the device keeps it
    EXPECT_EQ(RenderLines("Released \"said\""), 0u);
    // This makes a new device texture that was never bound, so the next release is the last one
    // and is reported.
    MakeCounting(texture, "said");
    texture._ReleaseD3DTexture();
    EXPECT_EQ(RenderLines("ZarnTexture::_ReleaseD3DTexture: Released \"said\""), 1u);
}

} // namespace
