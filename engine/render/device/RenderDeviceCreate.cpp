// Creation and reset of the device from the preferences, with the capability flags the rest of
// the renderer reads.

#include "render/device/D3DXFontCache.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceGlobals.h"
#include "foundation/GameClock.h"
#include "render/device/RenderPreferences.h"
#include "render/RenderJoints.h"
#include "render/aftereffects/FullScreenEffect.h"
#include "render/effects/ZarnEffect.h"
#include "scene/Camera.h"
#include "render/shaders/D3DShader.h"
#include "render/shaders/ZarnPixelShader.h"
#include "meta/FileSysBase.h"

#include "foundation/ConsoleLine.h"

#include "gfx/GlDriver.h"
#include "window/Window.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace RenderDevice {

using namespace gfx;
using Detail::G;

namespace Detail {

// Not constinit: clang with libstdc++ cannot constant-initialise the std::string members. No
// static initialiser reaches the device, so dynamic initialisation is as good.
Globals gGlobals;

// The preference set when it can be read and written, else null.
RenderPreferences* LoadedPreferences()
{
    RenderPreferences* prefs = RenderJoints::Get().GetPreferences();
    return prefs && prefs->IsLoaded() ? prefs : nullptr;
}

// A window or full-screen size the device can be asked for.
bool IsUsableSize(const Vector2& size)
{
    return std::isfinite(size.x) && std::isfinite(size.y) && size.x >= 1.0f && size.y >= 1.0f &&
           size.x <= 16384.0f && size.y <= 16384.0f;
}

void InstallKeyCallbacks(RenderPreferences& prefs);
void PlaceAndSizeWindow(int width, int height);

} // namespace Detail

