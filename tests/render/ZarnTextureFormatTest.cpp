// The ".d3dtx" body: members, the image (enciphered or not), the carried sections, the nested
// maps, and what damaged files do.
#include "TextureFixture.h"

#include "foundation/Heap.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaEnum.h"
#include "meta/MetaOperations.h"
#include "meta/Blowfish.h"

#include "image/Dds.h"

#include <cstring>

namespace {

using gfx::Format;

// Each test builds a texture in memory, writes it to a named file, then either looks at the raw
// body bytes or reads the file into a second texture. Writing that second texture again and
// comparing the two bodies catches members that have no check of their own. Damaged files are made
// by cutting a good file short or by giving a section a negative size before the write. HeapBytes
// fills a block from GetHeap() with a ramp that starts at its seed; the tests hand such blocks to
// a texture's section pointers and never free them themselves.
uint8_t* HeapBytes(int32_t size, uint8_t seed)
{
    auto* bytes = static_cast<uint8_t*>(GetHeap().Alloc(uint32_t(size)));
    for (int32_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 3);
    return bytes;
}

class ZarnTextureFormat : public TextureFixture {};

TEST_F(ZarnTextureFormat, BodyStartsWithTheNameBlockAndBareBools)
{
    ZarnTexture texture;
    MakeCounting(texture, "abc");
    ASSERT_TRUE(Write(texture, "abc.d3dtx"));
    const std::vector<uint8_t> body = Body("abc.d3dtx");
    // The block size counts itself: four bytes of size, four of length and three characters make
    // 0x0B, low byte first. The import name's block therefore starts at offset 11 and, being 8
    // bytes long, ends at 18, which puts the first bool at 19.
    const std::vector<uint8_t> start = {0x0B, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
    ASSERT_GE(body.size(), 20u);
    EXPECT_TRUE(std::equal(start.begin(), start.end(), body.begin()));
    // An empty import name (block of 8: size and length), then mbHasTextureData true.
    EXPECT_EQ(body[11], 8);
    // A bool is one ASCII digit, '1' (0x31) or '0' (0x30), with no block size ahead of it.
    EXPECT_EQ(body[19], 0x31);
    EXPECT_EQ(body[20], 0x30); // mbIsMipMapped: Create without mip maps
}

TEST_F(ZarnTextureFormat, AWrittenFileReadsBackToTheSameBytes)
{
    ZarnTexture texture;
    MakeCounting(texture);
    texture.mbEmbedMipMaps = true;
    texture.mbIsWrapV = false;
    texture.mWiiTextureFormat = ZarnTexture::eTxWiiFormatRGBA24;
    ASSERT_TRUE(Write(texture, "first.d3dtx"));
    ZarnTexture back;
    ASSERT_TRUE(Read(back, "first.d3dtx"));
    EXPECT_EQ(back.mName, String("counting"));
    EXPECT_EQ(back.mWidth, 4u);
    EXPECT_EQ(back.mD3DFormat, int32_t(Format::kA8R8G8B8));
    EXPECT_FALSE(back.mbIsWrapV);
    EXPECT_EQ(back.mWiiTextureFormat, ZarnTexture::eTxWiiFormatRGBA24);
    ASSERT_NE(back.GetD3DTexture(), nullptr);
    // 4 x 4 texels of four bytes are 64 bytes, the whole of level 0.
    EXPECT_EQ(std::memcmp(back.GetD3DTexture()->GetLevelData(0), texture.GetD3DTexture()->GetLevelData(0), 64), 0);
    ASSERT_TRUE(Write(back, "second.d3dtx"));
    // This covers the members not checked above: one lost or changed in reading would make the
    // second body differ from the first.
    EXPECT_EQ(Body("first.d3dtx"), Body("second.d3dtx"));
}

TEST_F(ZarnTextureFormat, EncipheredImagesHideTheirStartOnly)
{
    // L8 pictures whose DDS files are 1000, 1003 and 5000 bytes long.
    struct Case {
        uint32_t mWidth, mHeight;
        size_t mImage;
        size_t mEnciphered;
    };
    // L8 takes one byte a texel after a DDS header of 128: 872 + 128 = 1000, 875 + 128 = 1003,
    // 2436 * 2 + 128 = 5000. Blowfish works on blocks of 8 bytes, so the 3 bytes left over in 1003
    // stay plain, and the third case shows that nothing past 2048 is enciphered.
    const Case cases[] = {{872, 1, 1000, 1000}, {875, 1, 1003, 1000}, {2436, 2, 5000, 2048}};
    for (const Case& c : cases) {
        ZarnTexture texture;
        ASSERT_TRUE(texture.CreateWithFormat(c.mWidth, c.mHeight, Format::kL8));
        uint32_t pitch = 0;
        uint8_t* texels = texture.Lock(0, pitch);
        for (uint32_t x = 0; x < c.mWidth * c.mHeight; ++x)
            texels[x] = uint8_t(x * 7);
        texture.Unlock(0);
        // The sizes in the table count level 0 alone.
        texture.mbIsMipMapped = false;
        ASSERT_TRUE(Write(texture, "plain.d3dtx"));
        texture.mbEncrypted = true;
        ASSERT_TRUE(Write(texture, "hidden.d3dtx"));
        const std::vector<uint8_t> plain = Body("plain.d3dtx"), hidden = Body("hidden.d3dtx");
        // Enciphering works in place and pads nothing, so both bodies have the same length and can
        // be compared at the same offsets.
        ASSERT_EQ(plain.size(), hidden.size());
        // The image is the body's end, after its size.
        const size_t at = plain.size() - c.mImage;
        // The size is stored low byte first. Its two low bytes are enough here, as the largest,
        // 5000, is 0x1388.
        EXPECT_EQ(plain[at - 4] | plain[at - 3] << 8, int(c.mImage & 0xFFFF));
        EXPECT_EQ(plain[at + 0], 'D');
        // The last enciphered block must differ and all that follows must be equal; together the
        // two checks pin the exact place where enciphering stops.
        EXPECT_NE(std::memcmp(&plain[at + c.mEnciphered - 8], &hidden[at + c.mEnciphered - 8], 8), 0) << c.mImage;
        EXPECT_TRUE(std::equal(plain.begin() + long(at + c.mEnciphered), plain.end(),
                               hidden.begin() + long(at + c.mEnciphered)))
            << c.mImage;
        // Deciphering the start gives the plain image back.
        std::vector<uint8_t> image(hidden.begin() + long(at), hidden.end());
        // The key must be set before deciphering. Only the enciphered length is passed, since
        // running the cipher over the plain rest would garble it.
        Blowfish cipher;
        cipher.InitDefaultKey();
        cipher.DecryptBuffer(image.data(), uint32_t(c.mEnciphered));
        EXPECT_TRUE(std::equal(image.begin(), image.end(), plain.begin() + long(at))) << c.mImage;

        ZarnTexture back;
        // The reader is not told that the image is enciphered: mbEncrypted is stored among the
        // members, ahead of the image.
        ASSERT_TRUE(Read(back, "hidden.d3dtx"));
        EXPECT_TRUE(back.mbEncrypted);
        EXPECT_EQ(std::memcmp(back.GetD3DTexture()->GetLevelData(0), texture.GetD3DTexture()->GetLevelData(0),
                              c.mWidth * c.mHeight),
                  0);
    }
}

TEST_F(ZarnTextureFormat, SectionsAndNestedMapsTravelUnchanged)
{
    ZarnTexture texture;
    MakeCounting(texture);
    // Each bit stands for one section or nested map filled in below.
    texture.mTextureDataFormats.Set(ZarnTexture::eTxDataTpl | ZarnTexture::eTxDataTplAlpha | ZarnTexture::eTxDataJpeg |
                                    ZarnTexture::eTxDataEnvBumpMap | ZarnTexture::eTxDataNormalMap |
                                    ZarnTexture::eTxDataDetailMap);
    // The sections differ in both length and seed (1, 4, 7... against 50, 53, 56), so two of them
    // swapped in the file would show.
    texture.mTplTexutreDataSize = 5, texture.mpTplTextureData = HeapBytes(5, 1);
    texture.mTplAlphaDataSize = 3, texture.mpTplAlphaData = HeapBytes(3, 50);
    texture.mJPEGTextureDataSize = 7, texture.mpJPEGTextureData = HeapBytes(7, 90);
    texture.mpEnvBumpMap = new ZarnTexture();
    ASSERT_TRUE(texture.mpEnvBumpMap->CreateSolidColor(Color(0.5f, 0.5f, 0.5f)));
    texture.mpNormalMap = new ZarnTexture();
    MakeCounting(*texture.mpNormalMap, "normal");
    texture.mDetailMapBrightness = 0.75f;
    // This map has a name but no image, so a nested texture without texels has to travel too.
    auto* detail = new ZarnTexture();
    detail->mName = "detail";
    texture.mDetailMaps[0.75f] = detail;
    ASSERT_TRUE(Write(texture, "nested.d3dtx"));

    ZarnTexture back;
    ASSERT_TRUE(Read(back, "nested.d3dtx"));
    ASSERT_EQ(back.mTplTexutreDataSize, 5);
    EXPECT_EQ(std::memcmp(back.mpTplTextureData, texture.mpTplTextureData, 5), 0);
    ASSERT_EQ(back.mTplAlphaDataSize, 3);
    EXPECT_EQ(std::memcmp(back.mpTplAlphaData, texture.mpTplAlphaData, 3), 0);
    ASSERT_EQ(back.mJPEGTextureDataSize, 7);
    EXPECT_EQ(std::memcmp(back.mpJPEGTextureData, texture.mpJPEGTextureData, 7), 0);
    ASSERT_NE(back.mpEnvBumpMap, nullptr);
    EXPECT_NE(back.mpEnvBumpMap->GetD3DTexture(), nullptr);
    ASSERT_NE(back.mpNormalMap, nullptr);
    EXPECT_EQ(back.mpNormalMap->mName, String("normal"));
    ASSERT_EQ(back.mDetailMaps.size(), 1u);
    // 0.75 has an exact float form, so the key can be compared with ==.
    EXPECT_EQ(back.mDetailMaps.begin()->first, 0.75f);
    EXPECT_EQ(back.mDetailMaps.begin()->second->mName, String("detail"));
    ASSERT_TRUE(Write(back, "again.d3dtx"));
    EXPECT_EQ(Body("nested.d3dtx"), Body("again.d3dtx"));
}

TEST_F(ZarnTextureFormat, AnImageOfAnotherSizeWinsWithOneWarning)
{
    ZarnTexture texture;
    MakeCounting(texture);
    texture.mbEmbedMipMaps = true; // the whole texture is saved, whatever the members say
    // The members now say 2x2 while the device texture stays 4x4, so the file contradicts itself.
    texture.mWidth = texture.mHeight = 2;
    ASSERT_TRUE(Write(texture, "sizes.d3dtx"));
    ZarnTexture back;
    ASSERT_TRUE(Read(back, "sizes.d3dtx"));
    // Width and height are both wrong, yet they share a single warning.
    EXPECT_EQ(RenderLines("WARNING - Texture image size does not match actual image size in file"), 1u);
    EXPECT_EQ(back.mWidth, 4u);
    EXPECT_EQ(back.mHeight, 4u);
    EXPECT_TRUE(back.HasSizeChanged());
}

TEST_F(ZarnTextureFormat, LargeImagesAreSavedAtMost4096Wide)
{
    ZarnTexture texture;
    ASSERT_TRUE(texture.CreateWithFormat(5000, 3, Format::kL8));
    texture.mbIsMipMapped = false;
    ASSERT_TRUE(Write(texture, "wide.d3dtx"));
    const std::vector<uint8_t> body = Body("wide.d3dtx");
    // The image is found by counting back from the end of the body: a 128-byte header and 4096 * 3
    // texels of one byte.
    const size_t image = 128 + 4096 * 3;
    ASSERT_GT(body.size(), image);
    gfx::Format format;
    uint32_t width = 0, height = 0, levels = 0;
    std::string error;
    ASSERT_TRUE(image::ReadDdsHeader(body.data() + body.size() - image, image, format, width, height, levels, error));
    EXPECT_EQ(width, 4096u);
    // Only the side over the limit is cut down; the height does not shrink in proportion.
    EXPECT_EQ(height, 3u);
}

TEST_F(ZarnTextureFormat, DamagedFilesFailAndLeaveNothingHalfBuilt)
{
    ZarnTexture texture;
    MakeCounting(texture);
    texture.mTextureDataFormats.Set(ZarnTexture::eTxDataJpeg | ZarnTexture::eTxDataNormalMap);
    texture.mJPEGTextureDataSize = 40, texture.mpJPEGTextureData = HeapBytes(40, 9);
    texture.mpNormalMap = new ZarnTexture();
    MakeCounting(*texture.mpNormalMap, "normal");
    ASSERT_TRUE(Write(texture, "whole.d3dtx"));
    const std::vector<uint8_t> file = ReadHost("whole.d3dtx");
    // The cuts fall at 20, 57, 94, 131 and so on. The odd step moves them through every offset
    // within a four-byte field, and each cut loses at least one byte.
    for (size_t keep = 20; keep < file.size(); keep += 37) {
        WriteHost("cut.d3dtx", std::vector<uint8_t>(file.begin(), file.begin() + long(keep)));
        ZarnTexture back;
        EXPECT_FALSE(Read(back, "cut.d3dtx")) << keep;
        // A late cut comes after much has already been read, so the reader must undo what it built
        // and not merely stop.
        EXPECT_EQ(back.GetD3DTexture(), nullptr) << keep;
        EXPECT_FALSE(back.mbHasTextureData) << keep;
        EXPECT_EQ(back.mpNormalMap, nullptr) << keep;
        EXPECT_EQ(back.mpJPEGTextureData, nullptr) << keep;
    }

    // A section whose stored size is negative.
    ZarnTexture negative;
    MakeCounting(negative);
    negative.mTextureDataFormats.Set(ZarnTexture::eTxDataTpl);
    // The writer stores the negative size as it is, so no bytes of the file need patching.
    negative.mTplTexutreDataSize = -5;
    ASSERT_TRUE(Write(negative, "negative.d3dtx"));
    ZarnTexture back;
    // Lines from the cuts above must not count towards the single one expected below.
    mConsole.Clear();
    EXPECT_FALSE(Read(back, "negative.d3dtx"));
    EXPECT_EQ(RenderLines("the TPL section has the size -5"), 1u);
    EXPECT_EQ(back.GetD3DTexture(), nullptr);
}

TEST_F(ZarnTextureFormat, TheTypeDescriptionNamesTheFormat)
{
    MetaClassDescription* type = GetMetaClassDescription<ZarnTexture>();
    EXPECT_EQ(MetaClassDescription::FindByExtension("d3dtx"), type);
    const char* const names[] = {"mName", "mImportName", "mbHasTextureData", "mbIsMipMapped", "mbIsWrapU",
                                 "mbIsWrapV", "mbIsFiltered", "mbEmbedMipMaps", "mNumMipLevels", "mD3DFormat",
                                 "mWidth", "mHeight", "mWiiForceWidth", "mWiiForceHeight", "mbWiiForceUncompressed",
                                 "mType", "mTextureDataFormats", "mTplTexutreDataSize", "mTplAlphaDataSize",
                                 "mJPEGTextureDataSize", "mAlphaMode", "mWiiTextureFormat", "mbAlphaHDR",
                                 "mbEncrypted", "mDetailMapBrightness", "mNormalMapFmt"};
    // The list is walked in its linked order, which the body's start follows too: two names, then
    // mbHasTextureData and mbIsMipMapped. Names are compared letter for letter, so the spelling of
    // mTplTexutreDataSize counts, and a member added at the end fails the null check after the
    // loop.
    const MetaMemberDescription* member = type->mpFirstMember;
    for (const char* name : names) {
        ASSERT_NE(member, nullptr) << name;
        EXPECT_STREQ(member->mpName, name);
        member = member->mpNextMember;
    }
    EXPECT_EQ(member, nullptr);
    EXPECT_STREQ(Meta::FindEnumName(*type->FindMember(String("mD3DFormat")), int32_t(Format::kDXT5)), "D3DFMT_DXT5");

    ZarnTexture texture;
    String name("renamed.d3dtx");
    EXPECT_EQ(Meta::PerformOperation(&texture, type, nullptr, eMetaOp_SetObjectName, &name), eMetaOp_Succeed);
    // The name is taken whole, extension included.
    EXPECT_EQ(texture.mName, name);
    // Starting from 0 shows that the operation itself writes the -1.
    float length = 0.0f;
    EXPECT_EQ(Meta::PerformOperation(&texture, type, nullptr, eMetaOp_GetLength, &length), eMetaOp_Succeed);
    EXPECT_EQ(length, -1.0f);
    for (int id : {0, 2, 3, 16, 17, 40})
        EXPECT_EQ(type->GetOperationSpecialization(id)(&texture, type, nullptr, nullptr), eMetaOp_Succeed) << id;
}

} // namespace
