// The maps a texture derives on request (normal, environment-bump and detail maps): made from a
// copy, kept, and made again only by their rebuild rules.
#include "TextureFixture.h"

#include <limits>

namespace {

using gfx::Format;
using Bytes = std::vector<uint8_t>;

class ZarnTextureDerived : public TextureFixture {
protected:
    // A 4x4 grey height map whose heights rise by 10 a column; alpha 255.
    void HeightMap(ZarnTexture& texture)
    {
        Paint(texture, 4, 4, Format::kA8R8G8B8, [](uint32_t x, uint32_t, uint8_t* t) {
            t[0] = t[1] = t[2] = uint8_t(x * 10);
            t[3] = 255;
        });
        texture.mName = "wall";
    }
};

TEST_F(ZarnTextureDerived, EnvironmentBumpMapIsMadeOnceAndAgainWhenItsFlagsSayNothingIsKept)
{
    ZarnTexture texture;
    HeightMap(texture);
    ZarnTexture* bump = texture.GetEnvBumpMap();
    ASSERT_NE(bump, nullptr);
    EXPECT_EQ(bump->mType, ZarnTexture::eTxTypeEnvBumpMap);
    EXPECT_EQ(bump->mD3DFormat, int32_t(RenderDevice::GetBumpFormat()));
    EXPECT_TRUE(texture.mTextureDataFormats.Test(ZarnTexture::eTxDataEnvBumpMap));
    // The source keeps its own texels.
    EXPECT_EQ(texture.mD3DFormat, int32_t(Format::kA8R8G8B8));
    EXPECT_EQ(Texel(texture, 2, 0), (Bytes{20, 20, 20, 255}));
    EXPECT_EQ(texture.GetEnvBumpMap(), bump);
    EXPECT_EQ(RenderLines("Setup Bumpmap: \"wall\""), 1u);

    // Marked current without an image, it is still kept.
    bump->mTextureDataFormats = Flags(ZarnTexture::eTxDataEnvBumpCurrent);
    EXPECT_EQ(texture.GetEnvBumpMap(), bump);
    bump->mName = "kept";

    // Neither bit: made again from the source.
    bump->mTextureDataFormats = Flags(ZarnTexture::eTxDataJpeg);
    ZarnTexture* again = texture.GetEnvBumpMap();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->mName, String("wall"));
    EXPECT_EQ(again->mType, ZarnTexture::eTxTypeEnvBumpMap);
    EXPECT_EQ(RenderLines("Setup Bumpmap: \"wall\""), 2u);
}

TEST_F(ZarnTextureDerived, NormalMapsShareOneSlotRebuiltOnceForTheEarlierKind)
{
    ZarnTexture texture;
    HeightMap(texture);
    ASSERT_EQ(texture.mNormalMapFmt, 1u);
    ZarnTexture* normal = texture.GetHeightNormalMap();
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(texture.mNormalMapFmt, 2u);
    EXPECT_TRUE(texture.mTextureDataFormats.Test(ZarnTexture::eTxDataNormalMap));
    EXPECT_EQ(normal->mType, ZarnTexture::eTxTypeNormalMap);
    // Heights 0, 10, 20, 30 along a row: x = -10 / 127 before normalising, so alpha 117; the last
    // column wraps to the first, a rise of 30.
    EXPECT_EQ(Texel(*normal, 0, 0), (Bytes{253, 127, 255, 117}));
    EXPECT_EQ(Texel(*normal, 3, 0)[3], 156);
    EXPECT_EQ(Texel(texture, 3, 0), (Bytes{30, 30, 30, 255}));

    // Current: the one slot answers both requests.
    EXPECT_EQ(texture.GetHeightNormalMap(), normal);
    EXPECT_EQ(texture.GetSwizzledNormalMap(), normal);

    // A normal map of the earlier kind (as a stored texture may carry) is rebuilt at its next
    // request, here by swizzling.
    texture.mNormalMapFmt = 1;
    ZarnTexture* swizzled = texture.GetSwizzledNormalMap();
    ASSERT_NE(swizzled, nullptr);
    EXPECT_EQ(texture.mNormalMapFmt, 2u);
    EXPECT_EQ(Texel(*swizzled, 2, 0), (Bytes{20, 20, 255, 20}));
    EXPECT_EQ(texture.GetHeightNormalMap(), swizzled);
}

TEST_F(ZarnTextureDerived, DetailMapsAreKeptByBrightness)
{
    ZarnTexture texture;
    HeightMap(texture);
    ZarnTexture* half = texture.GetDetailMap(0.5f);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(texture.mDetailMapBrightness, 0.5f);
    EXPECT_EQ(half->mDetailMapBrightness, 0.5f);
    EXPECT_TRUE(texture.mTextureDataFormats.Test(ZarnTexture::eTxDataDetailMap));
    // The darkest doubled byte is 0, so at brightness 0.5 a byte v under 128 becomes
    // 127.5 + 127.5 * 2v / 255: 20 gives 147.5, truncated.
    EXPECT_EQ(Texel(*half, 2, 0), (Bytes{147, 147, 147, 255}));
    EXPECT_EQ(Texel(texture, 2, 0), (Bytes{20, 20, 20, 255}));

    EXPECT_EQ(texture.GetDetailMap(0.5f), half);
    ZarnTexture* full = texture.GetDetailMap(1.0f);
    EXPECT_NE(full, half);
    EXPECT_EQ(texture.mDetailMapBrightness, 1.0f);
    EXPECT_EQ(RenderLines("Setup Detailmap: \"wall\""), 2u);

    EXPECT_EQ(texture.GetDetailMap(std::numeric_limits<float>::quiet_NaN()), nullptr);
    EXPECT_TRUE(RenderLine("brightness nan of \"wall\" is not a number"));
    EXPECT_EQ(texture.mDetailMapBrightness, 1.0f);
}

} // namespace
