/*
 * Checks a device made by the OpenGL driver in two ways: by reading its pictures back as pixels,
 * and by asking OpenGL itself which state the device's calls left behind. The fixture makes a
 * driver and a hidden window, and a test then calls Create for a device on that window, so it can
 * pick its own present parameters first. Queries made straight to OpenGL need that device, because
 * they act on the context that is current. Teardown runs from device to window to driver. The last
 * test works without the fixture, since it has to change the environment before the driver starts.
 */
#include "gfx/GlDevice.h"
#include "gfx/GlDriver.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace gfx;

namespace {

// Width and height differ so that a swap of the two shows up, and the last pixel is (63, 47).
constexpr int kWindowWidth = 64;
constexpr int kWindowHeight = 48;

// Every test gets a fresh driver, window and device; without OpenGL 3.3 the tests skip.
class GfxGlDevice : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp at once, and the test body is then not run. TearDown still is,
    // so it has to cope with a driver or window that was not made. No device is made here; each
    // test that needs one calls Create.
    void SetUp() override
    {
        // Headless by default, with identical pixels everywhere.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // The last argument 0 keeps a value that is already set, so the environment can choose
        // another driver or real hardware.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        std::string error;
        mDriver = GlDriver::Create(error);
        if (!mDriver)
            GTEST_SKIP() << error;
        mWindow = SDL_CreateWindow("gfx test", 0, 0, kWindowWidth, kWindowHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!mWindow)
            GTEST_SKIP() << SDL_GetError();
    }

    // Runs after a skipped SetUp too. The device goes first because it draws into the window, and
    // the driver last because it made the device.
    void TearDown() override
    {
        mDevice.reset();
        if (mWindow)
            SDL_DestroyWindow(mWindow);
        mDriver.reset();
    }

    // Fields not set here keep the defaults of PresentParameters. Tests take the result as a
    // starting point and change single fields, such as mbWindowed or the multisample type. No wait
    // for the display's refresh is asked for, so presenting does not slow the tests.
    static PresentParameters Windowed(uint32_t width, uint32_t height)
    {
        PresentParameters p;
        p.mBackBufferWidth = width;
        p.mBackBufferHeight = height;
        p.mBackBufferFormat = Format::kA8R8G8B8;
        p.mPresentationInterval = PresentInterval::kImmediate;
        return p;
    }

    // Makes the device in mDevice and hands back a reference that lasts until mDevice is reset. It
    // uses EXPECT_EQ because the ASSERT macros can stand only in functions that return void; tests
    // that need a hard stop follow the call with ASSERT_TRUE(mDevice).
    Device& Create(const PresentParameters& parameters = Windowed(kWindowWidth, kWindowHeight))
    {
        Result result = mDriver->CreateDevice(0, DeviceType::kHal, mWindow, parameters, mDevice);
        EXPECT_EQ(result, Result::kOk) << mDriver->GetLastError();
        return *mDevice;
    }

    // Packs four bytes in the order red, green, blue, alpha into 0xRRGGBBAA, with row 0 at the
    // top. Clear colours are written 0xAARRGGBB instead, so a clear to 0xFF336699 is expected here
    // as 0x336699FF. In a picture 64 wide, pixel (8, 10) starts at byte (10 * 64 + 8) * 4 = 2592.
    static uint32_t Pixel(const Image& image, uint32_t x, uint32_t y)
    {
        const uint8_t* p = &image.mPixels[(size_t(y) * image.mWidth + x) * 4];
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }

    // Takes names with a single value only: glGetIntegerv writes as many values as the name has,
    // so GL_VIEWPORT with its four is read into an array in the test instead.
    static GLint Integer(GLenum name)
    {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }

    std::unique_ptr<GlDriver> mDriver;
    SDL_Window* mWindow = nullptr;
    std::unique_ptr<Device> mDevice;
};