namespace {

using Detail::IsUsableSize;

bool sbAloneForTest = false;

int ProcessorCount()
{
    if (G().mProcessorCountForTest > 0)
        return G().mProcessorCountForTest;
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : int(n);
}

const char* CreateErrorName(Result result)
{
    switch (result) {
    case Result::kOutOfVideoMemory: return "D3DERR_OUTOFVIDEOMEMORY)";
    case Result::kDeviceLost: return "D3DERR_DEVICELOST)";
    case Result::kNotAvailable: return "D3DERR_NOTAVAILABLE)";
    case Result::kInvalidCall: return "D3DERR_INVALIDCALL)";
    default: return "Unknown error)";
    }
}

void ReadSize(RenderPreferences& prefs, const char* key, Vector2& mirror)
{
    Vector2 size = mirror;
    if (!prefs.GetVector2(key, size)) {
        std::string held;
        if (prefs.DescribeOtherValue(key, held))
            ConsoleLine(0, "Render") << "\"" << key << "\" holds " << held.c_str() << ", which is not a size; keeping "
                                     << int(mirror.x) << "x" << int(mirror.y);
        return;
    }
    if (!IsUsableSize(size)) {
        ConsoleLine(0, "Render") << "\"" << key << "\" of " << double(size.x) << "x" << double(size.y)
                                 << " is not a usable size, keeping " << int(mirror.x) << "x" << int(mirror.y);
        return;
    }
    mirror = size;
}

// The device objects a reset invalidates.
void ReleaseDeviceObjects()
{
    D3DXFontCache::ReleaseAll();
    D3DShader::ReleaseAllPrograms();
    ZarnPixelShader::ReleaseAllPrograms();
    if (G().mbNewRenderingSystemUsable && ZarnEffect::IsRunning()) {
        ZarnEffect::ReleaseAll();
        if (G().mPixelShaderModel == 3)
            DestroyAfterEffects();
    }
}

// An unsupported full-screen size becomes the nearest listed mode, written back. The window keeps
// the size it was given (a script's or the player's), so that leaving full screen gives it back.
// True when the size was changed; the switch is reported once the device shows whether it got the
// mode (ReportFullscreenSize).
bool CheckFullscreenSize(Driver& driver, uint32_t adapter, Format displayFormat)
{
    Detail::Globals& g = G();
    const uint32_t width = uint32_t(g.mFullscreenSize.x), height = uint32_t(g.mFullscreenSize.y);
    if (IsDisplayModeSupported(driver, adapter, displayFormat, width, height))
        return false;
    // Not a failure: the nearest mode serves, and the device's creation says which it got.
    ConsoleLine(0, "Render") << "The display has no " << width << "x" << height
                             << " mode; full screen asks for the nearest it has.";
    std::vector<DisplayMode> modes;
    driver.GetAdapterModes(adapter, displayFormat, modes);
    const DisplayMode closest = FindClosestMode(modes, width, height);
    g.mFullscreenSize = Vector2(float(closest.mWidth), float(closest.mHeight));
    if (RenderPreferences* prefs = Detail::LoadedPreferences())
        prefs->Set("Fullscreen Size", g.mFullscreenSize);
    return true;
}

// A window system may keep a full-screen window at its own size (an X server without a window
// manager does): the picture is then drawn at that size, and the console says so once rather
// than claim the mode. A window that covers the display at the display's own size has full screen
// all the same. False when a window entering full screen got neither.
bool ReportFullscreenSize(bool switched, bool entering, const PresentParameters& asked, const DisplayMode& display)
{
    Detail::Globals& g = G();
    const PresentParameters& got = g.mpDevice->GetPresentParameters();
    const bool given = got.mBackBufferWidth == asked.mBackBufferWidth && got.mBackBufferHeight == asked.mBackBufferHeight;
    const bool wholeDisplay = got.mBackBufferWidth == display.mWidth && got.mBackBufferHeight == display.mHeight;
    if (given || (entering && wholeDisplay)) {
        g.mFullscreenRefusal.clear();
        if (switched || !given)
            ConsoleLine(0, "Render") << "Switching to " << got.mBackBufferWidth << "x" << got.mBackBufferHeight
                                     << ".";
        return true;
    }
    std::string line = "Full screen at " + std::to_string(asked.mBackBufferWidth) + "x" +
                       std::to_string(asked.mBackBufferHeight) + " was not given: the window stays " +
                       std::to_string(got.mBackBufferWidth) + "x" + std::to_string(got.mBackBufferHeight) + ".";
    if (line != g.mFullscreenRefusal) {
        ConsoleLine(0, "Render") << line.c_str();
        g.mFullscreenRefusal = std::move(line);
    }
    // A full-screen window the window system sized afterwards is still full screen.
    return !entering;
}

// The switch into full screen was refused: the game goes on in its window as it was, and the
// preferences say so, so that the next request (FullScreen, Alt+Enter) asks again. The window
// gets its windowed device, styles and place at the next present.
void KeepWindowed()
{
    Detail::Globals& g = G();
    g.mbWindowedPreference = true;
    // Storing it queues the key's callback, which then finds the value already in force.
    if (RenderPreferences* prefs = Detail::LoadedPreferences())
        prefs->Set("Windowed", true);
    g.mbLeavingRefusedFullScreen = true;
    g.mbSizeWindow = true;
}

void ChooseAntialiasing(Driver& driver, uint32_t adapter, DeviceType type, const Caps& caps, PresentParameters& p)
{
    Detail::Globals& g = G();
    g.mAntialiasLevel = 0;
    const int quality = GetAntialiasQuality(caps);
    if (quality < 1 || g.mbSoftwareVertexProcessing)
        return;
    int supported = 0;
    for (uint32_t t = kMultiSampleNonMaskable; t <= 15; ++t) {
        uint32_t levels = 0;
        if (driver.CheckDeviceMultiSampleType(adapter, type, p.mBackBufferFormat, p.mbWindowed, t, &levels) !=
            Result::kOk)
            continue;
        const int level = std::min(std::max(int(levels), 1), quality);
        p.mMultiSampleType = t;
        p.mMultiSampleQuality = uint32_t(level - 1);
        g.mAntialiasLevel = level;
        if (t == kMultiSampleNonMaskable || supported >= quality)
            break;
        ++supported;
    }
}

void ChooseBumpAndFilters(Driver& driver, const Caps& caps, Format displayFormat)
{
    Detail::Globals& g = G();
    auto has = [&](Format format) {
        return driver.CheckDeviceFormat(caps.mAdapterOrdinal, caps.mDeviceType, displayFormat, format) == Result::kOk;
    };
    const bool luminance = (caps.mTextureOpCaps & TextureOpCap(TextureOp::kBumpEnvMapLuminance)) != 0;
    const bool bump = (caps.mTextureOpCaps & TextureOpCap(TextureOp::kBumpEnvMap)) != 0;
    if (has(Format::kX8L8V8U8) && luminance)
        g.mBumpOperation = TextureOp::kBumpEnvMapLuminance, g.mBumpFormat = Format::kX8L8V8U8;
    else if (has(Format::kL6V5U5) && luminance)
        g.mBumpOperation = TextureOp::kBumpEnvMapLuminance, g.mBumpFormat = Format::kL6V5U5;
    else if (has(Format::kV8U8) && bump)
        g.mBumpOperation = TextureOp::kBumpEnvMap, g.mBumpFormat = Format::kV8U8;
    else
        g.mBumpOperation = TextureOp::kSelectArg2, g.mBumpFormat = Format::kX8R8G8B8;
    g.mBestMinFilter = (caps.mTextureFilterCaps & FilterCap::kMinAnisotropic) ? Filter::kAnisotropic : Filter::kLinear;
    g.mBestMagFilter = (caps.mTextureFilterCaps & FilterCap::kMagAnisotropic) ? Filter::kAnisotropic : Filter::kLinear;
}

void StartEffects()
{
    Detail::Globals& g = G();
    ZarnEffect::Initialize();
    if (!ZarnEffect::RegisterBuiltInEffects())
        ConsoleLine(0, "Render") << "The built-in effects are not all registered; meshes without theirs draw "
                                    "with the fixed programs";
    if (g.mPixelShaderModel >= 3)
        RegisterAfterEffects();
    int model = 0, quality = 0;
    if (g.mbEffectQualityChosen) {
        ZarnEffect::GetShaderQuality(model, quality);
    } else {
        ChooseEffectShaderQuality(ProcessorCount(), g.mbVertexShadersEmulated, g.mPixelShaderModel,
                                  g.mbSoftwareRasterizer, model, quality);
        g.mbEffectQualityChosen = true;
    }
    ZarnEffect::SetShaderQualityOnTrust(model, quality);
}

} // namespace

