#pragma once
// What game scripts may not do: start processes, load native code, end the process, delete or
// rename files, open files outside the game's folders or write through links (ScriptFileAccess),
// rewrite the engine's objects through the debug library (unless a tool lifted the file limit),
// read the player's environment or change the process's locale. Applied to every new state after
// its libraries are opened; script files load only through the engine's loader.

struct lua_State;

namespace ScriptSandbox {

// Runs inside the protected set-up of a state.
void Apply(lua_State* L);

} // namespace ScriptSandbox
