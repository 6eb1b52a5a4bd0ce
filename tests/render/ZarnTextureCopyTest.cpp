// Copies of a texture, as its type description makes them: every field copied, the device
// texture shared by its count, data sections and derived maps copied.
#include "TextureFixture.h"

#include "meta/MetaType.h"

#include <cstring>

namespace {

using gfx::Format;
using Bytes = std::vector<uint8_t>;

class ZarnTextureCopy : public TextureFixture {};

TEST_F(ZarnTextureCopy, ACopySharesTheDeviceTextureAndOutlivesItsSource)
{
    MetaClassDescription* type = GetMetaClassDescription<ZarnTexture>();
    auto* source = static_cast<ZarnTexture*>(type->New());
    ASSERT_NE(source, nullptr);
    Paint(*source, 2, 2, Format::kA8R8G8B8, [](uint32_t x, uint32_t y, uint8_t* t) {
        t[0] = uint8_t(x * 40);
        t[1] = uint8_t(y * 40);
        t[2] = 9;
        t[3] = 255;
    });
    source->mName = "wall";
    source->mImportName = "wall.tga";
    source->mAlphaMode = ZarnTexture::eTxAlphaBlend;
    ASSERT_NE(source->GetEnvBumpMap(), nullptr);
    const uint8_t tpl[3] = {1, 2, 3};
    source->mpTplTextureData = static_cast<uint8_t*>(GetHeap().Alloc(3));
    std::memcpy(source->mpTplTextureData, tpl, 3);
    source->mTplTexutreDataSize = 3;

    alignas(ZarnTexture) unsigned char storage[sizeof(ZarnTexture)];
    ASSERT_TRUE(type->CopyConstruct(storage, source));
    auto* copy = reinterpret_cast<ZarnTexture*>(storage);
    EXPECT_EQ(copy->mName, String("wall"));
    EXPECT_EQ(copy->mImportName, String("wall.tga"));
    EXPECT_EQ(copy->mAlphaMode, int32_t(ZarnTexture::eTxAlphaBlend));
    EXPECT_EQ(copy->mWidth, 2u);
    EXPECT_EQ(copy->GetD3DTexture(), source->GetD3DTexture());
    ASSERT_NE(copy->mpEnvBumpMap, nullptr);
    EXPECT_NE(copy->mpEnvBumpMap, source->mpEnvBumpMap);
    ASSERT_EQ(copy->mTplTexutreDataSize, 3);
    EXPECT_NE(copy->mpTplTextureData, source->mpTplTextureData);
    EXPECT_EQ(std::memcmp(copy->mpTplTextureData, tpl, 3), 0);

    // The source goes; the copy still reads its texels, and the assignment of another copy
    // shares them again.
    type->Delete(source);
    EXPECT_EQ(Texel(*copy, 1, 1), (Bytes{40, 40, 9, 255}));
    ZarnTexture assigned;
    assigned = *copy;
    EXPECT_EQ(assigned.GetD3DTexture(), copy->GetD3DTexture());
    type->Destroy(copy);
    EXPECT_EQ(Texel(assigned, 1, 0), (Bytes{40, 0, 9, 255}));
}

} // namespace
