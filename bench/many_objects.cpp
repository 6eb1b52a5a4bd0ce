// Every operation a script does to many objects at once, at N and at 10N objects, in instructions
// (callgrind): a whole `zarn --headless` process on a copy of the demo whose boot script, once the
// demo's scene is open, does each operation to N crates in a frame of its own:
//   create      AgentCreate of N crates (each added to the scene and set up at once)
//   select      AgentSetSelectable on each
//   object      each crate found as an object (AgentFind, not counted), then that object passed to
//               AgentGetPos and AgentGetName; "FromUserdata" is the part of it that checks the
//               object argument
//   names       SceneGetAgentNames of the scene, 5 times
//   hover       AgentIsUnderCursor of each, AgentGetSelectionScreenPos of each
//   pick        AgentAtScreenPos and AgentAtCursorPos, 20 each (each pick looks at every crate)
//   attach      AgentAttach of every crate but the first under the first (one carrier for all)
//   detach      AgentDetach of the same
//   destroy     AgentDestroy of every even crate, and the next scene frame that removes them
//   close       SceneRemove of the scene with the other half, and the scene frame that does it
// The crates stand behind the camera, so that the frames between the operations draw none of them
// (under callgrind a frame drawing 50,000 crates takes minutes); a pick still tests each one.
// Each operation is counted inside its own functions only (callgrind's --toggle-collect): the
// script functions it calls, and for the two that the scene frame finishes, that frame's
// removals. "<op>_M" is an operation's instructions in millions; on the 10N run "<op>_x" is the
// ratio to the N run's (linear: 10x; goal: at most 12x).
#include "ZarnProcess.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Operation {
    const char* mpName;
    std::vector<const char*> mFunctions;  // as callgrind names them; the count is their sum
};

// The scene frame's removals are counted where they run: Scene::UpdateAll holds both.
const Operation kOperations[] = {
    {"create", {"(anonymous namespace)::LuaAgentCreate(lua_State*)"}},
    {"select", {"(anonymous namespace)::LuaAgentSetSelectable(lua_State*)"}},
    {"object", {"(anonymous namespace)::LuaAgentGetPos(lua_State*)", "(anonymous namespace)::LuaAgentGetName(lua_State*)"}},
    {"FromUserdata", {"ScriptObject::FromUserdata(lua_State*, int)"}},
    {"names", {"(anonymous namespace)::luaSceneGetAgentNames(lua_State*)"}},
    {"hover", {"(anonymous namespace)::LuaAgentIsUnderCursor(lua_State*)", "(anonymous namespace)::LuaAgentGetSelectionScreenPos(lua_State*)"}},
    {"pick", {"(anonymous namespace)::LuaAgentAtScreenPos(lua_State*)", "(anonymous namespace)::LuaAgentAtCursorPos(lua_State*)"}},
    {"attach", {"(anonymous namespace)::LuaAgentAttach(lua_State*)"}},
    {"detach", {"(anonymous namespace)::LuaAgentDetach(lua_State*)"}},
    {"destroy", {"(anonymous namespace)::LuaAgentDestroy(lua_State*)", "Scene::ProcessPendingRemovals()"}},
    {"close", {"Scene::Remove()"}},
};

// The toggles: the script functions, and the scene frame (which holds the removals; it calls no
// script function that is counted, so the toggles never nest).
const char* const kToggles[] = {"*LuaAgentCreate(*", "*LuaAgentSetSelectable(*", "*LuaAgentGetPos(*", "*LuaAgentGetName(*", "*luaSceneGetAgentNames(*",
                                "*LuaAgentIsUnderCursor(*",
                                "*LuaAgentGetSelectionScreenPos(*", "*LuaAgentAtScreenPos(*", "*LuaAgentAtCursorPos(*",
                                "*LuaAgentAttach(*", "*LuaAgentDetach(*", "*LuaAgentDestroy(*", "Scene::UpdateAll()"};

