#pragma once
// The one file system of the process, in its least form: a chain of root directories searched
// head first, four special directories (0 user, 1 project, 2 game data, 3 tool) and each
// thread's current directory. Directories are owned by whoever links them.

#include "foundation/String.h"

#include <vector>

class FileInterface;
class FileSys_Directory;

class FileSysBase {
public:
    FileSysBase();
    ~FileSysBase();
    FileSysBase(const FileSysBase&) = delete;
    FileSysBase& operator=(const FileSysBase&) = delete;

    // The instance made by the constructor, or null.
    static FileSysBase* Get();

    void AddDirectory(FileSys_Directory* directory, bool atFront);
    void RemoveDirectoryA(FileSys_Directory* directory);

    void SetSpecialDirectory(int index, FileSys_Directory* directory);
    FileSys_Directory* GetSpecialDirectory(int index) const;
    String GetSpecialDirectoryPath(int index) const;
    bool SelectSpecialDirectory(int index);

    bool SetCurrentDirectory(FileSys_Directory* directory);
    FileSys_Directory* GetCurrentDirectory() const;
    String GetCurrentDirectoryPath() const;

    // The first chain directory whose path (or folder name) matches.
    FileSys_Directory* FindDirectory(const String& nameOrPath) const;
    // The first chain directory that holds the name; it becomes the thread's current directory.
    FileSys_Directory* FindDirectoryForFile(const String& name);
    bool ExistFile(const String& name);
    // Opens the named file from the directory that holds it (mode 2) or, for writing (mode 1),
    // in the directory its folder part names, else the game-data special directory. The directory
    // used becomes the thread's current directory and the file remembers it.
    FileInterface* LocateFile(const String& name, int mode, int flags);
    // Makes the chain directory of that path the thread's current directory; opens nothing.
    bool CheckFileOpens(const String& path);
    // Hands the file back to its directory to close and delete; the result of the close.
    bool CloseFile(FileInterface* file);

private:
    std::vector<FileSys_Directory*> mChain;
    FileSys_Directory* mSpecial[4] = {};
};
