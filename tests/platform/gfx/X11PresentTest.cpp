// The picture presented onto a window on a real X server (run under Xvfb by
// tests/platform/with_xvfb.sh; skipped elsewhere): what the window then shows, read back from the
// server, and the context the device goes on drawing with.

#include "gfx/GlDevice.h"
#include "gfx/GlDriver.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

// Last: Xlib's macros (None, Bool) would break what follows them.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace gfx;

namespace {

// Twice as wide as high, and both divisible by four, so halves and quarters of the window, and of
// a picture half its size, fall on whole pixels.
constexpr int kWindowWidth = 32;
constexpr int kWindowHeight = 16;

// Holds a driver, a real window and a device that presents onto it. A test draws through the
// device, presents, then compares pixels fetched from the X server with the picture the device
// reports as presented. Skipping in SetUp keeps the test body from running, but TearDown still
// runs, so it has to cope with members that were never filled.
class X11Present : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // Comes before the query below: no code here starts SDL's video itself, and SDL names no
        // video driver until that is up.
        mDriver = GlDriver::Create(error);
        if (!mDriver)
            GTEST_SKIP() << error;
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver == nullptr || std::strcmp(driver, "x11") != 0)
            GTEST_SKIP() << "not on an X server";
        mWindow = SDL_CreateWindow("present", 0, 0, kWindowWidth, kWindowHeight, SDL_WINDOW_OPENGL);
        ASSERT_NE(mWindow, nullptr) << SDL_GetError();
        // Mapped before anything is read from it.
        for (int i = 0; i < 50 && !(SDL_GetWindowFlags(mWindow) & SDL_WINDOW_SHOWN); ++i)
            SDL_PumpEvents();
        SDL_PumpEvents();
        // Xlib reports an error when asked for the image of a window that is not viewable, so the
        // server gets a moment beyond SDL's own flag. The loop above is bounded and cannot hang if
        // the flag never comes.
        SDL_Delay(50);
    }
    // Goes from user to provider: the device presents onto the window and came from the driver, so
    // it goes first and the driver last.
    void TearDown() override
    {
        mDevice.reset();
        if (mWindow)
            SDL_DestroyWindow(mWindow);
        mDriver.reset();
    }

    // The back buffer size is independent of the window's, which lets a test present a picture
    // that has to be scaled. The fixture owns the device, and the reference is good until
    // TearDown.
    Device& Create(uint32_t width, uint32_t height)
    {
        PresentParameters p;
        p.mBackBufferWidth = width;
        p.mBackBufferHeight = height;
        p.mBackBufferFormat = Format::kA8R8G8B8;
        p.mPresentationInterval = PresentInterval::kImmediate;
        EXPECT_EQ(mDriver->CreateDevice(0, DeviceType::kHal, mWindow, p, mDevice), Result::kOk) << mDriver->GetLastError();
        return *mDevice;
    }

    // Four quarters of their own colours, each cleared through its viewport.
    static void DrawQuarters(Device& device, uint32_t width, uint32_t height)
    {
        // Four different colours, so a picture that is flipped, mirrored or has red and blue
        // swapped cannot match.
        const uint32_t colours[4] = {0xFFC00000, 0xFF00A000, 0xFF0000E0, 0xFF808040};
        for (uint32_t q = 0; q < 4; ++q) {
            // q % 2 picks the column and q / 2 the row. For 32x16, q = 3 gives x 16, y 8, size
            // 16x8. The last quarter's viewport stays set afterwards.
            device.SetViewport({(q % 2) * width / 2, (q / 2) * height / 2, width / 2, height / 2, 0.0f, 1.0f});
            device.Clear(ClearFlag::kTarget, colours[q], 1.0f, 0);
        }
    }

    // The window's pixel as the X server holds it, 0xRRGGBB.
    uint32_t WindowPixel(int x, int y)
    {
        SDL_SysWMinfo info;
        // SDL reads the version from the struct to learn which layout the caller was built with,
        // so it must be filled in before the query.
        SDL_VERSION(&info.version);
        // The failure value has bits set above the low 24, so it can never equal a masked colour
        // and a failed read cannot pass as a match.
        if (!SDL_GetWindowWMInfo(mWindow, &info))
            return 0xDEADBEEF;
        Display* display = info.info.x11.display;
        // Sends the requests queued on this connection and waits until the server has handled
        // them, so the read below does not run ahead of them. False keeps pending events in the
        // queue.
        XSync(display, False);
        XImage* image = XGetImage(display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0xDEADBEEF;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        // A 32-bit visual can carry an extra byte above the colour, so only the low 24 bits are
        // kept.
        return uint32_t(pixel & 0xFFFFFF);
    }

    // Packs the picture's bytes the way WindowPixel returns them. Pixels take four bytes in red,
    // green, blue order, and the fourth is ignored. In a 32-wide picture, (1, 2) starts at byte (2
    // * 32 + 1) * 4 = 260.
    static uint32_t PicturePixel(const Image& image, uint32_t x, uint32_t y)
    {
        const uint8_t* p = &image.mPixels[(size_t(y) * image.mWidth + x) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }

    std::unique_ptr<GlDriver> mDriver;
    SDL_Window* mWindow = nullptr;
    std::unique_ptr<Device> mDevice;
};

// Only for names that yield one value. GL_VIEWPORT writes four, so it is read into an array
// instead.
GLint Integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Puts the context into an unusual state, notes it, presents, and checks both that the window
// matches and that the state came back.
TEST_F(X11Present, TheWindowShowsThePictureAndTheDeviceDrawsOnAsItWas)
{
    Device& device = Create(kWindowWidth, kWindowHeight);
    DrawQuarters(device, kWindowWidth, kWindowHeight);
    device.SetRenderState(RenderState::kZEnable, 1);
    device.SetRenderState(RenderState::kAlphaBlendEnable, 1);
    device.SetRenderState(RenderState::kCullMode, Cull::kCCW);
    // Neither the whole window nor one of the quarters, so a viewport left over from presenting
    // would be noticed.
    device.SetViewport({2, 3, 10, 5, 0.0f, 1.0f});
    GLint viewport[4] = {};
    // Noted from GL instead of being compared with 2, 3, 10, 5: GL counts y from the bottom, so
    // its numbers need not be the device's.
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Selected behind the device's back, and not the default unit, so it survives only if
    // presenting saves and restores it.
    glActiveTexture(GL_TEXTURE3);
    const GLint program = Integer(GL_CURRENT_PROGRAM);
    const GLint vertexArray = Integer(GL_VERTEX_ARRAY_BINDING);

    ASSERT_EQ(device.Present(), Result::kOk);
    Image picture;
    ASSERT_EQ(device.ReadPicture(Picture::kPresented, picture), Result::kOk);
    // Picture and window are the same size, so all 512 pixels must agree exactly, with no scaling
    // to blur them.
    for (int y = 0; y < kWindowHeight; ++y)
        for (int x = 0; x < kWindowWidth; ++x)
            ASSERT_EQ(WindowPixel(x, y), PicturePixel(picture, uint32_t(x), uint32_t(y))) << x << "," << y;

    // These checks follow the read-back as well as the present, so they cover what both leave
    // behind. The three enables come from the render states set above.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    GLint after[4] = {};
    glGetIntegerv(GL_VIEWPORT, after);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(after[i], viewport[i]);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), program);
    EXPECT_EQ(Integer(GL_VERTEX_ARRAY_BINDING), vertexArray);
    glActiveTexture(GL_TEXTURE0);
    // The sampler binding belongs to the active unit, which is why unit 0 is selected first. It
    // must be the one the device uses for stage 0.
    EXPECT_EQ(GLuint(Integer(GL_SAMPLER_BINDING)), static_cast<GlDevice&>(device).GetSampler(0));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(X11Present, APictureOfAnotherSizeFillsTheWindow)
{
    // A 16x8 picture for a 32x16 window, so each picture pixel covers two window pixels both ways.
    Device& device = Create(kWindowWidth / 2, kWindowHeight / 2);
    DrawQuarters(device, kWindowWidth / 2, kWindowHeight / 2);
    ASSERT_EQ(device.Present(), Result::kOk);
    Image picture;
    ASSERT_EQ(device.ReadPicture(Picture::kPresented, picture), Result::kOk);
    // Each quarter's inside shows its colour; the corners are well inside theirs.
    const uint32_t w = kWindowWidth / 2, h = kWindowHeight / 2;
    EXPECT_EQ(WindowPixel(0, 0), PicturePixel(picture, 0, 0));
    EXPECT_EQ(WindowPixel(kWindowWidth - 1, 0), PicturePixel(picture, w - 1, 0));
    EXPECT_EQ(WindowPixel(0, kWindowHeight - 1), PicturePixel(picture, 0, h - 1));
    EXPECT_EQ(WindowPixel(kWindowWidth - 1, kWindowHeight - 1), PicturePixel(picture, w - 1, h - 1));
    // Window (8, 4) is the middle of the top left quarter and corresponds to picture (4, 2), far
    // from the borders where scaling could mix colours.
    EXPECT_EQ(WindowPixel(kWindowWidth / 4, kWindowHeight / 4), PicturePixel(picture, w / 4, h / 4));
}

