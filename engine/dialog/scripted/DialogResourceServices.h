#pragma once
// Connects the scripted dialogs' resource to the code below it that cannot name it: start-up
// creates the element kinds' default property sets through it, and text render objects resolve a
// text of a dialog file by name. Start-up calls Install once; it can be called again.

class DialogResource;
class String;
template <class T>
class Handle;

namespace DialogResourceServices {

void Install();

// The text of the dialog file's text element with that name (markup still in); false when the
// file does not load or holds no text of that name.
bool LookUpText(const Handle<DialogResource>& file, const String& name, String& text);

}  // namespace DialogResourceServices