// Follows one whole frame from BeginScene to Present and checks each pixel of the result.
TEST_F(GfxGlDevice, ClearedAndPresentedPictureReadsBack)
{
    Device& device = Create();
    ASSERT_TRUE(mDevice);
    ASSERT_EQ(device.BeginScene(), Result::kOk);
    // Alpha is 0 here, so the expected 0x20406000 also proves that the alpha given to Clear is
    // stored and not replaced by 255.
    ASSERT_EQ(device.Clear(ClearFlag::kTarget | ClearFlag::kZBuffer | ClearFlag::kStencil, 0x00204060, 1.0f, 0),
              Result::kOk);
    ASSERT_EQ(device.EndScene(), Result::kOk);
    ASSERT_EQ(device.Present(), Result::kOk);

    Image image;
    ASSERT_EQ(device.ReadPicture(Picture::kPresented, image), Result::kOk);
    ASSERT_EQ(image.mWidth, uint32_t(kWindowWidth));
    ASSERT_EQ(image.mHeight, uint32_t(kWindowHeight));
    // Four bytes a pixel with no padding between rows, which is what the index in Pixel relies on.
    ASSERT_EQ(image.mPixels.size(), size_t(kWindowWidth) * kWindowHeight * 4);
    for (uint32_t y = 0; y < image.mHeight; ++y)
        for (uint32_t x = 0; x < image.mWidth; ++x)
            ASSERT_EQ(Pixel(image, x, y), 0x20406000u) << x << "," << y;
}

// Clears everything to black, then only a viewport to red, and looks at pixels on both sides of
// its edges.
TEST_F(GfxGlDevice, ClearFillsOnlyTheViewportCountedFromTheTop)
{
    Device& device = Create();
    device.Clear(ClearFlag::kTarget, 0xFF000000, 1.0f, 0);
    // Starts at (8, 10) and is 40 by 20, so it covers columns 8 to 47 and rows 10 to 29. The
    // pixels checked below are its first and last corner and the neighbours just outside on each
    // of the four sides.
    ASSERT_EQ(device.SetViewport({8, 10, 40, 20, 0.0f, 1.0f}), Result::kOk);
    device.Clear(ClearFlag::kTarget, 0xFFFF0000, 1.0f, 0);
    device.Present();

    Image image;
    ASSERT_EQ(device.ReadPicture(Picture::kPresented, image), Result::kOk);
    EXPECT_EQ(Pixel(image, 8, 9), 0x000000FFu);
    EXPECT_EQ(Pixel(image, 8, 10), 0xFF0000FFu);
    EXPECT_EQ(Pixel(image, 47, 29), 0xFF0000FFu);
    EXPECT_EQ(Pixel(image, 47, 30), 0x000000FFu);
    EXPECT_EQ(Pixel(image, 7, 20), 0x000000FFu);
    EXPECT_EQ(Pixel(image, 48, 20), 0x000000FFu);
    // The next draw still uses the viewport: it is not disturbed by the clear.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 8);
    // OpenGL counts from the bottom, so the top edge 10 and height 20 in 48 rows give a lower edge
    // of 48 - 10 - 20 = 18.
    EXPECT_EQ(viewport[1], kWindowHeight - 10 - 20);
    EXPECT_EQ(viewport[2], 40);
    EXPECT_EQ(viewport[3], 20);
    // A scissor left on would cut off later draws at the clear's rectangle.
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// OpenGL applies the colour and depth masks to its own clears, so the device has to lift them for
// the clear and put them back afterwards. Both halves are checked: the new contents first, then
// the masks.
TEST_F(GfxGlDevice, ClearIgnoresTheWriteMasksAndLeavesThemInForce)
{
    Device& device = Create();
    device.SetRenderState(RenderState::kColorWriteEnable, 0);
    device.SetRenderState(RenderState::kZWriteEnable, 0);
    ASSERT_EQ(device.Clear(ClearFlag::kTarget | ClearFlag::kZBuffer, 0xFF00FF00, 0.25f, 0), Result::kOk);

    // Starts at a value no depth buffer can hold, so a read that failed would not pass for a
    // result. The read uses the framebuffer the clear left bound.
    GLfloat depth = -1.0f;
    glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.25f, 1e-6f);
    Image image;
    ASSERT_EQ(device.ReadPicture(Picture::kBackBuffer, image), Result::kOk);
    EXPECT_EQ(Pixel(image, 3, 3), 0x00FF00FFu);

    // Starts as all true, the opposite of what is expected, so a query that wrote nothing would
    // fail the test.
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    EXPECT_FALSE(colourMask[0] || colourMask[1] || colourMask[2] || colourMask[3]);
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_FALSE);
}