void SetProcessorCountForTest(int count) { G().mProcessorCountForTest = count; }
void SetAloneForTest(bool alone) { sbAloneForTest = alone; }

bool StartDriver()
{
    Detail::Globals& g = G();
    std::string error;
    std::unique_ptr<GlDriver> driver = GlDriver::Create(error);
    if (!driver) {
        g.mDriverError = error;
        ConsoleLine(0, "Render") << "Cannot start the graphics driver: " << error;
        return false;
    }
    g.mDriverError.clear();
    g.mpDriver = std::move(driver);
    return true;
}

void SetDriver(std::unique_ptr<Driver> driver)
{
    G().mpDevice.reset();
    Detail::SyncDevicePointer();
    G().mpDriver = std::move(driver);
}

Driver* GetDriver() { return G().mpDriver.get(); }
const std::string& GetDriverError() { return G().mDriverError; }

std::string GetStartupFailureMessage()
{
    std::string message = "Could not initialize OpenGL 3.3.\n";
    if (!G().mDriverError.empty())
        message += G().mDriverError + "\n";
    message += "Make sure you have current video drivers and\nclose any other applications that might be running.\n";
    return message;
}

bool CheckNewRenderingSystemCaps(const Caps& caps)
{
    Detail::Globals& g = G();
    const uint32_t vs = caps.mVertexShaderVersion, ps = caps.mPixelShaderVersion;
    g.mVertexShaderModel = vs >= ShaderVersion(3, 0) ? 3 : vs >= ShaderVersion(2, 0) ? 2 : vs >= ShaderVersion(1, 0) ? 1 : 0;
    if (ps >= ShaderVersion(3, 0))
        g.mPixelShaderModel = 3;
    else if (ps >= ShaderVersion(2, 0))
        g.mPixelShaderModel = 2;
    else if (ps >= ShaderVersion(1, 4))
        g.mPixelShaderModel = 1;
    else {
        g.mPixelShaderModel = 0;
        ConsoleLine(0, "Render") << "WARNING: Can't use new renderign system -  PS version < 1.4 ";
        return false;
    }
    if (g.mVertexShaderModel == 0) {
        g.mVertexShaderModel = g.mPixelShaderModel;
        g.mbVertexShadersEmulated = true;
    } else {
        g.mVertexShaderModel = g.mPixelShaderModel = std::min(g.mVertexShaderModel, g.mPixelShaderModel);
        g.mbVertexShadersEmulated = false;
    }
    return true;
}

