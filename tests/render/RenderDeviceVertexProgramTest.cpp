// Binding vertex program variants and setting their constant registers through the device layer.

#include "RenderDeviceFixture.h"

#include "render/shaders/D3DShader.h"

#include "foundation/Color.h"
#include "foundation/Matrix4.h"
#include "foundation/Vector3.h"
#include "gfx/VertexProgram.h"

using namespace gfx;
namespace RD = RenderDevice;

namespace {

using RenderDeviceVertexProgram = RenderDeviceFixture;

// Two variants, each with its own layout and program made on the recording device.
class TwoVariantShader : public D3DShader {
public:
    // The count matches the loop in Create, which fills variants 0 and 1.
    TwoVariantShader() : D3DShader("TwoVariantTest") { mVariantCount = 2; }
    void SetConstants(const Ptr<Agent>&, const ShaderParams&, int, uint8_t) override {}
    bool Create() override
    {
        gfx::Device* device = RD::Detail::gpDevice;
        // The two variants are built to be told apart in the call log: variant 0 declares one
        // element and gets program id 10, variant 1 declares two and gets id 11.
        for (unsigned variant = 0; variant < 2; ++variant) {
            VertexElement elements[2];
            elements[1].mStream = 1;
            elements[1].mType = DeclType::kFloat2;
            elements[1].mUsage = DeclUsage::kTexCoord;
            VertexDeclaration* declaration = nullptr;
            // The element count is 1 + variant, so the texture coordinate element on stream 1 is
            // part of the second declaration alone.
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

    // The first call makes the pair current and sends declaration and program. The second finds
    // the same pair current and sends nothing, so two entries are expected and not four.
    RD::SetVertexShaderVariant(&program, 1);
    RD::SetVertexShaderVariant(&program, 1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetVertexDeclaration(declaration 2)",
                                                 "SetVertexShader(vertex shader 11)"}));

    mpDriver->ClearCalls();
    // The program has no variant 4. The request takes the program off the device without touching
    // the declaration, while the layer's record of the current program and variant stays as it
    // was.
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
    // Id 10 shows that variant 0 is bound while the recorded number still says 1, so after a plain
    // bind that number does not tell which program the device holds.
    EXPECT_EQ(RD::Detail::gpDevice->GetVertexShader()->GetId(), 10u);
    EXPECT_EQ(RD::GetCurrentVertexShaderVariant(), 1u);
    // A null program unbinds as well. Just the last call is compared, so what else may be sent is
    // left open.
    RD::SetVertexShaderVariant(nullptr, 0);
    EXPECT_EQ(Calls().back(), "SetVertexShader(null)");
}

TEST_F(RenderDeviceVertexProgram, ResetBindingsForgetsTheCurrentProgram)
{
    CreateStarted();
    TwoVariantShader program;
    ASSERT_TRUE(program.Create());
    RD::SetVertexShaderVariant(&program, 0);
    // Unlike the request for variant 4, a reset clears both the device's binding and the layer's
    // record. A record left behind would make the next bind of this pair send nothing.
    RD::ResetBindings();
    EXPECT_EQ(RD::GetCurrentVertexShader(), nullptr);
    EXPECT_EQ(RD::Detail::gpDevice->GetVertexShader(), nullptr);
    // With nothing current the same pair is sent again.
    mpDriver->ClearCalls();
    RD::SetVertexShaderVariant(&program, 0);
    // One call for the declaration and one for the program.
    EXPECT_EQ(Calls().size(), 2u);
    // Programs let go of their device objects while the device keeps the ones bound.
    program.ReleaseObjects();
    // The shader gives up its own reference, yet the bound program can still be asked for its id,
    // because the device holds a reference of its own.
    EXPECT_EQ(program.GetProgram(0), nullptr);
    EXPECT_EQ(RD::Detail::gpDevice->GetVertexShader()->GetId(), 10u);
}

TEST_F(RenderDeviceVertexProgram, ConstantsGoOneRegisterPerCall)
{
    CreateStarted();
    const float values[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    // Two registers starting at 20 go out as separate calls for 20 and 21, in rising order, and
    // not as one call with a count of 2.
    RD::SetVertexShaderConstants(20, values, 2);
    // The vector fills the first three components and the separate argument the fourth, so
    // register 95 ends in 1.
    RD::SetVertexShaderConstant(95, Vector3(0.5f, 0.25f, 0.0f), 1.0f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetVertexShaderConstantF(20, 1 2 3 4)",
                                                 "SetVertexShaderConstantF(21, 5 6 7 8)",
                                                 "SetVertexShaderConstantF(95, 0.5 0.25 0 1)"}));
    float read[4] = {};
    // Reading back shows that the second row reached register 21 whole: its fourth value is 8.
    ASSERT_EQ(RD::Detail::gpDevice->GetVertexShaderConstantF(21, read, 1), Result::kOk);
    EXPECT_EQ(read[3], 8.0f);
}

