#pragma once
// Connects the scripted dialogs' runtime to the code below it that cannot name it: start-up makes
// the runtime dialog-logic set, the frame updates the runs, shutdown, scene removal and a restore
// clear them, script threads waiting on a run hang their wake-ups on its end, styles ask which run
// is active, lines performed in an exchange chore learn which run they belong to, subtitles read
// whether a run is spoken, a voice played alone shows its line, the module defaults writer writes
// the dialog-choice file, a script shutdown drops the user interface's test callback, and an item's
// availability is asked of a temporary item instance. The executable calls Install once, after
// the dialog graphs' services (their shutdown then follows the runs'); it can be called again.

namespace DialogRuntimeServices {

void Install();

}  // namespace DialogRuntimeServices