int GetAntialiasQuality(const Caps& caps)
{
    int quality = 0;
    if (RenderPreferences* prefs = Detail::LoadedPreferences())
        prefs->GetInt("Fullscreen anti-aliasing quality", quality);
    if (quality != -1 || G().mbSoftwareVertexProcessing)
        return quality;
    if (caps.mPixelShaderVersion >= ShaderVersion(1, 4) && caps.mMaxSimultaneousTextures >= 8)
        return 2;
    if (caps.mVertexShaderVersion >= ShaderVersion(1, 1))
        return 1;
    return -1;
}

void ChooseEffectShaderQuality(int processors, bool vertexShadersEmulated, uint32_t pixelShaderModel,
                               bool softwareRasterizer, int& model, int& quality)
{
    int cap = 0;
    if (processors < 2)
        quality = 2, cap = 2;
    else if (processors < 4)
        quality = 1, cap = 2;
    else
        quality = 0, cap = 3;
    if (vertexShadersEmulated)
        quality = 2, cap = 1;
    // Where the CPU draws the pixels, the pixels are most of a frame: the cheapest level, light per
    // vertex without highlights, costs the demo's scene 0.5-0.7 of model 2's full level and about
    // a third of model 3's after effects (bench/scene_levels). A game or a player who wants more
    // asks for it by level.
    if (softwareRasterizer)
        quality = 2, cap = 1;
    if (pixelShaderModel == 3 && cap == 3)
        model = 3;
    else if (pixelShaderModel >= 2 && cap >= 2)
        model = 2;
    else
        model = 1;
}

