// Present with lost-device recovery, the render settings that take effect at the next present,
// their preference callbacks, and the release of the device.

#include "render/device/D3DXFontCache.h"
#include "render/device/LineSegment.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceGlobals.h"
#include "render/RenderJoints.h"
#include "render/aftereffects/FullScreenEffect.h"
#include "render/effects/ZarnEffect.h"
#include "render/device/RenderPreferences.h"
#include "render/shaders/D3DShader.h"
#include "render/shaders/ZarnPixelShader.h"

#include "foundation/ConsoleLine.h"

namespace RenderDevice {

using namespace gfx;
using Detail::G;

namespace Detail {

RenderPreferences* LoadedPreferences();
bool IsUsableSize(const Vector2& size);

namespace {

// The keys whose callbacks the device owns, in the order they are removed.
const char* const kCallbackKeys[] = {"Windowed",          "Fullscreen anti-aliasing quality",
                                     "Background Color",  "Lightmaps only",
                                     "Base Texture only", "Fullscreen Size",
                                     "Low Quality Render"};

template <class T, class F>
RenderPreferences::Callback Typed(F function)
{
    return [function](const RenderPrefValue& value) {
        if (const T* v = std::get_if<T>(&value))
            function(*v);
    };
}

} // namespace

// Removing first means a creation never finds its own callbacks twice; they are added after
// CallAllCallbacks so that the window-mode and size callbacks cannot start another creation
// from inside this one.
void InstallKeyCallbacks(RenderPreferences& prefs)
{
    for (const char* key : kCallbackKeys)
        prefs.RemoveKeyCallback(key);
    prefs.SetKeyCallback("Background Color", Typed<Color>(OnBackgroundColorChanged));
    prefs.CallAllCallbacks();
    prefs.SetKeyCallback("Windowed", Typed<bool>(OnWindowedChanged));
    prefs.SetKeyCallback("Fullscreen anti-aliasing quality", Typed<int>(SetAntialiasQuality));
    prefs.SetKeyCallback("Lightmaps only", Typed<bool>(OnLightmapsOnlyChanged));
    prefs.SetKeyCallback("Base Texture only", Typed<bool>(OnBaseTextureOnlyChanged));
    prefs.SetKeyCallback("Low Quality Render", Typed<bool>(OnLowQualityRenderChanged));
    prefs.SetKeyCallback("Fullscreen Size", Typed<Vector2>(SetFullscreenSize));
}

void RemoveKeyCallbacks(RenderPreferences& prefs)
{
    for (const char* key : kCallbackKeys)
        prefs.RemoveKeyCallback(key);
}

} // namespace Detail

Result Present()
{
    Detail::Globals& g = G();
    if (!g.mpDevice)
        return Result::kOk;
    if (!g.mPendingScreenShot.empty()) {
        // This frame goes to the file instead of the screen.
        const std::string name = std::move(g.mPendingScreenShot);
        g.mPendingScreenShot.clear();
        TakeScreenShot(String(name.c_str()));
        return Result::kOk;
    }
    Result result = Result::kOk;
    if (g.mbDeviceUsable) {
        result = g.mpDevice->Present();
        const std::string notice = g.mpDevice->TakeNotice();
        if (!notice.empty())
            ConsoleLine(0, "Render") << notice;
        if (result == Result::kDeviceLost)
            g.mbDeviceUsable = false;
    }
    if (!g.mbDeviceUsable && g.mpDevice->TestCooperativeLevel() == Result::kDeviceNotReset) {
        g.mbSettingsChanged = true;
        g.mbDeviceUsable = true;
    }
    if (!g.mbSettingsChanged)
        return result;
    const Result level = g.mpDevice->TestCooperativeLevel();
    if (level != Result::kOk && level != Result::kDeviceNotReset)
        return level; // still lost: the next frame tries again
    CreateDevice(nullptr);
    return result;
}

bool ReleaseDevice()
{
    Detail::Globals& g = G();
    ReleaseCursor();
    ReleaseStaticResources();
    D3DXFontCache::ReleaseAll();
    D3DShader::ReleaseVertexDeclarations();
    D3DShader::DestroyAll();
    ZarnPixelShader::DestroyAll();
    if (g.mbNewRenderingSystemUsable && ZarnEffect::IsRunning()) {
        ZarnEffect::ReleaseAll();
        if (g.mPixelShaderModel == 3)
            DestroyAfterEffects();
    }
    // The preference set may outlive the device; its callbacks must not reach a released one.
    if (RenderPreferences* prefs = RenderJoints::Get().GetPreferences())
        Detail::RemoveKeyCallbacks(*prefs);
    g.mbInScene = false;
    g.mbDeviceReady = false;
    g.mpDevice.reset();
    Detail::SyncDevicePointer();
    g.mpDriver.reset();
    return true;
}

Device* GetDevice() { return G().mpDevice.get(); }
SDL_Window* GetDeviceWindow() { return G().mpWindow; }
bool IsDeviceReady() { return G().mbDeviceReady; }
bool IsDeviceUsable() { return G().mbDeviceUsable; }
bool HaveSettingsChanged() { return G().mbSettingsChanged; }
void SetPendingScreenShot(const char* fileName) { G().mPendingScreenShot = fileName ? fileName : ""; }
bool HasPendingScreenShot() { return !G().mPendingScreenShot.empty(); }

void OnWindowedChanged(bool windowed)
{
    if (windowed != G().mbWindowedPreference)
        ToggleWindowed();
}

void ToggleWindowed()
{
    Detail::Globals& g = G();
    g.mbWindowedPreference = !g.mbWindowedPreference;
    // Storing it queues the key's callback, which then finds the value already in force.
    if (RenderPreferences* prefs = Detail::LoadedPreferences())
        prefs->Set("Windowed", g.mbWindowedPreference);
    if (g.mbWindowedPreference) {
        SetWindowedStyle();
        g.mbSizeWindow = true;
    }
    g.mbSettingsChanged = true;
}

namespace {

// Writes a key only when it differs, so a callback that stores its own key does not queue itself
// again.
template <class T>
void StoreIfChanged(const char* key, const T& value)
{
    RenderPreferences* prefs = Detail::LoadedPreferences();
    if (!prefs)
        return;
    RenderPrefValue current;
    if (prefs->Get(key, current) && std::holds_alternative<T>(current) && std::get<T>(current) == value)
        return;
    prefs->Set(key, value);
}

bool CheckSize(const char* call, const Vector2& size)
{
    if (Detail::IsUsableSize(size))
        return true;
    ConsoleLine(0, "Render") << call << ": " << double(size.x) << "x" << double(size.y)
                             << " is not a usable size, nothing changed";
    return false;
}

} // namespace

void SetAntialiasQuality(int quality)
{
    if (quality < -1)
        quality = -1;
    StoreIfChanged("Fullscreen anti-aliasing quality", quality);
    G().mbSettingsChanged = true;
}

void SetWindowSize(const Vector2& size)
{
    if (!CheckSize("SetWindowSize", size))
        return;
    G().mWindowSize = size;
    StoreIfChanged("Window Size", size);
    G().mbSizeWindow = true;
    G().mbSettingsChanged = true;
}

void TakeWindowSize(const Vector2& size)
{
    if (!CheckSize("TakeWindowSize", size))
        return;
    G().mWindowSize = size;
    StoreIfChanged("Window Size", size);
    G().mbSettingsChanged = true;
}

void SetFullscreenSize(const Vector2& size)
{
    if (!CheckSize("SetFullscreenSize", size))
        return;
    G().mFullscreenSize = size;
    StoreIfChanged("Fullscreen Size", size);
    G().mbSettingsChanged = true;
}

void FollowWindowSize(int width, int height)
{
    Detail::Globals& g = G();
    if (!g.mpDevice || g.mpDevice->GetPresentParameters().mbWindowed || width < 1 || height < 1)
        return;
    if (width != g.mBackBufferWidth || height != g.mBackBufferHeight)
        g.mbSettingsChanged = true;
}

bool GetWindowedPreference() { return G().mbWindowedPreference; }

bool IsFullScreen()
{
    const Detail::Globals& g = G();
    if (g.mbWindowedPreference)
        return false;
    // A switch not made yet counts as made; one the window system refused (the window kept its
    // size: a bare X server) does not.
    if (g.mbSettingsChanged || !g.mpDevice)
        return true;
    return !g.mpDevice->GetPresentParameters().mbWindowed && g.mFullscreenRefusal.empty();
}
Vector2 GetWindowSize() { return G().mWindowSize; }
Vector2 GetFullscreenSize() { return G().mFullscreenSize; }
int GetAntialiasLevel() { return G().mAntialiasLevel; }
uint32_t GetVertexShaderModel() { return G().mVertexShaderModel; }
uint32_t GetPixelShaderModel() { return G().mPixelShaderModel; }
bool AreVertexShadersEmulated() { return G().mbVertexShadersEmulated; }
bool IsNewRenderingSystemUsable() { return G().mbNewRenderingSystemUsable; }
bool UseNewRenderingSystem() { return G().mbUseNewRenderingSystem; }
bool IsSoftwareVertexProcessing() { return G().mbSoftwareVertexProcessing; }
bool IsSoftwareRasterizer() { return G().mbSoftwareRasterizer; }
bool ArePixelShadersUsable() { return G().mbPixelShadersUsable; }
bool IsLowQualityForced() { return G().mbLowQualityForced; }
uint32_t GetBumpOperation() { return G().mBumpOperation; }
Format GetBumpFormat() { return G().mBumpFormat; }
uint32_t GetBestMinFilter() { return G().mBestMinFilter; }
uint32_t GetBestMagFilter() { return G().mBestMagFilter; }

void ResetState()
{
    Detail::Globals& g = G();
    if (RenderPreferences* prefs = RenderJoints::Get().GetPreferences())
        Detail::RemoveKeyCallbacks(*prefs);
    ReleaseCursor();
    // What a device made of its own goes before it.
    ReleaseStaticResources();
    std::vector<LineSegment>().swap(GetLineQueue());
    g.mpDevice.reset();
    std::unique_ptr<Driver> driver = std::move(g.mpDriver);
    g = Detail::Globals();
    // The quality is chosen again by the next device; the pair the last choice set goes with it.
    ZarnEffect::ResetShaderQuality();
    g.mpDriver = std::move(driver);
    Detail::SyncDevicePointer();
}

} // namespace RenderDevice
