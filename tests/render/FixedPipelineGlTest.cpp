// Pictures of the fixed pipeline on OpenGL: a textured quad through each pixel-stage recipe, and
// thin and thick lines.

#include "GlPictureFixture.h"

#include "render/device/LineSegment.h"
#include "render/shaders/ShaderParams.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace gfx;
namespace RD = RenderDevice;

namespace {

constexpr uint32_t kWidth = 32;
constexpr uint32_t kHeight = 16;

struct FixedMaterial : ShaderParams {
    float mfBumpHeight = 0.5f;
    ZarnTexture* mhBumpMap = nullptr;
    ZarnTexture* mhLightMap = nullptr;
    ZarnTexture* mhEnvMap = nullptr;
    int mToonNumShades = kNumToonShades3;
    float GetBumpHeight() const override { return mfBumpHeight; }
    ZarnTexture* GetBumpMap() const override { return mhBumpMap; }
    ZarnTexture* GetLightMap() const override { return mhLightMap; }
    ZarnTexture* GetEnvMap() const override { return mhEnvMap; }
    float GetEccentricity() const override { return 0.5f; }
    int GetToonNumShades() const override { return mToonNumShades; }
    bool NeedsComputeOutline() const override { return true; }
};

class FixedPipelineGl : public GlPictureFixture {
protected:
    FixedPipelineGl() : GlPictureFixture(kWidth, kHeight) {}

    // The whole back buffer as a quad, texture coordinates 0..1 across it, the vertex colour white.
    void DrawQuad()
    {
        struct Vertex {
            float x, y, z;
            uint32_t colour;
            float u, v;
        } quad[4] = {{-1, -1, 0.5f, 0xFFFFFFFFu, 0, 1}, {-1, 1, 0.5f, 0xFFFFFFFFu, 0, 0},
                     {1, -1, 0.5f, 0xFFFFFFFFu, 1, 1}, {1, 1, 0.5f, 0xFFFFFFFFu, 1, 0}};
        RD::SetRenderState(RenderState::kCullMode, Cull::kNone);
        RD::SetFVF(Fvf::kPositionColourTex1);
        ASSERT_EQ(RD::GetDevice()->DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, quad, sizeof(Vertex)),
                  Result::kOk)
            << RD::GetDevice()->GetLastError();
    }
};

TEST_F(FixedPipelineGl, EachRecipeDrawsItsTexturedQuadAsExpected)
{
    // A diffuse map of four colour bands, a height map rising to the right, a light map with a
    // transparent left half, and a blue environment map.
    ZarnTexture* diffuse = MakeTexture([](uint32_t x, uint32_t) {
        const uint32_t bands[4] = {0xFFC86428u, 0xFF40A0E0u, 0xFFFFFFFFu, 0xFF808080u};
        return bands[x];
    });
    FixedMaterial material;
    material.mhBumpMap = MakeTexture([](uint32_t x, uint32_t y) { return 0xFF000000u | ((x * 3 + y) * 0x101010u); });
    material.mhLightMap = MakeTexture([](uint32_t x, uint32_t) { return x < 2 ? 0x00FFFFFFu : 0xFFC08040u; });
    material.mhEnvMap = MakeTexture([](uint32_t, uint32_t y) { return 0xFF0000FFu | (y * 0x400000u); });

    for (ZarnPixelShader* shader = ZarnPixelShader::GetFirst(); shader != nullptr; shader = shader->GetNext()) {
        // The name of a Symbol is not kept: the recipes are numbered in creation order.
        const int index = [&] {
            int i = 0;
            for (ZarnPixelShader* s = ZarnPixelShader::GetFirst(); s != shader; s = s->GetNext())
                ++i;
            return i;
        }();
        SCOPED_TRACE(index);
        RD::ClearAllTextures();
        for (uint32_t stage = 0; stage < 4; ++stage) {
            RD::SetTextureStageState(stage, TextureStageState::kColorOp, TextureOp::kDisable);
            RD::SetTextureStageState(stage, TextureStageState::kAlphaOp, TextureOp::kDisable);
            // The quad has one set of coordinates; every stage reads it.
            RD::SetTextureStageState(stage, TextureStageState::kTexCoordIndex, 0);
        }
        Clear();
        shader->SetupStages(material, 0);
        RD::SetTexture(unsigned(shader->GetDiffuseStage()), diffuse);
        DrawQuad();
        ExpectPicture("recipe_" + std::to_string(index));
    }
}

TEST_F(FixedPipelineGl, ThinAndThickLinesDrawWhereTheCameraSeesThem)
{
    // Identity view; a projection that keeps x and y and puts depth 0..1 over z 0..10.
    Matrix projection;
    projection.m[2][2] = 0.1f;
    RD::GetDevice()->SetTransform(TransformType::kProjection, projection);
    RD::GetDevice()->SetTransform(TransformType::kView, Matrix());

    Clear();
    RD::QueueLine({Vector3(-0.9f, 0.5f, 1), Vector3(0.9f, 0.5f, 1), Color(1, 0, 0, 1), Color(0, 0, 1, 1), 1.0f});
    RD::QueueLine({Vector3(-0.5f, -0.9f, 1), Vector3(-0.5f, 0.9f, 1), Color(0, 1, 0, 1), Color(0, 1, 0, 0.5f), 1.0f});
    RD::DrawLineQueue();
    ExpectPicture("lines_thin");

    Clear();
    RD::QueueLine({Vector3(-0.6f, -0.4f, 1), Vector3(0.6f, -0.4f, 1), Color(1, 1, 0, 1), Color(0, 1, 1, 1), 30.0f});
    RD::QueueLine({Vector3(0.5f, 0.8f, 1), Vector3(0.5f, 0.8f, 1), Color(1, 1, 1, 1), Color(1, 1, 1, 1), 30.0f});
    RD::DrawThickLineQueue();
    ExpectPicture("lines_thick");
}

} // namespace
