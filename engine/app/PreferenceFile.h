#pragma once
// Reading and writing a preference set as a file: the one seam between the preferences and their
// stored form. Until property sets and their serialization exist, the stored form is a small text
// ("zarn-prefs 1", then one typed key a line); a file that is not in it reads as unreadable.

#include "app/PreferenceSet.h"

#include <string>

class FileInterface;
class FileSys_Directory;

namespace PreferenceFile {

// Fills the set from the whole text; false (set untouched) when any line cannot be read.
bool Parse(const std::string& text, PreferenceSet& out);
std::string Render(const PreferenceSet& set);

// Reads through an open file.
bool Read(FileInterface& file, PreferenceSet& out);
// Writes "<name>" of the directory through a temporary file that is renamed over it only once
// complete, so a failed write never leaves a half-written preference file.
bool Write(FileSys_Directory& directory, const std::string& name, const PreferenceSet& set);

}  // namespace PreferenceFile
