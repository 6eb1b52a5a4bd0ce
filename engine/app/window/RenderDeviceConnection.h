#pragma once
// Where the engine meets the render device: the device calls that start-up, the frame and shutdown
// make, and the game window raised for the device (the wiring hands it that).

class GameWindow;
namespace platform {
class Window;
}

namespace RenderDeviceConnection {

// The render side of each start-up pass: the effect system's part of the device host and the
// render item pool.
void StartUp();
// The system window of the game window, when it has one.
platform::Window* GetSystemWindow();
// The size of its client area; false without one.
bool GetGameWindowClientSize(int& width, int& height);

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
// Benchmarks that time the frame's own work leave the 60 Hz wait out (true gives it back).
void SetPacedForTest(bool paced);

}  // namespace RenderDeviceConnection
