#pragma once
// The least script manager that lets a game start: queued scripts run once, on the first script
// frame, in one script state that offers "print" (to "ScriptOutput"), "GetPreferences" (the
// preference set, read by key) and "EngineQuit". It stands behind ScriptSeams until the script
// manager takes its place. A script that fails to load or raises an error is reported under
// "ScriptError" and ends the run with a failure exit code.

#include "foundation/String.h"

namespace BootScript {

void QueueScript(const String& fileName);
void Update(float frameTime);
bool IsFunctionDefined(const String& name);
void CallFunction(const String& name);
// Closes the state and forgets queued scripts (engine shutdown).
void Shutdown();

}  // namespace BootScript
