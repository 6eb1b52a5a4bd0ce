#pragma once
// A place where named files can be found: a disk folder, a zip file or an archive. Directories
// form trees: each owns a list of sub-directories that it searches after itself. The roots are
// linked into the file system's chain, which searches them head first.
//
// Paths are kept in the engine's form, lower-cased (bytes above 127 untouched); a disk folder's
// path ends in a backslash. Names given to a directory are relative to it.

#include "foundation/LinkedList.h"
#include "foundation/Map.h"
#include "foundation/Set.h"
#include "foundation/String.h"

#include <cstdint>
#include <vector>

class FileInterface;
class FileSysBase;

// Last-write and creation times, each as a Win32 FILETIME (100 ns units since 1601).
struct FileTimes {
    uint32_t mWriteLow = 0, mWriteHigh = 0;
    uint32_t mCreationLow = 0, mCreationHigh = 0;
};

// The chain links are a private base: only the file system maintains them.
class FileSys_Directory : private ListNode<FileSys_Directory, 0> {
public:
    enum : uint32_t {
        kFlagGameDataKind = 0x2,
        kFlagUserKind = 0x4,
        kFlagUnavailable = 0x8,
        kFlagThirdKind = 0x40,
        // A folder of the game itself: the engine reads it and never writes into it.
        kFlagReadOnly = 0x80,
    };

    FileSys_Directory() = default;
    FileSys_Directory(const FileSys_Directory&) = delete;
    FileSys_Directory& operator=(const FileSys_Directory&) = delete;
    // Hands the thread's current directory to the game-data directory when it was this one,
    // leaves the chain and destroys every sub-directory.
    virtual ~FileSys_Directory();

    virtual void ScanSubFolders() {}
    // Null when unavailable or on failure. Mode 1 creates or truncates, 2 reads, 4 appends.
    virtual FileInterface* OpenFile(const String& name, int mode) = 0;
    virtual bool GetFileTimes(const String& /*name*/, FileTimes& /*out*/) { return false; }
    virtual bool RequestFileData(const String& /*name*/, int /*arg*/) { return false; }
    virtual bool MakeCurrent() = 0;
    virtual FileSys_Directory* CreateSubDirectory(const String& name) = 0;
    // This directory or one of its tree: a bare name is matched against a folder's own name, a
    // path (with a backslash) against the whole path, without regard to case.
    virtual FileSys_Directory* FindDirectory(const String& nameOrPath) = 0;
    virtual bool CopyFile(const String& name, const String& newName) = 0;
    virtual bool DeleteFile(const String& name) = 0;
    virtual bool HasFile(const String& name) = 0;
    virtual void DeleteContents() {}
    // Folder and file searches, one at a time per directory; an empty String ends them.
    virtual String FindFirstPath(const String& mask) = 0;
    virtual String FindNextPath(const String& mask) = 0;
    virtual String FindFirstFile(const String& mask) = 0;
    virtual String FindNextFile(const String& mask) = 0;
    // 1 writable + 2 readable; 0 for a missing file.
    virtual int GetFileAccess(const String& name) = 0;
    virtual bool SetFileAccess(const String& name, int access) = 0;
    // Adds a sub-directory for every archive of a registered kind found here, then recurses.
    virtual void ScanSubArchives();
    // Name (lower-cased, without folder) to full path; the first directory of the tree that holds
    // a name supplies its path.
    virtual void GetFileNamesWithPath(Map<String, String>& names, const String& mask);
    virtual void GetFileNames(Set<String>& names, const String& mask);
    virtual void Init(const String& path, bool scan, uint32_t flags);
    virtual String GetPath() const { return mPath; }
    virtual void SetPath(const String& path);
    // The directory of this tree that holds the name (a sub-directory that answers becomes the
    // thread's current directory); null when unavailable or when none holds it.
    virtual FileSys_Directory* FindDirectoryForFile(const String& name);
    // Prefixes name with the path of the directory that holds it.
    virtual bool CompleteName(String& name);
    // Takes ownership.
    virtual void AddSubDirectory(FileSys_Directory* directory, bool atFront);
    virtual void GetSubDirectoryPaths(Set<String>& paths);
    // Closes the file, destroys it and returns what the close returned (false for null).
    virtual bool CloseAndDeleteFile(FileInterface* file);
    virtual bool HasAvailableSpace(int, int, int) { return true; }
    // The kind bits for this directory and its whole tree; the unavailable bit stays.
    virtual void SetFlags(uint32_t flags);
    virtual bool IsGameDataKind() const { return (mFlags & kFlagGameDataKind) != 0; }
    virtual bool IsUserKind() const { return (mFlags & kFlagUserKind) != 0; }
    virtual bool IsThirdKind() const { return (mFlags & kFlagThirdKind) != 0; }
    bool IsReadOnly() const { return (mFlags & kFlagReadOnly) != 0; }
    // True, with one console line naming the file, when a write of name here is refused before
    // anything is tried; a writer asks first, so that the line names the player's file and not
    // the temporary one it writes through.
    virtual bool RefusesWrite(const String& /*name*/) const { return false; }
    // Marks this directory when path is empty or its path contains path (any case); with
    // recursive, visits the whole tree either way.
    virtual void SetUnavailable(bool unavailable, bool recursive, String path);
    // This directory alone.
    void SetUnavailable(bool unavailable) { SetUnavailable(unavailable, false, String()); }
    virtual bool IsUnavailable() const { return (mFlags & kFlagUnavailable) != 0; }
    // 2, else 4, else 0x40 by the kind bits; 1 without one.
    virtual int GetKind() const;
    virtual bool IsMediaError() const;
    // Where the directory lives; an archive answers its own file's path.
    virtual String GetLocation() const { return mPath; }
    virtual void EndFind() {}
    // Replaces newName with name in one step, so a reader sees the old or the new content.
    virtual bool RenameFile(const String& /*name*/, const String& /*newName*/) { return false; }
    // The same for a file this directory opened for writing and still holds open (name is the
    // file's), which it closes first (a failed close fails the put); the caller still hands it to
    // CloseAndDeleteFile. A disk folder syncs it through the open file and checks that the names
    // hold that file before and after the rename.
    virtual bool PutWrittenFile(FileInterface* file, const String& name, const String& newName);

