// The cost of the engine's render device over OpenGL: an empty frame (clear, an empty scene,
// present) and render-state changes, each through RenderDevice and as the same OpenGL calls made
// directly, in the same run.
#include "render/device/RenderDevice.h"
#include "BenchRenderJoints.h"
#include "render/device/RenderPreferences.h"

#include "gfx/GlDevice.h"

#include "RawGl.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <string>

using namespace gfx;
namespace RD = RenderDevice;

namespace {

struct Setup {
    RenderPreferenceValues mPrefs;
    SDL_Window* mWindow = nullptr;
    uint32_t mWidth = 0;
    std::string mError;
    bool mbReady = false;
};

// One device for the whole run, re-made at another size through the preferences.
Setup& Get(uint32_t width)
{
    static Setup setup;
    if (setup.mbReady && setup.mWidth == width)
        return setup;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    const uint32_t height = width * 9 / 16;
    UseBenchPreferences(setup.mPrefs);
    setup.mPrefs.Set("Window Size", Vector2(float(width), float(height)));
    setup.mPrefs.Set("Background Color", Color(0.125f, 0.25f, 0.375f, 1.0f));
    if (!RD::GetDriver() && !RD::StartDriver()) {
        setup.mError = RD::GetDriverError();
        return setup;
    }
    if (!setup.mWindow)
        setup.mWindow = SDL_CreateWindow("bench", 0, 0, int(width), int(height), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    else
        SDL_SetWindowSize(setup.mWindow, int(width), int(height));
    setup.mbReady = setup.mWindow && RD::CreateDevice(setup.mWindow);
    if (!setup.mbReady) {
        setup.mError = "no device";
        return setup;
    }
    // The first frames compile the clear and copy paths; neither side of a comparison pays that.
    for (int i = 0; i < 30; ++i) {
        RD::ClearTargetAndDepth();
        RD::Present();
    }
    setup.mWidth = width;
    return setup;
}

void EngineEmptyFrame(benchmark::State& state)
{
    Setup& setup = Get(uint32_t(state.range(0)));
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    for (auto _ : state) {
        RD::ClearTargetAndDepth();
        if (RD::BeginScene())
            RD::EndScene();
        RD::Present();
    }
    glFinish();
}

// The OpenGL calls the device makes for the same frame, on framebuffers of the benchmark's own.
void RawGlEmptyFrame(benchmark::State& state)
{
    Setup& setup = Get(uint32_t(state.range(0)));
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    const GLsizei width = GLsizei(state.range(0));
    rawgl::EmptyFrames(state, setup.mWindow, width, width * 9 / 16, {{0x1F / 255.0f, 0x3F / 255.0f, 0x5F / 255.0f, 0.0f}, false});
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GlDevice*>(RD::GetDevice())->GetDrawFramebuffer());
}

void EngineStateChanges(benchmark::State& state)
{
    Setup& setup = Get(64);
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    uint32_t i = 0;
    for (auto _ : state) {
        const bool odd = (++i & 1) != 0;
        RD::SetRenderState(RenderState::kZFunc, odd ? Compare::kLess : Compare::kLessEqual);
        RD::SetCullMode(odd ? Cull::kCW : Cull::kCCW);
        RD::SetRenderState(RenderState::kAlphaBlendEnable, odd);
        RD::SetRenderState(RenderState::kSrcBlend, odd ? Blend::kSrcAlpha : Blend::kOne);
        RD::SetRenderState(RenderState::kDestBlend, odd ? Blend::kInvSrcAlpha : Blend::kOne);
        RD::SetRenderState(RenderState::kBlendOp, odd ? BlendOp::kAdd : BlendOp::kRevSubtract);
        RD::SetRenderState(RenderState::kZWriteEnable, odd);
        RD::SetRenderState(RenderState::kColorWriteEnable, odd ? ColorWrite::kAll : 7u);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * rawgl::kStatesPerBatch);
}

// The OpenGL calls the device makes for the same eight states.
void RawGlStateChanges(benchmark::State& state)
{
    Setup& setup = Get(64);
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    rawgl::StateChanges(state);
}

} // namespace

BENCHMARK(EngineEmptyFrame)->Arg(64)->Arg(800)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawGlEmptyFrame)->Arg(64)->Arg(800)->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineStateChanges);
BENCHMARK(RawGlStateChanges);