std::string BootScript(long count)
{
    return "local N = " + std::to_string(count) + "\n" + R"(
-- Calls in batches of a function each: one loop of tens of thousands of engine calls is what the
-- watchdog takes for a hang.
local function batch(f, from, to) for i = from, to do f(i) end end
local function each(f) for i = 1, N, 1000 do batch(f, i, math.min(N, i + 999)) end end
local function name(i) return 'C' .. i end
local objects = {}  -- kept, so that the script objects' pool holds one record a crate
local steps = {
  function() each(function(i) AgentCreate(name(i), 'demo_crate.prop', {x = i % 50 - 25, y = 0, z = -1000 - i % 37}, {x = 0, y = 0, z = 0}, 'demo.scene') end) end,
  function() each(function(i) AgentSetSelectable(name(i), true) end) end,
  function()
    each(function(i) objects[i] = AgentFind(name(i)) end)
    each(function(i) AgentGetPos(objects[i]) AgentGetName(objects[i]) end)
  end,
  function() for k = 1, 5 do SceneGetAgentNames('demo.scene') end end,
  function() each(function(i) AgentIsUnderCursor(name(i)) AgentGetSelectionScreenPos(name(i)) end) end,
  function() for k = 1, 20 do AgentAtScreenPos({x = 0.5, y = 0.5}) AgentAtCursorPos() end end,
  function() each(function(i) if i > 1 then AgentAttach(name(i), name(1)) end end) end,
  function() each(function(i) if i > 1 then AgentDetach(name(i)) end end) end,
  function() each(function(i) if i % 2 == 0 then AgentDestroy(name(i)) end end) end,
  function() SceneRemove('demo.scene') end,
}
SceneOpen('demo.scene', '')
ThreadStart(function()
  while not SceneIsActive('demo.scene') do Yield() end
  for frame = 1, 10 do Yield() end
  for _, step in ipairs(steps) do
    step()
    Yield() Yield()
  end
  print('Bench: left ' .. tostring(AgentExists(name(1))) .. ' ' .. tostring(AgentExists(name(N))))
  EngineQuit()
end)
)";
}

std::string GameFolder(long count)
{
    const fs::path root = fs::temp_directory_path() / ("zarn-bench-many-objects-" + std::to_string(count));
    if (!fs::exists(root / "Pack/default/demo.scene")) {
        fs::remove_all(root);
        fs::create_directories(root);
        fs::copy(zarnprocess::SourceRoot() + "/samples/demo/Pack", root / "Pack", fs::copy_options::recursive);
        // The demo's movie would load the video libraries, whose start-up code valgrind cannot run.
        fs::remove(root / "Pack/default/demo_tv.nut");
    }
    std::ofstream(root / "Pack/default/_boot.lua") << BootScript(count);
    return root.string();
}

std::map<std::string, double> gFirst;  // the N run's counts

void BM_ManyObjectInstructions(benchmark::State& state)
{
    zarnprocess::PrivateHome();
    if (std::system("valgrind --version >/dev/null 2>&1") != 0)
        return state.SkipWithError("valgrind is not installed (run scripts/setup)");
    const long count = long(state.range(0));
    const std::string game = GameFolder(count);
    std::string command = zarnprocess::ZarnPath() + " --headless " + game;
    callgrind::Profile profile;
    const std::vector<std::string> toggles(std::begin(kToggles), std::end(kToggles));
    for (auto _ : state)
        profile = callgrind::Profiled(command, toggles, "Bench: left false false");
    if (profile.mCollected < 0)
        return state.SkipWithError("the counted run failed");
    for (const Operation& op : kOperations) {
        double instructions = 0;
        for (const char* function : op.mFunctions)
            instructions += profile.Inclusive(function);
        state.counters[std::string(op.mpName) + "_M"] = instructions * 1e-6;
        if (gFirst.count(op.mpName) == 0)
            gFirst[op.mpName] = instructions;
        else if (gFirst[op.mpName] > 0)
            state.counters[std::string(op.mpName) + "_x"] = instructions / gFirst[op.mpName];
    }
}

}  // namespace

BENCHMARK(BM_ManyObjectInstructions)->Arg(5000)->Arg(50000)->Iterations(1)->Unit(benchmark::kSecond);
