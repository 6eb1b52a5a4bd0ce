#pragma once
// A default settings file of the authoring tool, written into the tool folder's "Preferences\"
// (made when missing) as a serialized property set.

class PropertySet;

// False without a file system or a tool folder, or when the file cannot be written; the file's
// access is raised for the write and lowered again on every road out.
bool WriteToolPreferenceFile(const char* fileName, void (*fill)(PropertySet& set));
