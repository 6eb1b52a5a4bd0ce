#pragma once
// What the rooms above ask of the user's storage outside a save: the platform's storage-access
// bracket around their file work (a script reading or writing the user's files) and the writing
// of the preference files.

// Opens the bracket when made and closes it when it goes, on every road out.
class StorageAccessScope {
public:
    StorageAccessScope();
    ~StorageAccessScope();
    StorageAccessScope(const StorageAccessScope&) = delete;
    StorageAccessScope& operator=(const StorageAccessScope&) = delete;
};

// Writes the game's preference files; false when they could not be written.
bool SavePreferenceFiles();
