#pragma once
// A folder on disk as a directory. Its engine path (e.g. "c:\\game\\pack\\") names it inside the
// engine; its host folder is where the files are. Names are matched without regard to case
// through the platform layer's folder index, and a name given to the folder never leads out of
// it ("..", absolute names and drive letters are refused).

#include "meta/FileSys_Directory.h"

#include "os/FolderList.h"

#include <string>
#include <utility>
#include <vector>

class DirectoryWin32 : public FileSys_Directory {
public:
    DirectoryWin32() = default;
    // hostFolder empty: the engine path itself, in host form (usable for paths without a drive
    // letter). With scan, the folders below become sub-directories.
    explicit DirectoryWin32(const String& path, const String& hostFolder = String(), bool scan = false);
    ~DirectoryWin32() override;

    void ScanSubFolders() override;
    FileInterface* OpenFile(const String& name, int mode) override;
    bool GetFileTimes(const String& name, FileTimes& out) override;
    bool MakeCurrent() override;
    FileSys_Directory* CreateSubDirectory(const String& name) override;
    FileSys_Directory* FindDirectory(const String& nameOrPath) override;
    bool CopyFile(const String& name, const String& newName) override;
    bool DeleteFile(const String& name) override;
    bool HasFile(const String& name) override;
    void DeleteContents() override;
    String FindFirstPath(const String& mask) override;
    String FindNextPath(const String& mask) override;
    String FindFirstFile(const String& mask) override;
    String FindNextFile(const String& mask) override;
    int GetFileAccess(const String& name) override;
    bool SetFileAccess(const String& name, int access) override;
    void EndFind() override;
    bool RenameFile(const String& name, const String& newName) override;
    bool PutWrittenFile(FileInterface* file, const String& name, const String& newName) override;

    const std::string& GetHostFolder() const { return mHostFolder; }
    // The host path of an existing file of this folder; false for a refused or missing name.
    bool GetHostPath(const String& name, std::string& host) const { return HostPathOf(BareName(name), false, host); }
    // The host path to write a new file under, or to replace one by; false (the reason left as the
    // thread's last error, no line) for a name that leaves the folder or is, or passes through, a
    // link.
    bool GetHostPathForWrite(const String& name, std::string& host) const { return HostPathOf(BareName(name), true, host); }
    void SetHostFolder(const std::string& hostFolder);

    // True (with a console line naming the file) when this folder is never written: one of the
    // game's own, or a user-data folder that could not be had (the reason is set for it).
    bool RefusesWrite(const String& name) const override;
    // Why a read-only folder refuses a write, for its lines; empty: it is the game's own.
    void SetRefusal(std::string reason) { mRefusal = std::move(reason); }

    // The folders just below this one that are links leading out of the scanned root, which the
    // scan left unmounted: a name found only in one of them is refused for that reason.
    const std::vector<std::string>& GetLinkedOutFolders() const { return mLinkedOut; }

    // Folders deeper than this below a scanned root are not scanned (a link may lead in a circle).
    static constexpr int kMaxScanDepth = 32;

private:
    bool Rename(const String& name, const String& newName, int heldFile);
    // The host path of a name inside this folder; false for a refused or (Existing) missing name.
    bool HostPathOf(const String& name, bool forCreate, std::string& host) const;
    bool MatchesHostFolder(const String& path) const;
    // Lists the folder a mask points at into the search; false when there is nothing to list.
    bool StartSearch(const String& mask, os::ListWhat what);
    void NoteChanged() const;
    // root: the host folder the scan began at; a linked folder whose target lies outside it is not
    // mounted.
    void ScanBelow(int depth, const std::string& root);

    std::string mHostFolder;  // no trailing slash
    std::string mRefusal;
    std::vector<std::string> mLinkedOut;
    std::vector<os::FolderEntry> mFound;
    size_t mFoundNext = 0;
    bool mbSearching = false;
};
