// The cost of the graphics device layer over OpenGL: an empty frame (clear and present) and
// render-state changes, each through the device and as the same OpenGL calls made directly.
#include "gfx/GlDevice.h"
#include "gfx/GlDriver.h"

#include "RawGl.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace gfx;

namespace {

struct Setup {
    std::unique_ptr<GlDriver> mDriver;
    SDL_Window* mWindow = nullptr;
    std::unique_ptr<Device> mDevice;
    uint32_t mWidth = 0;
    std::string mError;
};

// One window and device for the whole run, remade when a benchmark asks for another size.
Setup& Get(uint32_t width)
{
    static Setup setup;
    if (setup.mDevice && setup.mWidth == width)
        return setup;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    setup.mDevice.reset();
    if (setup.mWindow)
        SDL_DestroyWindow(setup.mWindow);
    setup.mWindow = nullptr;
    if (!setup.mDriver)
        setup.mDriver = GlDriver::Create(setup.mError);
    if (!setup.mDriver)
        return setup;
    const uint32_t height = width * 9 / 16;
    setup.mWindow = SDL_CreateWindow("bench", 0, 0, int(width), int(height), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    PresentParameters p;
    p.mBackBufferWidth = width;
    p.mBackBufferHeight = height;
    p.mBackBufferFormat = Format::kA8R8G8B8;
    p.mPresentationInterval = PresentInterval::kImmediate;
    if (!setup.mWindow ||
        setup.mDriver->CreateDevice(0, DeviceType::kHal, setup.mWindow, p, setup.mDevice) != Result::kOk)
        setup.mError = setup.mDriver->GetLastError();
    // The first frames compile the clear and copy paths; neither side of a comparison pays that.
    for (int i = 0; setup.mDevice && i < 30; ++i) {
        setup.mDevice->Clear(ClearFlag::kTarget | ClearFlag::kZBuffer | ClearFlag::kStencil, 0xFF000000, 1.0f, 0);
        setup.mDevice->Present();
    }
    setup.mWidth = width;
    return setup;
}

void DeviceEmptyFrame(benchmark::State& state)
{
    Setup& setup = Get(uint32_t(state.range(0)));
    if (!setup.mDevice) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    Device& device = *setup.mDevice;
    for (auto _ : state) {
        device.Clear(ClearFlag::kTarget | ClearFlag::kZBuffer | ClearFlag::kStencil, 0xFF204060, 1.0f, 0);
        device.Present();
    }
    glFinish();
}

// The calls the device makes for the same frame, on framebuffers of the benchmark's own.
void RawGlEmptyFrame(benchmark::State& state)
{
    Setup& setup = Get(uint32_t(state.range(0)));
    if (!setup.mDevice) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    const GLsizei width = GLsizei(state.range(0));
    rawgl::EmptyFrames(state, setup.mWindow, width, width * 9 / 16, {{0x20 / 255.0f, 0x40 / 255.0f, 0x60 / 255.0f, 1.0f}, true});
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GlDevice&>(*setup.mDevice).GetDrawFramebuffer());
}

void DeviceStateChanges(benchmark::State& state)
{
    Setup& setup = Get(64);
    if (!setup.mDevice) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    Device& device = *setup.mDevice;
    uint32_t i = 0;
    for (auto _ : state) {
        const bool odd = (++i & 1) != 0;
        device.SetRenderState(RenderState::kZFunc, odd ? Compare::kLess : Compare::kLessEqual);
        device.SetRenderState(RenderState::kCullMode, odd ? Cull::kCW : Cull::kCCW);
        device.SetRenderState(RenderState::kAlphaBlendEnable, odd);
        device.SetRenderState(RenderState::kSrcBlend, odd ? Blend::kSrcAlpha : Blend::kOne);
        device.SetRenderState(RenderState::kDestBlend, odd ? Blend::kInvSrcAlpha : Blend::kOne);
        device.SetRenderState(RenderState::kBlendOp, odd ? BlendOp::kAdd : BlendOp::kRevSubtract);
        device.SetRenderState(RenderState::kZWriteEnable, odd);
        device.SetRenderState(RenderState::kColorWriteEnable, odd ? ColorWrite::kAll : 7u);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * rawgl::kStatesPerBatch);
}

// The OpenGL calls the device makes for the same eight states.
void RawGlStateChanges(benchmark::State& state)
{
    Setup& setup = Get(64);
    if (!setup.mDevice) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    rawgl::StateChanges(state);
}

} // namespace

BENCHMARK(DeviceEmptyFrame)->Arg(64)->Arg(800)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawGlEmptyFrame)->Arg(64)->Arg(800)->Unit(benchmark::kMicrosecond);
BENCHMARK(DeviceStateChanges);
BENCHMARK(RawGlStateChanges);
