// The tool's note settings file with its defaults.
#include "app/preferences/EngineSettingNames.h"
#include "app/notes/Note.h"
#include "app/preferences/ToolPreferenceFile.h"
#include "foundation/Rect.h"
#include "meta/MetaFoundationTypes.h"
#include "resources/PropertySet.h"

namespace {

// Called back by WriteToolPreferenceFile to fill the set. The Symbols are made during the call
// from String constants defined in another source file, so this must not run before static
// initialisation has constructed them.
void FillNotePrefs(PropertySet& set)
{
    set.SetKeyValue(Symbol(EngineSettingNames::kNoteUserName), String());
    set.SetKeyValue(Symbol(EngineSettingNames::kNoteCurrentCategory), String());
    set.SetKeyValue(Symbol(EngineSettingNames::kNoteFilterByCategory), false);
    set.SetKeyValue(Symbol(EngineSettingNames::kNoteEditorPosition), Rect(100, 600, 100, 450));
}

} // namespace

bool WriteDefaultNotePrefs() { return WriteToolPreferenceFile("tool_note.prop", FillNotePrefs); }
