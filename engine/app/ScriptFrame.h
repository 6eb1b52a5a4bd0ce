#pragma once
// The engine's calls into the script manager that it does not offer yet: the script frame and
// named calls of script functions. Until script threads exist, the frame starts a queued script in
// a new state and runs it to its end; a script that fails to load or raises an error (reported
// under "ScriptError" by the script manager) ends the run with a failure exit code, so that a game
// whose boot script is broken does not sit with an empty window.

#include "foundation/String.h"

namespace ScriptFrame {

void QueueScript(const String& fileName);
void Update(float frameTime);
bool IsFunctionDefined(const String& name);
void CallFunction(const String& name);
void Initialize();
void Shutdown();

}  // namespace ScriptFrame

// Makes sure the engine's own script functions are linked into the program.
void LinkEngineScriptFunctions();
