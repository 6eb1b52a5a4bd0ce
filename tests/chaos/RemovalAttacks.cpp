// Removal attacks: boot scripts, written as any author could, that stop, kill, remove or delete
// engine objects from inside the engine's own walks over them (a line's end inside the controllers'
// frame, a dialog's callbacks inside its run, an input handler inside the input step) or just after
// (a chore's records once its controller is killed, a resource in use). Each runs in the zarn
// executable on a fresh copy of the demo; it must print the lines that show its callbacks ran, live
// to print its last line and end with exit code 0 (under the sanitizers, touching no freed memory
// and leaking nothing).
//
//   usage: removal_attacks <zarn> <demo folder> [--keep DIR]
#include "DemoRuns.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFrameLimit = 900;

struct Attack {
    const char* name;
    const char* script;  // after the prelude
    std::vector<const char*> expected;  // lines the run prints besides the last one
};

// The demo's scene and the two agents its chores name; Attack runs a body in a script thread once
// they stand, then lets the engine run on for a while.
const char* const kPrelude =
    "PropertyCreate(GetPreferences(), 'Actor to Agent Map', 'String', 'demo.aam')\n"
    "SceneOpen('demo.scene', '')\n"
    "function KillChores()\n"
    "  for _, name in ipairs({'demo_speech.chore', 'demo_wave.chore', 'demo_talk.chore', 'demo_line.vox'}) do\n"
    "    local c = ControllerFind(name) if c then ControllerKill(c) end\n"
    "  end\n"
    "end\n"
    "function Attack(body)\n"
    "  ThreadStart(function()\n"
    "    while not SceneIsActive('demo.scene') do Yield() end\n"
    "    AgentCreate('Demo Actor', 'demo_actor.prop') AgentCreate('Guide', 'module_null.prop')\n"
    "    for i = 1, 3 do Yield() end\n"
    "    body()\n"
    "    for i = 1, 30 do Yield() end\n"
    "    print('ATTACK OVER') EngineQuit()\n"
    "  end)\n"
    "end\n";

