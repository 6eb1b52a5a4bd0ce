#include "gfx/GlContext.h"

#include "window/X11ErrorWatch.h"

#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <link.h>

namespace gfx {

namespace {

// The OpenGL driver (and what it loaded) stays in the process until it ends. SDL unloads the GL
// library when video shuts down, which unloads the driver with it; its allocations then belong to
// no module, and a leak check at exit can neither name nor follow them. Holding a handle that is
// never closed to every object loaded once a context exists keeps them all mapped.
void KeepDriverLoaded()
{
    static bool sDone = false;
    if (sDone)
        return;
    sDone = true;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

} // namespace

bool StartVideo(std::string& error)
{
    // As every start of SDL here: the process's signals stay as the program left them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no video driver: ") + SDL_GetError();
        return false;
    }
    platform::X11ErrorWatch::Install();
    return true;
}

void StopVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

SDL_GLContext CreateCoreContext(SDL_Window* window, std::string& error)
{
    if (!window) {
        error = "no window to draw into";
        return nullptr;
    }
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
        error = "the window was not made for OpenGL drawing";
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        error = std::string("OpenGL 3.3 core profile is not available: ") + SDL_GetError();
        return nullptr;
    }
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        error = std::string("the OpenGL context cannot be made current: ") + SDL_GetError();
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    KeepDriverLoaded();
    int version = epoxy_gl_version();
    if (version < 33 || epoxy_is_desktop_gl() == 0) {
        error = "OpenGL 3.3 core profile is not available: the driver offers " +
                std::string(epoxy_is_desktop_gl() ? "OpenGL " : "OpenGL ES ") + std::to_string(version / 10) + "." +
                std::to_string(version % 10);
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    return context;
}

} // namespace gfx
