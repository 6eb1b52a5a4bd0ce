// Script call fuzz: for each seed, a boot script that calls functions drawn from every function the
// engine registers for scripts (the list the script reference is made from) with arguments of every
// kind: numbers (NaN, infinities, the ends of the 32-bit range, and ordinary values that single
// precision keeps apart), texts (resource names of every extension, live and missing, agent names,
// paths, empty, long, with a NUL), tables, nil, booleans, functions, and values earlier calls gave
// back (live and deleted agents, scenes, chores, controllers, threads, resources gone from the
// cache). The calls are spread over many frames of a real run of the zarn executable (--headless, on
// a fresh copy of the demo game), some in their own threads so that the waiting functions wait, and
// some from callbacks the engine calls back; and every frame a revert, an unload or a flush of the
// cache over resources of every type, while dialog lines, chores and the movie play, and a scene with
// a referenced scene is added, removed and purged while its agent makes itself again from its own
// destroy callback. A seed passes when the run prints its last line and ends with exit code 0, with
// no sanitizer report.
//
//   usage: script_call_fuzz <zarn> <demo folder> [first seed [last seed]] [--calls N] [--frames N]
//                           [--only NAME,...] [--keep DIR] [--show] [--trace]
//
// ctest runs a handful of fixed seeds, and the seeds that once found a fault. Many more seeds, by
// hand (under the asan build, three at a time), e.g.
//
//   seq 1000 1300 | xargs -P3 -I{} build/asan/tests/chaos/script_call_fuzz build/asan/apps/zarn/zarn samples/demo {}
//
// (the asan run needs the environment the asan test preset sets: LD_PRELOAD=libEGL.so.1,
// ASAN_OPTIONS=verify_asan_link_order=0 and LSAN_OPTIONS=suppressions=tests/lsan.supp). A failing
// seed's script and output are kept in the folder given with --keep (the system's temporary folder
// otherwise) and named on the last lines; --show prints a seed's script instead of running it, and
// --only draws from the named functions alone, and --trace prints each call's number and each
// frame's as it comes (to narrow a failure down).
#include "DemoRuns.h"

#include "meta/MetaClassDescription.h"
#include "meta/MetaTypeRegistration.h"
#include "script/ScriptRegistration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kCallsDefault = 2000;  // calls per seed
constexpr int kFramesDefault = 100;  // frames they are spread over
constexpr int kPoolSize = 48;        // values kept from earlier calls
constexpr int kMaxArguments = 6;
constexpr int kVocabularyLive = 6;     // of the demo's files
constexpr int kVocabularyMissing = 3;  // of no file

// Functions that end or replace the run by design, or reach outside the engine: drawing them would
// end every seed early, or start the system's programs.
const char* const kNeverDrawn[] = {
    "EngineQuit",      // quits
    "LoadGame",        // restores a save: the running scripts go
    "NewGame",         // starts the game afresh: the running scripts go
    "LoadScript",      // starts a script in a fresh script state: the running scripts go
    "Execute",         // opens files and addresses with the system's programs
    "ResetSystemHardware",  // restarts the engine
    "ThreadSleepAll",  // puts the fuzz's own driver to sleep for good
};

const char* const kAgents[] = {"Crate", "Lamp", "TV", "Doorway", "Toon Box", "Room", "Camera", "FuzzAgent", "FuzzGone"};
// Texts that are no resource name: paths that try to leave the game, markup, numbers, odd bytes.
const char* const kTexts[] = {"", " ", "x", "Chaos Key", "Demo Chapter", "D3D Mesh", "Position", "english",
                              "../outside.prop", "..\\\\outside.lua", "/etc/passwd", "C:\\\\x.prop",
                              "a:b|c?*", "%s%n%d", "12", "-1", "0x10", "nan", "1e999", "a\\0b",
                              "\\255\\254", "FuzzCallback", "FuzzCallback()", "print(\"fuzz\")"};