bool CreateDevice(SDL_Window* window)
{
    Detail::Globals& g = G();
    const RenderJoints& joints = RenderJoints::Get();
    g.mbDeviceReady = false;

    bool forceSoftware = false;
    RenderPreferences* prefs = Detail::LoadedPreferences();
    if (prefs) {
        prefs->GetBool("Windowed", g.mbWindowedPreference);
        prefs->GetBool("Force software vertex processing", forceSoftware);
        prefs->GetBool("Lightmaps only", g.mbLightmapsOnly);
        prefs->GetBool("Base Texture only", g.mbBaseTextureOnly);
        prefs->GetBool("Low Quality Render", g.mbLowQualityRender);
        const Vector2 windowSize = g.mWindowSize;
        ReadSize(*prefs, "Window Size", g.mWindowSize);
        if (g.mWindowSize.x != windowSize.x || g.mWindowSize.y != windowSize.y)
            g.mbSizeWindow = true;  // a size the preferences were given
        ReadSize(*prefs, "Fullscreen Size", g.mFullscreenSize);
    }
    bool requested = true;
    if (RenderPreferences* all = joints.GetPreferences(); all && !all->GetUseNewRenderingSystem(requested))
        requested = true;
    g.mbUseNewRenderingSystem = requested;

    // Start-up always makes a windowed device; the third frame re-creates it in the preferred mode.
    const bool windowed = g.mbWindowedPreference || GameClock::FrameNumber() <= 2;
    if (window) {
        g.mpWindow = window;
        // Another window than the game window's: the device no longer draws into the game window.
        if (const platform::Window* game = GetDeviceSystemWindow(); game && game->GetSdlWindow() != window)
            g.mpSystemWindow = nullptr, g.mSystemWindowId = 0;
    }
    if (!g.mpDriver && !StartDriver())
        return false;
    Driver& driver = *g.mpDriver;

    uint32_t adapter = 0;
    DeviceType type = DeviceType::kHal;
    Caps caps;
    for (uint32_t a = 0; a < driver.GetAdapterCount(); ++a) {
        if (driver.GetDeviceCaps(a, DeviceType::kHal, caps) == Result::kOk) {
            adapter = a;
            break;
        }
    }
    for (uint32_t a = 0; a < driver.GetAdapterCount(); ++a) {
        AdapterIdentifier identifier;
        if (driver.GetAdapterIdentifier(a, identifier) == Result::kOk &&
            identifier.mDescription.find("PerfHUD") != std::string::npos) {
            adapter = a;
            type = DeviceType::kReference;
            ConsoleLine(0, "Render") << "Using Nvidia PerfHUD adapter";
            break;
        }
    }
    if (driver.GetDeviceCaps(adapter, type, caps) != Result::kOk) {
        ConsoleLine(0, "Render") << "The display adapter reports no capabilities: " << driver.GetLastError();
        return false;
    }
    g.mAdapter = adapter;
    g.mDeviceType = type;
    AdapterIdentifier chosen;
    g.mbSoftwareRasterizer =
        driver.GetAdapterIdentifier(adapter, chosen) == Result::kOk && chosen.mbSoftwareRasterizer;
    g.mbNewRenderingSystemUsable = CheckNewRenderingSystemCaps(caps);

    DisplayMode display;
    if (driver.GetAdapterDisplayMode(adapter, display) != Result::kOk) {
        ConsoleLine(0, "Render") << "Cannot read the display mode: " << driver.GetLastError();
        return false;
    }
    const bool switched = !windowed && CheckFullscreenSize(driver, adapter, display.mFormat);

    ReleaseDeviceObjects();

    PresentParameters p;
    const Vector2& size = windowed ? g.mWindowSize : g.mFullscreenSize;
    p.mBackBufferWidth = uint32_t(size.x);
    p.mBackBufferHeight = uint32_t(size.y);
    g.mBackBufferWidth = int32_t(p.mBackBufferWidth);
    g.mBackBufferHeight = int32_t(p.mBackBufferHeight);
    p.mBackBufferFormat = (display.mFormat == Format::kX8R8G8B8 || display.mFormat == Format::kA8R8G8B8)
                              ? Format::kA8R8G8B8
                              : Format::kUnknown;
    p.mbWindowed = windowed;
    p.mbEnableAutoDepthStencil = true;
    p.mAutoDepthStencilFormat = Format::kD24S8;
    p.mPresentationInterval = windowed ? PresentInterval::kImmediate : PresentInterval::kOne;
    ConsoleLine(2, "Render") << "sBackbufferWidth=" << g.mBackBufferWidth << ",sBackbufferHeight="
                             << g.mBackBufferHeight << ",";

    g.mbPixelShadersUsable = caps.mPixelShaderVersion >= ShaderVersion(1, 1);
    if (!g.mbPixelShadersUsable)
        ConsoleLine(0, "Render") << "Display adapter does not support pixel shaders. Using fixed pipeline.";
    const bool hardwareVertexShaders = caps.mVertexShaderVersion >= ShaderVersion(1, 1);
    g.mbSoftwareVertexProcessing = !hardwareVertexShaders || forceSoftware;
    if (g.mbSoftwareVertexProcessing)
        ConsoleLine(0, "Render") << "Display adapter does not support vertex shaders. Using software processing.";

    ChooseAntialiasing(driver, adapter, type, caps, p);

    // A window (or a device not made yet, whose window starts as one) going full screen.
    const bool entering = !windowed && (!g.mpDevice || g.mpDevice->GetPresentParameters().mbWindowed);
    bool ok = true;
    if (!g.mpDevice) {
        Result result = driver.CreateDevice(adapter, type, g.mpWindow, p, g.mpDevice);
        if (result != Result::kOk || !g.mpDevice)
            g.mpDevice.reset();
        Detail::SyncDevicePointer();
        if (!g.mpDevice) {
            ConsoleLine(0, "Render") << "Failed to create D3D device! (" << CreateErrorName(result);
            if (!driver.GetLastError().empty())
                ConsoleLine(0, "Render") << driver.GetLastError();
            return false;
        }
        g.mpDevice->SetSoftwareVertexProcessing(g.mbSoftwareVertexProcessing);
        if (prefs)
            Detail::InstallKeyCallbacks(*prefs);
    } else {
        g.mpDevice->SetSoftwareVertexProcessing(g.mbSoftwareVertexProcessing);
        D3DShader::ReleaseAllPrograms();
        ZarnPixelShader::ReleaseAllPrograms();
        // A refused reset leaves the device as it was; say so rather than carry on as if it took.
        Result result = g.mpDevice->Reset(p);
        if (result != Result::kOk) {
            ConsoleLine(0, "Render") << "Device reset failed (" << ResultName(result)
                                     << "): " << g.mpDevice->GetLastError();
            ok = false;
        }
    }
    // The sizes the device really has (a refused reset keeps the old ones).
    g.mBackBufferWidth = int32_t(g.mpDevice->GetPresentParameters().mBackBufferWidth);
    g.mBackBufferHeight = int32_t(g.mpDevice->GetPresentParameters().mBackBufferHeight);
    bool refused = false;
    if (ok && !windowed) {
        refused = !ReportFullscreenSize(switched, entering, p, display);
        if (refused)
            KeepWindowed();
    } else if (ok) {
        g.mFullscreenRefusal.clear();
    }

    g.mbLowQualityForced = caps.mMaxTextureBlendStages < 4 || caps.mMaxSimultaneousTextures < 4 ||
                           !(caps.mTextureOpCaps & TextureOpCap(TextureOp::kModulate2x)) ||
                           !(caps.mTextureOpCaps & TextureOpCap(TextureOp::kModulateAlphaAddColor));
    if (g.mbLowQualityForced)
        ConsoleLine(0, "Render") << "Forcing low quality render mode because of the video hardware caps";

    ResetBindings();
    ChooseBumpAndFilters(driver, caps, display.mFormat);
    if (!sbAloneForTest) {
        D3DShader::CreateAll();
        ZarnPixelShader::CreateAll();
        if (g.mbNewRenderingSystemUsable && g.mbUseNewRenderingSystem)
            StartEffects();
        InitStaticResources();
    }
    if (windowed && g.mbLeavingRefusedFullScreen) {
        SetWindowedStyle();
        g.mbLeavingRefusedFullScreen = false;
    }
    if (windowed && g.mbSizeWindow) {
        Detail::PlaceAndSizeWindow(int(g.mWindowSize.x), int(g.mWindowSize.y));
        g.mbSizeWindow = false;
    }
    SetRenderState(RenderState::kLighting, 0);
    if (FileSysBase* fs = FileSysBase::Get())
        fs->SelectSpecialDirectory(FileSysBase::kSpecialGameData);
    g.mpDevice->EvictManagedResources();
    // The preference, not this creation's mode: at start-up a full-screen preference already
    // gives the window its full-screen styles. A window whose full screen was refused keeps them
    // until its windowed device comes: what the window system does to it meanwhile is not the
    // player's doing.
    if (!g.mbWindowedPreference || g.mbLeavingRefusedFullScreen)
        SetFullscreenStyle();
    if (platform::Window* window = GetDeviceSystemWindow())
        window->BringToFront();
    Camera::ResetAllProjections();
    if (g.mbForce16by9) {
        unsigned x, y, w, h;
        GetWidescreenRect(unsigned(g.mBackBufferWidth), unsigned(g.mBackBufferHeight), x, y, w, h);
        Viewport viewport;
        viewport.mX = x, viewport.mY = y, viewport.mWidth = w, viewport.mHeight = h;
        g.mpDevice->SetViewport(viewport);
    }
    // A refused reset is not retried every frame: the next change or loss tries again. A refused
    // full screen makes the windowed device at the next present.
    g.mbSettingsChanged = refused;
    g.mbDeviceReady = ok;
    return ok;
}

} // namespace RenderDevice
