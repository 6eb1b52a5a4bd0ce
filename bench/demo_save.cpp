// A save as a game makes it in the running engine, against the floor of writing its bytes. The
// engine runs on the demo's folder with the demo's scene open and a run-time set of the game's
// progress, as the demo's boot script leaves them; the player's folders lie under the system's
// temporary folder (a disk, not memory). Each iteration makes one save through the script
// function SaveGame ("bench.save", with its preference files, as a game's save does) and one
// write of the save's own bytes in the same folder with fopen, fwrite, fflush, fsync, fclose and
// rename (the floor), taking turns so that both meet the same load.
//   DemoSave/unchanged: no preference changed since the last save: what a player saving again
//     and again costs.
//   DemoSave/changed: a preference is changed (untimed) before each save, so that each one
//     writes the preference file as well.
// The reported time is the save's wall time; "floor_us" is the floor's, "ratio" save / floor over
// the iterations; "save_bytes" the save's size.
#include "BenchDemoEngine.h"
#include "foundation/DCArray.h"
#include "script/ScriptManager.h"
#include "shell/Application.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" {
#include "lua.h"
}

namespace {

namespace fs = std::filesystem;

std::string Command(const char* text)
{
    const DCArray<String> results = ScriptManager::ExecuteCommand(String(text));
    return results.GetSize() > 0 ? std::string(results[0].c_str()) : std::string();
}

struct Game {
    std::string mError;
    fs::path mDocs;
    fs::path mSaveFolder;  // where the engine puts the player's saves
};

// The engine on the demo's folder, its scene open; started once for the program.
Game& Started()
{
    static Game game;
    static bool tried = false;
    if (tried)
        return game;
    tried = true;
    const fs::path root = fs::temp_directory_path() / ("zarn-bench-demo-save-" + std::to_string(getpid()));
    game.mDocs = root / "docs";
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(fs::temp_directory_path() / ("zarn-bench-demo-save-" + std::to_string(getpid())), ec);
    });
    benchdemo::Options options;
    options.paced = false;
    game.mError = benchdemo::Start(root, options);
    if (!game.mError.empty())
        return game;
    for (int frame = 0; frame < 10; ++frame)
        Application::Idle();
    // The script a restore would start again, as the demo's boot script is when it saves.
    ScriptManager::SetCurrentScriptName(String("_boot.lua"));
    // The game's progress as the demo keeps it, and its scene with the agents it places.
    Command("local state = SaveLoadGetRuntimeProperties('demo_state.prop') "
            "PropertyCreate(state, 'Demo Chapter', 'int') state['Demo Chapter'] = 2");
    Command("PropertyCreate(GetPreferences(), 'Bench Saves', 'int')");
    Command("SceneOpen(\"demo.scene\")");
    for (int frame = 0; frame < 600 && Command("tostring(SceneIsActive(\"demo.scene\"))") != "true"; ++frame)
        Application::Idle();
    if (Command("tostring(SceneIsActive(\"demo.scene\"))") != "true") {
        game.mError = "the demo's scene did not open";
        return game;
    }
    for (int frame = 0; frame < 30; ++frame)
        Application::Idle();
    // The first save writes the preferences the start changed; its folder is where the floor writes.
    if (Command("tostring(SaveGame('bench'))") != "bench.save") {
        game.mError = "the first save failed";
        return game;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(game.mDocs)) {
        if (entry.path().filename() == "bench.save")
            game.mSaveFolder = entry.path().parent_path();
    }
    if (game.mSaveFolder.empty())
        game.mError = "the save is not in the player's folder";
    return game;
}

// The save as the script function makes it; its wall time in seconds, or -1.
double TimedSave()
{
    lua_State* L = ScriptManager::GetLuaState();
    const int top = lua_gettop(L);
    const auto start = std::chrono::steady_clock::now();
    lua_getglobal(L, "SaveGame");
    lua_pushstring(L, "bench");
    const int status = lua_pcall(L, 1, 1, 0);
    const auto end = std::chrono::steady_clock::now();
    const bool saved = status == 0 && lua_isstring(L, -1);
    lua_settop(L, top);
    return saved ? std::chrono::duration<double>(end - start).count() : -1;
}

// The same bytes written beside it, made durable and put in place by name; wall time or -1.
double TimedFloor(const fs::path& folder, const std::vector<char>& bytes)
{
    const std::string temporary = (folder / "floor.tmp").string();
    const std::string target = (folder / "floor.save").string();
    const auto start = std::chrono::steady_clock::now();
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr)
        return -1;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0 &&
                         fsync(fileno(out)) == 0;
    const bool closed = std::fclose(out) == 0;
    const bool renamed = written && closed && std::rename(temporary.c_str(), target.c_str()) == 0;
    const auto end = std::chrono::steady_clock::now();
    return renamed ? std::chrono::duration<double>(end - start).count() : -1;
}

void DemoSave(benchmark::State& state, bool changePreference)
{
    Game& game = Started();
    if (!game.mError.empty())
        return state.SkipWithError(game.mError.c_str());
    std::ifstream in(game.mSaveFolder / "bench.save", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return state.SkipWithError("the save is empty");
    double saveSum = 0, floorSum = 0;
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (changePreference)
            Command(("GetPreferences()['Bench Saves'] = " + std::to_string(++turn)).c_str());
        state.ResumeTiming();
        const double save = TimedSave();
        const double floor = TimedFloor(game.mSaveFolder, bytes);
        if (save < 0 || floor < 0) {
            state.SkipWithError(save < 0 ? "a save failed" : "the floor's write failed");
            break;
        }
        state.SetIterationTime(save);
        saveSum += save;
        floorSum += floor;
    }
    if (floorSum > 0) {
        const double n = double(state.iterations());
        state.counters["floor_us"] = benchmark::Counter(floorSum * 1e6 / n);
        state.counters["ratio"] = benchmark::Counter(saveSum / floorSum);
        state.counters["save_bytes"] = benchmark::Counter(double(bytes.size()));
    }
}

void BM_DemoSaveUnchanged(benchmark::State& state) { DemoSave(state, false); }
void BM_DemoSaveChanged(benchmark::State& state) { DemoSave(state, true); }

BENCHMARK(BM_DemoSaveUnchanged)->Name("DemoSave/unchanged")->UseManualTime()->Iterations(50)->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DemoSaveChanged)->Name("DemoSave/changed")->UseManualTime()->Iterations(50)->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
