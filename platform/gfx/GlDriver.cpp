#include "gfx/GlDriver.h"

#include "gfx/GlContext.h"
#include "gfx/GlDevice.h"
#include "image/PixelFormat.h"
#include "window/X11ErrorWatch.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>

namespace gfx {

namespace {

// Sample counts a non-maskable type chooses among: its quality q picks 2^(q+1).
uint32_t NonMaskableLevels(uint32_t maxSamples)
{
    uint32_t levels = 0;
    for (uint32_t samples = 2; samples <= maxSamples && samples <= kMultiSampleMax; samples *= 2)
        ++levels;
    return levels;
}

// Mesa names its CPU rasterizers in the renderer string ("llvmpipe (LLVM 15.0.6, 256 bits)").
bool IsSoftwareRenderer(const std::string& renderer)
{
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (renderer.find(name) != std::string::npos)
            return true;
    return false;
}

} // namespace

std::unique_ptr<GlDriver> GlDriver::Create(std::string& error)
{
    if (!StartVideo(error))
        return nullptr;
    // Another program may destroy a window the probe makes (or SDL's own, which it makes to read
    // what GLX offers) before the probe is done with it; that says nothing about OpenGL, so the
    // probe is made again, a few times, before it is taken for an answer.
    constexpr int kProbeTries = 3;
    for (int attempt = 1;; ++attempt) {
        std::unique_ptr<GlDriver> driver(new GlDriver);
        const uint32_t goneBefore = platform::X11ErrorWatch::GoneCount();
        const bool probed = driver->Probe(error);
        const bool windowLost = platform::X11ErrorWatch::GoneCount() != goneBefore;
        if (probed && !windowLost)
            return driver;
        if (!windowLost)
            return nullptr; // the destructor stops the video part again
        if (attempt == kProbeTries) {
            error = "the OpenGL probe's window was destroyed by another program " + std::to_string(kProbeTries) +
                    " times";
            return nullptr;
        }
        driver.reset(); // its windows go, and SDL reads what GLX offers again for the next
        if (!StartVideo(error))
            return nullptr;
    }
}

GlDriver::~GlDriver()
{
    if (mProbeContext) {
        if (SDL_GL_GetCurrentContext() == mProbeContext)
            SDL_GL_MakeCurrent(mpProbeWindow, nullptr);
        SDL_GL_DeleteContext(mProbeContext);
    }
    if (mpProbeWindow) {
        platform::X11ErrorWatch::Forget(mpProbeWindow);
        SDL_DestroyWindow(mpProbeWindow);
        platform::X11ErrorWatch::Sync();
    }
    StopVideo();
}

// Capabilities need a context, and the engine asks for them before it has a device: a hidden
// window of its own answers, and proves on the way that OpenGL 3.3 is there at all. Its context
// becomes the first device's.
bool GlDriver::Probe(std::string& error)
{
    mpProbeWindow = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!mpProbeWindow) {
        error = std::string("no OpenGL window can be made: ") + SDL_GetError();
        return false;
    }
    platform::X11ErrorWatch::Watch(mpProbeWindow);
    // Held while the context is made: SDL trusts the window's attributes it reads meanwhile.
    const bool there = platform::X11ErrorWatch::RunWhileThere(
        mpProbeWindow, [&] { mProbeContext = CreateCoreContext(mpProbeWindow, error); },
        platform::X11ErrorWatch::Hold::Always);
    if (!there)
        error = "the OpenGL probe's window was destroyed by another program";
    if (!mProbeContext)
        return false;
    auto text = [](GLenum name) {
        const GLubyte* s = glGetString(name);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    mIdentifier.mDescription = "OpenGL " + text(GL_RENDERER);
    mIdentifier.mDriver = text(GL_VENDOR) + " " + text(GL_VERSION);
    mIdentifier.mbSoftwareRasterizer = IsSoftwareRenderer(text(GL_RENDERER));

    GLint value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &value);
    mCaps.mMaxSimultaneousTextures = std::min<uint32_t>(uint32_t(std::max(value, 0)), kMaxSamplers);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    mCaps.mMaxTextureWidth = mCaps.mMaxTextureHeight = uint32_t(std::max(value, 0));
    glGetIntegerv(GL_MAX_SAMPLES, &value);
    mMaxSamples = uint32_t(std::max(value, 0));
    mbAnisotropy = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                   epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    mbS3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    mbTextureStorage = epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_texture_storage");
    if (mbAnisotropy) {
        GLfloat most = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
        mCaps.mMaxAnisotropy = std::clamp<uint32_t>(uint32_t(most), 1, 16);
    }

    // The programs are GLSL 3.30, which does everything shader version 3.0 does; the texture
    // stages are run by the pixel programs, so every operation is offered on all eight.
    mCaps.mVertexShaderVersion = ShaderVersion(3, 0);
    mCaps.mPixelShaderVersion = ShaderVersion(3, 0);
    mCaps.mMaxTextureBlendStages = kMaxTextureStages;
    for (uint32_t op = TextureOp::kDisable; op <= TextureOp::kLerp; ++op)
        mCaps.mTextureOpCaps |= TextureOpCap(op);
    mCaps.mTextureFilterCaps = FilterCap::kMinPoint | FilterCap::kMinLinear | FilterCap::kMipPoint |
                               FilterCap::kMipLinear | FilterCap::kMagPoint | FilterCap::kMagLinear;
    if (mbAnisotropy)
        mCaps.mTextureFilterCaps |= FilterCap::kMinAnisotropic | FilterCap::kMagAnisotropic;
    return true;
}

