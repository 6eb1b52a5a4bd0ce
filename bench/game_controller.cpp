// One frame's controller poll when nothing changed (`PollGameController` on an SDL virtual gamepad
// the engine chose at start-up), against reading the same state straight from the platform layer
// (`ControllerDevice::Poll` and `GetState` on a second handle of the same device).
#include "app/input/GameController.h"
#include "app/input/InputMapper.h"
#include "foundation/ConsoleCapture.h"
#include "input/ControllerDevice.h"
#include "input/ControllerSystem.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

struct Pad {
    ConsoleCapture mQuiet;
    platform::ControllerDevice mDirect;

    Pad()
    {
        if (!platform::ControllerSystem::Acquire()) {
            std::fprintf(stderr, "no controller support\n");
            std::exit(1);
        }
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 6;
        desc.nbuttons = 15;
        desc.nhats = 1;
        desc.name = "Bench Pad";
        if (SDL_JoystickAttachVirtualEx(&desc) < 0) {
            std::fprintf(stderr, "no virtual controller: %s\n", SDL_GetError());
            std::exit(1);
        }
        InitDirectInput();
        if (!HasGameController()) {
            std::fprintf(stderr, "the virtual controller was not chosen\n");
            std::exit(1);
        }
        InputMapper::SetInputEnabled(true);
        PollGameController();  // acquires
        PollGameController();
        if (!mDirect.Open(platform::ControllerSystem::Enumerate().front()) ||
            mDirect.Acquire() != platform::DeviceResult::Ok) {
            std::fprintf(stderr, "the virtual controller cannot be read directly\n");
            std::exit(1);
        }
    }
    void ReadDirectly()
    {
        platform::ControllerState state;
        mDirect.Poll();
        mDirect.GetState(state);
        benchmark::DoNotOptimize(state);
    }
};

Pad& GetPad()
{
    static Pad sPad;
    return sPad;
}

void BM_PollUnchanged(benchmark::State& state)
{
    GetPad();
    for (auto _ : state)
        PollGameController();
    if (InputMapper::GetQueuedEventCount() != 0)
        state.SkipWithError("an unchanged state queued events");
}
BENCHMARK(BM_PollUnchanged);

void BM_ReadStateReference(benchmark::State& state)
{
    Pad& pad = GetPad();
    for (auto _ : state)
        pad.ReadDirectly();
}
BENCHMARK(BM_ReadStateReference);

// Both in turns within each iteration, so that they meet the same load on a shared machine;
// "ratio" is the poll's time over the direct read's.
void BM_InTurns(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Pad& pad = GetPad();
    Clock::duration ours{}, direct{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        PollGameController();
        const auto t1 = Clock::now();
        pad.ReadDirectly();
        const auto t2 = Clock::now();
        ours += t1 - t0;
        direct += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["ours_ns"] = double(std::chrono::nanoseconds(ours).count()) / n;
    state.counters["direct_ns"] = double(std::chrono::nanoseconds(direct).count()) / n;
    state.counters["ratio"] = double(ours.count()) / double(direct.count());
}
BENCHMARK(BM_InTurns);

}  // namespace
