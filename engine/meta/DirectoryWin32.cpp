#include "meta/DirectoryWin32.h"

#include "foundation/ConsoleLine.h"
#include "os/CaseFold.h"
#include "os/EnginePath.h"
#include "os/FileOps.h"
#include "os/HeldFolder.h"
#include "os/PathIndex.h"
#include "meta/FileSysBase.h"
#include "meta/FileWin32.h"
#include "meta/WriteFailures.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

String FromStd(const std::string& s)
{
    return String(s.c_str(), uint32_t(s.size()));
}

void ToFileTime(int64_t ns, uint32_t& low, uint32_t& high)
{
    // 100 ns units since 1601-01-01.
    const uint64_t ticks = uint64_t(ns / 100 + 116444736000000000LL);
    low = uint32_t(ticks);
    high = uint32_t(ticks >> 32);
}

} // namespace

DirectoryWin32::DirectoryWin32(const String& path, const String& hostFolder, bool scan)
{
    std::string host = hostFolder.Empty() ? os::ToHostSeparators(path.View()) : std::string(hostFolder.View());
    SetHostFolder(host);
    Init(path, scan, 0);
}

DirectoryWin32::~DirectoryWin32()
{
    UnlinkFromChain();
    EndFind();
}

void DirectoryWin32::SetHostFolder(const std::string& hostFolder)
{
    mHostFolder = hostFolder;
    while (mHostFolder.size() > 1 && mHostFolder.back() == '/')
        mHostFolder.pop_back();
}

bool DirectoryWin32::HostPathOf(const String& name, bool forCreate, std::string& host) const
{
    const os::Lookup lookup = forCreate ? os::Lookup::ForCreate : os::Lookup::Existing;
    return os::GetPathIndex().ResolveIn(mHostFolder, name.View(), lookup, host) == os::OsError::Ok;
}

void DirectoryWin32::NoteChanged() const
{
    os::PathIndex& index = os::GetPathIndex();
    if (!index.IsWatching())
        index.NoteChanged(mHostFolder);
}

bool DirectoryWin32::RefusesWrite(const String& name) const
{
    // The engine's own files (the lock that keeps a second copy out, the settings registry) are
    // written by the engine alone: a script that replaced or removed the lock would let a second
    // copy in to sweep this one's temporaries.
    if (!name.Empty() && os::IsEngineOwnName(std::string(FileSys_Directory::BareName(name).View()))) {
        os::Fail(os::OsError::AccessDenied);
        if (WriteFailures::ShouldTell(GetPath() + name, "engine's own file"))
            ConsoleLine(0, "FileSystem") << "\"" << mHostFolder << "/" << os::ToHostSeparators(name.View())
                                         << "\" is the engine's own file, which scripts may not write, copy over, "
                                         << "rename or delete; nothing done.";
        return true;
    }
    if (!IsReadOnly())
        return false;
    os::Fail(os::OsError::AccessDenied);
    // A refusal stays for the run: the writers that try again at every save are told it once.
    if (!WriteFailures::ShouldTell(GetPath() + name, mRefusal.empty() ? "game folder" : mRefusal))
        return true;
    ConsoleLine line(0, "FileSystem");
    line << "\"" << mHostFolder << "/" << os::ToHostSeparators(name.View());
    if (mRefusal.empty())
        line << "\" is in the game's own folders, which the engine never writes into; nothing written.";
    else
        line << "\" is not written: " << mRefusal << ".";
    return true;
}

void DirectoryWin32::ScanSubFolders()
{
    int depth = 0;
    for (char c : mPath)
        depth += c == '\\' ? 1 : 0;
    ScanBelow(depth, mHostFolder);
}

