// Render targets other than the back buffer: drawing into a render-target texture, choosing the
// depth-stencil surface, and copying the back buffer into a texture.

#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceGlobals.h"

#include "foundation/ConsoleLine.h"
#include "render/textures/ZarnTexture.h"

namespace RenderDevice {

using namespace gfx;
using Detail::G;

// Returns 0 once the target is set and -1 otherwise. The target goes first and the depth detach
// and clear follow, so a refusal leaves the depth-stencil binding and the picture's contents as
// they were.
int SetRenderTargetTexture(ZarnTexture* texture, bool detachDepth, bool clear, const Color& colour, int targetIndex)
{
    Device* device = G().mpDevice.get();
    Texture* d3dTexture = texture ? texture->GetD3DTexture() : nullptr;
    if (device == nullptr || d3dTexture == nullptr) {
        ConsoleLine(0, "Render") << "SetRenderTargetTexture: " << (device ? "the texture has no picture" : "no device");
        return -1;
    }
    uint32_t surface = 0;
    Result result = device->GetTextureSurface(d3dTexture, surface);
    // The target is only set when the texture gave up its surface, and result keeps the first
    // failure for the message below.
    if (result == Result::kOk)
        result = device->SetRenderTarget(uint32_t(targetIndex), surface);
    // Let go before the result is looked at, so the early return below cannot skip it.
    device->ReleaseSurface(surface);
    if (result != Result::kOk) {
        ConsoleLine(0, "Render") << "SetRenderTargetTexture: the device refuses a " << d3dTexture->GetWidth() << "x"
                                 << d3dTexture->GetHeight() << " target (" << ResultName(result) << ")";
        return -1;
    }
    // Surface 0 stands for no depth-stencil at all.
    if (detachDepth)
        device->SetDepthStencilSurface(0);
    // Has to come after SetRenderTarget, or the previous target would be wiped. Only the colour
    // flag is passed, so the depth of 0.0 is not written.
    if (clear)
        device->Clear(ClearFlag::kTarget, PackClearColor(colour), 0.0f, 0);
    return 0;
}

// The pointer tells "no surface given", which returns false and changes nothing, from a handle
// whose value is passed on as it is, 0 included.
bool SetDepthStencil(const uint32_t* surface, bool clear)
{
    Device* device = G().mpDevice.get();
    if (surface == nullptr || device == nullptr)
        return false;
    if (device->SetDepthStencilSurface(*surface) != Result::kOk) {
        ConsoleLine(0, "Render") << "SetDepthStencil: the device refuses surface " << *surface;
        return false;
    }
    // Depth 1.0 is the far end of the range, so under the usual less-or-equal test the first thing
    // drawn at each pixel passes.
    if (clear)
        device->Clear(ClearFlag::kZBuffer, 0, 1.0f, 0);
    return true;
}

// Does nothing, and logs nothing, without a device or a device texture; a failure of the copy
// itself is logged.
void CopyBackBufferToTexture(ZarnTexture* texture)
{
    Device* device = G().mpDevice.get();
    Texture* d3dTexture = texture ? texture->GetD3DTexture() : nullptr;
    if (device == nullptr || d3dTexture == nullptr)
        return;
    uint32_t surface = 0;
    Result result = device->GetTextureSurface(d3dTexture, surface);
    if (result == Result::kOk)
        result = device->CopyBackBufferToSurface(surface);
    device->ReleaseSurface(surface);
    if (result != Result::kOk)
        ConsoleLine(0, "Render") << "CopyBackBufferToTexture: " << ResultName(result);
}

} // namespace RenderDevice
