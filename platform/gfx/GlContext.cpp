#include "gfx/GlContext.h"

#include <SDL.h>
#include <epoxy/gl.h>

namespace gfx {

bool StartVideo(std::string& error)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no video driver: ") + SDL_GetError();
        return false;
    }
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
