#pragma once
// Making the OpenGL 3.3 core context on an SDL window, shared by the driver's capability probe
// and the device.

#include <string>

struct SDL_Window;
typedef void* SDL_GLContext;

namespace gfx {

// Brings up SDL's video part when nobody has yet; false with the reason when there is no video.
bool StartVideo(std::string& error);
void StopVideo();

// A current 3.3 core context on the window, or null with a reason that names what is missing.
SDL_GLContext CreateCoreContext(SDL_Window* window, std::string& error);

} // namespace gfx
