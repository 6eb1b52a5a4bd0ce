#pragma once
// What text render objects ask of the scripted dialogs' resource (the wiring hands it this): a text
// of a dialog file, by name.

class HandleBase;
class String;

namespace DialogResourceServices {

// The text of the dialog file's text element with that name, as a text object shows it (markup
// taken out); false when the handle names no dialog file (a resource of another type is not read
// as one), the file does not load or holds no text of that name.
bool LookUpText(const HandleBase& file, const String& name, String& text);

}  // namespace DialogResourceServices
