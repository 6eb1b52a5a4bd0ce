// Binding vertex program variants and setting their constant registers through the device layer.

#include "RenderDeviceFixture.h"

#include "render/shaders/D3DShader.h"

#include "foundation/Vector3.h"
#include "gfx/VertexProgram.h"

using namespace gfx;
namespace RD = RenderDevice;

namespace {

using RenderDeviceVertexProgram = RenderDeviceFixture;

// Two variants, each with its own layout and program made on the recording device.
class TwoVariantShader : public D3DShader {
public:
    TwoVariantShader() : D3DShader("TwoVariantTest") { mVariantCount = 2; }
    bool Create() override
    {
        gfx::Device* device = RD::Detail::gpDevice;
        for (unsigned variant = 0; variant < 2; ++variant) {
            VertexElement elements[2];
            elements[1].mStream = 1;
            elements[1].mType = DeclType::kFloat2;
            elements[1].mUsage = DeclUsage::kTexCoord;
            VertexDeclaration* declaration = nullptr;
            if (device->CreateVertexDeclaration(elements, 1 + variant, &declaration) != Result::kOk)
                return false;
            SetVariant(variant, new VertexShader("TwoVariantTest", "", 10 + variant), declaration);
        }
        return true;
    }
};

TEST_F(RenderDeviceVertexProgram, TheSameVariantTwiceSendsOnePairAndVariantFourUnbindsKeepingIt)
{
    CreateStarted();
    TwoVariantShader program;
    ASSERT_TRUE(program.Create());
    mpDriver->ClearCalls();

    RD::SetVertexShaderVariant(&program, 1);
    RD::SetVertexShaderVariant(&program, 1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetVertexDeclaration(declaration 2)",
                                                 "SetVertexShader(vertex shader 11)"}));

    mpDriver->ClearCalls();
    RD::SetVertexShaderVariant(&program, 4);
    EXPECT_EQ(Calls(), std::vector<std::string>{"SetVertexShader(null)"});
    EXPECT_EQ(RD::GetCurrentVertexShader(), &program);
    EXPECT_EQ(RD::GetCurrentVertexShaderVariant(), 1u);
    // The pair is still current, so binding it again sends nothing, though the device holds none.
    mpDriver->ClearCalls();
    RD::SetVertexShaderVariant(&program, 1);
    EXPECT_TRUE(Calls().empty());

    // Variant 0 through the plain bind, which keeps the current variant number.
    RD::SetVertexShader(&program);
    EXPECT_EQ(RD::Detail::gpDevice->GetVertexShader()->GetId(), 10u);
    EXPECT_EQ(RD::GetCurrentVertexShaderVariant(), 1u);
    RD::SetVertexShaderVariant(nullptr, 0);
    EXPECT_EQ(Calls().back(), "SetVertexShader(null)");
}

TEST_F(RenderDeviceVertexProgram, ResetBindingsForgetsTheCurrentProgram)
{
    CreateStarted();
    TwoVariantShader program;
    ASSERT_TRUE(program.Create());
    RD::SetVertexShaderVariant(&program, 0);
    RD::ResetBindings();
    EXPECT_EQ(RD::GetCurrentVertexShader(), nullptr);
    EXPECT_EQ(RD::Detail::gpDevice->GetVertexShader(), nullptr);
    // With nothing current the same pair is sent again.
    mpDriver->ClearCalls();
    RD::SetVertexShaderVariant(&program, 0);
    EXPECT_EQ(Calls().size(), 2u);
    // Programs let go of their device objects while the device keeps the ones bound.
    program.ReleaseObjects();
    EXPECT_EQ(program.GetProgram(0), nullptr);
    EXPECT_EQ(RD::Detail::gpDevice->GetVertexShader()->GetId(), 10u);
}

TEST_F(RenderDeviceVertexProgram, ConstantsGoOneRegisterPerCall)
{
    CreateStarted();
    const float values[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    RD::SetVertexShaderConstants(20, values, 2);
    RD::SetVertexShaderConstant(95, Vector3(0.5f, 0.25f, 0.0f), 1.0f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetVertexShaderConstantF(20, 1 2 3 4)",
                                                 "SetVertexShaderConstantF(21, 5 6 7 8)",
                                                 "SetVertexShaderConstantF(95, 0.5 0.25 0 1)"}));
    float read[4] = {};
    ASSERT_EQ(RD::Detail::gpDevice->GetVertexShaderConstantF(21, read, 1), Result::kOk);
    EXPECT_EQ(read[3], 8.0f);
}

} // namespace