// What puts the picture on the window is a program the driver's shader cache keeps, so a second
// start finds it there: once the driver is gone, its cache holds the program. (The driver's own
// copy onto a window used a program of its own that Mesa's CPU rasteriser never writes to its
// cache.) Where the driver keeps no cache, there is nothing to see.
TEST(X11PresentCache, TheProgramThatPutsThePictureOnTheWindowIsKeptInTheDriversCache)
{
    namespace fs = std::filesystem;
    // A writable array, because mkdtemp replaces the X's in place. Afterwards it holds the real
    // directory name.
    char pattern[] = "/tmp/zarn-shader-cache-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path cache = fs::path(pattern) / "mesa_shader_cache";
    const char* oldHome = std::getenv("XDG_CACHE_HOME");
    // Copied at once, since a later setenv may invalidate the pointer getenv returned.
    const std::string savedHome = oldHome ? oldHome : "";
    const char* oldDisable = std::getenv("MESA_SHADER_CACHE_DISABLE");
    const std::string savedDisable = oldDisable ? oldDisable : "";
    // Both variables are changed before the driver is created, so it starts with an empty cache
    // directory and with caching allowed.
    setenv("XDG_CACHE_HOME", pattern, 1);
    unsetenv("MESA_SHADER_CACHE_DISABLE");
    auto entries = [&cache] {
        int files = 0;
        std::error_code ec;
        // With an error code given, a directory that does not exist yet yields no items instead of
        // throwing, so the count is 0. The index file is left out because it is not a stored
        // program.
        for (const auto& item : fs::recursive_directory_iterator(cache, ec))
            files += item.is_regular_file() && item.path().filename() != "index";
        return files;
    };
    // Reasons to skip are collected here, since GTEST_SKIP returns at once and would miss
    // restoring the environment and removing the directory.
    std::string skip;
    {
        std::string error;
        std::unique_ptr<GlDriver> driver = GlDriver::Create(error);
        const char* video = SDL_GetCurrentVideoDriver();
        SDL_Window* window = nullptr;
        if (!driver)
            skip = error;
        else if (video == nullptr || std::strcmp(video, "x11") != 0)
            skip = "not on an X server";
        else if ((window = SDL_CreateWindow("cache", 0, 0, 16, 8, SDL_WINDOW_OPENGL)) == nullptr)
            skip = SDL_GetError();
        if (skip.empty()) {
            std::unique_ptr<Device> device;
            PresentParameters p;
            p.mBackBufferWidth = 16;
            p.mBackBufferHeight = 8;
            p.mBackBufferFormat = Format::kA8R8G8B8;
            p.mPresentationInterval = PresentInterval::kImmediate;
            ASSERT_EQ(driver->CreateDevice(0, DeviceType::kHal, window, p, device), Result::kOk);
            // Counted after the device is made, so programs already stored by then do not pass for
            // the one that presenting adds.
            const int before = entries();
            device->Clear(ClearFlag::kTarget, 0xFF203040, 1.0f, 0);
            EXPECT_EQ(device->Present(), Result::kOk);
            device.reset();
            SDL_DestroyWindow(window);
            // The driver must be gone before the second count, as its entries are sure to be on
            // disk only then.
            driver.reset();
            if (!fs::exists(cache / "index"))
                skip = "the driver keeps no shader cache here";
            else
                EXPECT_GT(entries(), before);
        } else if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
    }
    if (savedHome.empty())
        unsetenv("XDG_CACHE_HOME");
    else
        setenv("XDG_CACHE_HOME", savedHome.c_str(), 1);
    if (!savedDisable.empty())
        setenv("MESA_SHADER_CACHE_DISABLE", savedDisable.c_str(), 1);
    // Passing an error code keeps a failed clean-up from throwing and failing the test.
    std::error_code ec;
    fs::remove_all(pattern, ec);
    if (!skip.empty())
        GTEST_SKIP() << skip;
}

} // namespace
