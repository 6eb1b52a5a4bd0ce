// The game window's frame for windowed and full-screen play, and the display modes of the default
// adapter.

#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceGlobals.h"

#include "foundation/DCArray.h"

#include "window/Window.h"

#include <cmath>
#include <limits>
#include <vector>

namespace RenderDevice {

using namespace gfx;
using Detail::G;

namespace {

namespace FrameExStyle = platform::FrameExStyle;
namespace FrameStyle = platform::FrameStyle;

// The adapter the display queries ask, whichever one the device runs on.
constexpr uint32_t kDefaultAdapter = 0;

// A size from a script or preference as a whole number: truncated, NaN as 0, held to int.
int Truncated(float value)
{
    if (!(value == value))
        return 0;
    if (value >= float(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= float(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

bool ReadModes(std::vector<DisplayMode>& modes)
{
    const Driver* driver = G().mpDriver.get();
    return driver != nullptr && Succeeded(driver->GetAdapterModes(kDefaultAdapter, Format::kX8R8G8B8, modes));
}

} // namespace

void SetWindowedStyle()
{
    platform::Window* window = GetDeviceSystemWindow();
    if (window == nullptr)
        return;
    // Each bit is judged on the style as it was read.
    const uint32_t style = window->GetFrameStyle(), exStyle = window->GetFrameExStyle();
    uint32_t added = 0;
    if ((style & FrameStyle::kBorder) == 0)
        added |= FrameStyle::kBorder;
    if ((style & FrameStyle::kCaption) == 0)
        added |= FrameStyle::kCaption;
    if ((style & FrameStyle::kMinimizeBox) == 0)
        added |= FrameStyle::kMinimizeBox;
    if ((style & FrameStyle::kPopup) != 0 || added != 0)
        window->SetFrameStyle((style | added) & ~uint32_t(FrameStyle::kPopup));

    const uint32_t addedEx = ~exStyle & (FrameExStyle::kAppWindow | FrameExStyle::kWindowEdge);
    if ((exStyle & FrameExStyle::kTopmost) != 0 || addedEx != 0)
        window->SetFrameExStyle((exStyle | addedEx) & ~uint32_t(FrameExStyle::kTopmost));
}

void SetFullscreenStyle()
{
    platform::Window* window = GetDeviceSystemWindow();
    if (window == nullptr)
        return;
    const uint32_t style = window->GetFrameStyle(), exStyle = window->GetFrameExStyle();
    const uint32_t removed = style & (FrameStyle::kCaption | FrameStyle::kMinimizeBox);
    if ((style & FrameStyle::kPopup) == 0 || removed != 0)
        window->SetFrameStyle((style & ~removed) | FrameStyle::kPopup);

    const uint32_t removedEx = exStyle & (FrameExStyle::kAppWindow | FrameExStyle::kWindowEdge);
    if ((exStyle & FrameExStyle::kTopmost) == 0 || removedEx != 0)
        window->SetFrameExStyle((exStyle & ~removedEx) | FrameExStyle::kTopmost);
}

bool IsDisplayModeSupported(int width, int height)
{
    const Driver* driver = G().mpDriver.get();
    return driver != nullptr && width > 0 && height > 0 &&
           gfx::IsDisplayModeSupported(*driver, kDefaultAdapter, Format::kX8R8G8B8, uint32_t(width), uint32_t(height));
}

void GetDisplayResolutions(DCArray<Vector2>& sizes)
{
    std::vector<DisplayMode> modes;
    if (!ReadModes(modes))
        return;
    for (const DisplayMode& mode : modes) {
        const Vector2 size(float(mode.mWidth), float(mode.mHeight));
        bool present = false;
        for (const Vector2& known : sizes)
            present = present || (known.x == size.x && known.y == size.y);
        if (!present)
            sizes.AppendElement(size);
    }
}

void FindClosestResolution(float& width, float& height)
{
    const int targetWidth = Truncated(width), targetHeight = Truncated(height);
    DCArray<Vector2> sizes;
    GetDisplayResolutions(sizes);
    width = float(targetWidth);
    height = float(targetHeight);
    if (sizes.IsEmpty())
        return;
    // One rule for the nearest mode, the device's: the sizes go to it as modes, in their order.
    std::vector<DisplayMode> modes;
    modes.reserve(size_t(sizes.GetSize()));
    for (const Vector2& size : sizes)
        modes.push_back(DisplayMode{uint32_t(size.x), uint32_t(size.y), 0, Format::kX8R8G8B8});
    // Every mode lies above a negative target, so 0 ranks the modes as that target would.
    const DisplayMode best =
        FindClosestMode(modes, uint32_t(targetWidth > 0 ? targetWidth : 0), uint32_t(targetHeight > 0 ? targetHeight : 0));
    width = float(best.mWidth);
    height = float(best.mHeight);
}

Result EvictManagedResources()
{
    Device* device = G().mpDevice.get();
    return device != nullptr ? device->EvictManagedResources() : Result::kOk;
}

} // namespace RenderDevice
