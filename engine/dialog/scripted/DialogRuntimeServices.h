#pragma once
// What the code below the scripted dialogs' runtime asks of it (the wiring hands it these): scene
// removal ends the runs, script threads waiting on a run hang their wake-ups on its end, styles ask
// which run is active, lines performed in an exchange chore learn which run they belong to and
// whether it is spoken, a voice played alone shows its line, and the engine's start-up, frame,
// restore of a save, script restart and shutdown drive the manager. Install makes the user interface,
// so that it joins the frame's periodic list; the engine's install path calls it, and it can be
// called again.

#include <cstdint>

class FunctionBase;
class String;

namespace DialogRuntimeServices {

void Install();

// What removing every scene does to the runs: texts first, then the runs, which end as a stop
// ends them, since the scripts waiting for them go on living.
void ResetDialogs();
// Appends the callback to the run's end callbacks; false (callback not taken) when no run has
// the identifier.
bool AddEndCallback(int id, FunctionBase* callback);
// Removes the callback bound like probe when the run still exists.
void RemoveEndCallback(int id, const FunctionBase& probe);
// Whether a run of the identifier exists (started or waiting to) and has not ended: a thread
// waiting for a run that went without its end callbacks (stopped before it started, dropped for
// another) is woken by the script frame once this says false.
bool IsRunning(int id);
// The run whose exchange chore is being made; -1 when none.
int32_t GetCurrentDialogInstanceID();
// Whether the run is spoken (1) or not (0); false when no run has the identifier.
bool GetDialogInstanceFlagByte(int32_t id, uint8_t& flagByte);
// The running dialog's identifier (-1 when none), which styles ask.
int32_t GetActiveDialogID();

// The manager's start-up (its runtime dialog-logic set) and its ClearAllDialogs: every run goes
// without its end callbacks, the dialog graphs' runs with them. (The frame calls
// DialogManager::Update itself.)
void InitRuntimeDialogLogic();
void ClearAllDialogs();
// The scripts that set the user interface's test callback are gone.
void ClearDialogUICallbacks();
// The engine's shutdown: the older dialogs shut down first; the graphs' runs are retired with
// their idle groups.
void ShutdownDialogs();

}  // namespace DialogRuntimeServices
