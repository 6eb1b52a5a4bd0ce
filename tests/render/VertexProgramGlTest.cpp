// Pictures of the vertex program kinds on OpenGL: a lit quad through every kind, and a toon
// sphere drawn with its outline.

#include "GlPictureFixture.h"

#include "render/mesh/ShaderParams.h"
#include "render/shaders/D3DShader.h"

#include "gfx/VertexProgram.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace gfx;
namespace RD = RenderDevice;

namespace {

// The mesh streams of the fixed programs, one attribute each at offset 0.
struct Streams {
    std::vector<float> mFloats[10];
    uint32_t mWidths[10] = {3, 2, 3, 3, 1, 2, 1, 3, 3, 2};

    void Add(const Vector3& p, const Vector3& n, float u, float v)
    {
        const float values[10][3] = {{p.x, p.y, p.z}, {u, v}, {n.x, n.y, n.z}, {1, 0, 0}, {0},
                                     {v, u},          {1},    {1, 0, 0},       {n.x, n.y, n.z}, {u, v}};
        for (int s = 0; s < 10; ++s)
            mFloats[s].insert(mFloats[s].end(), values[s], values[s] + mWidths[s]);
    }
    // Binds every stream; the buffers live while the device holds them.
    void Bind() const
    {
        for (uint32_t s = 0; s < 10; ++s) {
            VertexBuffer* buffer = nullptr;
            const uint32_t bytes = uint32_t(mFloats[s].size() * sizeof(float));
            ASSERT_EQ(RD::GetDevice()->CreateVertexBuffer(bytes, 0, Pool::kManaged, &buffer), Result::kOk);
            void* data = nullptr;
            ASSERT_EQ(buffer->Lock(0, bytes, &data), Result::kOk);
            std::memcpy(data, mFloats[s].data(), bytes);
            buffer->Unlock();
            RD::GetDevice()->SetStreamSource(s, buffer, 0, mWidths[s] * 4);
            buffer->Release();
        }
    }
};

void SetIdentity(unsigned reg)
{
    for (unsigned row = 0; row < 4; ++row)
        RD::SetVertexShaderConstant(reg + row, row == 0 ? 1.0f : 0.0f, row == 1 ? 1.0f : 0.0f,
                                    row == 2 ? 1.0f : 0.0f, row == 3 ? 1.0f : 0.0f);
}

class VertexProgramGl : public GlPictureFixture {
protected:
    VertexProgramGl() : GlPictureFixture(32, 16) {}
    void SetUp() override
    {
        GlPictureFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        D3DShader::CreateAll();
    }
    void TearDown() override
    {
        D3DShader::DestroyAll();
        GlPictureFixture::TearDown();
    }
    void UseTexture(ZarnTexture* texture)
    {
        RD::SetTexture(0, texture);
        RD::SetTextureStageState(0, TextureStageState::kColorOp, TextureOp::kModulate);
        RD::SetTextureStageState(0, TextureStageState::kAlphaOp, TextureOp::kSelectArg2);
        RD::SetTextureStageState(0, TextureStageState::kTexCoordIndex, 0);
        RD::SetTextureStageState(1, TextureStageState::kColorOp, TextureOp::kDisable);
        RD::SetTextureStageState(1, TextureStageState::kAlphaOp, TextureOp::kDisable);
    }
};

TEST_F(VertexProgramGl, EveryKindIsCompiledForTheDriver)
{
    for (D3DShader* kind = D3DShader::GetFirst(); kind != nullptr; kind = kind->GetNext())
        for (int variant = 0; variant < kind->GetVariantCount(); ++variant)
            EXPECT_NE(kind->GetProgram(unsigned(variant)), nullptr) << kind->GetNameText() << " " << variant;
    for (const auto& line : mConsole.Lines())
        EXPECT_EQ(line.text.find("D3DShader"), std::string::npos) << line.text;
}

TEST_F(VertexProgramGl, EachRegisterKindLightsItsQuadAsExpected)
{
    Streams quad;
    quad.Add(Vector3(-1, -1, 0.5f), Vector3(0, 0, 1), 0, 1);
    quad.Add(Vector3(-1, 1, 0.5f), Vector3(0, 0, 1), 0, 0);
    quad.Add(Vector3(1, -1, 0.5f), Vector3(0, 0, 1), 1, 1);
    quad.Add(Vector3(1, 1, 0.5f), Vector3(0, 0, 1), 1, 0);
    quad.Bind();
    UseTexture(MakeTexture([](uint32_t x, uint32_t) {
        const uint32_t bands[4] = {0xFFFFFFFFu, 0xFFC0C0FFu, 0xFFFFC0C0u, 0xFFC0FFC0u};
        return bands[x];
    }));
    const ShaderParams material;
    for (D3DShader* kind = D3DShader::GetFirst(); kind != nullptr && !kind->IsToon(); kind = kind->GetNext()) {
        SCOPED_TRACE(kind->GetNameText());
        Clear();
        RD::SetVertexShaderVariant(kind, 0);
        kind->SetConstants(Ptr<Agent>(), material, 0, 0);
        RD::SetBlendMode(RD::kBlendNormal);
        RD::SetRenderState(RenderState::kCullMode, Cull::kNone);
        // A warm point light in front of the quad's upper right, a bluish light from the front.
        for (unsigned reg : {0u, 4u, 16u, 24u})
            SetIdentity(reg);
        RD::SetVertexShaderConstant(8, 0.0f, 0.0f, 0.0f, 1.0f);
        RD::SetVertexShaderConstant(9, 0.2f, 0.2f, 0.2f, 1.0f);
        RD::SetVertexShaderConstant(10, 0.5f, 0.5f, 1.0f, 4.0f);
        RD::SetVertexShaderConstant(11, 1.0f, 0.6f, 0.2f, 3.0f);
        RD::SetVertexShaderConstant(12, 0.0f, 0.0f, 0.0f, 0.0f);
        RD::SetVertexShaderConstant(13, 0.0f, 0.0f, 0.0f, 1.0f);
        RD::SetVertexShaderConstant(14, 0.0f, 0.0f, 1.0f, 0.0f);
        RD::SetVertexShaderConstant(15, 0.1f, 0.1f, 0.4f, 1.0f);
        RD::SetVertexShaderConstant(21, 0.0f, 0.0f, 3.0f, 0.0f);
        RD::SetVertexShaderConstant(22, 0.5f, 0.5f, 2.0f, 1.0f);
        RD::SetVertexShaderConstant(23, 0.0f, 1.0f, 0.0f, 1.0f);
        if (kind->GetName() == Symbol("Billboard")) {
            RD::SetVertexShaderConstant(10, 0.25f, 0.0f, 0.0f, 0.0f);
            RD::SetVertexShaderConstant(11, 0.5f, 0.5f, 0.0f, 0.0f);
            RD::SetVertexShaderConstant(12, 0.2f, 0.8f, 0.4f, 1.0f);
        }
        ASSERT_EQ(RD::GetDevice()->DrawPrimitive(PrimitiveType::kTriangleStrip, 0, 2), Result::kOk)
            << RD::GetDevice()->GetLastError();
        ExpectPicture(std::string("vertex_program_") + kind->GetNameText());
    }
}

// The screen-space billboard: the quad lands on the pixels its place and size name (y up from the
// bottom), in its colour, and leaves no program bound for the draws after it.
TEST_F(VertexProgramGl, ABillboardCoversItsPixelsAndUnbindsItsProgram)
{
    Clear();
    RD::SetTexture(0, RD::GetWhiteTexture());
    RD::DrawBillboard(Vector2(32, 16), Vector3(4, 2, 0), Vector3(8, 8, 1), Color(0.2f, 0.8f, 0.4f, 1.0f), true);
    ASSERT_NE(RD::GetCurrentVertexShader(), nullptr) << "set up, the program stays bound";
    EXPECT_EQ(RD::GetCurrentVertexShader()->GetName(), Symbol("Billboard"));
    RD::DrawBillboard(Vector2(32, 16), Vector3(4, 2, 0), Vector3(8, 8, 1), Color(0.2f, 0.8f, 0.4f, 1.0f), false);
    EXPECT_EQ(RD::GetCurrentVertexShader(), nullptr);

    Image picture;
    ASSERT_EQ(RD::GetDevice()->ReadPicture(Picture::kBackBuffer, picture), Result::kOk);
    ASSERT_EQ(picture.mWidth, 32u);
    const auto at = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &picture.mPixels[(size_t(y) * picture.mWidth + x) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // Columns 4 to 11 and, from the top, rows 6 to 13.
    const std::vector<int> green{51, 204, 102}, clear{32, 32, 32};
    const struct {
        uint32_t x, y;
        const std::vector<int>& mColour;
    } pixels[] = {{4, 6, green}, {11, 13, green}, {8, 10, green}, {3, 10, clear}, {12, 10, clear},
                  {8, 5, clear}, {8, 14, clear},  {20, 3, clear}};
    for (const auto& p : pixels)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(at(p.x, p.y)[c], p.mColour[c], 1) << p.x << ", " << p.y;
}

class ToonSphereGl : public VertexProgramGl {
protected:
    ToonSphereGl() { mWidth = mHeight = 32; }
};

TEST_F(ToonSphereGl, TheShadedSphereSitsInsideItsOutline)
{
    // A sphere of radius 0.8, its triangles listed one by one.
    Streams sphere;
    constexpr int kRings = 8, kSegments = 12;
    const auto point = [](int ring, int segment) {
        const float theta = float(M_PI) * float(ring) / kRings, phi = 2.0f * float(M_PI) * float(segment) / kSegments;
        return Vector3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
    };
    for (int ring = 0; ring < kRings; ++ring)
        for (int segment = 0; segment < kSegments; ++segment) {
            const Vector3 corners[4] = {point(ring, segment), point(ring + 1, segment), point(ring + 1, segment + 1),
                                        point(ring, segment + 1)};
            for (int i : {0, 2, 1, 0, 3, 2})
                sphere.Add(corners[i] * 0.8f, corners[i], 0.0f, 0.0f);
        }
    sphere.Bind();
    // The ramp: dark to bright across the shading coordinate.
    UseTexture(MakeTexture([](uint32_t x, uint32_t) { return 0xFF000000u | (0x302010u + x * 0x403020u); }));
    RD::SetSamplerState(0, SamplerState::kAddressU, Address::kClamp);

    struct Material : ShaderParams {
        void GetToonOutlineColor(Color& out) const override { out = Color(0.9f, 0.2f, 0.1f, 1.0f); }
    } material;
    D3DShader* cartoon = D3DShader::FindShader(Symbol("Cartoon"));
    ASSERT_NE(cartoon, nullptr);
    // Depth 0..1 over z from -1 to 1, everything else as it stands.
    Matrix4 depth;
    depth(2, 2) = -0.5f;
    depth(3, 2) = 0.5f;
    Clear();
    for (int pass = 0; pass < cartoon->GetPassCount(material); ++pass) {
        const int variant = cartoon->GetVariant(pass, material);
        RD::SetVertexShaderVariant(cartoon, unsigned(variant));
        // The outline is its flat colour; the shaded sphere reads the ramp.
        RD::SetTextureStageState(0, TextureStageState::kColorOp,
                                 variant == 0 ? TextureOp::kSelectArg2 : TextureOp::kModulate);
        cartoon->SetConstants(Ptr<Agent>(), material, variant, 0);
        RD::SetShaderConstantMatrix(cartoon, variant, "WorldViewProj", depth);
        RD::SetShaderConstantMatrix(cartoon, variant, "ViewProjX", depth);
        RD::SetShaderConstantFloat(cartoon, variant, "silhouetteSize", 0.85f);
        RD::SetShaderConstantVector(cartoon, variant, "light0Pos", Vector3(2, 2, 3), 1.0f);
        RD::SetShaderConstantFloat(cartoon, variant, "light0Intensity", 0.9f);
        RD::SetShaderConstantFloat(cartoon, variant, "ambientLightIntensity", 0.1f);
        ASSERT_EQ(RD::GetDevice()->DrawPrimitive(PrimitiveType::kTriangleList, 0, kRings * kSegments * 2), Result::kOk)
            << RD::GetDevice()->GetLastError();
    }
    ExpectPicture("vertex_program_toon_sphere");
}

} // namespace
