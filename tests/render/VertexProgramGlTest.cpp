// Pictures of the vertex program kinds on OpenGL: a lit quad through every kind, and a toon
// sphere drawn with its outline.

#include "GlPictureFixture.h"

#include "render/mesh/ShaderParams.h"
#include "render/shaders/D3DShader.h"

#include "gfx/VertexProgram.h"

#include <algorithm>
#include <array>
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

// The colour a lit kind gives a vertex, worked out from the lighting formula of the programs for
// the registers the quad test sets: point light 0 at (0.5, 0.5, 1) of intensity 4, reaching 3, in
// (1, 0.6, 0.2); point light 1 of intensity 0; a directional light shining along -z, onto the
// quad's face, in (0.1, 0.1, 0.4); ambient 0.2. The sum is halved and held to 0..1.
std::array<double, 3> LitQuadVertexColour(const std::array<double, 3>& p, const std::array<double, 3>& n)
{
    const auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    std::array<double, 3> colour{0, 0, 0};
    const struct {
        std::array<double, 3> mPosition;
        double mIntensity;
        std::array<double, 3> mColour;
        double mReach;
    } points[] = {{{0.5, 0.5, 1.0}, 4.0, {1.0, 0.6, 0.2}, 3.0}, {{0, 0, 0}, 0.0, {0, 0, 0}, 1.0}};
    for (const auto& light : points) {
        const std::array<double, 3> l{light.mPosition[0] - p[0], light.mPosition[1] - p[1], light.mPosition[2] - p[2]};
        const double distance = std::sqrt(dot(l, l));
        const double facing = std::max(dot(n, l) / distance, 0.0);
        const double falloff = 1.0 - std::min(distance / light.mReach, 1.0);
        for (int c = 0; c < 3; ++c)
            colour[c] += light.mColour[c] * facing * falloff * falloff * light.mIntensity;
    }
    const std::array<double, 3> directional{0.1, 0.1, 0.4};
    for (int c = 0; c < 3; ++c)
        colour[c] = std::clamp((colour[c] + directional[c] * std::max(dot(n, {0, 0, 1}), 0.0) + 0.2) * 0.5, 0.0, 1.0);
    return colour;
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
    // The quad of "Simple", checked against the lighting formula rather than a picture the engine
    // drew: at pixels of a white band and of a bluish band, the vertex colours (by
    // LitQuadVertexColour) interpolated over the strip's triangle that holds the pixel's centre,
    // times the texel. The quad covers the target, corners (-1, -1), (-1, 1), (1, -1), (1, 1); a
    // pixel a texel's half-width from a band edge may take a sixteenth of the next band if the
    // sampler filters, which the tolerance of three levels allows.
    void ExpectLitQuadPixels()
    {
        Image picture;
        ASSERT_EQ(RD::GetDevice()->ReadPicture(Picture::kBackBuffer, picture), Result::kOk);
        const std::array<double, 2> corners[4] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        std::array<double, 3> colours[4];
        for (int i = 0; i < 4; ++i)
            colours[i] = LitQuadVertexColour({corners[i][0], corners[i][1], 0.5}, {0, 0, 1});
        const struct {
            uint32_t x, y;
            std::array<double, 3> mTexel;
        } pixels[] = {{4, 2, {1, 1, 1}}, {4, 13, {1, 1, 1}}, {12, 7, {0xC0 / 255.0, 0xC0 / 255.0, 1}},
                      {27, 3, {0xC0 / 255.0, 1, 0xC0 / 255.0}}, {20, 12, {1, 0xC0 / 255.0, 0xC0 / 255.0}}};
        for (const auto& p : pixels) {
            const double x = (p.x + 0.5) / mWidth * 2.0 - 1.0, y = 1.0 - (p.y + 0.5) / mHeight * 2.0;
            // The strip's triangles meet on the diagonal x + y = 0: (v0, v1, v2) below it.
            const int a = x + y < 0 ? 0 : 3, b = 1, c = 2;
            const auto area = [&](const std::array<double, 2>& p0, const std::array<double, 2>& p1, double px, double py) {
                return (p1[0] - p0[0]) * (py - p0[1]) - (p1[1] - p0[1]) * (px - p0[0]);
            };
            const double whole = area(corners[a], corners[b], corners[c][0], corners[c][1]);
            const double wa = area(corners[b], corners[c], x, y) / whole;
            const double wb = area(corners[c], corners[a], x, y) / whole;
            const double wc = 1.0 - wa - wb;
            for (int ch = 0; ch < 3; ++ch) {
                const double lit = wa * colours[a][ch] + wb * colours[b][ch] + wc * colours[c][ch];
                const int got = picture.mPixels[(size_t(p.y) * picture.mWidth + p.x) * 4 + ch];
                EXPECT_NEAR(got, lit * p.mTexel[ch] * 255.0, 3.0) << p.x << ", " << p.y << " channel " << ch;
            }
        }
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
        RD::SetVertexShaderConstant(14, 0.0f, 0.0f, -1.0f, 0.0f);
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
        if (kind->GetName() == Symbol("Simple"))
            ExpectLitQuadPixels();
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

    // The sphere's picture against the toon programs' formulas rather than a picture the engine
    // drew. The shaded sphere is the one of radius 0.8 moved in along its normals by 1 - 0.85, so
    // of radius 0.65; each vertex's shading value is min(1, max(0, n . normalize(light - p)) x 0.9
    // + 0.1) at its unmoved point p, interpolated over the nearest triangle under the pixel, and
    // picks one of the ramp's four texels. The outline is the flat colour between radius 0.65 and
    // the full sphere's silhouette (a sixteen-sided polygon of radius 0.8, at least 0.78 across),
    // and the clear colour lies beyond it.
    template <class Point>
    void ExpectToonBandsAndOutline(int rings, int segments, Point point)
    {
        Image picture;
        ASSERT_EQ(RD::GetDevice()->ReadPicture(Picture::kBackBuffer, picture), Result::kOk);
        const auto shade = [](const Vector3& unit) {
            const Vector3 p = unit * 0.8f;
            Vector3 l = Vector3(2, 2, 3) - p;
            l = l * (1.0f / std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z));
            return std::min(1.0, std::max(0.0, double(unit.x * l.x + unit.y * l.y + unit.z * l.z)) * 0.9 + 0.1);
        };
        const int ramp[4][3] = {{0x30, 0x20, 0x10}, {0x70, 0x50, 0x30}, {0xB0, 0x80, 0x50}, {0xF0, 0xB0, 0x70}};
        int shaded = 0, bands[4] = {};
        for (uint32_t py = 0; py < mHeight; ++py)
            for (uint32_t px = 0; px < mWidth; ++px) {
                const double x = (px + 0.5) / mWidth * 2.0 - 1.0, y = 1.0 - (py + 0.5) / mHeight * 2.0;
                const double radius = std::sqrt(x * x + y * y);
                const uint8_t* got = &picture.mPixels[(size_t(py) * picture.mWidth + px) * 4];
                const int* want = nullptr;
                const int outline[3] = {229, 51, 25}, clear[3] = {0x20, 0x20, 0x20};
                if (radius > 0.82)
                    want = clear;
                else if (radius > 0.68 && radius < 0.76)
                    want = outline;
                if (radius < 0.6) {
                    // The nearest (largest z) shaded triangle whose projection holds the centre.
                    double bestZ = -2.0, t = -1.0;
                    for (int ring = 0; ring < rings; ++ring)
                        for (int segment = 0; segment < segments; ++segment) {
                            const Vector3 quad[4] = {point(ring, segment), point(ring + 1, segment),
                                                     point(ring + 1, segment + 1), point(ring, segment + 1)};
                            for (const auto& tri : {std::array<int, 3>{0, 2, 1}, std::array<int, 3>{0, 3, 2}}) {
                                const Vector3 &a = quad[tri[0]], &b = quad[tri[1]], &c = quad[tri[2]];
                                const double whole = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
                                if (std::abs(whole) < 1e-9)
                                    continue;
                                const double sx = x / 0.65, sy = y / 0.65;
                                const double wb = ((sx - a.x) * (c.y - a.y) - (sy - a.y) * (c.x - a.x)) / whole;
                                const double wc = ((b.x - a.x) * (sy - a.y) - (b.y - a.y) * (sx - a.x)) / whole;
                                const double wa = 1.0 - wb - wc;
                                if (wa < 0 || wb < 0 || wc < 0)
                                    continue;
                                const double z = wa * a.z + wb * b.z + wc * c.z;
                                if (z > bestZ) {
                                    bestZ = z;
                                    t = wa * shade(a) + wb * shade(b) + wc * shade(c);
                                }
                            }
                        }
                    ASSERT_GE(t, 0.0) << px << ", " << py;
                    // A pixel whose value lies at a band's edge may round either way.
                    if (std::abs(t * 4.0 - std::round(t * 4.0)) < 0.05)
                        continue;
                    const int band = std::min(3, int(t * 4.0));
                    want = ramp[band];
                    ++shaded, ++bands[band];
                }
                if (want == nullptr)
                    continue;
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(got[c], want[c], 2) << px << ", " << py << " channel " << c;
            }
        // The light from the upper right front spreads over several bands.
        EXPECT_GT(shaded, 200);
        EXPECT_GE(std::count_if(bands, bands + 4, [](int n) { return n > 10; }), 3);
    }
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
    ExpectToonBandsAndOutline(kRings, kSegments, point);
}

} // namespace
