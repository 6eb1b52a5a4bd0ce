#pragma once
// Where the engine meets the render device: the device's outside needs answered from the engine
// (frame number, processors, game window, special directory, preferences), and the device calls
// that start-up, the frame and shutdown make through their seams.

class GameWindow;
namespace platform {
class Window;
}

namespace RenderDeviceConnection {

// Fills the device's host hooks from the engine and attaches the preferences. Each start-up pass.
void ConnectHost();
// The after effects: the device's creation and release steps, the frame renderer's after-effect
// entries and the scenes' selection pass. Called by ConnectHost.
void ConnectAfterEffects();

// Opens the graphics driver unless one is there (kept across restarts, or set by a test). Must run
// before the game window exists: the window is made for the driver's kind of drawing.
bool StartDriver();
bool CreateDevice(GameWindow& window);
void ReleaseDevice();
// Releases the device when it draws into this window (which is about to go).
void ReleaseDeviceOf(platform::Window& window);

// Shows the frame. Without a display nobody sees it, so the frame is presented only when a
// screenshot wants it or the device must apply changed settings. When the present does not wait
// for the display (no device, an immediate interval, no display) the rest of a 60 Hz frame is
// waited out here, so an idle game never spins a core.
void PresentAndPace();
// Presents every frame even without a display (to compare what presenting costs).
void SetPresentWithoutDisplay(bool present);

}  // namespace RenderDeviceConnection