const Attack kAttacks[] = {
    // A line's end runs its callbacks inside the completion of the line's controller, which the
    // controllers' frame step or a kill calls: they take records from a chore that plays (refused),
    // kill every chore's controller, the ending one too, and take the records again (the killed
    // chore's instance still holds them until its controller goes). Controllers are deleted only
    // by the frame step, once nothing refers to them, and the records of a chore that no longer
    // plays are not read again.
    {"ControllerKillsAndChoreRemovalsAtALinesEnd",
     "function TakeRecords() print('REMOVED ' .. tostring(ChoreRemoveAgent('demo_wave.chore', 'Guide')))\n"
     "  ChoreResourceRemoveAnimatedValue('demo_wave.chore', 0, 'contribution') end\n"
     "function LineGone() print('LINE GONE') TakeRecords() KillChores() TakeRecords() end\n"
     "SubtitleSetDestroyCallback('LineGone') SubtitleSetEndSequenceCallback('LineGone')\n"
     "Attack(function()\n"
     "  for round = 1, 3 do ChorePlay('demo_speech.chore') ChorePlay('demo_wave.chore') for f = 1, 60 do Yield() end end\n"
     "end)\n",
     {"LINE GONE", "REMOVED false", "REMOVED true"}},
    // A killed chore's records stay with its controller until the frame deletes it: the chore loses
    // its agents and values meanwhile, and the controller is played and killed again.
    {"ChoreRemovalsOnceItsControllerIsKilled",
     "Attack(function()\n"
     "  local c = ChorePlay('demo_wave.chore') Yield()\n"
     "  ControllerKill(c)\n"
     "  print('REMOVED ' .. tostring(ChoreRemoveAgent('demo_wave.chore', 'Demo Actor')) .. ' ' ..\n"
     "        tostring(ChoreRemoveAgent('demo_wave.chore', 'Guide')))\n"
     "  for _, name in ipairs({'time', 'contribution'}) do ChoreResourceRemoveAnimatedValue('demo_wave.chore', 0, name) end\n"
     "  ControllerPlay(c) ControllerKill(c)\n"
     "  ChorePlay('demo_wave.chore')\n"
     "end)\n",
     {"REMOVED true true"}},
    // The dialog's own callbacks, called while its run updates, stop it, stop every run, clear the
    // dialog state and kill the controllers its lines play on. A run is deleted only once no call
    // of its own is under way.
    {"DialogStopsFromTheDialogsCallbacks",
     "function StopAll(id) print('DIALOG CALLBACK') DialogStopAll() DialogStop(id) KillChores() DialogClearRuntimeState() end\n"
     "DialogUISetNewChoiceCallback('StopAll') DialogUISetDlgBeginCallback('StopAll') DialogUISetDlgEndCallback('StopAll')\n"
     "DialogUISetItemEndCallback('StopAll') SubtitleSetCreateCallback('StopAll') SubtitleSetDestroyCallback('StopAll')\n"
     "Attack(function()\n"
     "  LanguageSetDatabase('english.langdb')\n"
     "  for round = 1, 3 do DialogRun('demo.dlg', 'Greeting') for f = 1, 40 do Yield() end end\n"
     "end)\n",
     {"DIALOG CALLBACK"}},
    // A dialog graph's lines call back while its run updates: the callbacks stop the run and kill
    // its controllers. Runs are counted references, retired after the update.
    {"GraphStopsFromItsLinesCallbacks",
     "GraphRun = -1\n"
     "function StopGraph() print('GRAPH CALLBACK') DlgStop(GraphRun) KillChores() DialogStopAll() end\n"
     "SubtitleSetCreateCallback('StopGraph') SubtitleSetDestroyCallback('StopGraph')\n"
     "SubtitleSetBeginSequenceCallback('StopGraph') SubtitleSetEndSequenceCallback('StopGraph')\n"
     "Attack(function()\n"
     "  for round = 1, 3 do GraphRun = DlgRun('demo_paths.dlog') for f = 1, 40 do Yield() end end\n"
     "end)\n",
     {"GRAPH CALLBACK"}},
    // An input handler, called while the input step walks the active maps and their mappings,
    // deletes and clears mappings, deactivates the maps, drops its handlers and unloads the maps.
    // The step locks each map it walks and reads the mappings afresh after every call.
    {"InputMapClearsFromAHandler",
     "Create('attack.imap', false, true) Create('other.imap', false, true)\n"
     "Handled = 0\n"
     "function Handle() Handled = Handled + 1 print('HANDLED')\n"
     "  InputMapperDeleteEvent('other.imap', 0) InputMapperClear('attack.imap')\n"
     "  InputMapperDeactivate('other.imap') InputMapperDeactivateAll()\n"
     "  if Handled % 2 == 0 then InputMapperRemoveHandler('attack.imap') Unload('other.imap') Unload('attack.imap') end\n"
     "end\n"
     "Attack(function()\n"
     "  for round = 1, 5 do\n"
     "    for i = 1, 5 do InputMapperAddEvent('attack.imap', 768, 0, 'Handle') InputMapperAddEvent('other.imap', 768, 0, 'Handle') end\n"
     "    InputMapperActivate('attack.imap') InputMapperActivate('other.imap')\n"
     "    InputMapperQueueEvent(768, 0) InputMapperQueueEvent(768, 0) Yield()\n"
     "  end\n"
     "end)\n",
     {"HANDLED"}},
    // A movement's end calls the done callbacks from inside the movement's own update: they stop
    // every movement, that one too, with their callbacks, and start another. The update is told
    // when its own state went meanwhile, and a stopped state leaves once its update is over.
    {"MoveStopsFromADoneCallback",
     "Moves = 0\n"
     "function Done(name) print('MOVE DONE') Moves = Moves + 1\n"
     "  if Moves < 20 then PhysicsStopAllMovingAgents(true) PhysicsStopMovingAgent('Crate', true)\n"
     "    PhysicsMoveAgentToByTime('Lamp', {x = 1, y = 0, z = 2}, 0.05, true, true) end\n"
     "end\n"
     "PhysicsSetDoneMovingCallback('Done')\n"
     "Attack(function()\n"
     "  for round = 1, 5 do\n"
     "    PhysicsMoveAgentToByTime('Crate', {x = 1, y = 0, z = 2}, 0.05, true, true)\n"
     "    PhysicsMoveAgentToByTime('TV', {x = 2, y = 0, z = 1}, 0.1, true, true)\n"
     "    for f = 1, 10 do Yield() end\n"
     "  end\n"
     "end)\n",
     {"MOVE DONE"}},
    // Finalisers that the collector runs inside the engine functions that read a container's
    // elements and a key's text (their results are allocated) remove the key and clear the set.
    // Those functions copy what they read before they allocate.
    {"KeyRemovalsFromFinalisersInsideReads",
     "Create('bag.prop', false, true) Finalised = 0\n"
     "Attack(function()\n"
     "  collectgarbage('setpause', 50) collectgarbage('setstepmul', 1000)\n"
     "  for round = 1, 40 do\n"
     "    PropertyCreate('bag.prop', 'Items', 'DCArray<String>')\n"
     "    PropertyCreate('bag.prop', 'Name', 'String', string.rep('n', 200) .. round)\n"
     "    local items = PropertyGet('bag.prop', 'Items')\n"
     "    for i = 1, 20 do ContainerInsertElement(items, string.rep('x', 200) .. i) end\n"
     "    for i = 1, 30 do getmetatable(newproxy(true)).__gc = function() Finalised = Finalised + 1\n"
     "      PropertyRemove('bag.prop', 'Items') PropertyClearKeys('bag.prop') end end\n"
     "    for i = 0, 19 do\n"
     "      pcall(ContainerGetElement, items, i) pcall(PropertyGet, 'bag.prop', 'Name')\n"
     "      local junk = {} for k = 1, 50 do junk[k] = {k} end\n"
     "    end\n"
     "    Yield()\n"
     "  end\n"
     "  print('FINALISED ' .. tostring(Finalised > 0))\n"
     "end)\n",
     {"FINALISED true"}},
    // A resource deleted while it plays leaves the cache at once (it reads as gone) and takes its
    // object along once the chore lets go of it. Its file is the game's own, which the engine
    // never deletes (false), so a load finds it again.
    {"ResourceDeleteOfAPlayingChore",
     "Attack(function()\n"
     "  ChorePlay('demo_wave.chore') Yield()\n"
     "  print('DELETED ' .. tostring(ResourceDelete('demo_wave.chore')))\n"
     "  print('LOADED AGAIN ' .. tostring(Load('demo_wave.chore') ~= nil))\n"
     "end)\n",
     {"DELETED false", "LOADED AGAIN true"}},
    // From a key callback a resource is deleted and then reverted from a file that is still there:
    // both wait for the step's end, where the revert loads into the entry the cache has just let
    // go of. The game's own file stays, so a load finds it again.
    {"RevertOfAResourceDeletedInTheSameCallback",
     "Create('attack.prop') PropertyCreate('attack.prop', 'Attack Key', 'int', 0)\n"
     "PropertyAddKeyCallback('attack.prop', 'Attack Key', function() print('KEY CALLBACK')\n"
     "  ResourceDelete('demo_logic.prop')\n"
     "  print('REVERT ' .. tostring(Revert('demo_logic.prop', 'demo_lamp.prop')))\n"
     "end)\n"
     "Attack(function()\n"
     "  SceneRemoveAll() Yield() Load('demo_logic.prop')\n"
     "  PropertySet('attack.prop', 'Attack Key', 1) Yield() Yield()\n"
     "  print('LOADED AGAIN ' .. tostring(Load('demo_logic.prop') ~= nil))\n"
     "end)\n",
     {"REVERT true", "LOADED AGAIN true"}},
    // A key callback loads the scene while the cache deletes the scene's object, whose removal
    // runs the key callbacks.
    {"ALoadWhileTheCacheDeletesTheObject",
     "Create('attack.prop') PropertyCreate('attack.prop', 'Attack Key', 'int', 0)\n"
     "PropertyAddKeyCallback('attack.prop', 'Attack Key', function() print('KEY CALLBACK') Load('demo.scene') end)\n"
     "Attack(function()\n"
     "  Load('demo.scene') SceneRemoveAll() Yield()\n"
     "  for round = 1, 3 do PropertySet('attack.prop', 'Attack Key', round) EngineFlushCache() Load('demo.scene') Yield() end\n"
     "end)\n",
     {"KEY CALLBACK"}},
    // Reverting a property set that no agent uses any more loads its parents, and those loads tidy
    // the cache while the set itself is half loaded.
    {"RevertsWhoseLoadsTidyTheCache",
     "Attack(function()\n"
     "  SceneRemoveAll() Yield() Yield()\n"
     "  for round = 1, 3 do\n"
     "    print('REVERTED ' .. tostring(Revert('demo_actor.prop')) .. ' ' .. tostring(Revert('demo_crate.prop')))\n"
     "    EngineFlushCache() Yield()\n"
     "  end\n"
     "end)\n",
     {"REVERTED true true"}},
    // The game's language database is reverted, unloaded and purged while the older dialogs' timed
    // text and a chore's line read its records: each is refused while a line holds a record, and
    // the lines read on. Switching the language lets the old database go once no line holds it.
    {"LanguageRevertsAndPurgesWhileLinesPlay",
     "function ShowText(id) local text = SubtitleGetText(id) end\n"
     "SubtitleSetCreateCallback('ShowText')\n"
     "Attack(function()\n"
     "  LanguageSetDatabase('english.langdb')\n"
     "  DialogRun('demo.dlg', 'Hint') for i = 1, 5 do Yield() end\n"
     "  Revert('english.langdb') for i = 1, 5 do Yield() end\n"
     "  Revert('english.langdb', 'french.langdb') Unload('english.langdb') EngineFlushCache()\n"
     "  for i = 1, 5 do Yield() end\n"
     "  LanguageSetDatabase('french.langdb') EngineFlushCache() for i = 1, 5 do Yield() end\n"
     "  DialogRun('demo.dlg', 'Hint') for i = 1, 5 do Yield() end\n"
     "  LanguageSetDatabase('english.langdb') EngineFlushCache() Revert('french.langdb') for i = 1, 5 do Yield() end\n"
     "  ChorePlay('demo_speech.chore') for i = 1, 5 do Yield() end\n"
     "  Revert('english.langdb') EngineFlushCache() for i = 1, 60 do Yield() end\n"
     "  print('LINES READ')\n"
     "end)\n",
     {"Cannot reload \"english.langdb\" while it is in use", "LINES READ"}},
    // A scene loaded as another scene's reference, purged with the scene that held it, then asked
    // for its camera by name, through the table a load gave and through the table of the scene
    // itself.
    {"ACameraOfAReferencedScenePurged",
     "Attack(function()\n"
     "  SceneCreate('attack.scene', 'demo_crate.prop') SceneCreate('attack_holder.scene', 'demo_crate.prop')\n"
     "  local entry = Load('attack.scene')\n"
     "  SceneAddReference('attack_holder.scene', 'attack.scene')\n"
     "  local held = SceneGetReferencedScene('attack_holder.scene', 0)\n"
     "  EngineFlushCache() Yield() Yield()\n"
     "  SceneGetCamera('attack.scene') SceneGetCamera(entry) SceneGetCamera(held)\n"
     "  SceneAddReference('demo.scene', entry) EngineFlushCache() SceneGetCamera(entry) Yield()\n"
     "  print('CAMERA ASKED ' .. tostring((SceneGetCamera(held))))\n"
     "end)\n",
     {"CAMERA ASKED nil"}},
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> positional;
    fs::path keep = fs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep" && i + 1 < argc)
            keep = argv[++i];
        else
            positional.push_back(arg);
    }
    if (positional.size() != 2) {
        std::cerr << "usage: removal_attacks <zarn> <demo folder> [--keep DIR]\n";
        return 2;
    }
    chaos::DemoRunner runner(fs::absolute(positional[0]).string(), fs::absolute(positional[1]));
    if (!runner.IsReady())
        return 2;
    int failures = 0;
    for (const Attack& attack : kAttacks) {
        const std::string script = std::string(kPrelude) + attack.script;
        const chaos::Run run = runner.RunBoot(script, kFrameLimit, chaos::kSecondsPerRun);
        if (!run.setupError.empty()) {
            std::cerr << "removal_attacks: " << run.setupError;
            return 2;
        }
        std::string missing;
        for (const char* line : attack.expected) {
            if (run.output.find(line) == std::string::npos)
                missing += std::string(", no \"") + line + "\"";
        }
        if (run.output.find("ATTACK OVER") == std::string::npos)
            missing += ", no \"ATTACK OVER\"";
        if (run.exitCode == 0 && missing.empty()) {
            std::cout << "ok   " << attack.name << "\n";
            continue;
        }
        ++failures;
        std::cout << "FAIL " << attack.name << ": "
                  << (run.exitCode < 0 ? std::string("no end within the time allowed")
                                       : "exit " + std::to_string(run.exitCode))
                  << missing << "\n"
                  << chaos::Tail(run.output, 30) << "\n"
                  << chaos::KeepFailure(keep, std::string("removal_attack_") + attack.name, script, run);
    }
    std::cout << (failures == 0 ? "every attack was survived\n" : std::to_string(failures) + " attack(s) failed\n");
    return failures == 0 ? 0 : 1;
}
