// Callback chaos: for each seed, a boot script that registers every kind of callback the engine
// offers (agent destruction and set-up, property keys, scene opening, chore and controller ends,
// dialog and subtitle callbacks, input handlers, camera changes, moves, loading calls, finalisers)
// with bodies drawn from the functions that free or remove engine objects and from loads, and a
// script thread that sets them off for a number of frames. Each script runs in the zarn executable,
// started as a player starts it (--headless), on a fresh copy of the demo game; it must live to
// print its last line and end with exit code 0 (under the sanitizers, touching no freed memory).
//
//   usage: callback_chaos <zarn> <demo folder> [first seed [last seed]] [--frames N] [--keep DIR] [--show]
//
// ctest runs a fixed handful of seeds. A longer run with new seeds is one command, e.g.
//
//   build/release/tests/chaos/callback_chaos build/release/apps/zarn/zarn samples/demo 100 400
//
// (the asan build's zarn the same way). A failing seed's script and output are left in the folder
// given with --keep (the system's temporary folder otherwise) and named on the last lines; --show
// prints the seeds' scripts instead of running them.
#include "DemoRuns.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kCallbacks = 16;          // named callback bodies per script
constexpr int kFramesDefault = 90;      // frames the driver thread runs for

const char* const kAgents[] = {"Crate", "Lamp", "TV", "Doorway", "Toon Box", "Room", "Camera", "demo.scene"};
const char* const kClasses[] = {"demo_actor.prop", "demo_crate.prop", "demo_lamp.prop", "demo_figure.prop"};
const char* const kResources[] = {"demo_actor.prop", "demo_crate.prop", "demo_wave.chore", "demo_talk.chore",
                                  "demo_speech.chore", "demo.dlg", "demo_paths.dlog", "demo_box.d3dmesh",
                                  "demo_checker.d3dtx", "demo.scene", "demo_logic.prop", "demo_wave.anm",
                                  "demo_room.d3dmesh", "chaos_a.prop", "chaos_b.prop"};
const char* const kChores[] = {"demo_wave.chore", "demo_talk.chore", "demo_speech.chore", "demo_figure_look.chore"};

template <size_t N>
const char* Pick(std::mt19937& random, const char* const (&names)[N])
{
    return names[std::uniform_int_distribution<size_t>(0, N - 1)(random)];
}

