/*
 * Routes file requests by name to a chain of directories and the trees below them.
 * FindDirectoryForFile is the centre: existence checks, deletes, copies, access calls and every
 * open except a plain write go through it, and the directory it returns does the work. Opens for
 * writing go instead to the folder in the name, or to a special directory when that folder is
 * unknown. The current directory is kept per thread, and lookups and opens may change it. An
 * opened file remembers its directory, which closes and deletes it later.
 */
#include "meta/FileSysBase.h"

#include "foundation/ConsoleLine.h"
#include "meta/BesideFrame.h"
#include "meta/MetaClassDescription.h"
#include "os/EnginePath.h"
#include "os/OsError.h"
#include "meta/FileInterface.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSys_Directory.h"
#include "os/PathIndex.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

FileSysBase* gFileSys = nullptr;

// The thread's file-system record, valid only for the file system that made it.
struct ThreadData {
    // A record whose owner is another file system counts as empty: Data resets it, and the const
    // readers ignore it.
    const FileSysBase* mpOwner = nullptr;
    int mRecordedError = 0;
    int mErrorArg = 1;
    FileSys_Directory* mpCurrent = nullptr;
};
thread_local ThreadData tThreadData;

ThreadData& Data(const FileSysBase* fs)
{
    // The reset drops everything, so a thread that alternates between two file systems loses the
    // first one's error and current directory at each switch.
    if (tThreadData.mpOwner != fs)
        tThreadData = ThreadData{fs, 0, 1, nullptr};
    return tThreadData;
}

// Indexed by the same number as mpSpecial, so the two must keep the same order.
const char* const kSpecialNames[4] = {"User directory is: ", "Project directory is: ",
                                      "Game Data directory is: ", "Tool directory is: "};

} // namespace

FileSysBase::FileSysBase()
{
    gFileSys = this;
}

FileSysBase::~FileSysBase()
{
    // Each pass must take the head off the chain or the loop would not end; RemoveDirectoryA does
    // so for directories whose owner is this object, which AddDirectory sets. They are unlinked,
    // not deleted.
    while (FileSys_Directory* head = mChain.GetHead())
        RemoveDirectoryA(head);
    if (tThreadData.mpOwner == this)
        tThreadData = ThreadData();
    // A file system constructed later has already replaced the pointer, and must stay registered
    // when this one goes.
    if (gFileSys == this)
        gFileSys = nullptr;
}

FileSysBase* FileSysBase::Get()
{
    // Callers must expect null, both when the frame refuses and when no file system exists.
    if (BesideFrame::Refuse("the file system"))
        return nullptr;
    return gFileSys;
}

