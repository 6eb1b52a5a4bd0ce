/*
 * Settles what a device can be made with: whether a full-screen size is listed, which listed size
 * is nearest to a wanted one, and whether a set of presentation parameters can be used.
 * ResolveParameters fills the open fields in place and checks each group in turn, asking the
 * concrete driver through its virtual queries. Later checks read fields that earlier steps filled,
 * so their order matters. The first refusal ends the call and leaves its reason in mLastError,
 * which a full pass clears.
 */
#include "gfx/Driver.h"

#include <cstdlib>
#include <string>

namespace gfx {

bool IsDisplayModeSupported(const Driver& driver, uint32_t adapter, Format format, uint32_t width, uint32_t height)
{
    std::vector<DisplayMode> modes;
    // A failed query gives the same answer as an unlisted size, so the caller cannot tell the two
    // apart.
    if (!Succeeded(driver.GetAdapterModes(adapter, format, modes)))
        return false;
    for (const DisplayMode& mode : modes)
        if (mode.mWidth == width && mode.mHeight == height)
            return true;
    return false;
}

DisplayMode FindClosestMode(const std::vector<DisplayMode>& modes, uint32_t width, uint32_t height)
{
    // Stands for "nothing found yet"; a mode is taken only when it is within this distance on both
    // axes.
    constexpr int64_t kFar = 999999;
    int64_t bestWidthDistance = kFar;
    int64_t bestHeightDistance = kFar;
    DisplayMode best;
    best.mWidth = width;
    best.mHeight = height;
    for (const DisplayMode& mode : modes) {
        // Widened to signed 64 bits before subtracting, since 800 - 1024 in uint32_t would wrap to
        // a huge distance.
        int64_t a = std::llabs(int64_t(mode.mWidth) - int64_t(width));
        int64_t b = std::llabs(int64_t(mode.mHeight) - int64_t(height));
        // A nearer width starts the height comparison afresh.
        if (a < bestWidthDistance)
            bestHeightDistance = kFar;
        // For 1000x700 and the modes 800x600, 1024x768, 1024x720 the distances are (200,100),
        // (24,68), (24,20), so each mode replaces the one before and 1024x720 is returned.
        if (a <= bestWidthDistance && b <= bestHeightDistance) {
            bestWidthDistance = a;
            bestHeightDistance = b;
            best = mode;
        }
    }
    return best;
}

} // namespace gfx

namespace gfx {

Result Driver::ResolveParameters(uint32_t adapter, DeviceType type, uint32_t drawableWidth, uint32_t drawableHeight,
                                 PresentParameters& parameters) const
{
    auto refuse = [this](std::string why) {
        mLastError = std::move(why);
        return Result::kInvalidCall;
    };
    if (adapter >= GetAdapterCount())
        return refuse("no adapter " + std::to_string(adapter));

    // Must come before the multisample check, which needs the real format. What is filled in stays
    // in the caller's structure even when a later check refuses.
    if (parameters.mBackBufferFormat == Format::kUnknown) {
        DisplayMode desktop;
        if (!Succeeded(GetAdapterDisplayMode(adapter, desktop)))
            return refuse("the display mode cannot be read");
        parameters.mBackBufferFormat = desktop.mFormat;
    }
    if (parameters.mBackBufferFormat != Format::kA8R8G8B8 && parameters.mBackBufferFormat != Format::kX8R8G8B8)
        return refuse("back-buffer format " + std::to_string(uint32_t(parameters.mBackBufferFormat)) +
                      " is not offered");

    // Only windowed mode fills in a size. A full-screen 0 goes to the lookup as it is, and the
    // lookup asks for X8R8G8B8 modes even when the back buffer is A8R8G8B8.
    if (parameters.mbWindowed) {
        if (parameters.mBackBufferWidth == 0)
            parameters.mBackBufferWidth = drawableWidth;
        if (parameters.mBackBufferHeight == 0)
            parameters.mBackBufferHeight = drawableHeight;
    } else if (!IsDisplayModeSupported(*this, adapter, Format::kX8R8G8B8, parameters.mBackBufferWidth,
                                       parameters.mBackBufferHeight)) {
        return refuse("no full-screen mode " + std::to_string(parameters.mBackBufferWidth) + "x" +
                      std::to_string(parameters.mBackBufferHeight));
    }
    Caps caps;
    if (!Succeeded(GetDeviceCaps(adapter, type, caps)))
        return refuse("the adapter has no such device type");
    // A width or height can still be 0 here when the drawable itself has no size.
    if (parameters.mBackBufferWidth == 0 || parameters.mBackBufferHeight == 0 ||
        parameters.mBackBufferWidth > caps.mMaxTextureWidth || parameters.mBackBufferHeight > caps.mMaxTextureHeight)
        return refuse("back-buffer size " + std::to_string(parameters.mBackBufferWidth) + "x" +
                      std::to_string(parameters.mBackBufferHeight) + " is out of range");

    // Qualities count from 0, so with 4 levels 0 to 3 pass and 4 is refused.
    uint32_t levels = 0;
    if (parameters.mMultiSampleType > kMultiSampleMax ||
        !Succeeded(CheckDeviceMultiSampleType(adapter, type, parameters.mBackBufferFormat, parameters.mbWindowed,
                                              parameters.mMultiSampleType, &levels)) ||
        parameters.mMultiSampleQuality >= levels)
        return refuse("multisample type " + std::to_string(parameters.mMultiSampleType) + " quality " +
                      std::to_string(parameters.mMultiSampleQuality) + " is not offered");

    if (parameters.mbEnableAutoDepthStencil && parameters.mAutoDepthStencilFormat != Format::kD24S8 &&
        parameters.mAutoDepthStencilFormat != Format::kD24X8 && parameters.mAutoDepthStencilFormat != Format::kD16)
        return refuse("depth-stencil format " + std::to_string(uint32_t(parameters.mAutoDepthStencilFormat)) +
                      " is not offered");

    if (parameters.mPresentationInterval != PresentInterval::kDefault &&
        parameters.mPresentationInterval != PresentInterval::kOne &&
        parameters.mPresentationInterval != PresentInterval::kImmediate)
        return refuse("unknown presentation interval");

    mLastError.clear();
    return Result::kOk;
}

} // namespace gfx
