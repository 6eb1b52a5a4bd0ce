#pragma once
// Reading and writing a preference set as a file: the one seam between the preferences and their
// stored form, a stored property set (MetaStream). Keys of a type a preference never holds are
// left out, with a console line. A readable text form ("zarn-prefs 1", then one typed key a
// line) stays for tests and for looking at a set.

#include "app/preferences/PreferenceSet.h"

#include <string>

class FileInterface;
class FileSys_Directory;

namespace PreferenceFile {

// The text form: fills the set from the whole text; false (set untouched) when any line cannot
// be read. Render names a key that came without a name by its symbol's number.
bool Parse(const std::string& text, PreferenceSet& out);
std::string Render(const PreferenceSet& set);

// Reads a stored set from an open file, which it closes; false (set untouched) when the file is
// not a stored property set or is damaged.
bool Read(FileInterface* file, PreferenceSet& out);
// Writes "<name>" in the directory (which the file system must hold) through a temporary file
// that is renamed over it only once complete, so a failed write never leaves a half-written
// preference file. A file this run wrote with the same values, and that still has the times it
// had after that write, already holds them: it is left as it is (true).
bool Write(FileSys_Directory& directory, const std::string& name, const PreferenceSet& set);

}  // namespace PreferenceFile
