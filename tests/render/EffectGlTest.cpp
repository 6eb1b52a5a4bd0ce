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

// The engine's own effect sources compile and link on this device under the macros the built-in
// table gives them.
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
        EXPECT_TRUE(effect->ValidateTechnique(String("DefaultTechnique"))) << c.mpFile << " with "
                                                                          << c.mMacros.size() << " macros: "
                                                                          << RenderDevice::GetDevice()->GetLastError();
        ZarnEffect::DeleteAll();
    }
}

} // namespace
