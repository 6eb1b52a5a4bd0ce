// Pictures of the fixed pipeline on OpenGL: a textured quad through each pixel-stage recipe, and
// thin and thick lines, compared with the expected pictures in tests/fixtures/render within one
// level per channel. ZARN_WRITE_REFERENCES=1 writes the pictures instead (only on purpose, with
// the reason in the commit). Skips where the machine has no OpenGL 3.3.

#include "StaticResourceFixture.h"

#include "render/device/LineSegment.h"
#include "render/shaders/ShaderParams.h"

#include "image/ImageFile.h"
#include "image/PixelFormat.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

using namespace gfx;
namespace RD = RenderDevice;

namespace {

constexpr uint32_t kWidth = 32;
constexpr uint32_t kHeight = 16;

struct Material : ShaderParams {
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
    bool GetNeedComputeOutline() const override { return true; }
};

class FixedPipelineGl : public StaticResourceFixture {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        StaticResourceFixture::SetUp();
        if (!RD::StartDriver())
            GTEST_SKIP() << RD::GetDriverError();
        mWindow = SDL_CreateWindow("fixed pipeline", 0, 0, int(kWidth), int(kHeight), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!mWindow)
            GTEST_SKIP() << SDL_GetError();
        mPrefs.Set("Window Size", Vector2(float(kWidth), float(kHeight)));
        ASSERT_TRUE(RD::CreateDevice(mWindow));
    }

    void TearDown() override
    {
        mTextures.clear();
        RD::ReleaseDevice();
        if (mWindow)
            SDL_DestroyWindow(mWindow);
        StaticResourceFixture::TearDown();
    }

    void Clear()
    {
        RD::GetDevice()->Clear(ClearFlag::kTarget | ClearFlag::kZBuffer, 0xFF202020u, 1.0f, 0);
    }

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

    // The back buffer against the expected picture of that name.
    void ExpectPicture(const std::string& name)
    {
        gfx::Image picture;
        ASSERT_EQ(RD::GetDevice()->ReadPicture(Picture::kBackBuffer, picture), Result::kOk);
        const std::string path = std::string(ZARN_FIXTURES) + "/render/" + name + ".png";
        image::ImageView view;
        ASSERT_TRUE(view.SetPackedLevels(Format::kA8B8G8R8, picture.mWidth, picture.mHeight, 1,
                                         picture.mPixels.data(), picture.mPixels.size()));
        if (std::getenv("ZARN_WRITE_REFERENCES")) {
            std::vector<uint8_t> png;
            std::string error;
            ASSERT_TRUE(image::WriteImage(image::FileKind::kPng, view, png, error)) << error;
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
            return;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << "no expected picture " << path;
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        image::Image storage;
        image::ImageView expected;
        image::ImageInfo info;
        std::string error;
        ASSERT_TRUE(image::ReadImage(file.data(), file.size(), storage, expected, info, error)) << error;
        ASSERT_EQ(expected.mWidth, picture.mWidth);
        ASSERT_EQ(expected.mHeight, picture.mHeight);
        std::vector<float> want(size_t(kWidth) * kHeight * 4), got(want.size());
        image::DecodeTexels(expected.mFormat, expected.mLevels[0].mpData, expected.mLevels[0].mPitch, kWidth, kHeight,
                            want.data());
        image::DecodeTexels(Format::kA8B8G8R8, picture.mPixels.data(), kWidth * 4, kWidth, kHeight, got.data());
        int worst = 0;
        for (size_t i = 0; i < want.size(); ++i)
            worst = std::max(worst, std::abs(int(std::lround(want[i] * 255.0f)) - int(std::lround(got[i] * 255.0f))));
        EXPECT_LE(worst, 1) << name << " differs from its expected picture by " << worst << " levels";
    }

    SDL_Window* mWindow = nullptr;
};

TEST_F(FixedPipelineGl, EachRecipeDrawsItsTexturedQuadAsExpected)
{
    // A diffuse map of four colour bands, a height map rising to the right, a light map with a
    // transparent left half, and a blue environment map.
    ZarnTexture* diffuse = MakeTexture([](uint32_t x, uint32_t) {
        const uint32_t bands[4] = {0xFFC86428u, 0xFF40A0E0u, 0xFFFFFFFFu, 0xFF808080u};
        return bands[x];
    });
    Material material;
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