int Between(std::mt19937& random, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

template <class T>
const T& Pick(std::mt19937& random, const std::vector<T>& items)
{
    return items[size_t(Between(random, 0, int(items.size()) - 1))];
}

template <size_t N>
const char* Pick(std::mt19937& random, const char* const (&items)[N])
{
    return items[size_t(Between(random, 0, int(N) - 1))];
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A float's value written so that Lua reads back the same float.
std::string FloatText(float value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

// What every seed draws from.
struct Catalog {
    std::vector<std::string> mFunctions;  // registered names, less kNeverDrawn
    std::vector<std::string> mLiveNames;  // the demo's files
    std::vector<std::string> mMissingNames;  // one of every extension, of no file
    std::vector<std::string> mChores;  // the demo's chores
};

std::set<std::string> Extensions()
{
    Meta::InitializeTypes();
    std::set<std::string> extensions;
    for (MetaClassDescription* d = Meta::GetRegistryHead(); d != nullptr; d = d->mpNext) {
        if (d->mpExt != nullptr && d->mpExt[0] != '\0')
            extensions.insert(d->mpExt);
    }
    for (const char* sound : {"wav", "vox", "aud", "ogg", "lua", "zip", "save", "bundle"})
        extensions.insert(sound);
    return extensions;
}

Catalog MakeCatalog(const fs::path& demo, const std::vector<std::string>& only)
{
    Catalog catalog;
    const std::set<std::string> never(std::begin(kNeverDrawn), std::end(kNeverDrawn));
    std::set<std::string> names;
    for (ScriptFunctionGroup* group = ScriptFunctionGroup::GetList(); group != nullptr; group = group->next)
        for (ScriptRegistration* record = group->head; record != nullptr; record = record->mpNext)
            names.insert(record->mName);
    for (const std::string& name : names) {
        if (never.count(name) == 0 && (only.empty() || std::find(only.begin(), only.end(), name) != only.end()))
            catalog.mFunctions.push_back(name);
    }
    std::error_code error;
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(demo / "Pack" / "default", error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.find('.') != std::string::npos && name.find('\'') == std::string::npos)
            files.insert(name);
    }
    catalog.mLiveNames.assign(files.begin(), files.end());
    for (const std::string& name : catalog.mLiveNames) {
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".chore") == 0)
            catalog.mChores.push_back(name);
    }
    for (const std::string& extension : Extensions())
        catalog.mMissingNames.push_back("fuzz_missing." + extension);
    return catalog;
}

std::string Number(std::mt19937& random)
{
    switch (Between(random, 0, 9)) {
    case 0: {
        static const char* const kSpecial[] = {"(0/0)", "(1/0)", "(-1/0)", "2147483648", "-2147483648", "2147483647",
                                               "4294967296", "-4294967296", "1e30", "-1e30", "1e-30", "-0"};
        return Pick(random, kSpecial);
    }
    case 1: case 2: case 3: return std::to_string(Between(random, -2, 12));  // counts and indices
    case 4: return std::to_string(Between(random, -1000, 100000));
    case 5: return FloatText(float(Between(random, -4000, 4000)) / 8.0f);
    case 6: return FloatText(std::ldexp(float(Between(random, 1, 1 << 20)), Between(random, -30, 30)));
    case 7: return FloatText(float(Between(random, 0, 1000)) / 1000.0f);  // fractions, contributions
    case 8: return std::to_string(Between(random, 0, 1) == 0 ? 768 : Between(random, 1, 600));  // codes
    default: return std::to_string(Between(random, 0, 4));
    }
}

// The names one seed uses most: a few, so that its calls meet on the same resources (one makes or
// frees what another uses) rather than each on its own.
struct Vocabulary {
    std::vector<std::string> mNames;
};

Vocabulary MakeVocabulary(std::mt19937& random, const Catalog& catalog)
{
    Vocabulary vocabulary;
    for (int i = 0; i < kVocabularyLive; ++i)
        vocabulary.mNames.push_back(Pick(random, catalog.mLiveNames));
    for (int i = 0; i < kVocabularyMissing; ++i)
        vocabulary.mNames.push_back(Pick(random, catalog.mMissingNames));
    return vocabulary;
}

std::string Text(std::mt19937& random, const Catalog& catalog, const Vocabulary& vocabulary)
{
    switch (Between(random, 0, 11)) {
    case 0: case 1: case 2: case 3: return Quoted(Pick(random, vocabulary.mNames));
    case 4: return Quoted(Pick(random, catalog.mLiveNames));
    case 5: return Quoted(Pick(random, catalog.mMissingNames));
    case 6: return Quoted(Pick(random, catalog.mChores));
    case 7: case 8: return Quoted(Pick(random, kAgents));
    case 9: return "string.rep('n', " + std::to_string(Between(random, 100, 5000)) + ")";
    default: return Quoted(Pick(random, kTexts));
    }
}

