// Binding textures through the device layer, with its default texture rule.
#include "TextureFixture.h"

namespace {

class TextureBinding : public TextureFixture {};

TEST_F(TextureBinding, AMissingTextureBindsTheDefaultOrNothing)
{
    ZarnTexture texture, empty, grey;
    MakeCounting(texture);
    // The expected calls name textures by number: texture 1 is the counting one, texture 2 is
    // grey.
    ASSERT_TRUE(grey.CreateSolidColor(Color(0.5f, 0.5f, 0.5f, 1.0f)));
    mpDriver->ClearCalls();

    RenderDevice::SetTexture(0, &texture);
    RenderDevice::SetTexture(3, nullptr);
    RenderDevice::SetTexture(4, &empty);
    // Setting the default makes no device call of its own, so stages 3 and 4 keep null until they
    // are set again.
    RenderDevice::SetDefaultTexture(&grey);
    RenderDevice::SetTexture(3, nullptr);
    RenderDevice::SetTexture(4, &empty);
    // The default also stands in for a null device texture, not only for a null or empty
    // ZarnTexture.
    RenderDevice::SetD3DTexture(5, nullptr);
    const std::vector<std::string> expected = {"SetTexture(0, texture 1)", "SetTexture(3, null)",
                                               "SetTexture(4, null)",      "SetTexture(3, texture 2)",
                                               "SetTexture(4, texture 2)", "SetTexture(5, texture 2)"};
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(RenderDevice::GetBoundTexture(4), grey.GetD3DTexture());
    // The default is shared by the whole layer and grey is a local, so it is taken back before
    // grey is destroyed.
    RenderDevice::SetDefaultTexture(nullptr);
}

TEST_F(TextureBinding, StagesPastFifteenAreIgnored)
{
    ZarnTexture texture;
    MakeCounting(texture);
    mpDriver->ClearCalls();
    // Stages run from 0 to 15, so 16 is the first one refused: no device call, just a console
    // line.
    RenderDevice::SetTexture(16, &texture);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(RenderLine("there is no stage 16"));
}

TEST_F(TextureBinding, ClearingTouchesOnlyStagesThisLayerBound)
{
    ZarnTexture texture;
    MakeCounting(texture);
    // Something else binds stage 2 straight on the device.
    RenderDevice::GetDevice()->SetTexture(2, texture.GetD3DTexture());
    RenderDevice::SetTexture(6, &texture);
    mpDriver->ClearCalls();
    // The layer has no record of stage 2, so this makes no call.
    RenderDevice::ClearTexture(2);
    RenderDevice::ClearAllTextures();
    // The first clear already unbound stage 6 and forgot it, so the second finds nothing and the
    // list holds one call.
    RenderDevice::ClearAllTextures();
    EXPECT_EQ(Calls(), std::vector<std::string>{"SetTexture(6, null)"});
    EXPECT_EQ(RenderDevice::GetBoundTexture(6), nullptr);
}

TEST_F(TextureBinding, ANewDeviceStartsWithNothingBound)
{
    ZarnTexture texture;
    MakeCounting(texture);
    RenderDevice::SetTexture(1, &texture);
    RenderDevice::SetTexture(9, &texture);
    mpDriver->ClearCalls();
    RenderDevice::ResetBindings();
    // Only the recorded stages are unbound, lowest first, and the vertex shader is unset after
    // them.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetTexture(1, null)", "SetTexture(9, null)", "SetVertexShader(null)"}));
    for (unsigned stage = 0; stage < 16; ++stage)
        EXPECT_EQ(RenderDevice::GetBoundTexture(stage), nullptr);
}

} // namespace