namespace {

// A refused name as the console shows it: its control bytes written out, for they are often what
// damage put there.
std::string Shown(const String& name)
{
    std::string out;
    for (const char c : name.View()) {
        // Unsigned, because with a signed char the bytes from 0x80 up would be negative and be
        // escaped as control bytes. A line feed comes out as \x0a.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            static const char kDigits[] = "0123456789abcdef";
            out += "\\x";
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// Shared by both public checks. The name alone decides the result; storedIn only adds to the
// message where the name was found, and is null when there is no such place.
bool CheckNameFrom(const String& name, const String* storedIn)
{
    if (os::CheckContainedName(name.View()) == os::OsError::Ok)
        return true;
    ConsoleLine line(0, "FileSystem");
    line << "FileSysBase: Refused the file name \"" << Shown(name) << "\"";
    if (storedIn != nullptr)
        line << " stored in \"" << *storedIn << "\"";
    line << ": names may not leave the mounted folders";
    return false;
}

} // namespace

bool FileSysBase::CheckName(const String& name)
{
    return CheckNameFrom(name, nullptr);
}

bool FileSysBase::CheckStoredName(const String& name, const String& storedIn)
{
    return CheckNameFrom(name, &storedIn);
}

void FileSysBase::AddDirectory(FileSys_Directory* directory, bool atFront)
{
    // The chain link lives in the directory itself, so a directory can be in one chain only. A
    // non-null owner marks it as taken and makes a second add do nothing.
    if (directory == nullptr || directory->mpChainOwner != nullptr)
        return;
    directory->mpChainOwner = this;
    // Lookups walk from the head, so a directory put in front hides files of the same name in
    // those behind it.
    if (atFront)
        mChain.PushFront(directory);
    else
        mChain.PushBack(directory);
}

void FileSysBase::RemoveDirectoryA(FileSys_Directory* directory)
{
    // A directory chained elsewhere, or not at all, is left alone; unlinking it from this chain
    // would be wrong.
    if (directory == nullptr || directory->mpChainOwner != this)
        return;
    // A disk folder is named as the host names it; only the chain changes, never the disk.
    ConsoleLine line(2, "FileSystem");
    line << "FileSysBase::RemoveDirectoryA: Removing -: ";
    if (auto* disk = dynamic_cast<DirectoryWin32*>(directory); disk && !disk->GetHostFolder().empty())
        line << disk->GetHostFolder() << (disk->GetHostFolder().back() == '/' ? "" : "/");
    else
        line << directory->GetPath();
    line << " from the search path (nothing on disk is removed)";
    mChain.Remove(directory);
    // With the owner cleared, the directory can be added again, here or to another file system.
    directory->mpChainOwner = nullptr;
}

// Drops the references held to a directory: its special slots and the calling thread's current
// directory. The slots are emptied first, so when the game data directory itself is forgotten, the
// fallback below cannot select it again.
void FileSysBase::ForgetDirectory(FileSys_Directory* directory)
{
    ThreadData& data = Data(this);
    for (FileSys_Directory*& special : mpSpecial) {
        if (special == directory)
            special = nullptr;
    }
    if (data.mpCurrent == directory) {
        // Emptied before the fallback, because selecting the game data directory can fail, and the
        // thread must then have no current directory.
        data.mpCurrent = nullptr;
        SelectSpecialDirectory(kSpecialGameData);
    }
}

void FileSysBase::SetSpecialDirectory(int index, FileSys_Directory* directory)
{
    if (index < 0 || index > 3)
        return;
    mpSpecial[index] = directory;
    // The folder as the player's shell finds it, not in the engine's own form.
    ConsoleLine(kConsoleDetail, nullptr) << kSpecialNames[index] << (directory ? GetHostFormOf(directory) : String());
}

FileSys_Directory* FileSysBase::GetSpecialDirectory(int index) const
{
    // A bad index gives null just as an empty slot does, so the path getters return an empty
    // string for both.
    return index >= 0 && index < 4 ? mpSpecial[index] : nullptr;
}

String FileSysBase::GetSpecialDirectoryPath(int index) const
{
    const FileSys_Directory* directory = GetSpecialDirectory(index);
    return directory ? directory->GetPath() : String();
}

FileSys_Directory* FileSysBase::GetRunTimeDirectory() const
{
    // The user directory has precedence; game data serves when no user directory is set.
    FileSys_Directory* user = GetSpecialDirectory(kSpecialUser);
    return user != nullptr ? user : GetSpecialDirectory(kSpecialGameData);
}

String FileSysBase::GetRunTimeDirectoryPath() const
{
    const FileSys_Directory* directory = GetRunTimeDirectory();
    return directory ? directory->GetPath() : String();
}

bool FileSysBase::SelectSpecialDirectory(int index)
{
    FileSys_Directory* directory = GetSpecialDirectory(index);
    return directory != nullptr && SetCurrentDirectory(directory);
}

void FileSysBase::ClearSpecialDirectories()
{
    for (FileSys_Directory*& special : mpSpecial)
        special = nullptr;
    Data(this).mpCurrent = nullptr;
}

bool FileSysBase::SetCurrentDirectory(FileSys_Directory* directory)
{
    // MakeCurrent is asked first. If it refuses, the thread keeps the current directory it had.
    if (directory == nullptr || !directory->MakeCurrent())
        return false;
    Data(this).mpCurrent = directory;
    return true;
}

void FileSysBase::StoreCurrentDirectory(FileSys_Directory* directory)
{
    // Records the directory without calling its MakeCurrent, unlike SetCurrentDirectory.
    Data(this).mpCurrent = directory;
}

FileSys_Directory* FileSysBase::GetCurrentDirectory() const
{
    // Tests the owner itself instead of calling Data, so a mere query does not reset another file
    // system's record.
    return tThreadData.mpOwner == this ? tThreadData.mpCurrent : nullptr;
}

String FileSysBase::GetCurrentDirectoryPath() const
{
    const FileSys_Directory* directory = GetCurrentDirectory();
    return directory ? directory->GetPath() : String();
}

bool FileSysBase::SetWorkingDirectory(const String& nameOrPath)
{
    // An unknown folder gives null, which SetCurrentDirectory refuses, leaving the current
    // directory unchanged.
    FileSys_Directory* directory = FindDirectory(nameOrPath);
    return SetCurrentDirectory(directory);
}

String FileSysBase::FindFirstFile(const String& mask)
{
    FileSys_Directory* directory = GetCurrentDirectory();
    return directory ? directory->FindFirstFile(mask) : String();
}

String FileSysBase::FindNextFile(const String& mask)
{
    // The current directory is looked up afresh, so it must not change between FindFirstFile and
    // this call, or the search goes on in a different directory.
    FileSys_Directory* directory = GetCurrentDirectory();
    return directory ? directory->FindNextFile(mask) : String();
}

FileSys_Directory* FileSysBase::FindDirectory(const String& nameOrPath) const
{
    for (FileSys_Directory* d = mChain.GetHead(); d != nullptr; d = d->next) {
        if (FileSys_Directory* found = d->FindDirectory(nameOrPath))
            return found;
    }
    return nullptr;
}

namespace {

// The order in which a lookup visits directories: each root, then its tree before the next root;
// an unavailable directory hides its tree.
void CollectSearchOrder(FileSys_Directory* directory, std::vector<FileSys_Directory*>& out)
{
    if (directory->IsUnavailable())
        return;
    out.push_back(directory);
    for (FileSys_Directory* sub : directory->GetSubDirectories())
        CollectSearchOrder(sub, out);
}

// A name found nowhere that a folder left unmounted as a link out of the game's folders holds is
// refused for that reason, as a name that is itself such a link is.
void SayIfLinkedOut(const std::vector<FileSys_Directory*>& order, const String& name)
{
    std::vector<std::string_view> linked;
    for (FileSys_Directory* directory : order) {
        if (const auto* disk = dynamic_cast<const DirectoryWin32*>(directory))
            linked.insert(linked.end(), disk->GetLinkedOutFolders().begin(), disk->GetLinkedOutFolders().end());
    }
    // Only the error code changes here; the lookup still ends as a miss.
    if (!linked.empty() && os::GetPathIndex().FindInFolders(linked, name.View(), nullptr) >= 0)
        os::SetLastOsError(os::OsError::IsALink);
}

} // namespace

FileSys_Directory* FileSysBase::FindDirectoryForFile(const String& name)
{
    // A miss reads to C run-time callers like a failed open of a missing file, whatever the
    // index's own system calls left behind.
    const int savedErrno = errno;
    if (name.Empty() || !CheckName(name)) {
        errno = ENOENT;
        return nullptr;
    }
    // Runs of disk folders are asked in one probe of the folder index; other kinds answer one by
    // one. The result is the one the directories' own searches give, without a system call per
    // folder.
    thread_local std::vector<FileSys_Directory*> tOrder;
    // Both vectors keep their capacity between calls, which spares allocations on repeated
    // lookups; their contents are cleared before use.
    thread_local std::vector<std::string_view> tHosts;
    tOrder.clear();
    for (FileSys_Directory* d = mChain.GetHead(); d != nullptr; d = d->next)
        CollectSearchOrder(d, tOrder);
    FileSys_Directory* found = nullptr;
    for (size_t i = 0; i < tOrder.size() && found == nullptr;) {
        auto* disk = dynamic_cast<DirectoryWin32*>(tOrder[i]);
        if (disk == nullptr) {
            // Its own answer: an archive also looks through the archives it falls back on.
            found = tOrder[i]->FindDirectoryForFile(name);
            ++i;
            continue;
        }
        // Grouping keeps the search order, because a run ends at the first directory of another
        // kind. For disk A, disk B, an archive and disk C, A and B are probed together, then the
        // archive, then C.
        const size_t first = i;
        tHosts.clear();
        for (; i < tOrder.size(); ++i) {
            auto* next = dynamic_cast<DirectoryWin32*>(tOrder[i]);
            if (next == nullptr)
                break;
            tHosts.push_back(next->GetHostFolder());
        }
        const int at = os::GetPathIndex().FindInFolders(tHosts, name.View(), nullptr);
        // The index counts from the start of the run: a hit at 1 in a run that began at 3 is
        // tOrder[4].
        if (at >= 0)
            found = tOrder[first + size_t(at)];
    }
    if (found == nullptr)
        SayIfLinkedOut(tOrder, name);
    if (found != nullptr && found->mpChainOwner != this)
        SetCurrentDirectory(found);  // held by a sub-folder: that folder becomes current
    // Set last, so that nothing called above, including the change of current directory, can alter
    // what the caller sees.
    errno = found != nullptr ? savedErrno : ENOENT;
    return found;
}

String FileSysBase::GetHostForm(const String& enginePath) const
{
    // A lower-case copy with backslashes serves the prefix test, which needs directory paths in
    // the same form. The original is kept for the remainder, so its letter case survives.
    String wanted = enginePath.ToLowerCopy();
    wanted.ReplaceAll("/", "\\");
    std::vector<FileSys_Directory*> order;
    for (FileSys_Directory* d = mChain.GetHead(); d != nullptr; d = d->next)
        CollectSearchOrder(d, order);
    const DirectoryWin32* best = nullptr;
    for (FileSys_Directory* directory : order) {
        auto* disk = dynamic_cast<DirectoryWin32*>(directory);
        const String& path = directory->GetPath();
        if (disk == nullptr || disk->GetHostFolder().empty() || path.Empty() || !wanted.StartsWith(path))
            continue;
        if (best == nullptr || path.Length() > best->GetPath().Length())
            best = disk;
    }
    if (best == nullptr)
        return String(os::ToHostSeparators(enginePath.View()).c_str());
    const String rest = enginePath.Substr(best->GetPath().Length());
    std::string host;
    // Only a bare file name is looked up in the folder. A remainder with further folders, or one
    // the folder cannot resolve, is joined to the host folder as text below.
    if (rest.Find('\\') == String::npos && rest.Find('/') == String::npos && !rest.Empty() &&
        best->GetHostPath(rest, host))
        return String(host.c_str());
    return String((best->GetHostFolder() + "/" + os::ToHostSeparators(rest.View())).c_str());
}

String FileSysBase::GetHostFormOf(const FileSys_Directory* directory)
{
    if (directory == nullptr)
        return String();
    if (auto* disk = dynamic_cast<const DirectoryWin32*>(directory); disk != nullptr && !disk->GetHostFolder().empty())
        return String((disk->GetHostFolder() + "/").c_str());
    return directory->GetPath();
}

bool FileSysBase::ExistFile(const String& name)
{
    // This is a full lookup, so asking whether a file exists can also change the current directory
    // and errno.
    return !name.Empty() && FindDirectoryForFile(name) != nullptr;
}

bool FileSysBase::CanLocateFile(String& name)
{
    if (name.Empty())
        return false;
    // Only the part before the first semicolon is tested for a backslash; the later tests use the
    // whole name.
    const uint32_t cut = name.Find(';');
    const String head = cut == String::npos ? name : name.Substr(0, cut);
    // True here means that the name already carries a path. No directory is asked, so it does not
    // show that the file exists.
    if (head.Find('\\') != String::npos)
        return true;
    if (name.Length() > 2 && name[1] == ':')
        return true;
    if (!CheckName(name))
        return false;
    for (FileSys_Directory* d = mChain.GetHead(); d != nullptr; d = d->next) {
        if (d->CompleteName(name))
            return true;
    }
    return false;
}

void FileSysBase::GetFileNames(Set<String>& names, const String& mask)
{
    for (FileSys_Directory* d = mChain.GetHead(); d != nullptr; d = d->next)
        d->GetFileNames(names, mask);
}

void FileSysBase::GetFileNamesOfType(Set<String>& names, const MetaClassDescription* type)
{
    // A type without an extension names no files.
    if (type == nullptr || type->mpExt == nullptr || type->mpExt[0] == 0)
        return;
    // An extension of abc gives the mask *.abc.
    GetFileNames(names, String("*.") + type->mpExt);
}

bool FileSysBase::DeleteFile(const String& name)
{
    // Acts on the first directory in search order that has the file; one of the same name further
    // on stays.
    FileSys_Directory* directory = FindDirectoryForFile(name);
    return directory != nullptr && directory->DeleteFile(name);
}

bool FileSysBase::CopyFile(const String& name, const String& newName)
{
    FileSys_Directory* directory = FindDirectoryForFile(name);
    return directory != nullptr && directory->CopyFile(name, newName);
}

int FileSysBase::GetFileAccess(const String& name)
{
    FileSys_Directory* directory = FindDirectoryForFile(name);
    return directory ? directory->GetFileAccess(name) : 0;
}

bool FileSysBase::SetFileAccess(const String& name, int access)
{
    FileSys_Directory* directory = FindDirectoryForFile(name);
    return directory != nullptr && directory->SetFileAccess(name, access);
}

bool FileSysBase::RequestFileData(const String& name, int arg)
{
    FileSys_Directory* directory = FindDirectoryForFile(name);
    return directory != nullptr && directory->RequestFileData(name, arg);
}

FileInterface* FileSysBase::OpenFile(const String& name, int mode, int /*option*/)
{
    FileSys_Directory* directory = nullptr;
    // Writing needs no existing file, so the folder part of the name is selected, or else the
    // run-time directory. If neither can be selected, the thread's earlier current directory is
    // used.
    if (mode == FileInterface::kModeWrite) {
        if (!SetWorkingDirectory(name.FilePath())) {
            directory = GetRunTimeDirectory();
            if (directory != nullptr)
                SetCurrentDirectory(directory);
        }
        directory = GetCurrentDirectory();
    } else {
        // Every other mode starts from a file that the lookup can find; a miss returns null.
        directory = FindDirectoryForFile(name);
        if (directory != nullptr)
            directory = directory->FolderDirectoryOf(name);
    }
    if (directory == nullptr)
        return nullptr;
    FileInterface* file = directory->OpenFile(name, mode);
    if (file == nullptr)
        return nullptr;
    // CloseFile relies on this to hand the file back to the directory that opened it.
    file->SetDirectory(directory);
    SetCurrentDirectory(directory);
    return file;
}

FileInterface* FileSysBase::OpenByMode(const String& name, const char* mode)
{
    if (mode == nullptr)
        return nullptr;
    // Any mode starting with r opens for reading, r+ included. Writing needs wb at the start; a
    // plain w or an a opens nothing.
    if (mode[0] == 'r')
        return OpenFile(name, FileInterface::kModeRead, 1);
    if (mode[0] == 'w' && mode[1] == 'b')
        return OpenFile(name, FileInterface::kModeWrite, 1);
    return nullptr;
}

void FileSysBase::CloseAnyFile(FileInterface* file)
{
    if (file == nullptr)
        return;
    // Works without a file system too: the file's own directory then closes it, and a file with no
    // directory is closed and deleted here.
    if (FileSysBase* fs = Get()) {
        fs->CloseFile(file);
        return;
    }
    if (FileSys_Directory* directory = file->GetDirectory()) {
        directory->CloseAndDeleteFile(file);
        return;
    }
    file->Close();
    delete file;
}

bool FileSysBase::CloseFile(FileInterface* file)
{
    if (file == nullptr)
        return false;
    // The directory does the closing and deleting, so the file must not be touched afterwards. A
    // file without one is closed before the delete, since the base destructor does not close.
    if (FileSys_Directory* directory = file->GetDirectory())
        return directory->CloseAndDeleteFile(file);
    const bool closed = file->Close();
    delete file;
    return closed;
}

void FileSysBase::ReleaseFile(FileInterface*& file)
{
    FileInterface* held = file;
    // Cleared before the close, so the caller's variable never points at a deleted file, even
    // while the close runs.
    file = nullptr;
    CloseFile(held);
}

FileSys_Directory* FileSysBase::CreateDirectoryPath(const String& path)
{
    if (FileSys_Directory* found = FindDirectory(path))
        return found;
    // Walk up to the nearest folder the chain knows, remembering the names on the way.
    String rest = path;
    String names[64];
    int count = 0;
    FileSys_Directory* base = nullptr;
    while (rest.Length() > 1 && count < 64) {
        rest = rest.Substr(0, rest.Length() - 1);
        const uint32_t back = rest.RFind('\\');
        const uint32_t slash = rest.RFind('/');
        // Takes the later of the two separators. A missing one is tested for by name, so that npos
        // is never used as a position.
        const uint32_t last = back == String::npos ? slash : (slash == String::npos || back > slash ? back : slash);
        if (last == String::npos)
            return nullptr;
        names[count++] = rest.Substr(last + 1);
        rest = rest.Substr(0, last + 1);
        base = FindDirectory(rest);
        if (base != nullptr)
            break;
    }
    // No known folder was reached, either because the path ran out or because all 64 name slots
    // were used.
    if (base == nullptr)
        return nullptr;
    // The names were stored deepest first, so they are created in reverse; a null from
    // CreateSubDirectory ends the loop and is returned.
    for (int i = count - 1; i >= 0 && base != nullptr; --i) {
        // An empty name, as a doubled separator gives, or one that fails the check stops the work;
        // folders created before it stay.
        if (names[i].Empty() || os::CheckContainedName(names[i].View()) != os::OsError::Ok)
            return nullptr;
        base = base->CreateSubDirectory(names[i]);
    }
    return base;
}

void FileSysBase::RecordLastError(int arg)
{
    // Copied into the thread's record, so IsMediaError can still answer after later calls have
    // replaced the last system error.
    ThreadData& data = Data(this);
    data.mRecordedError = int(os::GetLastOsError());
    data.mErrorArg = arg;
}

bool FileSysBase::IsMediaError() const
{
    // Answers for the calling thread's last recorded error only; a thread that recorded nothing
    // with this file system gets false.
    return tThreadData.mpOwner == this && tThreadData.mRecordedError == int(os::OsError::MediaError);
}
