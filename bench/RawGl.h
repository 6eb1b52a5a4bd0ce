#pragma once
// The reference side of the device benchmarks: the OpenGL calls the device layer makes for an
// empty frame and for eight render-state changes, issued directly.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdint>

namespace rawgl {

constexpr int kStatesPerBatch = 8;

struct ClearValues {
    float mColor[4];
    bool mbStencil;  // the stencil buffer is cleared too
};

// Clear, copy to the window and swap, on two framebuffers of the benchmark's own that share one
// depth-stencil buffer; the caller binds the device's framebuffer again afterwards.
inline void EmptyFrames(benchmark::State& state, SDL_Window* window, GLsizei width, GLsizei height,
                        const ClearValues& clear)
{
    GLuint framebuffers[2], colours[2], depth;
    glGenRenderbuffers(2, colours);
    glGenRenderbuffers(1, &depth);
    glGenFramebuffers(2, framebuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    for (int i = 0; i < 2; ++i) {
        glBindRenderbuffer(GL_RENDERBUFFER, colours[i]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colours[i]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    const GLbitfield mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | (clear.mbStencil ? GL_STENCIL_BUFFER_BIT : 0);
    int back = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[back]);
    for (auto _ : state) {
        glClearColor(clear.mColor[0], clear.mColor[1], clear.mColor[2], clear.mColor[3]);
        glClearDepth(1.0);
        if (clear.mbStencil)
            glClearStencil(0);
        glClear(mask);
        int windowWidth = 0, windowHeight = 0;
        SDL_GL_GetDrawableSize(window, &windowWidth, &windowHeight);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[back]);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width, height, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        SDL_GL_SwapWindow(window);
        back ^= 1;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[back]);
    }
    glFinish();
    glDeleteFramebuffers(2, framebuffers);
    glDeleteRenderbuffers(2, colours);
    glDeleteRenderbuffers(1, &depth);
}

// Depth test, culling, blending, depth writes and colour mask, alternating between two settings.
inline void StateChanges(benchmark::State& state)
{
    uint32_t i = 0;
    for (auto _ : state) {
        const bool odd = (++i & 1) != 0;
        glDepthFunc(odd ? GL_LESS : GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glFrontFace(odd ? GL_CCW : GL_CW);
        odd ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        glBlendFunc(odd ? GL_SRC_ALPHA : GL_ONE, odd ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        glBlendFunc(odd ? GL_SRC_ALPHA : GL_ONE, odd ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
        glBlendEquation(odd ? GL_FUNC_ADD : GL_FUNC_REVERSE_SUBTRACT);
        glDepthMask(GLboolean(odd));
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GLboolean(odd));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStatesPerBatch);
}

} // namespace rawgl
