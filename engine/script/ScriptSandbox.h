#pragma once
// What game scripts may not do: start processes, load native code, end the process, delete or
// rename files, or open files outside the game's folders (ScriptFileAccess). Applied to every new
// state after its libraries are opened; script files load only through the engine's loader.

struct lua_State;

namespace ScriptSandbox {

// Runs inside the protected set-up of a state.
void Apply(lua_State* L);

} // namespace ScriptSandbox
