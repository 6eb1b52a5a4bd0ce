// 500 debug lines a frame: each through RenderDevice::DrawLine (one draw from memory per line)
// against one buffered draw of the same 1000 vertices, on the OpenGL device, in the same run.
// A debug path: the figures are recorded, not held to a goal.
#include "BenchDevice.h"
#include "render/device/RenderDevice.h"
#include "BenchRenderJoints.h"
#include "render/device/RenderPreferences.h"

#include "foundation/Vector3.h"
#include "gfx/Draw.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace RD = RenderDevice;

namespace {

constexpr int kLines = 500;

struct Setup {
    RenderPreferenceValues mPrefs;
    SDL_Window* mWindow = nullptr;
    std::string mError;
    bool mbReady = false;
};

Setup& Get()
{
    static Setup setup;
    if (setup.mbReady || !setup.mError.empty())
        return setup;
    setup.mbReady = OpenBenchDevice(setup.mPrefs, 320, 180, setup.mWindow, setup.mError);
    return setup;
}

// A fan of lines from the centre, coloured by direction.
std::vector<RD::DebugVertex> LineVertices()
{
    std::vector<RD::DebugVertex> v;
    for (int i = 0; i < kLines; ++i) {
        const float a = float(i) * 6.2831853f / float(kLines);
        const Color colour(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a), 0.25f, 1.0f);
        v.push_back({0.0f, 0.0f, 0.5f, RD::PackDebugColor(colour)});
        v.push_back({0.9f * std::cos(a), 0.9f * std::sin(a), 0.5f, RD::PackDebugColor(colour)});
    }
    return v;
}

void DrawLineEach(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    const std::vector<RD::DebugVertex> v = LineVertices();
    RD::SetFVF(gfx::Fvf::kPositionColour);
    for (auto _ : state) {
        for (size_t i = 0; i < v.size(); i += 2) {
            const Color colour(1, 1, 1, 1);
            RD::DrawLine(Vector3(v[i].x, v[i].y, v[i].z), Vector3(v[i + 1].x, v[i + 1].y, v[i + 1].z), colour);
        }
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}

void OneBufferedDraw(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    const std::vector<RD::DebugVertex> v = LineVertices();
    RD::SetFVF(gfx::Fvf::kPositionColour);
    for (auto _ : state) {
        RD::GetDevice()->DrawPrimitiveUP(gfx::PrimitiveType::kLineList, kLines, v.data(), sizeof(RD::DebugVertex));
        glFinish();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}

} // namespace

BENCHMARK(DrawLineEach)->Unit(benchmark::kMicrosecond);
BENCHMARK(OneBufferedDraw)->Unit(benchmark::kMicrosecond);
