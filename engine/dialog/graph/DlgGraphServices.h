#pragma once
// What the code below the dialog graphs asks of them (the wiring hands it these): the language
// databases find graph databases and their graphs' names, the writer of the agent modules'
// default files writes the choice-presentation set, and the engine's start-up starts the manager
// and attaches the dialog preferences' callbacks. Install makes the manager, so that it joins
// the frame's periodic list; the engine's install path calls it, and it can be called again.

#include "foundation/String.h"

class LanguageDB;
class PropertySet;

namespace DlgGraphServices {

void Install();

// The language database of the graph of that name, when the graph is loaded; null otherwise.
LanguageDB* GraphLanguageDB(const String& graphName);
// The name of the graph that owns the database; empty when no graph does.
String OwnerDlgName(const LanguageDB& database);

// "module_dlg_choice_presentation.prop" under "Properties\Modules\" of the game data, with an
// empty "Choice Display Text" line and an empty "Choice Icon" texture; writable while written,
// read-only after. False when it could not be written.
bool WriteDlgChoicePresentationProps();

// The manager's Initialize.
void InitializeDlgManager();
// DlgPreferences::AttachCallbacks, for start-up, which does not ask whether both were attached.
void AttachDialogPrefCallbacks(PropertySet& prefs);

} // namespace DlgGraphServices
