// Effects on OpenGL: a technique's programs are compiled and linked on first use, once, and a
// technique whose GLSL does not compile fails validation and draws no pass.
#include "GlPictureFixture.h"

#include "EffectCompiler.h"
#include "render/effects/ZarnD3DXEffect.h"
#include "render/effects/ZarnEffectBinary.h"
#include "render/shaders/D3DShader.h"

#include <fstream>
#include <sstream>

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

} // namespace
