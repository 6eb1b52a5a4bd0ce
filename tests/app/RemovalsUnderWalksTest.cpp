// Script requests that free or remove engine objects, made from code the engine runs in the middle
// of its own work (an agent's destruction, a key-change pass, an agent's set-up, a finaliser the
// collector runs inside an engine function), wait until that work is done. Each case is a boot
// script of a whole run; the engine must live to print its last line (and, under the sanitizers,
// touch no freed memory on the way).
#include "EngineFixture.h"

#include <string>

namespace {

struct WalkCase {
    const char* name;
    const char* body;  // runs in a script thread once the room is open
};

// A room of one scene whose agents use one empty property set.
const char* const kWalkPrelude =
    "Create('actor.prop') SceneCreate('room.scene', 'actor.prop') SceneOpen('room.scene', '')\n"
    "ThreadStart(function()\n"
    "  while not SceneIsActive('room.scene') do Yield() end\n";
const char* const kWalkEnding =
    "  for i = 1, 10 do Yield() end\n"
    "  print('ALIVE') EngineQuit()\n"
    "end)\n";

const WalkCase kWalkCases[] = {
    {"OnDestroyCallback",
     "  local a = AgentCreate('D1', 'actor.prop')\n"
     "  AgentAddOnDestroyCallback(a, function() SceneRemoveAll() UnloadAll() end)\n"
     "  AgentDestroy(a)\n"},
    {"PropertyKeyCallback",
     "  local p = AgentGetProperties(AgentCreate('P1', 'actor.prop'))\n"
     "  PropertyCreate(p, 'kk', 'int', 1)\n"
     "  PropertyAddKeyCallback(p, 'kk', function() SceneRemoveAll() UnloadAll() end)\n"
     "  PropertySet(p, 'kk', 5)\n"},
    {"AgentSetupCallback",
     "  EngineAddOnAgentSetupCallback(function() SceneRemoveAll() end)\n"
     "  AgentCreate('E1', 'actor.prop')\n"},
    {"FinaliserInsideAgentCreate",
     "  for i = 1, 50 do\n"
     "    getmetatable(newproxy(true)).__gc = function() SceneRemoveAll() SceneOpen('room.scene', '') end\n"
     "  end\n"
     "  collectgarbage('setpause', 50)\n"
     "  for f = 1, 200 do\n"
     "    for i = 1, 5 do pcall(AgentCreate, 'G' .. f .. '_' .. i, 'actor.prop') end\n"
     "    Yield()\n"
     "  end\n"},
};

class RemovalsUnderWalksTest : public EngineFixture, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(RemovalsUnderWalksTest, TheEngineOutlivesTheRequest)
{
    game.Write("Pack/default/_boot.lua", std::string(kWalkPrelude) + GetParam().body + kWalkEnding);
    GameEngine::SetFrameLimit(600);  // a run that never reaches its end fails below
    EXPECT_EQ(GameEngine::Main(nullptr), 0);
    EXPECT_TRUE(console.Contains("ALIVE"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RemovalsUnderWalksTest, ::testing::ValuesIn(kWalkCases),
                         [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

using RemovalsSeenFromWalksTest = EngineFixture;

// Inside a key callback (the frame's drain of property changes walks the set) the removals wait,
// and the script sees them as done: the scene reads as closed, no agent can be made in it, a
// revert says what it can know now. A scene opened again in the same callback stays open.
TEST_F(RemovalsSeenFromWalksTest, TheScriptSeesTheRemovalAsDone)
{
    game.Write("Pack/default/_boot.lua",
               "Create('actor.prop') Create('other.prop') Load('other.prop')\n"
               "SceneCreate('room.scene', 'actor.prop') SceneOpen('room.scene', '')\n"
               "local function Say(...) local t = {...} for i = 1, #t do t[i] = tostring(t[i]) end\n"
               "  print(table.concat(t, ' ')) end\n"
               "local function OnKey(p, f) PropertyCreate(p, 'kk', 'int', 1) PropertyAddKeyCallback(p, 'kk', f)\n"
               "  PropertySet(p, 'kk', 2) end\n"
               "ThreadStart(function()\n"
               "  while not SceneIsActive('room.scene') do Yield() end\n"
               "  OnKey(AgentGetProperties(AgentCreate('W1', 'actor.prop')), function()\n"
               "    SceneRemoveAll()\n"
               "    Say('INSIDE', SceneIsActive('room.scene'), #SceneGetActiveSceneNames(),\n"
               "        SceneGetBottomScene() == nil, AgentCreate('W2', 'actor.prop') == nil,\n"
               "        Revert('other.prop'), Revert('other.prop', 'missing.prop'))\n"
               "  end)\n"
               "  Yield() Yield()\n"
               "  Say('AFTER', SceneIsActive('room.scene'), AgentExists('W1'))\n"
               "  SceneOpen('room.scene', '')\n"
               "  while not SceneIsActive('room.scene') do Yield() end\n"
               "  OnKey(AgentGetProperties(AgentCreate('W3', 'actor.prop')), function()\n"
               "    SceneRemoveAll() SceneOpen('room.scene', '')\n"
               "  end)\n"
               "  for i = 1, 5 do Yield() end\n"
               "  Say('AGAIN', SceneIsActive('room.scene'), AgentExists('W3'))\n"
               "  EngineQuit()\n"
               "end)\n");
    GameEngine::SetFrameLimit(600);
    EXPECT_EQ(GameEngine::Main(nullptr), 0);
    EXPECT_TRUE(console.Contains("INSIDE false 0 true true true false"));
    EXPECT_TRUE(console.Contains("AFTER false false"));
    EXPECT_TRUE(console.Contains("AGAIN true false"));
}

} // namespace

namespace {

using AgentsOfARemovedSceneTest = EngineFixture;

// Destroy callbacks that make agents in the scene whose removal destroys them: the agent again
// under its own name (transient, and kept by the scene for good), and one of a new name. Each is
// refused with a line, so nothing made then outlives the scene: the purge that frees it, the
// frames' picking and a save afterwards read no freed scene (under the sanitizers).
TEST_F(AgentsOfARemovedSceneTest, AnAgentMadeWhileItsSceneIsRemovedIsRefused)
{
    game.Write("Pack/default/_boot.lua",
               "Create('actor.prop') SceneCreate('room.scene', 'actor.prop') SceneCreate('hall.scene', 'actor.prop')\n"
               "SceneOpen('room.scene', '')\n"
               "local origin = {x = 0, y = 0, z = 0}\n"
               "local function Remake(name, transient) return function()\n"
               "  local made = AgentCreate(name, 'actor.prop', origin, origin, 'room.scene', false, transient)\n"
               "  print('REMADE ' .. name .. ' ' .. tostring(made ~= nil)) end end\n"
               "ThreadStart(function()\n"
               "  while not SceneIsActive('room.scene') do Yield() end\n"
               "  AgentAddOnDestroyCallback(AgentCreate('Ghost', 'actor.prop'), Remake('Ghost', true))\n"
               "  AgentAddOnDestroyCallback(AgentCreate('Shade', 'actor.prop', origin, origin, 'room.scene', false, false),\n"
               "                            Remake('Shade', false))\n"
               "  AgentAddOnDestroyCallback(AgentCreate('Wisp', 'actor.prop'), Remake('Newcomer', true))\n"
               "  SceneAdd('hall.scene') SceneRemove('room.scene')\n"
               "  Yield() Yield()\n"
               "  print('LEFT ' .. tostring(AgentExists('Ghost')) .. ' ' .. tostring(AgentExists('Shade')) .. ' ' ..\n"
               "        tostring(AgentExists('Newcomer')))\n"
               "  UnloadAll() EngineFlushCache() Yield() Yield()\n"
               "  SaveGame('after') for i = 1, 5 do Yield() end\n"
               "  print('ALIVE') EngineQuit()\n"
               "end)\n");
    GameEngine::SetFrameLimit(600);
    EXPECT_EQ(GameEngine::Main(nullptr), 0);
    for (const char* name : {"Ghost", "Shade", "Newcomer"}) {
        EXPECT_TRUE(console.Contains(std::string("REMADE ") + name + " false")) << name;
        EXPECT_EQ(console.Count(std::string("\"") + name + "\" is not made: the scene \"room.scene\" is being removed"),
                  1u)
            << name;
    }
    EXPECT_TRUE(console.Contains("LEFT false false false"));
    EXPECT_TRUE(console.Contains("ALIVE"));
}

} // namespace