void DirectoryWin32::ScanBelow(int depth, const std::string& root)
{
    MakeCurrent();
    mLinkedOut.clear();
    std::vector<os::FolderEntry> folders;
    if (const os::OsError error = os::ListFolder(mHostFolder, "*", os::ListWhat::FoldersOnly, folders);
        error != os::OsError::Ok) {
        // A folder one may enter but not list still gives the files named exactly as they are.
        if (error != os::OsError::NotFound)
            ConsoleLine(0, "FileSystem") << "Cannot list the folder \"" << mHostFolder << "\": "
                                         << os::OsErrorText(error) << "; the folders in it are not searched";
        return;
    }
    for (const os::FolderEntry& entry : folders) {
        if (entry.info.isHidden)
            continue;
        const std::string host = mHostFolder + "/" + entry.name;
        const String path = mPath + FromStd(os::FoldCase(entry.name)) + "\\";
        // A mounted folder is the root its names resolve against, so one reached through a link
        // would make everything behind the link part of the game's data.
        if (os::IsLink(host) && !os::IsWithinRealFolder(root, host)) {
            ConsoleLine(0, "FileSystem") << "Not mounting \"" << host << "\": a link out of the folder";
            mLinkedOut.push_back(host);
            continue;
        }
        auto* sub = new DirectoryWin32();
        sub->SetHostFolder(host);
        sub->Init(path, false, mFlags & ~uint32_t(kFlagUnavailable));
        if (depth < kMaxScanDepth)
            sub->ScanBelow(depth + 1, root);
        else
            ConsoleLine(0, "FileSystem") << "Not scanning below \"" << host << "\": too deep";
        AddSubDirectory(sub, false);
    }
}

FileInterface* DirectoryWin32::OpenFile(const String& name, int mode)
{
    if (IsUnavailable())
        return nullptr;
    const String bare = BareName(name);
    if (mode != FileInterface::kModeRead && RefusesWrite(bare))
        return nullptr;
    std::string host;
    if (!HostPathOf(bare, mode != FileInterface::kModeRead, host))
        return nullptr;
    // A file other names share would change under them too, wherever they lie: new contents take a
    // new file under this name alone, and an append, which must write in place, is refused.
    if (mode != FileInterface::kModeRead && os::HasOtherNames(host) &&
        ((mode != FileInterface::kModeWrite && mode != FileInterface::kModeWriteNew) ||
         os::DeleteFile(host) != os::OsError::Ok)) {
        os::Fail(os::OsError::SharedFile);
        return nullptr;
    }
    auto* file = new FileWin32();
    if (!file->OpenHostPath(mPath + bare, host, mode, uint32_t(GetKind()))) {
        CloseAndDeleteFile(file);
        return nullptr;
    }
    if (mode != FileInterface::kModeRead)
        NoteChanged();
    file->SetDirectory(this);
    return file;
}

bool DirectoryWin32::GetFileTimes(const String& name, FileTimes& out)
{
    std::string host;
    os::FileInfo info;
    if (!HostPathOf(name, false, host) || os::GetFileInfo(host, info) != os::OsError::Ok)
        return false;
    ToFileTime(info.writeTimeNs, out.mWriteLow, out.mWriteHigh);
    ToFileTime(info.creationTimeNs, out.mCreationLow, out.mCreationHigh);
    return true;
}

bool DirectoryWin32::MakeCurrent()
{
    // The current folder is the calling thread's own: the process's working folder is left
    // alone, so threads (and the C run-time's relative names) never see each other's choice.
    if (FileSysBase* fs = FileSysBase::Get())
        fs->StoreCurrentDirectory(this);
    return true;
}

FileSys_Directory* DirectoryWin32::CreateSubDirectory(const String& name)
{
    const String newPath = mPath + name + "\\";
    MakeCurrent();
    // A folder that is there already is found without a write.
    if (IsReadOnly()) {
        if (FileSys_Directory* found = FindDirectory(newPath))
            return found;
        RefusesWrite(name);
        return nullptr;
    }
    std::string host;
    if (!HostPathOf(name, true, host))
        return nullptr;
    os::CreateFolder(host, false);
    NoteChanged();
    if (FileSys_Directory* found = FindDirectory(newPath))
        return found;
    os::FileInfo info;
    if (os::GetFileInfo(host, info) != os::OsError::Ok || !info.isFolder)
        return nullptr;
    auto* sub = new DirectoryWin32();
    sub->SetHostFolder(host);
    sub->Init(newPath, true, 0);
    sub->SetUnavailable(IsUnavailable(), true, String());
    sub->SetFlags(uint32_t(GetKind()));
    AddSubDirectory(sub, false);
    return sub;
}