Result GlDriver::GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier& identifier) const
{
    if (adapter != 0)
        return Result::kInvalidCall;
    identifier = mIdentifier;
    return Result::kOk;
}

Result GlDriver::GetDeviceCaps(uint32_t adapter, DeviceType type, Caps& caps) const
{
    if (adapter != 0)
        return Result::kInvalidCall;
    if (type != DeviceType::kHal)
        return Result::kNotAvailable;
    caps = mCaps;
    return Result::kOk;
}

Result GlDriver::GetAdapterDisplayMode(uint32_t adapter, DisplayMode& mode) const
{
    if (adapter != 0)
        return Result::kInvalidCall;
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0) {
        mLastError = std::string("the desktop mode cannot be read: ") + SDL_GetError();
        return Result::kNotAvailable;
    }
    mode = DisplayMode{uint32_t(desktop.w), uint32_t(desktop.h), uint32_t(std::max(desktop.refresh_rate, 0)),
                       Format::kX8R8G8B8};
    return Result::kOk;
}

Result GlDriver::GetAdapterModes(uint32_t adapter, Format format, std::vector<DisplayMode>& modes) const
{
    if (adapter != 0)
        return Result::kInvalidCall;
    modes.clear();
    // Every mode is shown through a 32-bit back buffer, so only that format has modes.
    if (format != Format::kX8R8G8B8)
        return Result::kOk;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        // Some video drivers list a mode without a size; it cannot be chosen.
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w > 0 && mode.h > 0)
            modes.push_back({uint32_t(mode.w), uint32_t(mode.h), uint32_t(std::max(mode.refresh_rate, 0)),
                             Format::kX8R8G8B8});
    }
    DisplayMode desktop;
    if (modes.empty() && Succeeded(GetAdapterDisplayMode(adapter, desktop)))
        modes.push_back(desktop);
    return Result::kOk;
}

Result GlDriver::CheckDeviceMultiSampleType(uint32_t adapter, DeviceType type, Format backBufferFormat,
                                            bool /*windowed*/, uint32_t multiSampleType,
                                            uint32_t* qualityLevels) const
{
    if (qualityLevels)
        *qualityLevels = 0;
    if (!IsHal(adapter, type) || multiSampleType > kMultiSampleMax ||
        (backBufferFormat != Format::kA8R8G8B8 && backBufferFormat != Format::kX8R8G8B8))
        return Result::kInvalidCall;
    uint32_t levels = 0;
    if (multiSampleType == kMultiSampleNone)
        levels = 1;
    else if (multiSampleType == kMultiSampleNonMaskable)
        levels = NonMaskableLevels(mMaxSamples);
    else if (multiSampleType <= mMaxSamples)
        levels = 1;
    if (levels == 0)
        return Result::kNotAvailable;
    if (qualityLevels)
        *qualityLevels = levels;
    return Result::kOk;
}

uint32_t GlDriver::SampleCount(uint32_t multiSampleType, uint32_t quality) const
{
    if (multiSampleType == kMultiSampleNonMaskable)
        return 2u << quality;
    return multiSampleType;
}

Result GlDriver::CheckDeviceFormat(uint32_t adapter, DeviceType type, Format /*displayFormat*/,
                                   Format textureFormat) const
{
    if (!IsHal(adapter, type))
        return Result::kInvalidCall;
    // Every texture format of the layer: the ones OpenGL lacks are converted when they go up
    // (GlTexture), so none is refused.
    return image::IsKnownFormat(textureFormat) ? Result::kOk : Result::kNotAvailable;
}

Result GlDriver::CreateDevice(uint32_t adapter, DeviceType type, SDL_Window* window,
                              const PresentParameters& parameters, std::unique_ptr<Device>& device)
{
    device.reset();
    if (!IsHal(adapter, type)) {
        mLastError = "only the first adapter's hardware device exists";
        return Result::kNotAvailable;
    }
    std::string error;
    SDL_GLContext context = nullptr;
    // Another program may destroy the window at any moment; SDL reads its attributes while it
    // makes a context and trusts them, so the server is held from a check that the window is
    // there until the context draws into it.
    const bool there = platform::X11ErrorWatch::RunWhileThere(
        window,
        [&] {
            // Windows made for OpenGL with the same attributes share one pixel format, so the
            // probe's context draws into this window as well as into its own.
            if (mProbeContext && window && (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) &&
                SDL_GL_MakeCurrent(window, mProbeContext) == 0) {
                context = mProbeContext;
                mProbeContext = nullptr;
            } else {
                context = CreateCoreContext(window, error);
            }
        },
        platform::X11ErrorWatch::Hold::Always);
    if (context != nullptr && mProbeContext == nullptr && mpProbeWindow != nullptr) {
        platform::X11ErrorWatch::Forget(mpProbeWindow);
        SDL_DestroyWindow(mpProbeWindow);
        mpProbeWindow = nullptr;
    }
    if (!there || (window != nullptr && platform::X11ErrorWatch::IsLost(SDL_GetWindowID(window)))) {
        mLastError = "the window was destroyed by another program before it could be drawn into";
        if (context != nullptr && context != mProbeContext)
            SDL_GL_DeleteContext(context);
        return Result::kNotAvailable;
    }
    if (!context) {
        mLastError = error;
        return Result::kNotAvailable;
    }
    std::unique_ptr<GlDevice> made(new GlDevice(*this, window, context));
    Result result = made->Reset(parameters);
    if (result != Result::kOk) {
        mLastError = made->GetLastError();
        return result;
    }
    mLastError.clear();
    device = std::move(made);
    return Result::kOk;
}

} // namespace gfx
