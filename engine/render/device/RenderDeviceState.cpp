// The state layer: scene, viewport, clears, states, blend modes, culling and the mirrors of the
// render preferences. Nothing here filters a set by what the device already holds.

#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceGlobals.h"
#include "scene/SceneJoints.h"

#include "foundation/ConsoleLine.h"

#include <algorithm>

namespace RenderDevice {

using namespace gfx;
using Detail::G;

namespace {

// Passes scene, viewport, clear and state calls on to the one device held in the shared globals,
// and keeps there the flags that alter what is sent. With 16:9 forced, BeginScene narrows the
// viewport to a centred rectangle, the window-wide clears widen it for a moment, and the bar
// functions work out the strips left above and below. Blend, depth and cull choices become render
// states through SetRenderState, with culling swapped while mirroring is on. The preference
// setters at the end only store values for later reads.
constexpr float kWidescreenAspect = 1.7777777910232544f;
// Slightly under 9/16, and results are truncated, so a width of 1280 gives a height of 719, not
// 720.
constexpr double kInverseWidescreenAspect = 0.5624999958090484;

// Only an invalid call is reported; other failures pass through silently, and the caller still has
// to test the result.
Result Checked(const char* call, uint32_t a, uint32_t b, Result result)
{
    if (result == Result::kInvalidCall) [[unlikely]]
        ConsoleLine(0, "Render") << call << " refused (" << a << ", " << b << "): " << ResultName(result);
    return result;
}

// Uses the device without a null check, so callers test for one first.
void SetViewportRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    Viewport viewport;
    viewport.mX = x;
    viewport.mY = y;
    viewport.mWidth = w;
    viewport.mHeight = h;
    G().mpDevice->SetViewport(viewport);
}

// The whole game window while the 16:9 frame is forced, so the bars are cleared too; the saved
// viewport comes back afterwards. The area is held to the back buffer.
void ClearWithWindowViewport(uint32_t flags)
{
    Device& device = *G().mpDevice;
    int width = 0, height = 0;
    const bool widen = G().mbForce16by9 && GetWindowClientSize(width, height);
    // This has to be a copy: the device's own viewport is overwritten by the widening below, and
    // the old values are needed to put it back.
    const Viewport saved = device.GetViewport();
    if (widen) {
        // A 1600-pixel-wide window over a 1280-wide back buffer is cleared 1280 wide.
        SetViewportRect(0, 0, uint32_t(std::clamp(width, 0, G().mBackBufferWidth)),
                        uint32_t(std::clamp(height, 0, G().mBackBufferHeight)));
    }
    device.Clear(flags, PackClearColor(G().mBackgroundColor), 1.0f, 0);
    if (widen)
        device.SetViewport(saved);
}

} // namespace

namespace Detail {

// Callers set states only while a device exists; one made too early is dropped, not a crash.
Result ReportNoDevice(const char* call)
{
    ConsoleLine(0, "Render") << call << " without a device, nothing changed";
    return Result::kNotAvailable;
}

void ReportRefused(const char* call, uint32_t a, uint32_t b, uint32_t c)
{
    ConsoleLine(0, "Render") << call << " refused (" << a << ", " << b << ", " << c
                             << "): " << ResultName(Result::kInvalidCall);
}

} // namespace Detail

// ---- Scene and viewport ----

bool BeginScene()
{
    // A scene cannot be opened inside another. False means this call opened nothing, so the caller
    // should neither draw nor end a scene on its account.
    if (!G().mpDevice || G().mbInScene)
        return false;
    if (G().mbForce16by9) {
        unsigned x, y, w, h;
        GetWidescreenRect(unsigned(G().mBackBufferWidth), unsigned(G().mBackBufferHeight), x, y, w, h);
        SetViewportRect(x, y, w, h);
    }
    G().mpDevice->BeginScene();
    G().mbInScene = true;
    return true;
}

void EndScene()
{
    // The flag drops even when the device is gone; otherwise the next BeginScene would be refused
    // for a scene that no longer exists.
    G().mbInScene = false;
    if (G().mpDevice)
        G().mpDevice->EndScene();
}

bool IsInScene() { return G().mbInScene; }

// Covers the back buffer, whose size may differ from the window's client area.
void SetFullViewport()
{
    if (G().mpDevice)
        SetViewportRect(0, 0, uint32_t(G().mBackBufferWidth), uint32_t(G().mBackBufferHeight));
}

