/*
 * Supplies what directory trees share: name searches, file listings, archive mounting, flags and
 * teardown. A search asks the directory itself, then mSubDirectories in list order, so that order
 * decides which of two files with the same name is found. An unavailable directory cuts off its
 * whole branch. Derived classes supply HasFile, FindFirstFile and FindNextFile, and the recursion
 * here combines their answers.
 */
#include "meta/FileSys_Directory.h"

#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"
#include "meta/KZArchive.h"

#include <algorithm>
#include <cstring>

namespace {

std::vector<FileSys_Directory::ArchiveKind>& ArchiveKinds()
{
    // The engine's own archives are always mounted; other kinds register themselves.
    static std::vector<FileSys_Directory::ArchiveKind> sKinds{{"*.kzarch", &KZArchive::CreateForScan, true}};
    return sKinds;
}

} // namespace

FileSys_Directory::~FileSys_Directory()
{
    // The file system lets go of its pointers first, while the sub-directories still exist; those
    // are destroyed last.
    if (FileSysBase* fs = FileSysBase::Get())
        fs->ForgetDirectory(this);
    if (mpChainOwner != nullptr)
        mpChainOwner->RemoveDirectoryA(this);
    DestroySubDirectories();
}

void FileSys_Directory::UnlinkFromChain()
{
    if (mpChainOwner != nullptr)
        mpChainOwner->RemoveDirectoryA(this);
}

void FileSys_Directory::DestroySubDirectories()
{
    // The list is emptied before the first delete, so code that walks this tree during the
    // destruction meets no deleted pointer.
    std::vector<FileSys_Directory*> subs;
    subs.swap(mSubDirectories);
    for (FileSys_Directory* sub : subs)
        delete sub;
}

void FileSys_Directory::RegisterArchiveKind(const ArchiveKind& kind)
{
    // Removing the same mask first keeps one entry per mask, so the newest registration wins. Only
    // the pointer to the mask text is stored, so that text must outlive the entry.
    UnregisterArchiveKind(kind.mpMask);
    ArchiveKinds().push_back(kind);
}

void FileSys_Directory::UnregisterArchiveKind(const char* mask)
{
    auto& kinds = ArchiveKinds();
    kinds.erase(std::remove_if(kinds.begin(), kinds.end(),
                               [&](const ArchiveKind& k) { return std::strcmp(k.mpMask, mask) == 0; }),
                kinds.end());
}

void FileSys_Directory::InsertSubDirectorySorted(FileSys_Directory* directory)
{
    // Both sides are lower-cased so that case cannot affect the order. A path equal to one already
    // present goes in front of it.
    const String path = directory->GetPath().ToLowerCopy();
    auto at = std::find_if(mSubDirectories.begin(), mSubDirectories.end(), [&](FileSys_Directory* sub) {
        return !sub->GetPath().ToLowerCopy().LessThan(path);
    });
    mSubDirectories.insert(at, directory);
}

void FileSys_Directory::ScanSubArchives()
{
    MakeCurrent();
    for (const ArchiveKind& kind : ArchiveKinds()) {
        const String mask(kind.mpMask);
        // The names are gathered before any archive is made, because a directory runs one search
        // at a time and mounting could start another.
        Set<String> names;
        for (String name = FindFirstFile(mask); !name.Empty(); name = FindNextFile(mask))
            names.insert(name);
        for (const String& name : names) {
            const String fullPath = GetLocation() + name;
            // The trailing backslash gives the form of a stored path: "data\a.kzarch" is looked up
            // as "data\a.kzarch\". A repeated scan thus skips an archive already mounted.
            if (kind.mbSorted && FindDirectory(fullPath + "\\") != nullptr)
                continue;
            FileSys_Directory* archive = kind.mpCreate(*this, fullPath);
            if (archive == nullptr)
                continue;
            // GetKind passes on a single kind value, so the parent's read-only and unavailable
            // bits do not reach the archive.
            archive->SetFlags(uint32_t(GetKind()));
            if (kind.mbSorted)
                InsertSubDirectorySorted(archive);
            else
                mSubDirectories.insert(mSubDirectories.begin(), archive);
        }
    }
    for (size_t i = 0; i < mSubDirectories.size(); ++i)
        mSubDirectories[i]->ScanSubArchives();
}

void FileSys_Directory::GetFileNamesWithPath(Map<String, String>& names, const String& mask)
{
    if (IsUnavailable())
        return;
    for (String name = FindFirstFile(mask); !name.Empty(); name = FindNextFile(mask)) {
        name.ToLower();
        const String key = name.FileName();
        // An existing key is kept, also one from an earlier call, and files here are added before
        // those of sub-directories.
        if (names.find(key) == names.end())
            names.emplace(key, GetPath() + name);
    }
    for (FileSys_Directory* sub : mSubDirectories)
        sub->GetFileNamesWithPath(names, mask);
}

void FileSys_Directory::GetFileNames(Set<String>& names, const String& mask)
{
    if (IsUnavailable())
        return;
    for (String name = FindFirstFile(mask); !name.Empty(); name = FindNextFile(mask)) {
        name.ToLower();
        names.insert(name.FileName());
    }
    for (FileSys_Directory* sub : mSubDirectories)
        sub->GetFileNames(names, mask);
}

