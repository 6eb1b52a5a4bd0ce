// The cost of one pass of the message pump when nothing is waiting (what every frame pays), and of
// a pass that carries a burst of mouse moves, each beside the bare SDL event loop doing the same.
#include "window/MessagePump.h"
#include "window/VideoSystem.h"
#include "window/Window.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Four benchmarks share one window, made on first use, and skip if video or the window could not
// be had. Two drain a queue with nothing pushed to it and two push a burst first. Of each pair,
// one calls SDL_PollEvent directly and the other goes through MessagePump's Peek and Dispatch.
constexpr int kBurst = 8;

struct Setup {
    Setup()
    {
        // The last argument 0 keeps a driver already set in the environment. It must come before
        // video is acquired, when SDL picks its driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ok = platform::VideoSystem::Acquire();
        if (!ok)
            return;
        platform::WindowDesc desc;
        desc.clientWidth = 320;
        desc.clientHeight = 200;
        ok = window.Create(desc, [](platform::Window&, const platform::Message&) { return true; });
    }
    bool ok = false;
    platform::Window window;
};

Setup& Get()
{
    static Setup s;
    return s;
}

// Queues moves to (0,0) up to (7,7). One event can be reused because SDL_PushEvent copies it. Both
// burst loops call this inside the timing, so its cost falls on both alike.
void PushMoves(uint32_t windowId)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = windowId;
    for (int i = 0; i < kBurst; ++i) {
        e.motion.x = i;
        e.motion.y = i;
        SDL_PushEvent(&e);
    }
}

void BM_SdlPollEmpty(benchmark::State& state)
{
    if (!Get().ok)
        return state.SkipWithError("no video");
    SDL_Event e;
    for (auto _ : state) {
        while (SDL_PollEvent(&e))
            benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_SdlPollEmpty);

void BM_PumpEmpty(benchmark::State& state)
{
    if (!Get().ok)
        return state.SkipWithError("no video");
    platform::MessagePump pump;
    platform::Message m;
    for (auto _ : state) {
        while (pump.Peek(m)) {
            // A repeated key-down is taken off the queue but not dispatched.
            if (!(m.id == platform::MessageId::KeyDown && m.repeat))
                platform::MessagePump::Dispatch(m);
        }
    }
}
BENCHMARK(BM_PumpEmpty);

void BM_SdlPollBurst(benchmark::State& state)
{
    if (!Get().ok)
        return state.SkipWithError("no video");
    SDL_Event e;
    uint32_t id = Get().window.GetId();
    for (auto _ : state) {
        PushMoves(id);
        while (SDL_PollEvent(&e))
            benchmark::DoNotOptimize(e);
    }
    // Counts moves, not passes, so the rate is per event.
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_SdlPollBurst);

void BM_PumpBurst(benchmark::State& state)
{
    if (!Get().ok)
        return state.SkipWithError("no video");
    platform::MessagePump pump;
    platform::Message m;
    uint32_t id = Get().window.GetId();
    for (auto _ : state) {
        PushMoves(id);
        while (pump.Peek(m))
            platform::MessagePump::Dispatch(m);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_PumpBurst);

}  // namespace
