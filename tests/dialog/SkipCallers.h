#pragma once
// The callers a skip can come from, for the tables of skips that every kind of dialog runs: a
// subtitle callback, a key's callback, a controller's end and a script woken by its timer, each at
// the moments of a line it can reach. The Lua the tables share sets them up; a table names the
// line skipped and the line before it by what the subtitle functions tell of them.
// Header-only.

#include <string>
#include <vector>

namespace skipcallers {

enum Moment { eBegins, eMiddle, eBeforeEnds };
inline const char* const kMomentNames[] = {"begins", "middle", "ends"};

struct Caller {
    const char* name;
    std::string trigger;  // Lua: what sets the skips off
    bool afterPass;       // its call comes after the dialogs' pass of the frame
    std::vector<Moment> moments;
};

// The key is "Trig" of the property set named "<set>" in the trigger; see Script.
inline std::vector<Caller> Callers(const std::string& set)
{
    return {
        {"a subtitle callback", "Skip()", false, {eBegins, eBeforeEnds}},
        {"a key's callback", "PropertySet('" + set + "', 'Trig', PropertyGet('" + set + "', 'Trig') + 1)", true,
         {eBegins, eMiddle, eBeforeEnds}},
        {"a controller's end", "ControllerKill(ControllerFind('probe'))", false, {eBegins, eMiddle, eBeforeEnds}},
        {"a script woken by its timer", "Skip()", false, {eMiddle}},
    };
}

// Defines Skip() (skips times the call, noting the frame in skippedAt) and the subtitle callbacks
// that note when each line begins (began[what]) and set the trigger off at the moment asked
// (the globals moment, trigger, target and before); the key's callback and the controller's end
// (OnProbeEnd) call Skip(). what(id) names a line: SubtitleGetPrefix or SubtitleGetText.
inline std::string Script(const std::string& set, const std::string& what)
{
    return "PropertyCreate('" + set + "', 'Trig', 'int', 0)\n"
           "PropertyAddKeyCallback('" + set + "', 'Trig', function() Skip() end)\n"
           "local compile = loadstring or load\n"
           "function Skip() skippedAt = frame for i = 1, skips do compile(call)() end end\n"
           "function OnCreate(id) local who = " + what + "(id) began[who] = frame\n"
           "  if moment == 'begins' and who == target and not fired then fired = true compile(trigger)() end end\n"
           "function OnDestroy(id) local who = " + what + "(id)\n"
           "  if moment == 'ends' and who == before and not fired then fired = true compile(trigger)() end end\n"
           "function OnProbeEnd() Skip() end\n"
           "SubtitleSetCreateCallback('OnCreate') SubtitleSetDestroyCallback('OnDestroy')";
}

// The globals of one cell.
inline std::string Cell(const Caller& caller, Moment moment, const char* call, int skips, const std::string& target,
                        const std::string& before)
{
    return std::string("began = {} fired = false skippedAt = -1 skips = ") + std::to_string(skips) + " call = [[" +
           call + "]] trigger = [[" + caller.trigger + "]] moment = '" + kMomentNames[moment] + "' target = [[" +
           target + "]] before = [[" + before + "]]";
}

} // namespace skipcallers