bool DirectoryWin32::MatchesHostFolder(const String& path) const
{
    // The folder as scripts are given it (FileGetHomeDirectory and the like), with or without
    // its last slash.
    std::string_view wanted = path.View();
    if (mHostFolder.empty() || wanted.empty() || wanted.front() != '/')
        return false;
    if (wanted.size() > 1 && wanted.back() == '/')
        wanted.remove_suffix(1);
    return os::EqualsNoCase(wanted, mHostFolder);
}

FileSys_Directory* DirectoryWin32::FindDirectory(const String& nameOrPath)
{
    if (nameOrPath.Empty())
        return nullptr;
    if (MatchesName(nameOrPath) || MatchesHostFolder(nameOrPath))
        return this;
    for (FileSys_Directory* sub : mSubDirectories) {
        if (FileSys_Directory* found = sub->FindDirectory(nameOrPath))
            return found;
    }
    return nullptr;
}

bool DirectoryWin32::CopyFile(const String& name, const String& newName)
{
    if (RefusesWrite(newName))
        return false;
    std::string from, to;
    os::OsError error = os::OsError::NotFound;
    if (!HostPathOf(name, false, from))
        error = os::OsError::NotFound;
    else if (!HostPathOf(newName, true, to))
        error = os::GetLastOsError() != os::OsError::Ok ? os::GetLastOsError() : os::OsError::BadName;
    else
        error = os::CopyFile(from, to, true);
    if (error == os::OsError::Ok) {
        NoteChanged();
        return true;
    }
    ConsoleLine(0, "FileSystem") << "Unable to copy \"" << mHostFolder << "/" << os::ToHostSeparators(name.View())
                                 << "\" to \"" << os::ToHostSeparators(newName.View()) << "\": " << os::OsErrorText(error);
    return false;
}

bool DirectoryWin32::DeleteFile(const String& name)
{
    if (RefusesWrite(name))
        return false;
    std::string host;
    bool found = HostPathOf(name, false, host);
    // A temporary of the engine's own is taken away from the folder held, where it was made, also
    // when the folder's name has come to lead elsewhere (a link another program put there) and
    // its listing no longer shows it.
    if (!found && !name.HasPathSeparator() && os::IsTemporaryName(std::string(name.View()))) {
        host = mHostFolder + "/" + std::string(name.View());
        found = true;
    }
    const os::OsError error = found ? os::DeleteFile(host) : os::OsError::NotFound;
    if (error == os::OsError::Ok) {
        NoteChanged();
        return true;
    }
    ConsoleLine(0, "FileSystem") << "Unable to delete \"" << mHostFolder << "/" << os::ToHostSeparators(name.View())
                                 << "\": " << os::OsErrorText(error);
    return false;
}

bool DirectoryWin32::HasFile(const String& name)
{
    // Found in the folder index; like a system search, a folder of that name counts too. The
    // host path is not wanted here, so one buffer per thread serves every probe.
    thread_local std::string tHost;
    return HostPathOf(name, false, tHost);
}

void DirectoryWin32::DeleteContents()
{
    if (RefusesWrite(String()))
        return;
    DestroySubDirectories();
    if (const os::OsError error = os::DeleteFolderTree(mHostFolder); error != os::OsError::Ok)
        ConsoleLine(0, "FileSystem") << "Unable to empty \"" << mHostFolder << "\": " << os::OsErrorText(error);
    os::CreateFolder(mHostFolder, false);
    NoteChanged();
}