bool IsViewportInUse() { return G().mbForce16by9 && G().mpDevice; }

void GetRenderRect(Rect& rect)
{
    // The rectangle is whatever viewport is set at this moment, so the answer depends on when it
    // is asked. Right and bottom are exclusive: a viewport at x 320 that is 1920 wide gives 320 to
    // 2240.
    if (IsViewportInUse()) {
        const Viewport& v = G().mpDevice->GetViewport();
        rect = {int32_t(v.mX), int32_t(v.mY), int32_t(v.mX + v.mWidth), int32_t(v.mY + v.mHeight)};
        return;
    }
    int width = 0, height = 0;
    if (!GetWindowClientSize(width, height))
        width = G().mBackBufferWidth, height = G().mBackBufferHeight;
    rect = {0, 0, width, height};
}

// Fails only when the window has no client size to give, and then the viewport flag and the
// rectangle are left unfilled.
bool GetCameraScreen(CameraScreen& screen)
{
    if (!GetWindowClientSize(screen.mClientWidth, screen.mClientHeight))
        return false;
    screen.mbViewport = IsViewportInUse();
    Rect rect;
    GetRenderRect(rect);
    screen.mLeft = rect.left;
    screen.mTop = rect.top;
    screen.mRight = rect.right;
    screen.mBottom = rect.bottom;
    return true;
}

void GetScreenSize(int& width, int& height)
{
    width = G().mBackBufferWidth;
    height = G().mBackBufferHeight;
}

float GetScreenAspect()
{
    return G().mBackBufferHeight != 0 ? float(G().mBackBufferWidth) / float(G().mBackBufferHeight) : 0.0f;
}

// Fits the largest 16:9 rectangle into the given size and centres it; the side that limits it is
// kept whole.
void GetWidescreenRect(unsigned width, unsigned height, unsigned& x, unsigned& y, unsigned& w, unsigned& h)
{
    const float ratio = float(width) / float(height);
    if (ratio > kWidescreenAspect) {
        h = height;
        // For 2560x1080 this gives a width of 1920, and x becomes 320.
        w = unsigned(double(height) * double(kWidescreenAspect));
        x = (width - w) / 2;
        y = 0;
    } else {
        w = width;
        // For 1280x1024 this gives a height of 719, and y becomes 152.
        h = unsigned(double(width) * kInverseWidescreenAspect);
        x = 0;
        y = (height - h) / 2;
    }
}

namespace {

bool LetterboxBar(unsigned width, unsigned height, unsigned& bar)
{
    // Wider pictures have their spare room at the sides and get no bar here. Leaving early also
    // keeps the unsigned subtraction below from wrapping: 2560x1080 would take 1439 from 1080.
    if (float(width) / float(height) > kWidescreenAspect)
        return false;
    bar = (height - unsigned(double(width) * kInverseWidescreenAspect)) / 2;
    // Truncation can leave a stray row or so, which is not worth a bar: 1280x720 gives (720 - 719)
    // / 2 = 0, while 1280x1024 gives 152.
    return bar >= 2;
}

} // namespace

// When there is no bar the four outputs keep their old values, so they may be read only after a
// true return.
bool GetWidescreenTopBar(unsigned width, unsigned height, unsigned& x, unsigned& y, unsigned& w, unsigned& h)
{
    unsigned bar = 0;
    if (!LetterboxBar(width, height, bar))
        return false;
    x = 0, y = 0, w = width, h = bar;
    return true;
}

bool GetWidescreenBottomBar(unsigned width, unsigned height, unsigned& x, unsigned& y, unsigned& w, unsigned& h)
{
    unsigned bar = 0;
    if (!LetterboxBar(width, height, bar))
        return false;
    x = 0, y = height - bar, w = width, h = bar;
    return true;
}

float GetWidescreenAspect() { return kWidescreenAspect; }
void SetForce16by9(bool force) { G().mbForce16by9 = force; }
bool GetForce16by9() { return G().mbForce16by9; }

// ---- Clears ----