void FileSys_Directory::Init(const String& path, bool scan, uint32_t flags)
{
    SetPath(path);
    // The flags are set ahead of the scan so that ScanSubFolders can already read the kind;
    // SetFlags below then passes them to the folders it found.
    mFlags = (flags & ~uint32_t(kFlagUnavailable)) | (mFlags & kFlagUnavailable);
    if (scan)
        ScanSubFolders();
    SetFlags(flags);
}

void FileSys_Directory::SetPath(const String& path)
{
    mPath = path.ToLowerCopy();
}

FileSys_Directory* FileSys_Directory::FindDirectoryForFile(const String& name)
{
    return IsUnavailable() ? nullptr : FindDirectoryHolding(name);
}

FileSys_Directory* FileSys_Directory::FindDirectoryHolding(const String& name)
{
    if (IsUnavailable())
        return nullptr;
    if (HasFile(name))
        return this;
    for (FileSys_Directory* sub : mSubDirectories) {
        // Only a hit below this directory changes the thread's current directory; a file held by
        // this one returns above without touching it.
        if (FileSys_Directory* found = sub->FindDirectoryForFile(name)) {
            if (FileSysBase* fs = FileSysBase::Get())
                fs->SetCurrentDirectory(found);
            return found;
        }
    }
    return nullptr;
}

FileSys_Directory* FileSys_Directory::FolderDirectoryOf(const String& name)
{
    String folder = name.FilePath();
    if (folder.Empty())
        return this;
    folder.ReplaceAll("/", "\\");
    // Only a directory already in this tree can answer, so the folder part leads nowhere the tree
    // does not already reach.
    FileSys_Directory* found = FindDirectory(mPath + folder);
    return found != nullptr ? found : this;
}

bool FileSys_Directory::CompleteName(String& name)
{
    if (IsUnavailable())
        return false;
    FileSys_Directory* holder = FindDirectoryHolding(name);
    if (holder == nullptr)
        return false;
    name = holder->GetPath() + name;
    return true;
}

void FileSys_Directory::AddSubDirectory(FileSys_Directory* directory, bool atFront)
{
    if (directory == nullptr)
        return;
    if (atFront)
        mSubDirectories.insert(mSubDirectories.begin(), directory);
    else
        mSubDirectories.push_back(directory);
}

void FileSys_Directory::GetSubDirectoryPaths(Set<String>& paths)
{
    for (FileSys_Directory* sub : mSubDirectories)
        paths.insert(sub->GetPath());
}

bool FileSys_Directory::CloseAndDeleteFile(FileInterface* file)
{
    if (file == nullptr)
        return false;
    const bool closed = file->Close();
    delete file;
    return closed;
}

bool FileSys_Directory::PutWrittenFile(FileInterface* file, const String& name, const String& newName)
{
    // The rename runs only after a successful close, so a failed close leaves newName as it was.
    // The base RenameFile returns false, so a derived class must supply one for this to succeed.
    return file != nullptr && file->Close() && RenameFile(name, newName);
}

void FileSys_Directory::SetFlags(uint32_t flags)
{
    // Each directory keeps its own unavailable bit and takes the rest from flags: 0xA given 0x4
    // becomes 0xC.
    mFlags = (flags & ~uint32_t(kFlagUnavailable)) | (mFlags & kFlagUnavailable);
    for (FileSys_Directory* sub : mSubDirectories)
        sub->SetFlags(flags);
}

void FileSys_Directory::SetUnavailable(bool unavailable, bool recursive, String path)
{
    if (path.Empty() || mPath.ContainsNoCase(path.View())) {
        if (unavailable)
            mFlags |= kFlagUnavailable;
        else
            mFlags &= ~uint32_t(kFlagUnavailable);
    }
    // The visit goes on below a directory that did not match, since a longer path further down
    // may.
    if (recursive) {
        for (FileSys_Directory* sub : mSubDirectories)
            sub->SetUnavailable(unavailable, recursive, path);
    }
}

int FileSys_Directory::GetKind() const
{
    if (mFlags & kFlagGameDataKind)
        return kFlagGameDataKind;
    if (mFlags & kFlagUserKind)
        return kFlagUserKind;
    if (mFlags & kFlagThirdKind)
        return kFlagThirdKind;
    return 1;
}

bool FileSys_Directory::IsMediaError() const
{
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr)
        return false;
    if (IsGameDataKind())
        return fs->IsMediaError();
    if (IsUserKind())
        return fs->IsUserMediaError();
    return false;
}

bool FileSys_Directory::MatchesName(const String& nameOrPath) const
{
    if (nameOrPath.Empty())
        return false;
    const String wanted = nameOrPath.ToLowerCopy();
    if (wanted.Find('\\') != String::npos)
        return wanted == mPath;
    // The folder's own name: the path without its last character, after the last separator.
    const String trimmed = mPath.Empty() ? mPath : mPath.Substr(0, mPath.Length() - 1);
    // For the path "data\maps\", trimmed is "data\maps" and the name compared is "maps".
    return wanted == trimmed.FileName();
}

String FileSys_Directory::BareName(const String& name)
{
    return name.FileName();
}
