// The game window as the device sees it: the window it was made for, measured, placed and sized
// for windowed play, and its frame words switched between windowed and full-screen play.

#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceGlobals.h"
#include "render/device/RenderPreferences.h"

#include "foundation/ConsoleLine.h"

#include "window/Window.h"

namespace RenderDevice {

using Detail::G;

namespace Detail {

RenderPreferences* LoadedPreferences();

// Where the player left the window, then the client size the game asks for.
void PlaceAndSizeWindow(int width, int height)
{
    platform::Window* window = GetDeviceSystemWindow();
    if (window == nullptr)
        return;
    int left = 0, top = 0;
    if (RenderPreferences* prefs = LoadedPreferences(); prefs && prefs->GetWindowPosition(left, top)) {
        window->SetTopmost(false);
        window->SetWindowPos(left, top);
    }
    window->SetClientSize(width, height);
}

} // namespace Detail

bool CreateDevice(platform::Window& window)
{
    if (!window.Exists()) {
        ConsoleLine(0, "Render") << "The game window is gone; no device is made for it";
        return false;
    }
    G().mpSystemWindow = &window;
    G().mSystemWindowId = window.GetId();
    return CreateDevice(window.GetSdlWindow());
}

platform::Window* GetDeviceSystemWindow()
{
    Detail::Globals& g = G();
    if (g.mpSystemWindow == nullptr)
        return nullptr;
    if (platform::Window::FromId(g.mSystemWindowId) != g.mpSystemWindow) {
        g.mpSystemWindow = nullptr;
        g.mSystemWindowId = 0;
        return nullptr;
    }
    return g.mpSystemWindow;
}

bool GetWindowClientSize(int& width, int& height)
{
    if (const platform::Window* window = GetDeviceSystemWindow()) {
        const platform::Rect client = window->GetClientRect();
        width = client.Width();
        height = client.Height();
        return true;
    }
    const Detail::Globals& g = G();
    if (g.mClientWidthWithoutWindow < 0 || g.mClientHeightWithoutWindow < 0)
        return false;
    width = g.mClientWidthWithoutWindow;
    height = g.mClientHeightWithoutWindow;
    return true;
}

void SetClientSizeWithoutWindow(int width, int height)
{
    const bool none = width < 0 || height < 0;
    G().mClientWidthWithoutWindow = none ? -1 : width;
    G().mClientHeightWithoutWindow = none ? -1 : height;
}

void SetSystemWindowForTest(platform::Window* window)
{
    G().mpSystemWindow = window;
    G().mSystemWindowId = window ? window->GetId() : 0;
}

} // namespace RenderDevice