uint32_t PackClearColor(const Color& colour)
{
    // A preference outside 0..1 would otherwise carry into the next channel's bits.
    auto channel = [](float value) { return uint32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f); };
    // Alpha stays 0. Fractions are cut off, so red 1, green 0.5, blue 0 packs to 0xFF7F00.
    return (channel(colour.r) << 16) | (channel(colour.g) << 8) | channel(colour.b);
}

void ClearTargetAndDepth()
{
    if (G().mpDevice)
        ClearWithWindowViewport(ClearFlag::kTarget | ClearFlag::kZBuffer);
}

void ClearDepth()
{
    if (G().mpDevice)
        ClearWithWindowViewport(ClearFlag::kZBuffer);
}

// Unlike the two clears above, this one keeps the current viewport, so with 16:9 forced during a
// scene the bars are not touched.
void ClearTarget(bool useBackground, const Color& colour)
{
    if (G().mpDevice)
        G().mpDevice->Clear(ClearFlag::kTarget, PackClearColor(useBackground ? G().mBackgroundColor : colour), 1.0f, 0);
}

// Paints both bars black by moving the viewport onto each in turn. It ends on the bottom bar, so
// whatever draws next must set its own viewport.
void ClearWidescreenBars()
{
    if (!G().mbForce16by9 || !G().mpDevice)
        return;
    const unsigned width = unsigned(G().mBackBufferWidth), height = unsigned(G().mBackBufferHeight);
    unsigned tx, ty, tw, th, bx, by, bw, bh;
    if (!GetWidescreenTopBar(width, height, tx, ty, tw, th) || !GetWidescreenBottomBar(width, height, bx, by, bw, bh))
        return;
    SetViewportRect(tx, ty, tw, th);
    G().mpDevice->Clear(ClearFlag::kTarget, 0, 1.0f, 0);
    SetViewportRect(bx, by, bw, bh);
    G().mpDevice->Clear(ClearFlag::kTarget, 0, 1.0f, 0);
}

// ---- States ----

bool GetRenderState(RenderState state, uint32_t& value)
{
    // Without a device this is false with no console line; the value counts only when the result
    // is true.
    return G().mpDevice &&
           Checked("GetRenderState", uint32_t(state), 0, G().mpDevice->GetRenderState(state, value)) == Result::kOk;
}

bool GetSamplerState(uint32_t sampler, SamplerState type, uint32_t& value)
{
    return G().mpDevice && Checked("GetSamplerState", sampler, uint32_t(type),
                                   G().mpDevice->GetSamplerState(sampler, type, value)) == Result::kOk;
}

bool GetTextureStageState(uint32_t stage, TextureStageState type, uint32_t& value)
{
    return G().mpDevice && Checked("GetTextureStageState", stage, uint32_t(type),
                                   G().mpDevice->GetTextureStageState(stage, type, value)) == Result::kOk;
}

void SetBlendMode(int mode)
{
    auto set = [](RenderState state, uint32_t value) { SetRenderState(state, value); };
    using RS = RenderState;
    // Modes 2 to 4 leave the blend operation and factors as they were: 2 blends with the pair
    // last set.
    auto blend = [&](uint32_t op, uint32_t src, uint32_t dest) {
        set(RS::kAlphaTestEnable, 0);
        set(RS::kAlphaBlendEnable, 1);
        set(RS::kBlendOp, op);
        set(RS::kSrcBlend, src);
        set(RS::kDestBlend, dest);
    };
    switch (mode) {
    case kBlendNormal:
        set(RS::kAlphaTestEnable, 0);
        set(RS::kAlphaBlendEnable, 0);
        break;
    case kBlendAlpha:
        blend(BlendOp::kAdd, Blend::kSrcAlpha, Blend::kInvSrcAlpha);
        break;
    // Greater than 127 keeps alpha 128 and up; blending then applies to the texels that pass.
    case kBlendAlphaAlphaTest:
        set(RS::kAlphaBlendEnable, 1);
        set(RS::kAlphaTestEnable, 1);
        set(RS::kAlphaFunc, Compare::kGreater);
        set(RS::kAlphaRef, 127);
        break;
    case kBlendAlphaTest:
        set(RS::kAlphaBlendEnable, 0);
        set(RS::kAlphaTestEnable, 1);
        set(RS::kAlphaFunc, Compare::kGreater);
        set(RS::kAlphaRef, 127);
        break;
    // Less than 128 keeps exactly the texels that the greater-than-127 test drops, so the two
    // modes split a picture with no overlap.
    case kBlendInvAlphaTest:
        set(RS::kAlphaBlendEnable, 0);
        set(RS::kAlphaTestEnable, 1);
        set(RS::kAlphaFunc, Compare::kLess);
        set(RS::kAlphaRef, 128);
        break;
    case kBlendAdd:
        blend(BlendOp::kAdd, Blend::kOne, Blend::kOne);
        break;
    case kBlendMultiply:
        blend(BlendOp::kAdd, Blend::kDestColor, Blend::kZero);
        break;
    // The target is scaled by one minus the source: 0.25 drawn over 0.8 leaves 0.6.
    case kBlendInvMultiply:
        blend(BlendOp::kAdd, Blend::kZero, Blend::kInvSrcColor);
        break;
    case kBlendAlphaAdd:
        blend(BlendOp::kAdd, Blend::kSrcAlpha, Blend::kOne);
        break;
    // Reverse subtraction takes the source, scaled by its alpha, away from the target.
    case kBlendAlphaSubtract:
        blend(BlendOp::kRevSubtract, Blend::kSrcAlpha, Blend::kOne);
        break;
    default:
        ConsoleLine(0, "Render") << "SetBlendMode: unknown blend mode " << mode << ", nothing changed";
        break;
    }
}