// The presented picture and the back buffer must be separate copies: drawing the next frame
// changes one and leaves the other alone until Present.
TEST_F(GfxGlDevice, PresentedPictureStaysWhileTheNextFrameIsDrawn)
{
    Device& device = Create();
    Image image;
    // Nothing has been presented yet, so there is no picture to return.
    EXPECT_EQ(device.ReadPicture(Picture::kPresented, image), Result::kInvalidCall);
    device.Clear(ClearFlag::kTarget, 0xFFFF0000, 1.0f, 0);
    device.Present();
    // Blue goes to the back buffer while red stays as the presented picture, and the two reads
    // below must tell them apart.
    device.Clear(ClearFlag::kTarget, 0xFF0000FF, 1.0f, 0);

    ASSERT_EQ(device.ReadPicture(Picture::kPresented, image), Result::kOk);
    EXPECT_EQ(Pixel(image, 0, 0), 0xFF0000FFu);
    ASSERT_EQ(device.ReadPicture(Picture::kBackBuffer, image), Result::kOk);
    EXPECT_EQ(Pixel(image, 0, 0), 0x0000FFFFu);
    device.Present();
    ASSERT_EQ(device.ReadPicture(Picture::kPresented, image), Result::kOk);
    EXPECT_EQ(Pixel(image, 63, 47), 0x0000FFFFu);
}

