#pragma once
// The graphics system of the machine: its adapters, what each can do and display, and the
// creation of the device. The engine makes one at start-up and keeps it until shutdown.

#include "gfx/Device.h"
#include "gfx/Result.h"
#include "gfx/Types.h"

#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace gfx {

class Driver {
public:
    virtual ~Driver() = default;
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    virtual uint32_t GetAdapterCount() const = 0;
    virtual Result GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier& identifier) const = 0;
    virtual Result GetDeviceCaps(uint32_t adapter, DeviceType type, Caps& caps) const = 0;
    // The mode the desktop is in now.
    virtual Result GetAdapterDisplayMode(uint32_t adapter, DisplayMode& mode) const = 0;
    // The full-screen modes of a format, in the adapter's order (sizes may repeat at several
    // refresh rates).
    virtual Result GetAdapterModes(uint32_t adapter, Format format, std::vector<DisplayMode>& modes) const = 0;
    // kOk when the sample type works for that back-buffer format; qualityLevels (may be null)
    // receives how many qualities it offers.
    virtual Result CheckDeviceMultiSampleType(uint32_t adapter, DeviceType type, Format backBufferFormat,
                                              bool windowed, uint32_t multiSampleType,
                                              uint32_t* qualityLevels) const = 0;
    // kOk when textures of textureFormat can be made while the display is in displayFormat.
    virtual Result CheckDeviceFormat(uint32_t adapter, DeviceType type, Format displayFormat,
                                     Format textureFormat) const = 0;
    // The window must have been made for OpenGL drawing (SDL_WINDOW_OPENGL). On failure device
    // stays null and GetLastError says why.
    virtual Result CreateDevice(uint32_t adapter, DeviceType type, SDL_Window* window,
                                const PresentParameters& parameters, std::unique_ptr<Device>& device) = 0;

    // Checks a creation's or reset's parameters against this adapter and fills in what they leave
    // open: the drawable size in windowed mode when a size is 0, and the display's format.
    // CreateDevice and Reset call it; kInvalidCall with GetLastError saying what is wrong.
    Result ResolveParameters(uint32_t adapter, DeviceType type, uint32_t drawableWidth, uint32_t drawableHeight,
                             PresentParameters& parameters) const;

    // The reason for the last failure, for the console; empty after a success.
    const std::string& GetLastError() const { return mLastError; }

protected:
    Driver() = default;

    mutable std::string mLastError;
};

// True when the adapter lists a mode of exactly that size in that format.
bool IsDisplayModeSupported(const Driver& driver, uint32_t adapter, Format format, uint32_t width, uint32_t height);

// The listed size nearest to (width, height): the width distance decides first, the height
// distance second, and of sizes equally near the later one listed wins. With no modes the size
// is returned unchanged.
DisplayMode FindClosestMode(const std::vector<DisplayMode>& modes, uint32_t width, uint32_t height);

} // namespace gfx
