#include "RenderDeviceFixture.h"

#include "render/device/D3DXFontCache.h"
#include "render/shaders/ZarnPixelShader.h"

using namespace gfx;
namespace RD = RenderDevice;

namespace {

using RenderDevicePresent = RenderDeviceFixture;

// One frame as the engine draws it: clear, an empty scene, present.
Result DrawFrame()
{
    RD::ClearTargetAndDepth();
    if (RD::BeginScene())
        RD::EndScene();
    return RD::Present();
}

TEST_F(RenderDevicePresent, ALostDeviceSkipsPresentsUntilItCanBeReset)
{
    mPrefs.Set("Background Color", Color(0, 1, 0, 1));
    CreateStarted();

    mpDriver->LoseDevice();
    EXPECT_EQ(DrawFrame(), Result::kDeviceLost);
    EXPECT_FALSE(RD::IsDeviceUsable());

    // While lost, frames are drawn but never presented, and nothing is reset.
    mpDriver->ClearCalls();
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(DrawFrame(), Result::kOk);
    EXPECT_EQ(CountCalls("Present"), 0u);
    EXPECT_EQ(CountCalls("Reset"), 0u);
    EXPECT_EQ(CountCalls("TestCooperativeLevel -> DeviceLost"), 3u);

    // Once the device may be reset, the next present resets it with the same parameters.
    mpDriver->AllowReset();
    mpDriver->ClearCalls();
    DrawFrame();
    EXPECT_EQ(CountCalls("Reset(800x450 windowed A8R8G8B8"), 1u);
    EXPECT_EQ(CountCalls("Reset(800x450 windowed A8R8G8B8 ms 0/0 depth D24S8 interval immediate) ->"), 0u);
    EXPECT_TRUE(RD::IsDeviceUsable());
    EXPECT_TRUE(RD::IsDeviceReady());
    EXPECT_FALSE(RD::HaveSettingsChanged());

    // The frame after shows the background colour again.
    mpDriver->ClearCalls();
    EXPECT_EQ(DrawFrame(), Result::kOk);
    EXPECT_EQ(CountCalls("Present"), 1u);
    Image picture;
    ASSERT_EQ(RD::GetDevice()->ReadPicture(Picture::kPresented, picture), Result::kOk);
    ASSERT_EQ(picture.mWidth, 800u);
    EXPECT_EQ(picture.mPixels[0], 0);
    EXPECT_EQ(picture.mPixels[1], 255);
    EXPECT_EQ(picture.mPixels[2], 0);
}

TEST_F(RenderDevicePresent, ASettingChangedWhileLostWaitsForTheReset)
{
    CreateStarted();
    mpDriver->LoseDevice();
    DrawFrame();
    RD::SetWindowSize(Vector2(640, 480));
    mpDriver->ClearCalls();
    EXPECT_EQ(DrawFrame(), Result::kDeviceLost);
    EXPECT_EQ(CountCalls("Reset"), 0u);
    EXPECT_TRUE(RD::HaveSettingsChanged());

    mpDriver->AllowReset();
    DrawFrame();
    EXPECT_EQ(CountCalls("Reset(640x480 windowed"), 1u);
    int width = 0, height = 0;
    RD::GetScreenSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
}

TEST_F(RenderDevicePresent, APendingScreenShotTakesTheFrameInsteadOfTheScreen)
{
    CreateStarted();
    // A name the screenshot refuses shows that it was taken, without a file written.
    auto shots = [this] {
        size_t count = 0;
        for (const ConsoleCapture::Line& line : mConsole.Lines())
            count += line.text.find("ScreenShot: \"no/shot.png\"") != std::string::npos;
        return count;
    };
    RD::SetPendingScreenShot("no/shot.png");
    DrawFrame();
    EXPECT_EQ(shots(), 1u);
    EXPECT_EQ(CountCalls("Present"), 0u);
    DrawFrame();
    EXPECT_EQ(CountCalls("Present"), 1u);
    EXPECT_EQ(shots(), 1u);
}

// The device lets go of its own objects, its screen fonts, the fixed programs, the effects and
// the after effects.
TEST_F(RenderDevicePresent, ReleaseLetsGoOfEverythingTheDeviceMade)
{
    auto left = [] {
        return "static " + std::to_string(RD::GetWhiteTexture() != nullptr) + ", fonts " +
               std::to_string(D3DXFontCache::GetCount()) + ", programs " +
               std::to_string(D3DShader::GetCount() + ZarnPixelShader::GetCount()) + ", effects " +
               std::to_string(ZarnEffect::IsRunning());
    };
    RD::SetAloneForTest(false);
    CreateStarted();
    ASSERT_NE(D3DXFontCache::FindOrCreate(String("DejaVu Sans"), 12), nullptr);
    ASSERT_NE(RD::GetWhiteTexture(), nullptr);
    ASSERT_GT(D3DShader::GetCount(), 0);
    ASSERT_GT(ZarnPixelShader::GetCount(), 0);
    ASSERT_TRUE(ZarnEffect::IsRunning());
    EXPECT_TRUE(RD::ReleaseDevice());
    EXPECT_EQ(left(), "static 0, fonts 0, programs 0, effects 0");
    EXPECT_EQ(RD::GetDevice(), nullptr);
    EXPECT_EQ(RD::GetDriver(), nullptr);
    EXPECT_EQ(RD::Present(), Result::kOk);
    mpDriver = nullptr;
}

} // namespace