bool DirectoryWin32::StartSearch(const String& mask, os::ListWhat what)
{
    EndFind();
    if (IsUnavailable())
        return false;
    std::string folder = mHostFolder;
    std::string pattern(mask.View());
    if (mask.HasPathSeparator()) {
        // A mask with a folder part: this folder's own path is dropped, and what remains must
        // stay inside the folder.
        String rest = mask.ToLowerCopy().StartsWith(mPath.View()) ? mask.Substr(mPath.Length()) : mask;
        const std::string_view folderPart = os::FolderPart(rest.View());
        pattern = std::string(os::FileNamePart(rest.View()));
        if (!folderPart.empty()) {
            if (os::GetPathIndex().ResolveIn(mHostFolder, folderPart, os::Lookup::Existing, folder) != os::OsError::Ok)
                return false;
        }
    }
    os::OsError error = os::ListFolder(folder, pattern, what, mFound);
    for (int retry = 0; error == os::OsError::MediaError && retry < FileInterface::kMaxRetries && IsMediaError(); ++retry)
        error = os::ListFolder(folder, pattern, what, mFound);
    if (error != os::OsError::Ok) {
        mFound.clear();
        return false;
    }
    mbSearching = true;
    return true;
}

String DirectoryWin32::FindFirstFile(const String& mask)
{
    return StartSearch(mask, os::ListWhat::FilesOnly) ? FindNextFile(mask) : String();
}

String DirectoryWin32::FindNextFile(const String&)
{
    if (!mbSearching || IsUnavailable())
        return String();
    if (mFoundNext < mFound.size())
        return FromStd(mFound[mFoundNext++].name);
    EndFind();
    return String();
}

String DirectoryWin32::FindFirstPath(const String& mask)
{
    if (mask.HasPathSeparator())
        return String();
    return StartSearch(mask, os::ListWhat::FoldersOnly) ? FindNextPath(mask) : String();
}

String DirectoryWin32::FindNextPath(const String&)
{
    if (!mbSearching || IsUnavailable())
        return String();
    while (mFoundNext < mFound.size()) {
        const os::FolderEntry& entry = mFound[mFoundNext++];
        if (!entry.info.isHidden)
            return mPath + FromStd(entry.name) + "\\";
    }
    EndFind();
    return String();
}

int DirectoryWin32::GetFileAccess(const String& name)
{
    std::string host;
    return HostPathOf(name, false, host) ? os::GetFileAccess(host) : 0;
}

bool DirectoryWin32::SetFileAccess(const String& name, int access)
{
    if (RefusesWrite(name))
        return false;
    std::string host;
    // Bit 1 makes the file writable and its absence read-only; reading is never taken away.
    if (!HostPathOf(name, false, host))
        return true;
    const os::OsError error = os::SetFileAccess(host, os::AccessRead | (access & os::AccessWrite));
    if (error == os::OsError::Ok)
        return true;
    ConsoleLine(0, "FileSystem") << "Cannot make \"" << host << "\" " << ((access & os::AccessWrite) ? "writable" : "read-only")
                                 << ": " << os::OsErrorText(error);
    return false;
}

void DirectoryWin32::EndFind()
{
    mFound.clear();
    mFoundNext = 0;
    mbSearching = false;
}

bool DirectoryWin32::RenameFile(const String& name, const String& newName) { return Rename(name, newName, -1); }

bool DirectoryWin32::PutWrittenFile(FileInterface* file, const String& name, const String& newName)
{
    auto* own = dynamic_cast<FileWin32*>(file);
    const int flushed = own != nullptr ? own->FlushedDescriptor() : -1;
    // A copy of the descriptor outlives the close, so the close's own verdict is had before the rename.
    const int held = flushed >= 0 ? fcntl(flushed, F_DUPFD_CLOEXEC, 0) : -1;
    const bool closed = file->Close();
    if (held < 0)
        return false;
    const bool put = closed && Rename(name, newName, held);
    close(held);
    return put;
}

bool DirectoryWin32::Rename(const String& name, const String& newName, int heldFile)
{
    if (IsUnavailable() || RefusesWrite(newName) || RefusesWrite(name))
        return false;
    std::string from, to;
    if (!HostPathOf(name, false, from) || !HostPathOf(newName, true, to))
        return false;
    const bool ok = os::RenameFile(from, to, true, heldFile) == os::OsError::Ok;
    NoteChanged();
    // Every writer that replaces a file here ends with this rename: a failure told of it is over.
    if (ok && WriteFailures::NoteWritten(GetPath() + newName))
        ConsoleLine(0, "FileSystem") << "Wrote \"" << to << "\" after all.";
    return ok;
}