std::string Table(std::mt19937& random)
{
    static const char* const kTables[] = {
        "{}", "{x = 1, y = 2, z = 3}", "{x = (0/0), y = (1/0), z = -2147483648}", "{1, 2, 3}", "{0.5, 0.5}",
        "{r = 1, g = 0.5, b = 0, a = 1}", "{'Crate', 'Lamp'}", "{{}, {x = 1}}", "{x = 'a', y = {}, z = nil}",
        "setmetatable({}, {__index = function() error('fuzz index') end})",
        "setmetatable({}, {__index = function(t, k) return FuzzPick(1) end})",
        "{[1] = 'demo_wave.chore', [2] = 100, n = 2}", "{min = 0, max = 1}", "{FuzzPick(2), FuzzPick(5)}",
    };
    return Pick(random, kTables);
}

std::string Argument(std::mt19937& random, const Catalog& catalog, const Vocabulary& vocabulary)
{
    switch (Between(random, 0, 15)) {
    case 0: case 1: case 2: return Number(random);
    case 3: case 4: case 5: case 6: return Text(random, catalog, vocabulary);
    case 7: case 8: case 9: case 10: return "FuzzPick(" + std::to_string(Between(random, 1, kPoolSize)) + ")";
    case 11: return Table(random);
    case 12: return "nil";
    case 13: return Between(random, 0, 1) ? "true" : "false";
    case 14: {
        static const char* const kFunctions[] = {"FuzzCallback", "function() end", "function() error('fuzz') end",
                                                 "print", "FuzzCallback"};
        return Pick(random, kFunctions);
    }
    default: return Between(random, 0, 1) ? "FuzzPick(1)" : "nil";
    }
}

bool Waits(const std::string& name)
{
    return name.find("Wait") != std::string::npos || name.find("Sleep") != std::string::npos ||
           name == "Yield" || name == "ThreadStart";
}

// The values calls are given that earlier calls did not make: live and deleted objects of each kind.
const char kSetup[] = R"(
function FuzzSetup()
  local function try(f) local ok, a = pcall(f) if ok then FuzzKeep(a) end end
  for _, name in ipairs({'Crate', 'Lamp', 'TV', 'Doorway', 'Camera', 'Room'}) do try(function() return AgentFind(name) end) end
  try(function() return AgentGetProperties('Crate') end)
  try(function() return GetPreferences() end)
  for _, name in ipairs({'demo.scene', 'demo_wave.chore', 'demo.dlg', 'demo_paths.dlog', 'demo_actor.prop', 'demo_box.d3dmesh', 'demo_checker.d3dtx', 'demo.wbox'}) do
    try(function() return Load(name) end)
  end
  try(function() local a = AgentCreate('FuzzAgent', 'demo_crate.prop') return a end)
  try(function() local a = AgentCreate('FuzzGone', 'demo_crate.prop') AgentDestroy(a) return a end)
  try(function() return ChorePlay('demo_talk.chore') end)
  try(function() local c = ChorePlay('demo_wave.chore') ControllerKill(c) return c end)
  try(function() return ThreadStart(function() end) end)
  try(function() return ThreadStart(function() while true do Yield() end end) end)
  try(function() Create('fuzz_gone.prop') local r = Load('fuzz_gone.prop') Unload(r) ResourceDelete('fuzz_gone.prop') UnloadAll() return r end)
  try(function() return DialogRun('demo.dlg', 'Greeting') end)
  try(function() return SaveLoadGetRuntimeProperties('fuzz_runtime.prop') end)
  try(function() SceneCreate('fuzz_cellar.scene', 'demo_crate.prop') SceneCreate('fuzz_room.scene', 'demo_crate.prop')
    SceneAddReference('fuzz_room.scene', 'fuzz_cellar.scene') return Load('fuzz_room.scene') end)
end
-- An agent that makes itself again in its scene from its own destroy callback, kept by the scene
-- or not in turn; the scene is added, removed and purged over and over (FuzzRoom), and the random
-- calls reach the agent too.
FuzzPhoenixKept = false
function FuzzRemake()
  FuzzPhoenixKept = not FuzzPhoenixKept
  local origin = {x = 0, y = 0, z = 0}
  local ok, a = pcall(AgentCreate, 'FuzzPhoenix', 'demo_crate.prop', origin, origin, 'fuzz_room.scene', false, not FuzzPhoenixKept)
  if ok and a then FuzzKeep(a) pcall(AgentAddOnDestroyCallback, a, FuzzPhoenixDestroyed) end
