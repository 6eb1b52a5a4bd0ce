// What the engine keeps for itself in the script state (object tables, metatables, cached names,
// threads, callbacks) is out of the scripts' reach: a script that writes every small integer key of
// its globals, the reference free list's included, changes nothing the engine uses, then or at
// shutdown.
#include "EngineScriptFixture.h"

#include <string>

namespace {

using ScriptReferencesTest = EngineScriptFixture;

const char* const kOverwriteAll = "for i = 0, 600 do rawset(_G, i, 0) end";

}  // namespace

TEST_F(ScriptReferencesTest, ScriptsCannotOverwriteWhatTheEngineKeeps)
{
    // References taken before and after the overwrite.
    ASSERT_EQ(Run("type(GetPreferences())"), "table");
    Run("function Kept() end ThreadStart(function() Yield() end)");
    Run(kOverwriteAll);
    const struct {
        const char* chunk;
        const char* expected;
    } steps[] = {
        {"type(GetPreferences())", "table"},
        {"GetPreferences() == GetPreferences()", "true"},
        {"GetPreferences()['No Such Key']", "nil"},
        {"local v = Vector(1, 2, 3) return v.x, v.y, v.z", "1,2,3"},
        {"local v = VectorAdd(Vector(1, 2, 3), Vector(1, 1, 1)) return v.x, v.y, v.z", "2,3,4"},
        {"type(ThreadStart(function() Yield() end))", "table"},
        {"rawget(_G, 1)", "0"},
    };
    for (const auto& step : steps)
        EXPECT_EQ(Run(step.chunk), step.expected) << step.chunk;
    // Once more, now that new references have been taken since; the shutdown that follows
    // releases every one of them.
    Run(kOverwriteAll);
    EXPECT_EQ(Run("type(GetPreferences())"), "table");
}
