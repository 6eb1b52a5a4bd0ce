#pragma once
// Connects the dialog graphs to the code below them that cannot name them: the language
// databases find graph databases and their graphs' names, the writer of the agent modules'
// default files writes the choice-presentation set, and start-up and shutdown reach the dialog
// preferences, the game-logic set and the manager. Start-up calls Install once; it can be called
// again.

namespace DlgGraphServices {

void Install();

// "module_dlg_choice_presentation.prop" under "Properties\Modules\" of the game data, with an
// empty "Choice Display Text" line and an empty "Choice Icon" texture; writable while written,
// read-only after. False when it could not be written.
bool WriteDlgChoicePresentationProps();

} // namespace DlgGraphServices
