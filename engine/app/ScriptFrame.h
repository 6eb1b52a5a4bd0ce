#pragma once
// The engine's calls into the script manager: the script frame and named calls of script
// functions. The frame starts a queued script in a new state, with the "loaded" flag it was queued
// with. When the boot script (the one the engine queues for the run) fails to load or raises an
// error, the run ends with a failure exit code, so that a game whose boot script is broken does not
// sit with an empty window; a script the game queues later that fails is reported under
// "ScriptError" and skipped.
//
// Initialize also sets the scripts' memory limit from the setting "Script Memory Limit" under the
// install key: a whole number of megabytes (1024 when missing or unusable).

#include "foundation/String.h"

namespace ScriptFrame {

void QueueScript(const String& fileName);
void Update(float frameTime);
bool IsFunctionDefined(const String& name);
void CallFunction(const String& name);
void Initialize();
void Shutdown();
// The preferences as the script manager reads them (the wiring hands it this): the value's text;
// false when there is no such preference.
bool ReadPreference(const char* key, String& value);

}  // namespace ScriptFrame

// Makes sure the engine's own script functions are linked into the program.
void LinkEngineScriptFunctions();
