#pragma once
// The engine's calls into the script manager: the script frame, named calls of script functions,
// and the end of the scripts with what they left in the rooms above. The frame starts a queued
// script in a new state, with the "loaded" flag it was queued with. When the boot script (the one
// the engine queues for the run) fails to load or raises an error, the run ends with a failure exit
// code, so that a game whose boot script is broken does not sit with an empty window; a script the
// game queues later that fails is reported under "ScriptError" and skipped.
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
// The engine's shutdown of the scripts: the queued script is forgotten, then ShutdownScripts.
void Shutdown();

// What the scripts left above them goes while their state can still run the callbacks that this
// calls: lines stop (their end callbacks run), the dialog interface's callbacks go, the game's
// InputMapperDeactivateAll runs when it defines one and the input handlers go, the subtitle and
// rollover callbacks go, the script objects go and the controllers only they held.
void TakeDownWhatScriptsLeft();
// The scripts stop acting before the world they act on goes (a restore, a new game, a restart, a
// quit): every thread ends where it stands, and no script function a callback holds is called
// again, so closing scenes runs none of the old game's code (an agent's destroy callback).
void StopScriptsActing();
// TakeDownWhatScriptsLeft, then the state closes and the controllers its finalisers let go of go.
// Every end of the scripts takes this road: a restart, a restore, a script the game queues.
void ShutdownScripts();

}  // namespace ScriptFrame