end
function FuzzPhoenixDestroyed() FuzzRemake() FuzzCallback() end
function FuzzRoom(frame)
  local step = frame % 8
  if step == 1 then pcall(SceneAdd, 'fuzz_room.scene')
  elseif step == 2 or step == 5 then pcall(FuzzRemake)
  elseif step == 4 then pcall(SceneRemove, 'fuzz_room.scene')
  elseif step == 6 then pcall(EngineFlushCache) end
end
)";

std::string BootScript(uint32_t seed, int calls, int frames, bool trace, const Catalog& catalog)
{
    std::mt19937 random(seed);
    const Vocabulary vocabulary = MakeVocabulary(random, catalog);
    std::ostringstream s;
    s << "-- Script call fuzz, seed " << seed << ": written by tests/chaos/ScriptCallFuzz.cpp.\n"
      << "FuzzPool = {} FuzzPoolNext = 0 FuzzBudget = 0 FuzzDepth = 0 FuzzCursor = 0\n"
      << "function FuzzKeep(v)\n"
      << "  if v ~= nil and v ~= FuzzDriver then FuzzPoolNext = FuzzPoolNext % " << kPoolSize
      << " + 1 FuzzPool[FuzzPoolNext] = v end\n"
      << "end\n"
      << "function FuzzPick(k) local n = #FuzzPool if n == 0 then return nil end return FuzzPool[(k - 1) % n + 1] end\n"
      << "function FuzzCall(i)\n"
      << (trace ? "  print('FUZZ CALL ' .. i)\n" : "")
      << "  local ok, a, b = pcall(C[i]) if ok then FuzzKeep(a) FuzzKeep(b) end\n"
      << "end\n"
      // What the engine calls back does one more call, within the frame's budget.
      << "function FuzzCallback()\n"
      << "  if FuzzDepth < 2 and FuzzBudget > 0 then\n"
      << "    FuzzBudget = FuzzBudget - 1 FuzzDepth = FuzzDepth + 1\n"
      << "    FuzzCursor = FuzzCursor % #C + 1 FuzzCall(FuzzCursor)\n"
      << "    FuzzDepth = FuzzDepth - 1\n"
      << "  end\n"
      << "end\n"
      << "function FuzzTimeScale(...) SetTimeScale(...) SetTimeScale(1) end\n"
      << kSetup << "C = {}\n";
    for (int i = 1; i <= calls; ++i) {
        const std::string& name = Pick(random, catalog.mFunctions);
        std::string call = name + "(";
        for (int n = Between(random, 0, kMaxArguments), a = 0; a < n; ++a) {
            // The first argument is most often what the function acts on: a name or an object.
            const int kind = a == 0 ? Between(random, 0, 9) : 9;
            call += a == 0 ? "" : ", ";
            call += kind < 5   ? Text(random, catalog, vocabulary)
                    : kind < 8 ? "FuzzPick(" + std::to_string(Between(random, 1, kPoolSize)) + ")"
                               : Argument(random, catalog, vocabulary);
        }
        call += ")";
        // A stopped game clock stops every script thread, the fuzz's driver too: it runs on after one
        // call at the scale asked for.
        if (name == "SetTimeScale")
            call = "FuzzTimeScale(" + call.substr(name.size() + 1);
        // Waiting needs a thread of its own; now and then any call gets one.
        const bool threaded = Between(random, 0, Waits(name) ? 3 : 11) < 2;
        if (threaded)
            s << "C[" << i << "] = function() return ThreadStart(function() " << call << " end) end\n";
        else
            s << "C[" << i << "] = function() return " << call << " end\n";
    }
    // Each frame the cache also lets go of something while lines, chores and the movie play: a
    // revert, an unload or a whole flush, over resources of every type. Drawn apart from the calls,
    // so that a seed's calls stay what they were.
    std::mt19937 churnRandom(seed ^ 0x9e3779b9u);
    s << "FuzzChurn = {\n";
    for (int frame = 1; frame <= frames; ++frame) {
        const std::string name = Quoted(Pick(churnRandom, catalog.mLiveNames));
        switch (Between(churnRandom, 0, 3)) {
        case 0: s << "  function() return Revert(" << name << ") end,\n"; break;
        case 1:
            s << "  function() return Revert(" << name << ", " << Quoted(Pick(churnRandom, catalog.mLiveNames))
              << ") end,\n";
            break;
        case 2: s << "  function() return Unload(" << name << ") end,\n"; break;
        default: s << "  function() return EngineFlushCache() end,\n"; break;
        }
    }
    s << "}\n"
      << "function FuzzPlay(frame)\n"
      << "  if frame % 10 ~= 1 then return end\n"
      << "  pcall(DialogRun, 'demo.dlg', 'Hint') pcall(ChorePlay, 'demo_speech.chore') pcall(ChorePlay, 'demo_wave.chore')\n"
      << "  pcall(AgentSetProperty, 'TV', 'Movie playing', true)\n"
      << "end\n";
    s << "SceneOpen('demo.scene')\n"
      << "FuzzDriver = ThreadStart(function()\n"
      << "  Yield()\n"
      << "  pcall(FuzzSetup)\n"
      << "  local i = 0\n"
      << "  for frame = 1, " << frames << " do\n"
      << "    FuzzBudget = 8 FuzzDepth = 0\n"
      << "    FuzzPlay(frame) FuzzRoom(frame)\n"
      << "    while i < " << calls << " and i < frame * " << calls << " / " << frames << " do i = i + 1 FuzzCall(i) end\n"
      << "    pcall(FuzzChurn[frame])\n"
      << (trace ? "    print('FUZZ FRAME ' .. frame)\n" : "")
      << "    Yield()\n"
      << "  end\n"
      << "  FuzzBudget = 0\n"
      << "  print('FUZZ SURVIVED " << seed << "')\n"
      << "  EngineQuit()\n"
      << "end)\n";
    return s.str();
}

