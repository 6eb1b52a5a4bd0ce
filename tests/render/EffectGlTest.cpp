// Effects on OpenGL: a technique's programs are compiled and linked on first use, once, and a
// technique whose GLSL does not compile fails validation and draws no pass.
#include "GlPictureFixture.h"

#include "EffectCompiler.h"
#include "render/device/RenderDevice.h"
#include "render/effects/ZarnD3DXEffect.h"
#include "render/effects/ZarnEffectBinary.h"
#include "render/shaders/D3DShader.h"

#include <fstream>
#include <sstream>
#include <vector>

using namespace gfx;
namespace RD = RenderDevice;

namespace {

class EffectGl : public GlPictureFixture {
protected:
    EffectGl() : GlPictureFixture(16, 16) {}
    void TearDown() override
    {
        ZarnEffect::DeleteAll();
        // Pass 0 binds layouts the process keeps; they go with the device.
        D3DShader::ReleaseVertexDeclarations();
        GlPictureFixture::TearDown();
    }

    ZarnD3DXEffect* Make(const std::string& source)
    {
        ZarnEffectBinary binary;
        std::string error;
        EXPECT_TRUE(EffectCompiler::CompileBinary(source, "Gl.fx", {}, 0, binary, error)) << error;
        return static_cast<ZarnD3DXEffect*>(binary.CreateEffect());
    }
};

// The diffuse map (sampler register 3) times a tint, over the unit quad.
const char* const kTintedSource =
    "effect Tinted\nparameter vector sTint\nparameter texture sDiffuseMap\n"
    "technique DefaultTechnique\npass p0\nsampler Sampler_sDiffuseMap 3\ninput POSITION0 TEXCOORD0\n"
    "vertex\n#version 330 core\nlayout(location = 0) in vec3 aPosition;\nlayout(location = 1) in vec2 aTexCoord;\n"
    "out vec2 vTexCoord;\nvoid main()\n{\n    vTexCoord = aTexCoord;\n    gl_Position = vec4(aPosition, 1.0);\n"
    "    gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;\n}\nend\n"
    "fragment\n#version 330 core\nin vec2 vTexCoord;\nuniform sampler2D Sampler_sDiffuseMap;\nuniform vec4 sTint;\n"
    "out vec4 oColour;\nvoid main() { oColour = texture(Sampler_sDiffuseMap, vTexCoord) * sTint; }\nend\n";

TEST_F(EffectGl, TheSampleEffectValidatesAndABrokenOneDoesNot)
{
    std::ifstream in(std::string(ZARN_SOURCE_DIR) + "/tools/zarnfxc/Flat.fx");
    std::ostringstream text;
    text << in.rdbuf();
    ZarnD3DXEffect* flat = Make(text.str());
    ASSERT_NE(flat, nullptr);
    EXPECT_TRUE(flat->ValidateTechnique(String("DefaultTechnique")));
    EXPECT_TRUE(flat->ValidateTechnique(String("DefaultTechnique_1_0_SLOW")));

    ZarnD3DXEffect* broken = Make("effect Broken\ntechnique DefaultTechnique\npass p0\n"
                                  "vertex\n#version 330 core\nvoid main() { gl_Position = nothing; }\nend\n"
                                  "fragment\n#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\nend\n");
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->ValidateTechnique(String("DefaultTechnique")));
    ASSERT_EQ(broken->Begin(String()), 1u);
    broken->BeginPass(0);
    EXPECT_EQ(broken->GetD3DXEffect()->GetActivePass(), -1);
    broken->End();
}