TEST_F(RenderDeviceVertexProgram, ProfilesFollowTheShaderModelsOfTheAdapter)
{
    // A vertex version of 0 still yields a usable vertex profile, vs_2_0 in that row. On the pixel
    // side 1.4 has a profile while 1.3 gives an empty string, which callers must expect.
    const struct {
        uint32_t mVertex, mPixel;
        const char* mpVertexProfile;
        const char* mpPixelProfile;
    } cases[] = {
        {ShaderVersion(3, 0), ShaderVersion(3, 0), "vs_3_0", "ps_3_0"},
        {ShaderVersion(1, 1), ShaderVersion(1, 4), "vs_1_1", "ps_1_4"},
        {0, ShaderVersion(2, 0), "vs_2_0", "ps_2_0"}, // vertex programs run in software
        {ShaderVersion(2, 0), ShaderVersion(1, 3), "vs_2_0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mpVertexProfile);
        Caps caps;
        caps.mVertexShaderVersion = c.mVertex;
        caps.mPixelShaderVersion = c.mPixel;
        // The profiles are state of the device layer, replaced by this call, so they are read
        // before the next case overwrites them.
        RD::CheckNewRenderingSystemCaps(caps);
        EXPECT_STREQ(RD::GetVertexShaderProfile(), c.mpVertexProfile);
        EXPECT_STREQ(RD::GetPixelShaderProfile(), c.mpPixelProfile);
    }
}

// One variant whose program declares a float, a vector and a palette of two matrices.
class NamedConstantShader : public D3DShader {
public:
    NamedConstantShader() : D3DShader("NamedConstantTest") {}
    void SetConstants(const Ptr<Agent>&, const ShaderParams&, int, uint8_t) override {}
    bool Create() override
    {
        // The sizes given here are the limits the setters must respect: 1 float, 4 floats, and 32
        // floats, which is two matrices of 16.
        SetVariant(0,
                   new VertexShader("NamedConstantTest", "", 1,
                                    {{"silhouetteSize", {1.0f}},
                                     {"lightColor", std::vector<float>(4, 0.0f)},
                                     {"bonesPalette", std::vector<float>(32, 0.0f)}}),
                   nullptr);
        return true;
    }
    // Dereferences what FindConstant returns without a test, so it may be asked just for names
    // declared in Create.
    const std::vector<float>& Constant(const char* name) const { return *GetProgram(0)->FindConstant(name); }
};

TEST_F(RenderDeviceVertexProgram, NamedConstantsFillWhatTheProgramDeclaresAndNothingElse)
{
    CreateStarted();
    NamedConstantShader program;
    ASSERT_TRUE(program.Create());
    RD::SetShaderConstantFloat(&program, 0, "silhouetteSize", 0.75f);
    RD::SetShaderConstantVector4(&program, 0, "lightColor", Color{0.25f, 0.5f, 1.0f, 1.0f});
    EXPECT_EQ(program.Constant("silhouetteSize"), std::vector<float>{0.75f});
    EXPECT_EQ(program.Constant("lightColor"), (std::vector<float>{0.25f, 0.5f, 1.0f, 1.0f}));
    // The scalar argument becomes the fourth component, replacing the 1 left by the colour.
    RD::SetShaderConstantVector(&program, 0, "lightColor", Vector3(1, 2, 3), 0.0f);
    EXPECT_EQ(program.Constant("lightColor"), (std::vector<float>{1, 2, 3, 0}));

    // Three matrices for a palette of two: only what the program holds is written.
    Matrix4 bones[3];
    // Elements are copied in memory order, so bones[1].m[3] must turn up at float 16 + 3 = 19. The
    // third matrix would start at float 32, just past the end of the palette.
    bones[1].m[3] = 5.0f;
    bones[2].m[0] = 9.0f;
    RD::SetShaderConstantMatrixArray(&program, 0, "bonesPalette", 3, bones);
    EXPECT_EQ(program.Constant("bonesPalette")[0], 1.0f);
    EXPECT_EQ(program.Constant("bonesPalette")[16 + 3], 5.0f);
    EXPECT_EQ(program.Constant("bonesPalette").size(), 32u);

    // Names, variants and programs that are not there change nothing and upload nothing.
    RD::SetShaderConstantFloat(&program, 0, "noSuchConstant", 2.0f);
    // Create filled variant 0 alone, so 1, 7 and -1 each name a variant without a program. The
    // null program below must be tolerated too.
    RD::SetShaderConstantFloat(&program, 1, "silhouetteSize", 2.0f);
    RD::SetShaderConstantFloat(&program, 7, "silhouetteSize", 2.0f);
    RD::SetShaderConstantFloat(&program, -1, "silhouetteSize", 2.0f);
    RD::SetShaderConstantFloat(nullptr, 0, "silhouetteSize", 2.0f);
    // A matrix sent to a constant of one float is cut to what fits: its first element, the 9
    // stored in bones[2].m[0].
    RD::SetShaderConstantMatrix(&program, 0, "silhouetteSize", bones[2]);
    EXPECT_EQ(program.Constant("silhouetteSize"), std::vector<float>{9.0f});
    // Covers the successful setters as well: named constants are written into the program's own
    // storage, and nothing goes to the device.
    EXPECT_TRUE(Calls().empty());
}

} // namespace
