// The floor of a start-up to the first picture: a process that opens a window with an OpenGL 3.3
// core context as the engine's device does (SDL2, libepoxy), clears it once, presents it, says so
// on its output and ends. bench_app_startup times it beside the engine's first frame.
//
// With "--present", the picture is cleared in a texture of the window's size and drawn onto the
// window by a program as small as it can be (one triangle, one texture read), as an engine that
// keeps its picture off the window must put it there; with "--blit", copied there by the driver.
// These are the floors of such an engine's first picture.
#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// A texture of the window's size, cleared, in a framebuffer of its own, which stays bound to read.
GLuint ClearedPicture(int width, int height)
{
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    return texture;
}

bool DrawPicture(int width, int height)
{
    const char* vertex = "#version 330 core\nvoid main() { gl_Position = vec4(float((gl_VertexID & 1) << 2) - 1.0, "
                         "float((gl_VertexID & 2) << 1) - 1.0, 0.0, 1.0); }\n";
    const char* fragment = "#version 330 core\nuniform sampler2D picture; uniform vec2 inverse; out vec4 colour;\n"
                           "void main() { colour = texture(picture, gl_FragCoord.xy * inverse); }\n";
    GLuint program = glCreateProgram();
    for (auto [kind, source] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
        GLuint stage = glCreateShader(kind);
        glShaderSource(stage, 1, &source, nullptr);
        glCompileShader(stage);
        glAttachShader(program, stage);
    }
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
        return false;
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "picture"), 0);
    glUniform2f(glGetUniformLocation(program, "inverse"), 1.0f / float(width), 1.0f / float(height));
    glDrawArrays(GL_TRIANGLES, 0, 3);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const bool present = argc > 1 && std::strcmp(argv[1], "--present") == 0;
    const bool blit = argc > 1 && std::strcmp(argv[1], "--blit") == 0;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "no video driver: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 800, 450,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr || SDL_GL_MakeCurrent(window, context) != 0) {
        std::fprintf(stderr, "no OpenGL 3.3 core context: %s\n", SDL_GetError());
        return 1;
    }
    if (present || blit) {
        ClearedPicture(800, 450);
        if (blit)
            glBlitFramebuffer(0, 0, 800, 450, 0, 0, 800, 450, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        else if (!DrawPicture(800, 450))
            return 1;
    } else {
        glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    SDL_GL_SwapWindow(window);
    glFinish();
    std::printf("floor: the first frame is presented\n");
    std::fflush(stdout);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