    // The directory that opens a name this directory holds. A directory opens only the bare name
    // from its own folder, so a name with a folder part belongs to the directory of that folder
    // below this one; this directory when the tree has none for it.
    FileSys_Directory* FolderDirectoryOf(const String& name);

    uint32_t GetFlags() const { return mFlags; }
    const std::vector<FileSys_Directory*>& GetSubDirectories() const { return mSubDirectories; }
    // Inserts before the first sub-directory whose path is not less than this one's (byte order).
    void InsertSubDirectorySorted(FileSys_Directory* directory);

    // An archive kind that ScanSubArchives mounts: files matching mask become sub-directories made
    // by create (given this directory and the archive's full engine path). With sorted, they join
    // the list in path order and one already in the tree is not added again; otherwise they go to
    // the front on every scan.
    struct ArchiveKind {
        const char* mpMask;
        FileSys_Directory* (*mpCreate)(FileSys_Directory& parent, const String& fullPath);
        bool mbSorted;
    };
    static void RegisterArchiveKind(const ArchiveKind& kind);
    static void UnregisterArchiveKind(const char* mask);

    // The part of a name after its last backslash, else after its last slash.
    static String BareName(const String& name);

protected:
    // The directory of this tree that holds the name, as FindDirectoryForFile without the check.
    FileSys_Directory* FindDirectoryHolding(const String& name);
    bool MatchesName(const String& nameOrPath) const;
    void DestroySubDirectories();
    // Takes the directory out of its file system's chain; a derived destructor calls it so that
    // the chain still sees the whole object.
    void UnlinkFromChain();

    uint32_t mFlags = 0;
    String mPath;
    std::vector<FileSys_Directory*> mSubDirectories;

private:
    friend class FileSysBase;
    friend class LinkedList<FileSys_Directory, 0>;
    FileSysBase* mpChainOwner = nullptr;  // the file system whose chain links this directory
};
