// The device's surfaces: the back buffer, the automatic depth-stencil surface, the surfaces of
// render-target textures and the depth-stencil surfaces made on request, with the references
// the current render target and depth-stencil surface hold.

#include "gfx/Device.h"

namespace gfx {

// The pointer is null for a handle without an entry, which is how GetCurrentDepthFormat turns an
// unbound or unknown handle into kUnknown.
const Device::Surface* Device::FindSurface(uint32_t handle) const
{
    auto it = mSurfaces.find(handle);
    return it != mSurfaces.end() ? &it->second : nullptr;
}

Format Device::GetCurrentDepthFormat() const
{
    // The automatic surface is described by mParameters, not by an entry in mSurfaces, so it is
    // answered before the lookup.
    if (mDepthStencilHandle == kAutoDepthStencilSurface)
        return mParameters.mbEnableAutoDepthStencil ? mParameters.mAutoDepthStencilFormat : Format::kUnknown;
    const Surface* surface = FindSurface(mDepthStencilHandle);
    return surface ? surface->mFormat : Format::kUnknown;
}

// A texture has at most one entry, found by a linear search. Asking again returns the same handle
// with one more reference, and each successful call needs its own ReleaseSurface.
Result Device::GetTextureSurface(Texture* texture, uint32_t& handle)
{
    handle = 0;
    if (texture == nullptr || (texture->GetUsage() & Usage::kRenderTarget) == 0)
        return Result::kInvalidCall;
    for (auto& [key, surface] : mSurfaces) {
        if (surface.mpTexture == texture) {
            ++surface.mRefs;
            handle = key;
            return Result::kOk;
        }
    }
    // The entry holds one reference on the texture however high mRefs climbs; ReleaseSurface gives
    // it back when the entry goes.
    texture->AddRef();
    handle = mNextSurface++;
    mSurfaces[handle] = Surface{texture, texture->GetWidth(), texture->GetHeight(), texture->GetFormat(), 1};
    return Result::kOk;
}

Result Device::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format, uint32_t& handle)
{
    handle = 0;
    if (width == 0 || height == 0 || width > image::kMaxDimension || height > image::kMaxDimension ||
        (format != Format::kD24S8 && format != Format::kD24X8 && format != Format::kD16))
        return Result::kInvalidCall;
    handle = mNextSurface++;
    // The null texture marks the entry as a depth surface: SetRenderTarget refuses such entries
    // and SetDepthStencilSurface accepts only them.
    mSurfaces[handle] = Surface{nullptr, width, height, format, 1};
    return Result::kOk;
}

void Device::AddSurfaceReference(uint32_t handle)
{
    auto it = mSurfaces.find(handle);
    if (it != mSurfaces.end())
        ++it->second.mRefs;
}

void Device::ReleaseSurface(uint32_t handle)
{
    auto it = mSurfaces.find(handle);
    // The test also does the decrement, so a count of 2 becomes 1 and returns, while 1 becomes 0
    // and goes on to free the entry. Handles without an entry are ignored, so callers may pass any
    // previous binding.
    if (it == mSurfaces.end() || --it->second.mRefs != 0)
        return;
    // Copied out first because erase invalidates the iterator. The texture is released last, so
    // the entry's reference still holds it while OnSurfaceFreed runs.
    Texture* texture = it->second.mpTexture;
    mSurfaces.erase(it);
    OnSurfaceFreed(handle);
    if (texture)
        texture->Release();
}

// The handle comes back without an added reference, unlike the one from GetTextureSurface.
Result Device::GetRenderTarget(uint32_t index, uint32_t& handle) const
{
    handle = 0;
    if (index != 0)
        return Result::kInvalidCall;
    handle = mRenderTargetHandle;
    return Result::kOk;
}

Result Device::SetRenderTarget(uint32_t index, uint32_t handle)
{
    if (index != 0)
        return Result::kInvalidCall;
    uint32_t width = mParameters.mBackBufferWidth, height = mParameters.mBackBufferHeight;
    if (handle != kBackBufferSurface) {
        auto it = mSurfaces.find(handle);
        if (it == mSurfaces.end() || it->second.mpTexture == nullptr)
            return Result::kInvalidCall;
        // The new binding is counted before the previous one is released. Rebinding a surface
        // whose only reference is the binding goes 1, 2, 1 and never reaches 0.
        ++it->second.mRefs;
        width = it->second.mWidth;
        height = it->second.mHeight;
    }
    const uint32_t previous = mRenderTargetHandle;
    mRenderTargetHandle = handle;
    ReleaseSurface(previous);
    // Comes after every refusal, so a failed call leaves the viewport and the target size as they
    // were.
    mState.SetTarget(width, height);
    return Result::kOk;
}

Result Device::GetDepthStencilSurface(uint32_t& handle) const
{
    handle = mDepthStencilHandle;
    if (handle == kAutoDepthStencilSurface && !mParameters.mbEnableAutoDepthStencil)
        handle = 0;
    return handle ? Result::kOk : Result::kNotAvailable;
}

// Handle 0 unbinds depth. Only table entries are counted; the automatic surface needs to be
// enabled but takes no reference.
Result Device::SetDepthStencilSurface(uint32_t handle)
{
    if (handle == kAutoDepthStencilSurface) {
        if (!mParameters.mbEnableAutoDepthStencil)
            return Result::kInvalidCall;
    } else if (handle != 0) {
        auto it = mSurfaces.find(handle);
        if (it == mSurfaces.end() || it->second.mpTexture != nullptr)
            return Result::kInvalidCall;
        ++it->second.mRefs;
    }
    const uint32_t previous = mDepthStencilHandle;
    mDepthStencilHandle = handle;
    ReleaseSurface(previous);
    return Result::kOk;
}

void Device::ResetSurfaceBindings()
{
    // Both handles are saved and the defaults put in place before anything is released, so
    // OnSurfaceFreed never runs with a freed handle still bound. The target size in mState is not
    // changed here.
    const uint32_t target = mRenderTargetHandle, depth = mDepthStencilHandle;
    mRenderTargetHandle = kBackBufferSurface;
    mDepthStencilHandle = kAutoDepthStencilSurface;
    ReleaseSurface(target);
    ReleaseSurface(depth);
}

} // namespace gfx
