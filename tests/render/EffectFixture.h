#pragma once
// A recording device and game folder (TextureFixture) with helpers that compile effect sources
// with our compiler, write compiled effect resources and make effects from them.

#include "TextureFixture.h"

#include "EffectCompiler.h"
#include "meta/MetaOperations.h"
#include "render/effects/ZarnD3DXEffect.h"
#include "render/effects/ZarnEffectBinary.h"
#include "render/effects/ZarnEffectStateManager.h"
#include "render/shaders/D3DShader.h"

#include "gfx/Device.h"

#include <string>
#include <vector>

class EffectFixture : public TextureFixture {
protected:
    void TearDown() override
    {
        ZarnEffect::DeleteAll();
        ZarnEffectStateManager::Shutdown();
        // Pass 0 binds layouts the process keeps; they go with the device.
        D3DShader::ReleaseVertexDeclarations();
        TextureFixture::TearDown();
    }

    // A pass of GLSL that does nothing, with the lines given before "vertex".
    static std::string Pass(const std::string& name, const std::string& lines = "")
    {
        return "pass " + name + "\n" + lines +
               "vertex\nvoid main() { gl_Position = vec4(0.0); }\nend\n"
               "fragment\nout vec4 o;\nvoid main() { o = vec4(1.0); }\nend\n";
    }

    // One technique, one pass and two parameters: the diffuse map with its sampler in register 0
    // and the material's bump depth.
    static std::string MinimalSource(const std::string& name = "Minimal")
    {
        return "effect " + name +
               "\nparameter texture sDiffuseMap\nparameter float sMaterialBumpDepth\n"
               "technique DefaultTechnique\n" +
               Pass("p0", "sampler Sampler_sDiffuseMap 0\ninput POSITION0 TEXCOORD0\n");
    }

    static ZarnEffectBinary Compile(const std::string& source, const std::vector<std::string>& macros = {})
    {
        ZarnEffectBinary binary;
        std::string error;
        EXPECT_TRUE(EffectCompiler::CompileBinary(source, "Test.fx", macros, 7, binary, error)) << error;
        return binary;
    }

    // An effect straight from a compiled source.
    ZarnD3DXEffect* MakeEffect(const std::string& source)
    {
        ZarnEffectBinary binary = Compile(source);
        return static_cast<ZarnD3DXEffect*>(binary.CreateEffect());
    }

    // Writes the binary with a plain body, so that tests can find and damage its blocks.
    bool WriteBinary(ZarnEffectBinary& binary, const std::string& name)
    {
        MetaStream stream;
        if (!stream.Open(String(("c:\\game\\" + name).c_str()), MetaStream::eMode_Write))
            return false;
        stream.SetPlainBody();
        const bool written = ZarnEffectBinary::MetaOperation_Serialize(
                                 &binary, GetMetaClassDescription<ZarnEffectBinary>(), nullptr, &stream) ==
                             eMetaOp_Succeed;
        return stream.Close() && written;
    }
    bool ReadBinary(ZarnEffectBinary& binary, const std::string& name)
    {
        MetaStream stream;
        if (!stream.Open(String(("c:\\game\\" + name).c_str()), MetaStream::eMode_Read))
            return false;
        const bool read = ZarnEffectBinary::MetaOperation_Serialize(
                              &binary, GetMetaClassDescription<ZarnEffectBinary>(), nullptr, &stream) ==
                          eMetaOp_Succeed;
        return stream.Close() && read;
    }
};