int Between(std::mt19937& random, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// An agent a script may name: one of the demo scene's or one the script made.
std::string AgentName(std::mt19937& random)
{
    if (Between(random, 0, 1) == 0)
        return Quoted(Pick(random, kAgents));
    return "'Chaos' .. math.max(1, ChaosAgents - " + std::to_string(Between(random, 0, 3)) + ")";
}

// The removals that free less: keys, input mappings, movements, dialog state, chore values.
std::string SmallerRemoval(std::mt19937& random)
{
    switch (Between(random, 0, 5)) {
    case 0: return "PropertyRemove(AgentGetProperties(" + AgentName(random) + "), 'Chaos Key')";
    case 1: return "PropertyClearKeys('chaos_a.prop')";
    case 2: return "InputMapperClear('chaos.imap')";
    case 3: return "PhysicsStopAllMovingAgents(true)";
    case 4: return "DialogClearRuntimeState()";
    default: return "ChoreResourceRemoveAnimatedValue(" + Quoted(Pick(random, kChores)) + ", 0, 'contribution')";
    }
}

// One statement that frees or removes something; the ones that free the most come up most.
std::string Removal(std::mt19937& random)
{
    switch (Between(random, 0, 16)) {
    case 0: case 1: case 2: return "SceneRemoveAll()";
    case 3: return "SceneRemove('demo.scene')";
    case 4: case 5: return "AgentDestroy(AgentFind(" + AgentName(random) + "))";
    case 6: return "Unload(" + Quoted(Pick(random, kResources)) + ")";
    case 7: case 8: return "UnloadAll()";
    case 9: return "Revert(" + Quoted(Pick(random, kResources)) + ")";
    case 10: return "ResourceDelete(" + Quoted(Pick(random, kResources)) + ")";
    case 11: return "EngineFlushCache()";
    case 12: return "ControllerKill(ControllerFind(" + Quoted(Pick(random, kChores)) + "))";
    case 13: return "ChoreRemoveAgent(" + Quoted(Pick(random, kChores)) + ", " + Quoted(Pick(random, kAgents)) + ")";
    case 14: return Between(random, 0, 1) ? "DialogStopAll()" : "DlgStop(ChaosDlg)";
    case 15: return SmallerRemoval(random);
    default: return "collectgarbage('collect')";
    }
}

// One statement that makes, loads or sets something off (and so calls callbacks).
std::string Making(std::mt19937& random)
{
    switch (Between(random, 0, 14)) {
    case 0: return "SceneOpen('demo.scene', 'ChaosSceneOpened()')";
    case 1: return "SceneAdd('demo.scene')";
    case 2: return "ChaosAgent(" + Quoted(Pick(random, kClasses)) + ")";
    case 3: return "Load(" + Quoted(Pick(random, kResources)) + ")";
    case 4: return "ChorePlay(" + Quoted(Pick(random, kChores)) + ")";
    case 5: return "DialogRun('demo.dlg', 'Greeting')";
    case 6: return "ChaosDlg = DlgRun('demo_paths.dlog')";
    case 7: return "PropertySet(AgentGetProperties(" + AgentName(random) + "), 'Chaos Key', " +
                   std::to_string(Between(random, 0, 99)) + ")";
    case 8: return "InputMapperQueueEvent(768, " + std::to_string(Between(random, 0, 1)) + ")";
    case 9: return "ChaosFinaliser(" + std::to_string(Between(random, 1, kCallbacks)) + ")";
    case 10: return "Create('chaos_b.prop')";
    case 11: return "PhysicsMoveAgentToByTime(" + Quoted(Pick(random, kAgents)) + ", {x = 1, y = 0, z = 2}, 0.1, true, true)";
    case 12: return "CameraActivate('Camera')";
    case 13: return "PropertySet('chaos_a.prop', 'Chaos Key', " + std::to_string(Between(random, 0, 99)) + ")";
    default: return "PreLoad(" + Quoted(Pick(random, kResources)) + ")";
    }
}

std::string Statement(std::mt19937& random)
{
    return Between(random, 0, 1) == 0 ? Making(random) : Removal(random);
}

std::string BootScript(uint32_t seed, int frames)
{
    std::mt19937 random(seed);
    std::ostringstream s;
    s << "-- Callback chaos, seed " << seed << ": written by tests/chaos/CallbackChaos.cpp.\n"
      << "ChaosBudget = 0\n"
      << "-- Each statement spends the frame's budget, so that callbacks that set each other off end.\n"
      << "function Chaos(f) if ChaosBudget > 0 then ChaosBudget = ChaosBudget - 1 pcall(f) end end\n"
      << "ChaosCallbacks = {}\n";
    for (int k = 1; k <= kCallbacks; ++k) {
        s << "function ChaosCallback" << k << "()\n";
        for (int n = Between(random, 2, 5); n > 0; --n)
            s << "  Chaos(function() " << Statement(random) << " end)\n";
        s << "end\nChaosCallbacks[" << k << "] = ChaosCallback" << k << "\n";
    }
    auto callback = [&] { return "ChaosCallback" + std::to_string(Between(random, 1, kCallbacks)); };
    s << "ChaosAgents = 0\n"
      << "function ChaosAgent(class)\n"
      << "  ChaosAgents = ChaosAgents + 1\n"
      << "  local a = AgentCreate('Chaos' .. ChaosAgents, class)\n"
      << "  if a then AgentAddOnDestroyCallback(a, ChaosCallbacks[ChaosAgents % " << kCallbacks << " + 1]) end\n"
      << "end\n"
      // Garbage with finalisers, which the collector runs inside whatever allocates next.
      << "function ChaosFinaliser(k)\n"
      << "  for i = 1, 8 do getmetatable(newproxy(true)).__gc = ChaosCallbacks[(k + i) % " << kCallbacks
      << " + 1] end\n"
      << "end\n"
      << "function ChaosSceneOpened() " << callback() << "() end\n"
      << "EngineOnSceneOpenFinished = " << callback() << "\n"
      << "EngineAddOnAgentSetupCallback(" << callback() << ")\n"
      << "EngineAddOnAgentSetupCallback(" << callback() << ")\n"
      << "SubtitleSetCreateCallback('" << callback() << "')\n"
      << "SubtitleSetDestroyCallback('" << callback() << "')\n"
      << "SubtitleSetBeginSequenceCallback('" << callback() << "')\n"
      << "SubtitleSetEndSequenceCallback('" << callback() << "')\n"
      << "DialogUISetDlgBeginCallback('" << callback() << "')\n"
      << "DialogUISetDlgEndCallback('" << callback() << "')\n"
      << "DialogUISetItemEndCallback('" << callback() << "')\n"
      << "DialogUISetNewChoiceCallback('" << callback() << "')\n"
      << "PhysicsSetDoneMovingCallback('" << callback() << "')\n"
      << "ResourceSetLoadingCall('" << callback() << "')\n"
      << "Create('chaos.imap', false, true)\n"
      << "InputMapperAddEvent('chaos.imap', 768, 0, '" << callback() << "')\n"
      << "InputMapperAddEvent('chaos.imap', 768, 1, '" << callback() << "')\n"
      << "InputMapperActivate('chaos.imap')\n"
      << "Create('chaos_a.prop') Create('chaos_b.prop')\n"
      << "PropertyCreate('chaos_a.prop', 'Chaos Key', 'int', 0)\n"
      << "PropertyAddKeyCallback('chaos_a.prop', 'Chaos Key', " << callback() << ")\n"
      << "collectgarbage('setpause', " << Between(random, 50, 150) << ")\n"
      << "SceneOpen('demo.scene', 'ChaosSceneOpened()')\n"
      // Registered again whenever the scene is open: its agents come and go.
      << "function ChaosWatchKeys()\n"
      << "  for _, name in ipairs({'Crate', 'Lamp', 'TV', 'Chaos' .. ChaosAgents}) do\n"
      << "    local p = AgentExists(name) and AgentGetProperties(name)\n"
      << "    if p and not PropertyHasKeyCallback(p, 'Chaos Key') then\n"
      << "      PropertyCreate(p, 'Chaos Key', 'int', 0)\n"
      << "      PropertyAddKeyCallback(p, 'Chaos Key', ChaosCallbacks[#name % " << kCallbacks << " + 1])\n"
      << "    end\n"
      << "  end\n"
      << "  if SceneIsActive('demo.scene') then SceneAddOnCameraChangeCallback('demo.scene', '" << callback()
      << "') end\n"
      << "end\n";
    // Threads that wait on chores and dialogs run a body when they wake.
    for (int t = 0; t < 3; ++t) {
        s << "ThreadStart(function() for i = 1, " << frames << " do\n"
          << "  ChorePlayAndWait(" << Quoted(Pick(random, kChores)) << ") " << callback() << "() Yield()\n"
          << "end end)\n";
    }
    s << "ThreadStart(function()\n"
      << "  for frame = 1, " << frames << " do\n"
      << "    ChaosBudget = 60\n"
      << "    Chaos(function() ChaosAgent(" << Quoted(Pick(random, kClasses)) << ") end)\n"
      << "    pcall(ChaosWatchKeys)\n";
    for (int step = 0; step < 8; ++step) {
        s << "    if frame % " << Between(random, 1, 5) << " == 0 then Chaos(function() " << Statement(random)
          << " end) end\n";
    }
    s << "    Yield()\n"
      << "  end\n"
      << "  ChaosBudget = 0\n"
      << "  print('CHAOS SURVIVED " << seed << "')\n"
      << "  EngineQuit()\n"
      << "end)\n";
    return s.str();
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> positional;
    int frames = kFramesDefault;
    fs::path keep = fs::temp_directory_path();
    bool show = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--show")
            show = true;
        else if (arg == "--frames" && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else if (arg == "--keep" && i + 1 < argc)
            keep = argv[++i];
        else
            positional.push_back(arg);
    }
    if (positional.size() < 2 || frames <= 0) {
        std::cerr << "usage: callback_chaos <zarn> <demo folder> [first seed [last seed]] [--frames N] [--keep DIR]"
                     " [--show]\n";
        return 2;
    }
    const std::string zarn = fs::absolute(positional[0]).string();
    const fs::path demo = fs::absolute(positional[1]);
    const uint32_t first = positional.size() > 2 ? uint32_t(std::strtoul(positional[2].c_str(), nullptr, 10)) : 1;
    const uint32_t last = positional.size() > 3 ? uint32_t(std::strtoul(positional[3].c_str(), nullptr, 10)) : first;
    if (show) {
        for (uint32_t seed = first; seed <= last && seed >= first; ++seed)
            std::cout << BootScript(seed, frames) << "\n";
        return 0;
    }

    chaos::DemoRunner runner(zarn, demo);
    if (!runner.IsReady())
        return 2;
    // The frame limit ends a run whose thread died.
    const int failures = chaos::RunSeeds(runner, "callback_chaos", "CHAOS SURVIVED", first, last, frames * 4 + 200,
                                         chaos::kSecondsPerRun, keep, [&](uint32_t seed) { return BootScript(seed, frames); });
    if (failures < 0)
        return 2;
    return failures == 0 ? 0 : 1;
}