// A pass draws with its own program: the effect's values and its texture at the sampler's register
// reach the picture, with the inputs its declaration names; once the pass ends the device draws
// with its own stages again.
TEST_F(EffectGl, APassDrawsWithItsProgramItsValuesAndItsTexture)
{
    ZarnD3DXEffect* tinted = Make(kTintedSource);
    ASSERT_NE(tinted, nullptr);
    gfx::Effect* effect = tinted->GetD3DXEffect();
    // Red on the left half of the texture, blue on the right.
    ZarnTexture* halves = MakeTexture([](uint32_t x, uint32_t) { return x < 2 ? 0xFFFF0000u : 0xFF0000FFu; });
    ASSERT_EQ(effect->SetTexture(effect->GetParameterByName("sDiffuseMap"), halves->GetD3DTexture()), Result::kOk);
    const float tint[4] = {0.5f, 1.0f, 1.0f, 1.0f};
    ASSERT_EQ(effect->SetVector(effect->GetParameterByName("sTint"), tint), Result::kOk);

    Clear();
    ASSERT_EQ(tinted->Begin(String()), 1u);
    tinted->BeginPass(0);
    // The unit quad covers the upper right quarter of the picture.
    RD::SetStreamSource(0, RD::GetQuadPositionStream());
    RD::SetStreamSource(1, RD::GetQuadTexCoordStream());
    EXPECT_EQ(RD::GetDevice()->DrawPrimitive(PrimitiveType::kTriangleFan, 0, 2), Result::kOk)
        << RD::GetDevice()->GetLastError();
    tinted->EndPass();
    tinted->End();
    EXPECT_EQ(RD::GetDevice()->GetTexture(3), halves->GetD3DTexture());

    Image picture;
    ASSERT_EQ(RD::GetDevice()->ReadPicture(Picture::kBackBuffer, picture), Result::kOk);
    const auto at = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &picture.mPixels[(size_t(y) * picture.mWidth + x) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const struct {
        uint32_t x, y;
        std::vector<int> mColour;
    } pixels[] = {{9, 3, {128, 0, 0}}, {14, 3, {0, 0, 255}}, {3, 3, {32, 32, 32}}, {12, 12, {32, 32, 32}}};
    for (const auto& p : pixels)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(at(p.x, p.y)[c], p.mColour[c], 1) << p.x << ", " << p.y;
}

// The program keeps the values it was sent: a value changed between two draws of one pass reaches
// the second draw, and a value set again unchanged commits nothing.
TEST_F(EffectGl, EachDrawSeesTheValuesChangedBeforeItAndAnUnchangedValueCommitsNothing)
{
    ZarnD3DXEffect* tinted = Make(kTintedSource);
    ASSERT_NE(tinted, nullptr);
    gfx::Effect* effect = tinted->GetD3DXEffect();
    ZarnTexture* white = MakeTexture([](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    ASSERT_EQ(effect->SetTexture(effect->GetParameterByName("sDiffuseMap"), white->GetD3DTexture()), Result::kOk);
    const Effect::Handle tint = effect->GetParameterByName("sTint");
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    const auto drawn = [&] {
        EXPECT_EQ(RD::GetDevice()->DrawPrimitive(PrimitiveType::kTriangleFan, 0, 2), Result::kOk);
        Image picture;
        EXPECT_EQ(RD::GetDevice()->ReadPicture(Picture::kBackBuffer, picture), Result::kOk);
        const uint8_t* p = &picture.mPixels[(size_t(3) * picture.mWidth + 12) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };

    Clear();
    ASSERT_EQ(effect->SetVector(tint, red), Result::kOk);
    ASSERT_EQ(tinted->Begin(String()), 1u);
    tinted->BeginPass(0);
    RD::SetStreamSource(0, RD::GetQuadPositionStream());
    RD::SetStreamSource(1, RD::GetQuadTexCoordStream());
    EXPECT_EQ(drawn(), (std::vector<int>{255, 0, 0}));
    ASSERT_EQ(effect->SetVector(tint, green), Result::kOk);
    ASSERT_EQ(effect->CommitChanges(), Result::kOk);
    EXPECT_EQ(drawn(), (std::vector<int>{0, 255, 0}));
    const uint64_t commits = effect->GetValuesCommitted();
    ASSERT_EQ(effect->SetVector(tint, green), Result::kOk);
    ASSERT_EQ(effect->CommitChanges(), Result::kOk);
    EXPECT_EQ(effect->GetValuesCommitted(), commits);
    tinted->EndPass();
    tinted->End();
}

// The engine's own effect sources compile and link on this device under the macros the built-in
// table gives them, at every quality level.
TEST_F(EffectGl, TheBuiltInEffectSourcesValidate)
{
    const auto read = [](const std::string& file) {
        std::ifstream in(std::string(ZARN_SOURCE_DIR) + "/engine/render/effects/fx/" + file);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::vector<std::string> all = {"SKINNING_ON", "BUMP_TEXTURE", "ENV_TEXTURE", "SPECULAR_COLOR_TEXTURE",
                                          "LGT_TEXTURE", "AMBIENT_TEXTURE"};
    const struct {
        const char* mpFile;
        std::vector<std::string> mMacros;
    } cases[] = {
        {"Simple.fx", {}},
        {"NormalMap3Lights.fx", {}},
        {"NormalMap3Lights.fx", all},
        {"NormalMap3Lights.fx", {"LGT_TEXTURE", "VAR_NO_DIFFUSE_LIGHTMAP", "VAR_1_LIGHT"}},
        {"NormalMap3Lights.fx", {"SKINNING_ON", "BUMP_TEXTURE", "VAR_2_LIGHT"}},
        {"NormalMap3Lights.fx", {"ENV_TEXTURE", "VAR_0_LIGHT"}},
        {"NormalMap3Lights.fx", {"BUMP_TEXTURE", "ENV_TEXTURE", "SPECULAR_COLOR_TEXTURE", "VAR_1_LIGHT"}},
        {"NormalMap3Lights.fx", {"LGT_TEXTURE", "AMBIENT_TEXTURE", "VAR_NO_DIFFUSE_LIGHTMAP", "VAR_2_LIGHT"}},
        {"SceneGlow.fx", {}},
        {"SceneGlow.fx", {"SKINNING_ON"}},
        {"ScenePreZ.fx", {"SKINNING_ON"}},
        {"FX_ScreenSpaceUV.fx", {}},
        {"FX_ScreenSpaceUV.fx", {"SKINNING_ON"}},
        {"ScreenSpaceFX/FullScreenSimple.fx", {}},
        {"ScreenSpaceFX/FullScreenGaussianBlurX3.fx", {}},
        {"ScreenSpaceFX/FullScreenDepthOfField.fx", {}},
        {"ScreenSpaceFX/FullScreenDimSelection.fx", {}},
        {"ScreenSpaceFX/FullScreenGlow.fx", {}},
    };
    for (const auto& c : cases) {
        ZarnEffectBinary binary;
        std::string error;
        ASSERT_TRUE(EffectCompiler::CompileBinary(read(c.mpFile), c.mpFile, c.mMacros, 0, binary, error)) << error;
        auto* effect = static_cast<ZarnD3DXEffect*>(binary.CreateEffect());
        ASSERT_NE(effect, nullptr) << c.mpFile;
        for (const std::string& technique : EffectCompiler::StandardTechniques())
            EXPECT_TRUE(effect->ValidateTechnique(String(technique.c_str())))
                << c.mpFile << " " << technique << " with " << c.mMacros.size()
                << " macros: " << RenderDevice::GetDevice()->GetLastError();
        ZarnEffect::DeleteAll();
    }
}

} // namespace
