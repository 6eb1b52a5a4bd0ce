/*
 * Runs a device made by a RecordingDriver through state changes, clears, loss, reset and failed
 * creation, and compares result codes, the driver's text log and pixels read back with exact
 * expectations. The driver holds what a test steers or inspects from outside: the log, the
 * switches for loss and failed creation, and the adapters that parameters are checked against. The
 * device answers the calls and keeps the render state. Each test has its own driver, declared
 * before the device and so destroyed after it. Tests that compare a whole log clear it once the
 * device exists, which keeps the creation entry out.
 */
#include "gfx/RecordingDriver.h"

#include <gtest/gtest.h>

#include <memory>

using namespace gfx;
using Calls = std::vector<std::string>;

namespace {

// Format and interval are set because the log spells them out. The other fields keep their
// defaults, which the log shows as windowed, ms 0/0 and depth D24S8. The size is passed on
// unchecked, so that a bad one reaches the driver.
PresentParameters Windowed(uint32_t width, uint32_t height)
{
    PresentParameters p;
    p.mBackBufferWidth = width;
    p.mBackBufferHeight = height;
    p.mBackBufferFormat = Format::kA8R8G8B8;
    p.mPresentationInterval = PresentInterval::kImmediate;
    return p;
}

// Uses EXPECT because the ASSERT macros need a function returning void. A failed creation is
// reported with the driver's error and gives back a null pointer, so a test that goes on to use
// the device should assert it first.
std::unique_ptr<Device> Create(RecordingDriver& driver, const PresentParameters& parameters)
{
    std::unique_ptr<Device> device;
    EXPECT_EQ(driver.CreateDevice(0, DeviceType::kHal, nullptr, parameters, device), Result::kOk)
        << driver.GetLastError();
    return device;
}

// Packs a pixel as 0xRRGGBBAA, while Clear takes 0xAARRGGBB: a clear to 0x80FF8000 reads back as
// 0xFF800080. The position must lie inside the image.
uint32_t Pixel(const Image& image, uint32_t x, uint32_t y)
{
    // Rows are packed, top row first, with four bytes to a pixel. In an image 16 wide, (15, 8)
    // starts at byte (8 * 16 + 15) * 4 = 572.
    const uint8_t* p = &image.mPixels[(size_t(y) * image.mWidth + x) * 4];
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

TEST(GfxRecordingDevice, LogsEveryCallInOrderAndMarksRefusedOnes)
{
    RecordingDriver driver;
    auto device = Create(driver, Windowed(320, 180));
    ASSERT_TRUE(device);
    driver.ClearCalls();

    device->SetRenderState(RenderState::kZFunc, Compare::kLessEqual);
    // Zero is no comparison and is refused; the value set just before must survive, as the read at
    // the end checks.
    device->SetRenderState(RenderState::kZFunc, 0);
    // One past the last sampler, 15.
    device->SetSamplerState(16, SamplerState::kAddressU, Address::kClamp);
    device->SetTextureStageState(1, TextureStageState::kColorOp, TextureOp::kModulate2x);
    device->SetTransform(TransformType::kView, Matrix{});
    device->BeginScene();
    // A scene is already open, so this one is refused, and the EndScene below still closes the
    // first.
    device->BeginScene();
    device->Clear(ClearFlag::kTarget | ClearFlag::kZBuffer, 0x00336699, 1.0f, 0);
    device->EndScene();
    device->Present();

    // Refused calls keep their place in the log and gain their result as a suffix; accepted ones
    // have none. State names and clear flags are written as words, state values as numbers
    // (kLessEqual is 4), and the matrix is left out.
    const Calls expected = {
        "SetRenderState(ZFunc, 4)",
        "SetRenderState(ZFunc, 0) -> InvalidCall",
        "SetSamplerState(16, AddressU, 3) -> InvalidCall",
        "SetTextureStageState(1, ColorOp, 5)",
        "SetTransform(View)",
        "BeginScene",
        "BeginScene -> InvalidCall",
        "Clear(Target|ZBuffer, 0x00336699, 1, 0)",
        "EndScene",
        "Present",
    };
    EXPECT_EQ(driver.GetCalls(), expected);
    uint32_t value = 0;
    device->GetRenderState(RenderState::kZFunc, value);
    EXPECT_EQ(value, Compare::kLessEqual);
}

TEST(GfxRecordingDevice, LostDeviceRefusesResetUntilItMayBeResetThenStartsFromDefaults)
{
    RecordingDriver driver;
    auto device = Create(driver, Windowed(320, 180));
    ASSERT_TRUE(device);
    device->SetRenderState(RenderState::kCullMode, Cull::kNone);
    driver.ClearCalls();

    // The device now passes through three states: lost, where even Reset fails; lost but ready for
    // Reset; and working again.
    driver.LoseDevice();
    EXPECT_EQ(device->Present(), Result::kDeviceLost);
    EXPECT_EQ(device->TestCooperativeLevel(), Result::kDeviceLost);
    EXPECT_EQ(device->Reset(Windowed(320, 180)), Result::kDeviceLost);
    EXPECT_FALSE(device->GetLastError().empty());
    // Drawing while lost is accepted and shows nothing.
    EXPECT_EQ(device->Clear(ClearFlag::kTarget, 0, 1.0f, 0), Result::kOk);
    EXPECT_EQ(device->Present(), Result::kDeviceLost);

    driver.AllowReset();
    EXPECT_EQ(device->TestCooperativeLevel(), Result::kDeviceNotReset);
    // Present gives the same answer in both lost states. TestCooperativeLevel is the call that
    // tells a caller when Reset is worth trying.
    EXPECT_EQ(device->Present(), Result::kDeviceLost);
    // A size other than the first, so the viewport and parameters read at the end must come from
    // this reset.
    EXPECT_EQ(device->Reset(Windowed(640, 360)), Result::kOk);
    EXPECT_EQ(device->TestCooperativeLevel(), Result::kOk);
    EXPECT_EQ(device->Present(), Result::kOk);

    const Calls expected = {
        "Present -> DeviceLost",
        "TestCooperativeLevel -> DeviceLost",
        "Reset(320x180 windowed A8R8G8B8 ms 0/0 depth D24S8 interval immediate) -> DeviceLost",
        "Clear(Target, 0x00000000, 1, 0)",
        "Present -> DeviceLost",
        "TestCooperativeLevel -> DeviceNotReset",
        "Present -> DeviceLost",
        "Reset(640x360 windowed A8R8G8B8 ms 0/0 depth D24S8 interval immediate)",
        "TestCooperativeLevel",
        "Present",
    };
    EXPECT_EQ(driver.GetCalls(), expected);

    uint32_t cull = 0;
    // kNone was set before the loss; kCCW is the default that a successful reset puts back.
    device->GetRenderState(RenderState::kCullMode, cull);
    EXPECT_EQ(cull, Cull::kCCW);
    EXPECT_EQ(device->GetViewport().mWidth, 640u);
    EXPECT_EQ(device->GetPresentParameters().mBackBufferHeight, 360u);
}

TEST(GfxRecordingDevice, AllowingResetOfAWorkingDeviceChangesNothing)
{
    RecordingDriver driver;
    auto device = Create(driver, Windowed(64, 64));
    // Must act on a lost device alone; otherwise a working one would start asking for a reset.
    driver.AllowReset();
    EXPECT_EQ(device->TestCooperativeLevel(), Result::kOk);
}

TEST(GfxRecordingDevice, ParametersAreCheckedAgainstTheAdapter)
{
    struct Case {
        const char* mName;
        PresentParameters mParameters;
        Result mExpected;
    };
    // Starts from windowed 800x450 parameters and applies one case's change, so a refusal can be
    // traced to the fields its lambda sets.
    auto with = [](auto change) {
        PresentParameters p = Windowed(800, 450);
        change(p);
        return p;
    };
    // 1280x720 is in the adapter's list of modes and 800x450 is not, while a window needs no
    // listed mode. Sample type 1 has two quality levels, 0 and 1, so 2 is refused. A colour format
    // is refused for depth, yet passes when no automatic depth buffer is asked for, because the
    // field is then ignored.
    const Case cases[] = {
        {"windowed any size", Windowed(801, 451), Result::kOk},
        {"full screen listed mode", with([](PresentParameters& p) { p.mbWindowed = false; p.mBackBufferWidth = 1280; p.mBackBufferHeight = 720; }), Result::kOk},
        {"full screen unlisted mode", with([](PresentParameters& p) { p.mbWindowed = false; }), Result::kInvalidCall},
        {"full screen without size", with([](PresentParameters& p) { p.mbWindowed = false; p.mBackBufferWidth = 0; }), Result::kInvalidCall},
        {"too wide", Windowed(8193, 100), Result::kInvalidCall},
        {"non-maskable quality 1", with([](PresentParameters& p) { p.mMultiSampleType = 1; p.mMultiSampleQuality = 1; }), Result::kOk},
        {"non-maskable quality 2", with([](PresentParameters& p) { p.mMultiSampleType = 1; p.mMultiSampleQuality = 2; }), Result::kInvalidCall},
        {"4 samples", with([](PresentParameters& p) { p.mMultiSampleType = 4; }), Result::kOk},
        {"3 samples", with([](PresentParameters& p) { p.mMultiSampleType = 3; }), Result::kInvalidCall},
        {"17 samples", with([](PresentParameters& p) { p.mMultiSampleType = 17; }), Result::kInvalidCall},
        {"texture format back buffer", with([](PresentParameters& p) { p.mBackBufferFormat = Format::kV8U8; }), Result::kInvalidCall},
        {"colour depth format", with([](PresentParameters& p) { p.mAutoDepthStencilFormat = Format::kA8R8G8B8; }), Result::kInvalidCall},
        {"no depth, any format", with([](PresentParameters& p) { p.mbEnableAutoDepthStencil = false; p.mAutoDepthStencilFormat = Format::kA8R8G8B8; }), Result::kOk},
        {"unknown interval", with([](PresentParameters& p) { p.mPresentationInterval = PresentInterval(7); }), Result::kInvalidCall},
    };
    for (const Case& c : cases) {
        // A new driver for each case keeps the error text of a refused one out of the next.
        RecordingDriver driver;
        std::unique_ptr<Device> device;
        Result result = driver.CreateDevice(0, DeviceType::kHal, nullptr, c.mParameters, device);
        EXPECT_EQ(result, c.mExpected) << c.mName << ": " << driver.GetLastError();
        // A device comes back exactly when creation succeeds, and an error text exactly when it
        // fails.
        EXPECT_EQ(device != nullptr, result == Result::kOk) << c.mName;
        EXPECT_EQ(driver.GetLastError().empty(), result == Result::kOk) << c.mName;
    }
}

TEST(GfxRecordingDevice, RefusedResetKeepsTheDeviceAsItWas)
{
    RecordingDriver driver;
    auto device = Create(driver, Windowed(320, 180));
    device->SetRenderState(RenderState::kZWriteEnable, 0);
    // Differs from the parameters in use by one flag: 320x180 will do for a window but is no
    // listed full-screen mode.
    PresentParameters bad = Windowed(320, 180);
    bad.mbWindowed = false;
    EXPECT_EQ(device->Reset(bad), Result::kInvalidCall);
    EXPECT_NE(device->GetLastError().find("no full-screen mode 320x180"), std::string::npos) << device->GetLastError();
    // Starts at 1, so the 0 must come from the device. A reset that had gone through would have
    // put the defaults back.
    uint32_t write = 1;
    device->GetRenderState(RenderState::kZWriteEnable, write);
    EXPECT_EQ(write, 0u);
    EXPECT_TRUE(device->GetPresentParameters().mbWindowed);
}

TEST(GfxRecordingDevice, UnspecifiedSizeAndFormatAreFilledIn)
{
    RecordingDriver driver;
    // Gives neither size nor format. The device reports what was filled in, not what was asked, so
    // the real size can be read from GetPresentParameters.
    PresentParameters p;
    auto device = Create(driver, p);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetPresentParameters().mBackBufferWidth, 800u);
    EXPECT_EQ(device->GetPresentParameters().mBackBufferHeight, 600u);
    EXPECT_EQ(device->GetPresentParameters().mBackBufferFormat, Format::kX8R8G8B8);
}

TEST(GfxRecordingDevice, CreationFailureIsReportedOnce)
{
    RecordingDriver driver;
    // Holds for one attempt: the same request succeeds the second time.
    driver.FailNextCreate(Result::kOutOfVideoMemory);
    std::unique_ptr<Device> device;
    EXPECT_EQ(driver.CreateDevice(0, DeviceType::kHal, nullptr, Windowed(64, 64), device), Result::kOutOfVideoMemory);
    EXPECT_FALSE(device);
    EXPECT_EQ(driver.CreateDevice(0, DeviceType::kHal, nullptr, Windowed(64, 64), device), Result::kOk);
    // The log was not cleared, so its first entry is the failed attempt, marked like any refused
    // call.
    EXPECT_EQ(driver.GetCalls().front(),
              "CreateDevice(0, 64x64 windowed A8R8G8B8 ms 0/0 depth D24S8 interval immediate) -> OutOfVideoMemory");
}

TEST(GfxRecordingDevice, ClearsFillTheViewportAndPresentShowsThem)
{
    RecordingDriver driver;
    auto device = Create(driver, Windowed(16, 12));
    Image image;
    // Nothing has been presented yet, so there is no such picture to read.
    EXPECT_EQ(device->ReadPicture(Picture::kPresented, image), Result::kInvalidCall);

    // A letterbox: black bars above and below a coloured band.
    device->Clear(ClearFlag::kTarget, 0xFF000000, 1.0f, 0);
    // Covers rows 3 to 8 (3 + 6 - 1), hence the checks on rows 2 and 3 and on rows 8 and 9.
    device->SetViewport({0, 3, 16, 6, 0.0f, 1.0f});
    device->Clear(ClearFlag::kTarget, 0x80FF8000, 1.0f, 0);
    device->Present();
    // Back to the whole buffer, or the next clear would fill the band alone. That clear follows
    // Present, so it must show in the back buffer and leave the presented picture as it was.
    device->SetViewport({0, 0, 16, 12, 0.0f, 1.0f});
    device->Clear(ClearFlag::kTarget, 0xFF0000FF, 1.0f, 0);

    ASSERT_EQ(device->ReadPicture(Picture::kPresented, image), Result::kOk);
    EXPECT_EQ(Pixel(image, 0, 2), 0x000000FFu);
    EXPECT_EQ(Pixel(image, 0, 3), 0xFF800080u);
    EXPECT_EQ(Pixel(image, 15, 8), 0xFF800080u);
    EXPECT_EQ(Pixel(image, 15, 9), 0x000000FFu);
    ASSERT_EQ(device->ReadPicture(Picture::kBackBuffer, image), Result::kOk);
    EXPECT_EQ(Pixel(image, 7, 7), 0x0000FFFFu);
}

TEST(GfxRecordingDevice, AdaptersAnswerAsDescribed)
{
    RecordingAdapter plain = RecordingAdapter::Typical();
    // A separate copy, so the changes below leave the first adapter alone. Its place in the list
    // given to the driver makes it adapter 1.
    RecordingAdapter special = RecordingAdapter::Typical();
    special.mIdentifier.mDescription = "Second adapter";
    special.mbHasHal = false;
    special.mCaps.mPixelShaderVersion = ShaderVersion(1, 3);
    RecordingDriver driver({plain, special});

    ASSERT_EQ(driver.GetAdapterCount(), 2u);
    AdapterIdentifier identifier;
    ASSERT_EQ(driver.GetAdapterIdentifier(1, identifier), Result::kOk);
    EXPECT_EQ(identifier.mDescription, "Second adapter");
    Caps caps;
    // Adapter 1 exists without a hardware device, which gives kNotAvailable; adapter 2 does not
    // exist, which gives kInvalidCall.
    EXPECT_EQ(driver.GetDeviceCaps(1, DeviceType::kHal, caps), Result::kNotAvailable);
    ASSERT_EQ(driver.GetDeviceCaps(1, DeviceType::kReference, caps), Result::kOk);
    // Ordinal and device type follow the query; the shader version comes from the adapter's
    // description.
    EXPECT_EQ(caps.mAdapterOrdinal, 1u);
    EXPECT_EQ(caps.mDeviceType, DeviceType::kReference);
    EXPECT_EQ(caps.mPixelShaderVersion, ShaderVersion(1, 3));
    EXPECT_EQ(driver.GetDeviceCaps(2, DeviceType::kHal, caps), Result::kInvalidCall);

    uint32_t levels = 0;
    EXPECT_EQ(driver.CheckDeviceMultiSampleType(0, DeviceType::kHal, Format::kA8R8G8B8, true, 1, &levels), Result::kOk);
    EXPECT_EQ(levels, 2u);
    EXPECT_EQ(driver.CheckDeviceMultiSampleType(0, DeviceType::kHal, Format::kA8R8G8B8, true, 8, &levels),
              Result::kNotAvailable);
    // A refused query overwrites the 2 left by the one before, so a stale count cannot be taken
    // for an answer.
    EXPECT_EQ(levels, 0u);
    EXPECT_EQ(driver.CheckDeviceFormat(0, DeviceType::kHal, Format::kX8R8G8B8, Format::kX8L8V8U8), Result::kOk);
    EXPECT_EQ(driver.CheckDeviceFormat(0, DeviceType::kHal, Format::kX8R8G8B8, Format::kL6V5U5), Result::kNotAvailable);
}

} // namespace