std::vector<std::string> SplitNames(const std::string& list)
{
    std::vector<std::string> names;
    std::stringstream in(list);
    for (std::string name; std::getline(in, name, ',');) {
        if (!name.empty())
            names.push_back(name);
    }
    return names;
}

const char kUsage[] =
    "usage: script_call_fuzz <zarn> <demo folder> [first seed [last seed]] [--calls N] [--frames N]\n"
    "                        [--only NAME,...] [--keep DIR] [--show] [--trace]\n"
    "Runs the demo game once per seed with a boot script of random calls to the engine's script\n"
    "functions; a seed fails when the run does not print its last line, ends with another code than 0\n"
    "or reports a sanitizer error. Many seeds by hand, three at a time:\n"
    "  seq 1000 1300 | xargs -P3 -I{} script_call_fuzz <zarn> <demo folder> {}\n";

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> positional;
    int calls = kCallsDefault;
    int frames = kFramesDefault;
    fs::path keep = fs::temp_directory_path();
    std::vector<std::string> only;
    bool show = false;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--show")
            show = true;
        else if (arg == "--trace")
            trace = true;
        else if (arg == "--calls" && i + 1 < argc)
            calls = std::atoi(argv[++i]);
        else if (arg == "--frames" && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else if (arg == "--only" && i + 1 < argc)
            only = SplitNames(argv[++i]);
        else if (arg == "--keep" && i + 1 < argc)
            keep = argv[++i];
        else
            positional.push_back(arg);
    }
    if (positional.size() < 2 || calls <= 0 || frames <= 0) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string zarn = fs::absolute(positional[0]).string();
    const fs::path demo = fs::absolute(positional[1]);
    const uint32_t first = positional.size() > 2 ? uint32_t(std::strtoul(positional[2].c_str(), nullptr, 10)) : 1;
    const uint32_t last = positional.size() > 3 ? uint32_t(std::strtoul(positional[3].c_str(), nullptr, 10)) : first;
    const Catalog catalog = MakeCatalog(demo, only);
    if (catalog.mFunctions.empty() || catalog.mLiveNames.empty() || catalog.mChores.empty()) {
        std::cerr << "script_call_fuzz: no functions to draw from, or no demo files in " << demo << "\n";
        return 2;
    }
    if (show) {
        for (uint32_t seed = first; seed <= last && seed >= first; ++seed)
            std::cout << BootScript(seed, calls, frames, trace, catalog) << "\n";
        return 0;
    }

    chaos::DemoRunner runner(zarn, demo);
    if (!runner.IsReady())
        return 2;
    // The frame limit ends a run whose driver died.
    const int failures = chaos::RunSeeds(runner, "script_call_fuzz", "FUZZ SURVIVED", first, last, frames * 4 + 200,
                                         chaos::kSecondsPerRun, keep, [&](uint32_t seed) {
                                             return BootScript(seed, calls, frames, trace, catalog);
                                         });
    if (failures < 0)
        return 2;
    return failures == 0 ? 0 : 1;
}
