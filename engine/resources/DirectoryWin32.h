#pragma once
// A folder on disk as a directory. Its engine path (e.g. "c:\\game\\save\\") names it inside the
// engine; the host folder is where its files are. Names are matched without regard to case.

#include "resources/FileSys_Directory.h"

class DirectoryWin32 : public FileSys_Directory {
public:
    // hostFolder empty: the engine path itself, with backslashes as slashes.
    explicit DirectoryWin32(const String& path, const String& hostFolder = String());

    FileInterface* OpenFile(const String& name, int mode) override;
    bool HasFile(const String& name) override;
    bool DeleteFile(const String& name) override;
    bool RenameFile(const String& name, const String& newName) override;

    String GetHostFolder() const { return mHostFolder; }

private:
    // Host path of a file of this folder: an existing entry whose name matches without regard to
    // case, else the bare name as given.
    String HostPathOf(const String& name, bool* exists) const;

    String mHostFolder;
};
