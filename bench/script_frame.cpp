// One script frame with 1000 sleeping and 100 running script threads, against a bare loop that
// resumes 100 plain coroutines of the same body from C. Both live in this process and take turns
// inside every iteration, so they meet the same machine load; each is timed on its own.
//   frame_us:  ScriptManager::Update (the sleepers' timers counted down, the runners resumed
//              through their script objects, the sweep) on the engine's state.
//   bare_us:   lua_resume on each of 100 coroutines looping on coroutine.yield, on a second state
//              of the same runtime and allocator (the reference).
//   ratio:     frame_us / bare_us.
// The argument is the number of sleeping threads (0 shows what the runners alone cost).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchScriptJoints.h"
#include "foundation/ThreadScratch.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

namespace {

constexpr int kRunners = 100;

using Clock = std::chrono::steady_clock;

bool RunChunk(lua_State* L, const std::string& chunk)
{
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        std::fprintf(stderr, "bench chunk failed: %s\n", lua_tostring(L, -1));
        lua_settop(L, 0);
        return false;
    }
    return true;
}

// The reference: plain coroutines on a state of their own.
class BareLoop {
public:
    BareLoop()
    {
        mpState = lua_newstate(ScriptManager::LuaAlloc, nullptr);
        luaL_openlibs(mpState);
        RunChunk(mpState,
                 "local body = function() local n = 0 while true do n = n + 1 coroutine.yield() end end\n"
                 "threads = {} for i = 1, 100 do threads[i] = coroutine.create(body) end");
        lua_getglobal(mpState, "threads");
        for (int i = 1; i <= kRunners; ++i) {
            lua_rawgeti(mpState, -1, i);
            mCoroutines.push_back(lua_tothread(mpState, -1));
            lua_pop(mpState, 1);
        }
    }
    ~BareLoop() { lua_close(mpState); }

    void Pass()
    {
        for (lua_State* co : mCoroutines) {
            lua_resume(co, 0);
            lua_settop(co, 0);
        }
    }

private:
    lua_State* mpState = nullptr;
    std::vector<lua_State*> mCoroutines;
};

void BM_ScriptFrame(benchmark::State& state)
{
    const int sleepers = int(state.range(0));
    TempBufferGetCurrent();
    if (!ScriptManager::CreateState()) {
        state.SkipWithError("no script state");
        return;
    }
    lua_State* L = ScriptManager::GetLuaState();
    RunChunk(L, "for i = 1, " + std::to_string(sleepers) + " do ThreadStart(function() Sleep(1000000) end) end\n" +
                    "for i = 1, 100 do ThreadStart(function() local n = 0 while true do n = n + 1 Yield() end end) end");
    if (ScriptObject::GetThreadList().GetCount() != sleepers + kRunners) {
        state.SkipWithError("threads did not start");
        return;
    }
    BareLoop bare;
    ScriptManager::SetFrameTime(1.0f / 60.0f);

    double frameSeconds = 0.0;
    double bareSeconds = 0.0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        bare.Pass();
        const Clock::time_point t1 = Clock::now();
        ScriptManager::Update();
        const Clock::time_point t2 = Clock::now();
        bareSeconds += std::chrono::duration<double>(t1 - t0).count();
        frameSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    const double n = double(state.iterations());
    state.counters["frame_us"] = frameSeconds / n * 1e6;
    state.counters["bare_us"] = bareSeconds / n * 1e6;
    state.counters["ratio"] = frameSeconds / bareSeconds;
    state.counters["threads"] = double(ScriptObject::GetThreadList().GetCount());
    ScriptManager::Shutdown();
}

BENCHMARK(BM_ScriptFrame)->Arg(1000)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