void SetZFunc(int code)
{
    // The device refuses what falls outside the eight compare functions; say so here instead.
    if (code < 0 || code > 7) {
        ConsoleLine(0, "Render") << "SetZFunc: unknown compare code " << code << ", nothing changed";
        return;
    }
    // Codes count from 0 but the device's compare functions from 1, so 0 to 7 become 1 to 8.
    SetRenderState(RenderState::kZFunc, uint32_t(code) + 1);
}

void SetCullMode(uint32_t mode)
{
    switch (mode) {
    case Cull::kNone:
        SetRenderState(RenderState::kCullMode, Cull::kNone);
        break;
    case Cull::kCW:
        // Mirroring reverses the winding of triangles, so the opposite side has to be culled to
        // keep the same faces visible.
        SetRenderState(RenderState::kCullMode, G().mbMirrored ? Cull::kCCW : Cull::kCW);
        break;
    case Cull::kCCW:
        SetRenderState(RenderState::kCullMode, G().mbMirrored ? Cull::kCW : Cull::kCCW);
        break;
    default:
        ConsoleLine(0, "Render") << "SetCullMode: unknown cull mode " << mode << ", nothing changed";
        break;
    }
}

// Sends nothing to the device; the cull state changes at the next SetCullMode.
void SetMirrored(bool mirrored) { G().mbMirrored = mirrored; }

void SaveCullMode()
{
    uint32_t mode = 0;
    // The mode is read back from the device, so any mirror swap is already in it. If the read
    // fails, the mode saved before stays.
    if (GetRenderState(RenderState::kCullMode, mode))
        G().mSavedCullMode = mode;
}

uint32_t GetSavedCullMode() { return G().mSavedCullMode; }

void ResetBindings()
{
    ClearAllTextures();
    if (Detail::gpDevice)
        Detail::gpDevice->SetVertexShader(nullptr);
    // The records kept beside the device are emptied together with its bindings, so none still
    // names a shader or texture that is no longer bound.
    G().mpCurrentVertexShader = nullptr;
    for (gfx::Texture*& bound : G().mBoundTextures)
        bound = nullptr;
}

// ---- Mirrors of the preferences ----

void OnBackgroundColorChanged(const Color& colour) { G().mBackgroundColor = colour; }
// No state is sent here; a changed preference shows only where the stored flag is read.
void OnLightmapsOnlyChanged(bool value) { G().mbLightmapsOnly = value; }
void OnBaseTextureOnlyChanged(bool value) { G().mbBaseTextureOnly = value; }
void OnLowQualityRenderChanged(bool value) { G().mbLowQualityRender = value; }
// Returns a reference to the stored colour, so a caller that holds on to it sees later changes.
const Color& GetBackgroundColor() { return G().mBackgroundColor; }
bool IsLightmapsOnly() { return G().mbLightmapsOnly; }
bool IsBaseTextureOnly() { return G().mbBaseTextureOnly; }
bool IsLowQualityRender() { return G().mbLowQualityRender; }

} // namespace RenderDevice
