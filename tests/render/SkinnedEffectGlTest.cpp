// Skinning in the engine's material effect on OpenGL: each vertex is moved by the palette matrix
// that its bone bytes name (four times the palette index), each byte paired with its own weight,
// as the meshes store them and the fixed programs read them.
#include "GlPictureFixture.h"

#include "EffectCompiler.h"
#include "render/device/RenderDevice.h"
#include "render/effects/ZarnD3DXEffect.h"
#include "render/effects/ZarnEffectBinary.h"
#include "render/buffers/ZarnVertexBuffer.h"
#include "render/shaders/D3DShader.h"

#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

using namespace gfx;
namespace RD = RenderDevice;

namespace {

class SkinnedEffectGl : public GlPictureFixture {
protected:
    SkinnedEffectGl() : GlPictureFixture(16, 16) {}
    void TearDown() override
    {
        mBuffers.clear();
        ZarnEffect::DeleteAll();
        D3DShader::ReleaseVertexDeclarations();
        GlPictureFixture::TearDown();
    }

    ZarnVertexBuffer* Stream(const void* data, int32_t count, int32_t vertSize)
    {
        auto buffer = std::make_unique<ZarnVertexBuffer>();
        EXPECT_TRUE(buffer->Create(count, vertSize, 0, 0));
        EXPECT_TRUE(buffer->Lock(0));
        std::memcpy(buffer->mpLockedData, data, size_t(count) * size_t(vertSize));
        buffer->Unlock();
        mBuffers.push_back(std::move(buffer));
        return mBuffers.back().get();
    }

    std::vector<std::unique_ptr<ZarnVertexBuffer>> mBuffers;
};

std::string ReadEffectSource(const char* file)
{
    std::ifstream in(std::string(ZARN_SOURCE_DIR) + "/engine/render/effects/fx/" + file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A translation in the device's row layout.
std::array<float, 16> Moved(float x, float y)
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
}

TEST_F(SkinnedEffectGl, EachVertexFollowsThePaletteMatrixItsBoneByteNamesWithThatBytesWeight)
{
    ZarnEffectBinary binary;
    std::string error;
    ASSERT_TRUE(EffectCompiler::CompileBinary(ReadEffectSource("NormalMap3Lights.fx"), "NormalMap3Lights.fx",
                                              {"SKINNING_ON", "VAR_0_LIGHT"}, 0, binary, error))
        << error;
    auto* skinned = static_cast<ZarnD3DXEffect*>(binary.CreateEffect());
    ASSERT_NE(skinned, nullptr);
    gfx::Effect* effect = skinned->GetD3DXEffect();
    const auto set = [&](const char* name, const float* values) {
        const Effect::Handle handle = effect->GetParameterByName(name);
        ASSERT_NE(handle, 0u) << name;
        ASSERT_EQ(effect->SetVector(handle, values), Result::kOk) << name;
    };
    const float white[4] = {1, 1, 1, 1};
    set("sAmbientLightColor", white);
    ASSERT_EQ(effect->SetFloat(effect->GetParameterByName("sDebugDiffuseLightIntensity"), 1.0f), Result::kOk);
    const std::array<float, 16> identity = Moved(0, 0);
    ASSERT_EQ(effect->SetMatrix(effect->GetParameterByName("sWorldViewProjectionMatrix"), identity.data()), Result::kOk);
    ASSERT_EQ(effect->SetMatrix(effect->GetParameterByName("sTextureMatrix"), identity.data()), Result::kOk);
    ZarnTexture* plain = MakeTexture([](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    ASSERT_EQ(effect->SetTexture(effect->GetParameterByName("sDiffuseMap"), plain->GetD3DTexture()), Result::kOk);
    // Palette matrices 0 and 1 carry the quad out of the picture; matrix 2 into its upper right.
    std::vector<float> palette;
    for (const auto& m : {Moved(10, 0), Moved(0, 10), Moved(0.5f, 0.5f)})
        palette.insert(palette.end(), m.begin(), m.end());
    ASSERT_EQ(effect->SetMatrixArray(effect->GetParameterByName("sSkinningMatrices"), palette.data(), 3), Result::kOk);

    // A quad around the origin as two triangles.
    const float corners[6][3] = {{-0.2f, -0.2f, 0.5f}, {0.2f, -0.2f, 0.5f}, {0.2f, 0.2f, 0.5f},
                                 {-0.2f, -0.2f, 0.5f}, {0.2f, 0.2f, 0.5f},  {-0.2f, 0.2f, 0.5f}};
    const float uv[6][2] = {};
    const float normals[6][3] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    // Each case names matrix 2 (byte 8) in one place, with the whole weight on that place.
    const struct {
        const char* what;
        uint8_t mBytes[4];
        float mWeights[3];
    } cases[] = {
        {"first byte", {8, 4, 0, 0}, {1, 0, 0}},
        {"second byte", {4, 8, 0, 0}, {0, 1, 0}},
        {"third byte", {0, 4, 8, 0}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        float weights[6][3];
        uint8_t bones[6][4];
        for (int v = 0; v < 6; ++v) {
            std::memcpy(weights[v], c.mWeights, sizeof c.mWeights);
            std::memcpy(bones[v], c.mBytes, sizeof c.mBytes);
        }
        Clear();
        RD::SetCullMode(1u);
        ASSERT_EQ(skinned->Begin(String()), 1u);
        skinned->BeginPass(0);
        RD::SetStreamSource(0, Stream(corners, 6, 12));
        RD::SetStreamSource(1, Stream(uv, 6, 8));
        RD::SetStreamSource(2, Stream(normals, 6, 12));
        RD::SetStreamSource(3, Stream(weights, 6, 12));
        RD::SetStreamSource(4, Stream(bones, 6, 4));
        RD::SetStreamSource(5, RD::GetUnitWeightStream(6));
        EXPECT_EQ(RD::GetDevice()->DrawPrimitive(PrimitiveType::kTriangleList, 0, 2), Result::kOk)
            << RD::GetDevice()->GetLastError();
        skinned->EndPass();
        skinned->End();

        Image picture;
        ASSERT_EQ(RD::GetDevice()->ReadPicture(Picture::kBackBuffer, picture), Result::kOk);
        const auto red = [&](uint32_t x, uint32_t y) { return int(picture.mPixels[(size_t(y) * picture.mWidth + x) * 4]); };
        // Moved by (0.5, 0.5) the quad spans 0.3 to 0.7 of each half axis: texels 10 to 13 across,
        // rows 2 to 5 from the top. Where it would stand unmoved, the picture is clear.
        EXPECT_EQ(red(12, 4), 255) << c.what;
        EXPECT_EQ(red(8, 8), 32) << c.what;
    }
}

} // namespace