// Sets device states one by one and asks OpenGL for the matching value after each.
TEST_F(GfxGlDevice, RenderStatesReachOpenGLAndRefusedOnesDoNot)
{
    Device& device = Create();
    struct Case {
        RenderState mState;
        uint32_t mValue;
        GLenum mQuery; // an integer query, or a capability when mbCapability
        bool mbCapability;
        // For a capability this is GL_TRUE or GL_FALSE from glIsEnabled, otherwise the OpenGL
        // constant as an integer.
        GLint mExpected;
    };
    // The rows run in order on one device, so their state adds up and moving a row can change what
    // others must expect. A refused row expects the value of an earlier one: compare function 0
    // leaves GL_GREATER in place. Likewise the row that sets the source blend to kDestColor
    // queries the destination factor, to show that it was not disturbed. Culling clockwise
    // triangles makes counter-clockwise ones the front, hence kCW with GL_CCW.
    const Case cases[] = {
        {RenderState::kZFunc, Compare::kGreater, GL_DEPTH_FUNC, false, GL_GREATER},
        {RenderState::kZFunc, 0, GL_DEPTH_FUNC, false, GL_GREATER}, // refused
        {RenderState::kZEnable, 0, GL_DEPTH_TEST, true, GL_FALSE},
        {RenderState::kZWriteEnable, 0, GL_DEPTH_WRITEMASK, false, GL_FALSE},
        {RenderState::kCullMode, Cull::kNone, GL_CULL_FACE, true, GL_FALSE},
        {RenderState::kCullMode, Cull::kCW, GL_FRONT_FACE, false, GL_CCW},
        {RenderState::kCullMode, Cull::kCW, GL_CULL_FACE, true, GL_TRUE},
        {RenderState::kCullMode, Cull::kCCW, GL_FRONT_FACE, false, GL_CW},
        {RenderState::kCullMode, 4, GL_FRONT_FACE, false, GL_CW}, // refused
        {RenderState::kAlphaBlendEnable, 1, GL_BLEND, true, GL_TRUE},
        {RenderState::kSrcBlend, Blend::kSrcAlpha, GL_BLEND_SRC_RGB, false, GL_SRC_ALPHA},
        {RenderState::kDestBlend, Blend::kInvSrcAlpha, GL_BLEND_DST_RGB, false, GL_ONE_MINUS_SRC_ALPHA},
        {RenderState::kDestBlend, Blend::kInvSrcAlpha, GL_BLEND_DST_ALPHA, false, GL_ONE_MINUS_SRC_ALPHA},
        {RenderState::kSrcBlend, Blend::kDestColor, GL_BLEND_DST_RGB, false, GL_ONE_MINUS_SRC_ALPHA},
        {RenderState::kBlendOp, BlendOp::kRevSubtract, GL_BLEND_EQUATION_RGB, false, GL_FUNC_REVERSE_SUBTRACT},
        {RenderState::kBlendOp, BlendOp::kMin, GL_BLEND_EQUATION_ALPHA, false, GL_MIN},
        {RenderState::kDepthBias, FloatBits(1.0f / 16777215.0f * 4.0f), GL_POLYGON_OFFSET_FILL, true, GL_TRUE},
        {RenderState::kDepthBias, FloatBits(0.0f), GL_POLYGON_OFFSET_LINE, true, GL_FALSE},
    };
    for (const Case& c : cases) {
        device.SetRenderState(c.mState, c.mValue);
        GLint actual = c.mbCapability ? GLint(glIsEnabled(c.mQuery)) : Integer(c.mQuery);
        EXPECT_EQ(actual, c.mExpected) << RenderStateName(c.mState) << " = " << c.mValue;
    }

    // Render states are 32-bit integers, so floats travel as their bit pattern. The bias is a
    // fraction of the depth range while OpenGL takes units: 4 / 16777215 has to arrive as 4 units,
    // within rounding. The slope factor passes through unchanged.
    device.SetRenderState(RenderState::kDepthBias, FloatBits(4.0f / 16777215.0f));
    device.SetRenderState(RenderState::kSlopeScaleDepthBias, FloatBits(1.5f));
    GLfloat units = 0.0f, factor = 0.0f;
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    EXPECT_NEAR(units, 4.0f, 1e-3f);
    EXPECT_EQ(factor, 1.5f);

    device.SetRenderState(RenderState::kColorWriteEnable, ColorWrite::kRed | ColorWrite::kBlue);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // Red and blue are on, green and alpha off, so a mixed-up channel order that moves either one
    // is noticed.
    EXPECT_TRUE(mask[0] && !mask[1] && mask[2] && !mask[3]);

    ASSERT_EQ(device.SetViewport({0, 0, 64, 48, 0.25f, 0.75f}), Result::kOk);
    GLfloat range[2];
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_EQ(range[0], 0.25f);
    EXPECT_EQ(range[1], 0.75f);
    // OpenGL keeps an error until it is asked for, so this one check covers the calls made before
    // it, those for refused values included.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Sets the sampler states of stage 3 and reads them back from that stage's own sampler object.
TEST_F(GfxGlDevice, SamplerStatesReachTheStagesSamplerObject)
{
    Device& device = Create();
    // The sampler objects are reached through the OpenGL class, so the interface reference is cast
    // to it.
    auto& gl = static_cast<GlDevice&>(device);
    device.SetSamplerState(3, SamplerState::kAddressU, Address::kClamp);
    device.SetSamplerState(3, SamplerState::kAddressV, Address::kBorder);
    device.SetSamplerState(3, SamplerState::kAddressW, Address::kMirror);
    device.SetSamplerState(3, SamplerState::kMinFilter, Filter::kLinear);
    device.SetSamplerState(3, SamplerState::kMipFilter, Filter::kPoint);
    device.SetSamplerState(3, SamplerState::kMagFilter, Filter::kLinear);
    // Opaque blue as 0xAARRGGBB: red must come back as 0 and blue as 1, which would fail if the
    // two were swapped.
    device.SetSamplerState(3, SamplerState::kBorderColor, 0xFF0000FF);
    device.SetSamplerState(3, SamplerState::kMipMapLodBias, FloatBits(-0.5f));
    // The highest-detail level that may be used, which OpenGL expresses as a minimum level of
    // detail: 2 here becomes 2.0 below.
    device.SetSamplerState(3, SamplerState::kMaxMipLevel, 2);

    struct Case {
        GLenum mName;
        GLint mExpected;
    };
    // OpenGL has one setting for the minifying and the mip filter together, so linear within a
    // level and point between levels give GL_LINEAR_MIPMAP_NEAREST.
    const Case cases[] = {
        {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
        {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER},
        {GL_TEXTURE_WRAP_R, GL_MIRRORED_REPEAT},
        {GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST},
        {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
    };
    for (const Case& c : cases) {
        GLint value = 0;
        glGetSamplerParameteriv(gl.GetSampler(3), c.mName, &value);
        EXPECT_EQ(value, c.mExpected) << std::hex << c.mName;
    }
    GLfloat border[4] = {};
    glGetSamplerParameterfv(gl.GetSampler(3), GL_TEXTURE_BORDER_COLOR, border);
    EXPECT_EQ(border[0], 0.0f);
    EXPECT_EQ(border[2], 1.0f);
    EXPECT_EQ(border[3], 1.0f);
    GLfloat bias = 0.0f, minLod = 0.0f;
    glGetSamplerParameterfv(gl.GetSampler(3), GL_TEXTURE_LOD_BIAS, &bias);
    glGetSamplerParameterfv(gl.GetSampler(3), GL_TEXTURE_MIN_LOD, &minLod);
    EXPECT_EQ(bias, -0.5f);
    EXPECT_EQ(minLod, 2.0f);

    // Another stage keeps its defaults.
    GLint other = 0;
    // Stage 4 was not touched, so a sampler shared between stages would show stage 3's filter
    // here.
    glGetSamplerParameteriv(gl.GetSampler(4), GL_TEXTURE_MIN_FILTER, &other);
    EXPECT_EQ(other, GL_NEAREST);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Changes several states and opens a scene, then resets to another size. The reset must close the
// scene, bring the states back to their defaults and make the viewport cover the new back buffer.
TEST_F(GfxGlDevice, ResetTakesTheNewSizeAndRestoresEveryDefault)
{
    Device& device = Create();
    device.SetRenderState(RenderState::kZFunc, Compare::kAlways);
    device.SetRenderState(RenderState::kCullMode, Cull::kNone);
    device.SetViewport({0, 0, 10, 10, 0.0f, 1.0f});
    device.BeginScene();

    ASSERT_EQ(device.Reset(Windowed(32, 16)), Result::kOk) << device.GetLastError();
    EXPECT_FALSE(device.IsInScene());
    EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CW);
    // The viewport was 10 wide before the reset, so this is neither the old value nor the old
    // window's width.
    EXPECT_EQ(device.GetViewport().mWidth, 32u);

    device.Clear(ClearFlag::kTarget, 0xFF102030, 1.0f, 0);
    device.Present();
    Image image;
    ASSERT_EQ(device.ReadPicture(Picture::kPresented, image), Result::kOk);
    EXPECT_EQ(image.mWidth, 32u);
    EXPECT_EQ(image.mHeight, 16u);
    // The last pixel of a 32 by 16 picture, which shows that the clear reached the far corner.
    EXPECT_EQ(Pixel(image, 31, 15), 0x102030FFu);
}

// A multisampled buffer cannot be read as plain pixels, so both ways of reading have to resolve it
// first: the back buffer directly, and the presented picture through Present.
TEST_F(GfxGlDevice, MultisampledBackBufferIsResolvedForPresentAndReadBack)
{
    uint32_t levels = 0;
    if (!Succeeded(mDriver->CheckDeviceMultiSampleType(0, DeviceType::kHal, Format::kA8R8G8B8, true,
                                                       kMultiSampleNonMaskable, &levels)))
        GTEST_SKIP() << "no multisampling";
    PresentParameters p = Windowed(kWindowWidth, kWindowHeight);
    p.mMultiSampleType = kMultiSampleNonMaskable;
    // Qualities count from 0, so with 3 levels the highest is 2.
    p.mMultiSampleQuality = levels - 1;
    Device& device = Create(p);
    ASSERT_TRUE(mDevice);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    // Asks the framebuffer that is bound, to make sure the device did not quietly fall back to a
    // single sample.
    EXPECT_GE(samples, 2);

    device.Clear(ClearFlag::kTarget | ClearFlag::kZBuffer, 0xFF336699, 1.0f, 0);
    Image image;
    ASSERT_EQ(device.ReadPicture(Picture::kBackBuffer, image), Result::kOk);
    EXPECT_EQ(Pixel(image, 5, 5), 0x336699FFu);
    device.Present();
    ASSERT_EQ(device.ReadPicture(Picture::kPresented, image), Result::kOk);
    EXPECT_EQ(Pixel(image, 60, 40), 0x336699FFu);
}

// Goes through a refused mode, a listed mode and back to a window, all on one device.
TEST_F(GfxGlDevice, FullScreenNeedsAListedModeAndGoesBackToWindowed)
{
    Device& device = Create();
    // A size picked to be missing from the mode list. The refusal must name it and leave the
    // device usable with its former parameters, which the checks after the reset confirm.
    PresentParameters unlisted = Windowed(333, 222);
    unlisted.mbWindowed = false;
    EXPECT_EQ(device.Reset(unlisted), Result::kInvalidCall);
    EXPECT_NE(device.GetLastError().find("333x222"), std::string::npos) << device.GetLastError();
    EXPECT_EQ(device.TestCooperativeLevel(), Result::kOk);
    EXPECT_EQ(device.GetPresentParameters().mBackBufferWidth, uint32_t(kWindowWidth));

    std::vector<DisplayMode> modes;
    ASSERT_EQ(mDriver->GetAdapterModes(0, Format::kX8R8G8B8, modes), Result::kOk);
    ASSERT_FALSE(modes.empty());
    PresentParameters full = Windowed(modes[0].mWidth, modes[0].mHeight);
    full.mbWindowed = false;
    full.mPresentationInterval = PresentInterval::kOne;
    Result result = device.Reset(full);
    // The display may be unable to go full screen although the mode is listed; that is a skip,
    // while any other failure is an error.
    if (result == Result::kNotAvailable)
        GTEST_SKIP() << device.GetLastError();
    ASSERT_EQ(result, Result::kOk) << device.GetLastError();
    EXPECT_TRUE(SDL_GetWindowFlags(mWindow) & SDL_WINDOW_FULLSCREEN);
    // The back buffer is the size the window really has, whatever the mode asked for.
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(mWindow, &drawableWidth, &drawableHeight);
    EXPECT_EQ(device.GetPresentParameters().mBackBufferWidth, uint32_t(drawableWidth));
    EXPECT_EQ(device.GetPresentParameters().mBackBufferHeight, uint32_t(drawableHeight));
    EXPECT_EQ(device.GetViewport().mWidth, uint32_t(drawableWidth));
    device.Clear(ClearFlag::kTarget, 0xFFFFFFFF, 1.0f, 0);
    EXPECT_EQ(device.Present(), Result::kOk);
    Image shot;
    ASSERT_EQ(device.ReadPicture(Picture::kPresented, shot), Result::kOk);
    EXPECT_EQ(shot.mWidth, uint32_t(drawableWidth));
    EXPECT_EQ(shot.mHeight, uint32_t(drawableHeight));

    // The window must leave full screen as part of the reset, without the test touching it.
    ASSERT_EQ(device.Reset(Windowed(kWindowWidth, kWindowHeight)), Result::kOk);
    EXPECT_FALSE(SDL_GetWindowFlags(mWindow) & SDL_WINDOW_FULLSCREEN);
}

// Asks the driver alone; no device is made in this test.
TEST_F(GfxGlDevice, DriverDescribesTheOpenGLAdapter)
{
    EXPECT_EQ(mDriver->GetAdapterCount(), 1u);
    AdapterIdentifier identifier;
    ASSERT_EQ(mDriver->GetAdapterIdentifier(0, identifier), Result::kOk);
    // rfind with position 0 looks only at the start of the string, so this means the description
    // begins with "OpenGL ".
    EXPECT_EQ(identifier.mDescription.rfind("OpenGL ", 0), 0u) << identifier.mDescription;
    // The tests run on Mesa's software rasterizer (LIBGL_ALWAYS_SOFTWARE).
    EXPECT_TRUE(identifier.mbSoftwareRasterizer) << identifier.mDescription;
    Caps caps;
    ASSERT_EQ(mDriver->GetDeviceCaps(0, DeviceType::kHal, caps), Result::kOk);
    EXPECT_EQ(caps.mPixelShaderVersion, ShaderVersion(3, 0));
    EXPECT_GE(caps.mMaxSimultaneousTextures, 8u);
    EXPECT_TRUE(caps.mTextureOpCaps & TextureOpCap(TextureOp::kModulate2x));
    EXPECT_TRUE(caps.mTextureOpCaps & TextureOpCap(TextureOp::kModulateAlphaAddColor));
    // Only the hardware device type is offered, so asking for the reference type must fail even
    // though the adapter is valid.
    EXPECT_EQ(mDriver->GetDeviceCaps(0, DeviceType::kReference, caps), Result::kNotAvailable);
    DisplayMode desktop;
    ASSERT_EQ(mDriver->GetAdapterDisplayMode(0, desktop), Result::kOk);
    EXPECT_GT(desktop.mWidth, 0u);
    // The levels pointer may be null when only the answer matters. Sample count 0 is accepted,
    // while 17 is an invalid call and not merely unavailable.
    EXPECT_EQ(mDriver->CheckDeviceMultiSampleType(0, DeviceType::kHal, Format::kA8R8G8B8, true, 0, nullptr),
              Result::kOk);
    EXPECT_EQ(mDriver->CheckDeviceMultiSampleType(0, DeviceType::kHal, Format::kA8R8G8B8, true, 16 + 1, nullptr),
              Result::kInvalidCall);
}

// OpenGL needs a window that was created for it. A window without that flag and a null window are
// both refused, and the device pointer stays empty.
TEST_F(GfxGlDevice, WindowNotMadeForOpenGLIsRefusedWithTheReason)
{
    SDL_Window* plain = SDL_CreateWindow("plain", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
    ASSERT_TRUE(plain) << SDL_GetError();
    std::unique_ptr<Device> device;
    EXPECT_EQ(mDriver->CreateDevice(0, DeviceType::kHal, plain, Windowed(16, 16), device), Result::kNotAvailable);
    EXPECT_FALSE(device);
    // Read before the next CreateDevice, which can replace the message.
    EXPECT_NE(mDriver->GetLastError().find("OpenGL"), std::string::npos) << mDriver->GetLastError();
    SDL_DestroyWindow(plain);
    EXPECT_EQ(mDriver->CreateDevice(0, DeviceType::kHal, nullptr, Windowed(16, 16), device), Result::kNotAvailable);
}

// Mesa can be told to offer an older OpenGL; the driver must then refuse and say what is missing.
TEST(GfxGlDriver, OlderOpenGLIsRefusedNamingWhatIsMissing)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // The text is copied because changing the variable can invalidate the pointer from getenv.
    // Afterwards the pointer only tells whether the variable was set at all.
    const char* old = std::getenv("MESA_GL_VERSION_OVERRIDE");
    std::string saved = old ? old : "";
    setenv("MESA_GL_VERSION_OVERRIDE", "3.0", 1);
    std::string error;
    // The variable is put back right after this call and before any skip can return, so that later
    // tests in the same process get their usual OpenGL.
    std::unique_ptr<GlDriver> driver = GlDriver::Create(error);
    if (old)
        setenv("MESA_GL_VERSION_OVERRIDE", saved.c_str(), 1);
    else
        unsetenv("MESA_GL_VERSION_OVERRIDE");
    // A driver here means the override had no effect, so there is no refusal to examine.
    if (driver)
        GTEST_SKIP() << "this OpenGL cannot be made to look older";
    // Without a video driver, creation fails before the OpenGL version matters, and the message
    // says nothing about it.
    if (error.rfind("no video driver", 0) == 0)
        GTEST_SKIP() << error;
    EXPECT_NE(error.find("OpenGL 3.3 core profile is not available"), std::string::npos) << error;
}

} // namespace
