#pragma once
// The one file system of the process: a chain of root directories searched head first (a file in
// a directory near the head hides one of the same name further back), four special directories
// (0 user, 1 project, 2 game data, 3 tool), each thread's current directory, and the routing of
// every request that names a file. The chain does not own its directories; a directory leaves
// the chain when it is destroyed.
//
// Names from game data and scripts never reach outside the mounted folders: a name with ".." or
// an absolute name is refused with a console line when it is looked up along the chain.

#include "foundation/LinkedList.h"
#include "foundation/Map.h"
#include "foundation/Set.h"
#include "foundation/String.h"

#include <cstdint>

class FileInterface;
class FileSys_Directory;
class MetaClassDescription;

class FileSysBase {
public:
    enum { kSpecialUser = 0, kSpecialProject = 1, kSpecialGameData = 2, kSpecialTool = 3 };

    FileSysBase();
    virtual ~FileSysBase();
    FileSysBase(const FileSysBase&) = delete;
    FileSysBase& operator=(const FileSysBase&) = delete;

    // The instance made by the constructor, or null.
    static FileSysBase* Get();

    // Chain and special directories.
    void AddDirectory(FileSys_Directory* directory, bool atFront);
    void RemoveDirectoryA(FileSys_Directory* directory);
    int GetDirectoryCount() const { return mChain.GetCount(); }
    void SetSpecialDirectory(int index, FileSys_Directory* directory);
    FileSys_Directory* GetSpecialDirectory(int index) const;
    String GetSpecialDirectoryPath(int index) const;
    bool SelectSpecialDirectory(int index);
    // Where the engine puts what it makes at run time (created scenes, resources, screenshots):
    // the user-data folder, else (in a tool, which has none) the game-data folder. The game's
    // own folders are never written by a game's run.
    FileSys_Directory* GetRunTimeDirectory() const;
    String GetRunTimeDirectoryPath() const;
    void ClearSpecialDirectories();

    // The calling thread's current directory.
    bool SetCurrentDirectory(FileSys_Directory* directory);
    void StoreCurrentDirectory(FileSys_Directory* directory);
    FileSys_Directory* GetCurrentDirectory() const;
    String GetCurrentDirectoryPath() const;
    bool SetWorkingDirectory(const String& nameOrPath);
    String FindFirstFile(const String& mask);
    String FindNextFile(const String& mask);

    // Where a person or a script finds an engine path on the host: below a mounted disk folder it
    // becomes that folder's host path with the rest in host form (a file the folder holds with
    // the case it has there); any other path only gets host separators.
    String GetHostForm(const String& enginePath) const;
    // A directory's own place in host form, ending in a separator: a disk folder's host folder,
    // else its engine path.
    static String GetHostFormOf(const FileSys_Directory* directory);

    // Lookups along the chain; the first directory that answers wins.
    FileSys_Directory* FindDirectory(const String& nameOrPath) const;
    FileSys_Directory* FindDirectoryForFile(const String& name);
    bool ExistFile(const String& name);
    // True for a name with a folder part or a drive letter (unchanged), or a name some chain
    // directory holds (then completed to that directory's path followed by the name).
    bool CanLocateFile(String& name);
    void GetFileNames(Set<String>& names, const String& mask);
    void GetFileNamesOfType(Set<String>& names, const MetaClassDescription* type);

    // Requests routed to the directory that holds the name; neutral results when none does.
    bool DeleteFile(const String& name);
    bool CopyFile(const String& name, const String& newName);
    int GetFileAccess(const String& name);
    bool SetFileAccess(const String& name, int access);
    bool RequestFileData(const String& name, int arg);

    // Reading and appending need the name somewhere in the chain; writing (mode 1) creates the
    // file in the chain folder its folder part names, else in the run-time directory (below),
    // else in the current directory. The directory used becomes the thread's current directory.
    FileInterface* OpenFile(const String& name, int mode, int option = 1);
    // "r..." reads, "wb..." writes; anything else gives null.
    FileInterface* OpenByMode(const String& name, const char* mode);
    bool CloseFile(FileInterface* file);
    // Closes and deletes a file whoever opened it: through the file system when there is one,
    // else through its directory, else on its own. Null does nothing.
    static void CloseAnyFile(FileInterface* file);
    void ReleaseFile(FileInterface*& file);

    // The directory object of a folder path, creating the missing folders below the nearest one
    // the chain knows; null when no chain directory is an ancestor.
    FileSys_Directory* CreateDirectoryPath(const String& path);

    // Errors: only a recorded media error makes file calls repeat (a bounded number of times).
    void RecordLastError(int arg);
    bool IsMediaError() const;
    bool IsUserMediaError() const { return false; }

    // OnResourceLoaded, FileSystemInitialize and FileSystemShutdown stay with the rest of this interface, though
    // nothing in the engine calls them.
    void OnResourceLoaded() {}
    void FileSystemInitialize() {}
    void FileSystemShutdown() {}

    // Older names kept for the stream code.
    FileInterface* LocateFile(const String& name, int mode, int option) { return OpenFile(name, mode, option); }
    bool CheckFileOpens(const String& path) { return SetWorkingDirectory(path); }

    // A directory is going away: the threads' current directory and the special slots let go of it.
    void ForgetDirectory(FileSys_Directory* directory);

    // False (with a console line naming the file it was stored in) for a name read from a file
    // that any look-up would refuse: a reader checks it before it looks it up.
    static bool CheckStoredName(const String& name, const String& storedIn);

private:
    // False (with a console line) for a name that would leave the folder it is looked up in.
    static bool CheckName(const String& name);

    FileSys_Directory* mpSpecial[4] = {};
    LinkedList<FileSys_Directory, 0> mChain;
};
