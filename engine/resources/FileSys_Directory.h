#pragma once
// A place where named files can be found and created. Paths are kept in the engine's form,
// lower-cased and ending in a backslash; names given to a directory are relative to it (only the
// part after the last separator is used).

#include "foundation/String.h"

#include <cstdint>

class FileInterface;

class FileSys_Directory {
public:
    enum : uint32_t { kFlagUnavailable = 0x8 };

    FileSys_Directory() = default;
    FileSys_Directory(const FileSys_Directory&) = delete;
    FileSys_Directory& operator=(const FileSys_Directory&) = delete;
    virtual ~FileSys_Directory();

    // Mode 1 creates or truncates for writing, 2 reads; null when unavailable or on failure.
    virtual FileInterface* OpenFile(const String& name, int mode) = 0;
    virtual bool HasFile(const String& name) = 0;
    virtual bool DeleteFile(const String& name) = 0;
    // Renames a file of this directory, replacing any file of the new name in one step, so that a
    // reader sees either the old or the new content.
    virtual bool RenameFile(const String& name, const String& newName) = 0;
    virtual bool MakeCurrent() { return true; }

    // Closes the file, destroys it and returns what the close returned (false for null).
    bool CloseAndDeleteFile(FileInterface* file);

    String GetPath() const { return mPath; }
    void SetPath(const String& path);
    // True when the argument names this directory: a path (with a backslash) compared with the
    // path, or a bare name compared with the folder's own name, both without regard to case.
    bool MatchesName(const String& nameOrPath) const;

    void SetUnavailable(bool unavailable);
    bool IsUnavailable() const { return (mFlags & kFlagUnavailable) != 0; }

    // The part of a name after its last backslash, else after its last slash.
    static String BareName(const String& name);

protected:
    uint32_t mFlags = 0;
    String mPath;
};
