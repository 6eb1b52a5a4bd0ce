/*
 * Looks at, copies, moves, makes and deletes files and folders by host path, and reads or sets
 * their access. The calls that change a single name open its parent folder first and then work
 * from that descriptor, so the steps of one call stay in the same folder even when the path above
 * it is changed meanwhile. Changes made here are told to the path index afterwards, and names
 * newly made by a rename or a folder call go to the creation log. Failures come back as an
 * OsError.
 */
#include "os/FileOps.h"

#include "os/AtomicFile.h"
#include "os/CopyContents.h"
#include "os/CreationLog.h"
#include "os/File.h"
#include "os/HeldFolder.h"
#include "os/PathIndex.h"
#include "os/PutInPlace.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace os {

namespace {

int64_t ToNs(const statx_timestamp& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the name.
std::string FileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

OsError GetFileInfo(const std::string& hostPath, FileInfo& out)
{
    struct statx st {};
    if (LookAtNameX(hostPath, STATX_BASIC_STATS | STATX_BTIME, st, true) != 0)
        return FailFromErrno(errno);
    out.size = int64_t(st.stx_size);
    out.writeTimeNs = ToNs(st.stx_mtime);
    // A file system that keeps no birth time leaves its bit out of the mask; the write time stands
    // in for it then.
    out.creationTimeNs = (st.stx_mask & STATX_BTIME) ? ToNs(st.stx_btime) : out.writeTimeNs;
    out.isFolder = S_ISDIR(st.stx_mode);
    // A file without its owner's write bit is read-only to everyone, the superuser included, as
    // the read-only mark scripts set (FileMakeReadOnly) is.
    out.isReadOnly = AccessName(hostPath, W_OK) != 0 || (st.stx_mode & S_IWUSR) == 0;
    out.isHidden = FileName(hostPath).starts_with('.');
    return OsError::Ok;
}

bool Exists(const std::string& hostPath)
{
    struct stat st {};
    return LookAtName(hostPath, st, true) == 0;
}

bool IsLink(const std::string& hostPath)
{
    struct stat st {};
    return LookAtName(hostPath, st, false) == 0 && S_ISLNK(st.st_mode);
}

bool HasOtherNames(const std::string& hostPath)
{
    struct stat st {};
    // The count is of hard links: at 2 or more, a change to the contents shows under another name
    // too. Folders are left out, as their count can rise with their subfolders.
    return LookAtName(hostPath, st, false) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
}

// Resolves both paths through their links before comparing, so a link inside the folder that leads
// out of it counts as outside. Both must exist, or realpath fails. Only a failure on the folder is
// told through error; one on hostPath just gives false.
bool IsWithinRealFolder(const std::string& folderHost, const std::string& hostPath, OsError* error)
{
    char root[PATH_MAX];
    char real[PATH_MAX];
    if (!realpath(folderHost.c_str(), root)) {
        OsError reason = FailFromErrno(errno);
        if (error)
            *error = reason;
        return false;
    }
    if (!realpath(hostPath.c_str(), real))
        return false;
    const std::string_view r(root), p(real);
    // The root already ends in its separator, so the test below would look for a second one: in
    // "/home" the character at 1 is 'h'.
    if (r == "/")
        return true;
    // The separator after the prefix matters: with "/data/mod" as the folder, "/data/mod2/a" has
    // the same first nine characters but a '2' next and is outside, while "/data/mod/a" is inside.
    return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
}

OsError CopyFile(const std::string& fromHost, const std::string& toHost, bool replaceExisting)
{
    File from;
    OsError error = from.Open(fromHost, FileMode::ReadExisting);
    if (error != OsError::Ok)
        return error;
    struct stat st {};
    // An early answer that spares the copying. Commit is given replaceExisting as well, for a name
    // taken in the meantime.
    if (!replaceExisting && LookAtName(toHost, st, false) == 0)
        return Fail(OsError::AlreadyExists);
    // Replaces what the look at toHost left in st: the mode and times used below must be the
    // source's.
    if (fstat(from.GetDescriptor(), &st) != 0)
        return FailFromErrno(errno);

    AtomicFile to;
    error = to.Begin(toHost);
    if (error != OsError::Ok)
        return error;
    if (const OsError copied = CopyContents(from.GetDescriptor(), to.GetFile().GetDescriptor()); copied != OsError::Ok)
        return copied;  // the temporary goes with the writer
    // Mode and times go on after the contents, since writing would move the write time again, and
    // before Commit, so the file has them when it gets its name. A refusal of either does not fail
    // the copy.
    fchmod(to.GetFile().GetDescriptor(), st.st_mode & 07777);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(to.GetFile().GetDescriptor(), times);
    return to.Commit(replaceExisting);
}

OsError DeleteFile(const std::string& hostPath)
{
    ParentFolder folder;
    if (const OsError error = folder.Open(hostPath); error != OsError::Ok)
        return error;
    struct stat st {};
    // A link to a folder is not a folder to this look, so the link itself is removed and its
    // target stays.
    if (fstatat(folder.GetDescriptor(), folder.GetName().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        return Fail(OsError::IsAFolder);
    // Has to come before the unlink: it finds the file by folder and name, and the name leads
    // nowhere afterwards.
    ForgetOwnFileAt(folder.GetDescriptor(), folder.GetName().c_str());
    if (unlinkat(folder.GetDescriptor(), folder.GetName().c_str(), 0) != 0)
        return FailFromErrno(errno);
    GetPathIndex().NoteChanged(hostPath);
    return OsError::Ok;
}

OsError RenameFile(const std::string& fromHost, const std::string& toHost, bool replaceExisting, int heldFile)
{
    ParentFolder from, to;
    if (const OsError error = from.Open(fromHost); error != OsError::Ok)
        return error;
    if (const OsError error = to.Open(toHost); error != OsError::Ok)
        return error;
    const int toFd = to.GetDescriptor();
    struct stat before {};
    // Asked before the move, because afterwards the name is there either way and a replaced file
    // could not be told from a new one.
    const bool creates = fstatat(toFd, to.GetName().c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0;
    if (const OsError error = PutFileInPlace(from.GetDescriptor(), from.GetName(), toFd, to.GetName(),
                                                  replaceExisting ? PutMode::Replace : PutMode::KeepExisting, heldFile);
        error != OsError::Ok)
        return error;
    if (creates)
        NoteCreated(toHost, false);
    GetPathIndex().NoteChanged(fromHost);
    GetPathIndex().NoteChanged(toHost);
    return OsError::Ok;
}

OsError CreateFolder(const std::string& hostPath, bool recursive)
{
    std::string path = hostPath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // The folders this call is to make, outermost last, for the creation log.
    std::vector<std::string> missing;
    // With "/a" there and "/a/b/c" asked for recursively, this gathers "/a/b/c" and "/a/b" and
    // stops at "/a". Without recursive only the folder itself is looked at. The parent of "/" is
    // "/" again and that of a bare name is empty, so the walk ends for both.
    for (std::filesystem::path at(path); !at.empty(); at = at.parent_path()) {
        struct stat st {};
        if (LookAtName(at.string(), st, false) == 0)
            break;
        missing.push_back(at.string());
        if (!recursive || at == at.parent_path())
            break;
    }
    ParentFolder folder;
    if (const OsError error = folder.Open(path, recursive); error != OsError::Ok)
        return error;
    const int fd = folder.GetDescriptor();
    const char* name = folder.GetName().c_str();
    if (const OsError made = MakeFolderAt(fd, folder.GetName(), 0777); made != OsError::Ok) {
        struct stat st {};
        if (made != OsError::AlreadyExists)
            return made;
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return FailFromErrno(errno);
        // Inside a held folder a link to a folder is no folder of ours; above it (the player's
        // documents folder may well be a link) it is the folder the player chose.
        if (S_ISLNK(st.st_mode) && IsBelowHeldFolder(path))
            return Fail(OsError::ThroughLink);
        // The second look follows the link and overwrites st, so the folder test below judges what
        // the link leads to.
        if (S_ISLNK(st.st_mode) && fstatat(fd, name, &st, 0) != 0)
            return FailFromErrno(errno);
        if (!S_ISDIR(st.st_mode))
            return Fail(OsError::AlreadyExists);
        // The folder was there after all, so it must not be noted as made by this call.
        missing.clear();
    }
    // Walked backwards so that a parent is noted before what lies in it: "/a/b", then "/a/b/c".
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        NoteCreated(*it, true);
    GetPathIndex().NoteChanged(hostPath);
    return OsError::Ok;
}

namespace {

// Empties the folder fd (which it closes), never following a link inside.
int RemoveContents(int fd, int depth)
{
    // On success the stream owns fd: it stays usable for the calls below until closedir closes it.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return errno;
    }
    // A failure does not stop the sweep: the other names are still tried, and the last code met is
    // returned, 0 when there was none.
    int failure = 0;
    std::vector<std::string> names;
    // Names are gathered before any is removed, since what readdir gives for entries that change
    // during the reading is not specified.
    while (dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    for (const std::string& name : names) {
        ForgetOwnFileAt(fd, name.c_str());
        // Each name is tried as a file first, which removes a link without touching its target. A
        // folder answers EISDIR on Linux and EPERM by POSIX, and both go on to the folder steps
        // below.
        if (unlinkat(fd, name.c_str(), 0) == 0 || errno == ENOENT)
            continue;
        if (errno != EISDIR && errno != EPERM) {
            failure = errno;
            continue;
        }
        const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Each level holds an open descriptor and a stack frame, so the descent is bounded. The
        // first call has depth 0; one at depth 257 still removes files but answers ELOOP for a
        // subfolder.
        if (sub < 0 || depth > 256) {
            if (sub >= 0)
                close(sub);
            failure = sub < 0 ? errno : ELOOP;
            continue;
        }
        if (const int code = RemoveContents(sub, depth + 1); code != 0)
            failure = code;
        if (unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            failure = errno;
    }
    closedir(dir);
    return failure;
}

}  // namespace

OsError DeleteFolderTree(const std::string& hostPath)
{
    std::string path = hostPath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    ParentFolder folder;
    if (const OsError error = folder.Open(path); error != OsError::Ok)
        return error;
    const int fd = folder.GetDescriptor();
    const char* name = folder.GetName().c_str();
    struct stat st {};
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return FailFromErrno(errno);
    if (!S_ISDIR(st.st_mode))
        return Fail(OsError::NotAFolder);
    const int inside = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int code = inside < 0 ? errno : RemoveContents(inside, 0);
    // The folder itself goes only once its contents went without a failure, so the first cause is
    // what gets reported.
    if (code == 0 && unlinkat(fd, name, AT_REMOVEDIR) != 0)
        code = errno;
    // Noted on failure as well, since part of the tree may already be gone.
    GetPathIndex().NoteChanged(hostPath);
    return code == 0 ? OsError::Ok : FailFromErrno(code);
}

int GetFileAccess(const std::string& hostPath)
{
    int access = 0;
    struct stat st {};
    // Writing needs the owner's write bit besides the system's consent, so a file of mode 0444
    // never counts as writable; a folder goes by the consent alone.
    const bool ownerWrites = LookAtName(hostPath, st, true) == 0 && (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) != 0);
    if (AccessName(hostPath, W_OK) == 0 && ownerWrites)
        access |= AccessWrite;
    if (AccessName(hostPath, R_OK) == 0)
        access |= AccessRead;
    return access;
}

OsError SetFileAccess(const std::string& hostPath, int access)
{
    ParentFolder folder;
    if (const OsError error = folder.Open(hostPath); error != OsError::Ok)
        return error;
    struct stat st {};
    if (fstatat(folder.GetDescriptor(), folder.GetName().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return FailFromErrno(errno);
    if (S_ISLNK(st.st_mode))
        return Fail(OsError::ThroughLink);
    if (!S_ISREG(st.st_mode))
        return Fail(S_ISDIR(st.st_mode) ? OsError::IsAFolder : OsError::Unsupported);
    mode_t mode = st.st_mode & 07777;
    // Taking write away clears it for everyone, giving it sets only the owner's bit: 0664 becomes
    // 0444, and then 0644. For reading only the owner's bit is touched.
    mode = (access & AccessWrite) ? (mode | S_IWUSR) : (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH));
    mode = (access & AccessRead) ? (mode | S_IRUSR) : (mode & ~mode_t(S_IRUSR));
    // Nothing to change, so the file is neither opened nor remade.
    if (mode == (st.st_mode & 07777))
        return OsError::Ok;
    // Changed on the file as opened, never through a link, and only while its one name is this one
    // and this process made it: a mode is the file's, and under another name it would show elsewhere.
    int fd = openat(folder.GetDescriptor(), folder.GetName().c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)  // a file its owner may not read is still theirs to change
        fd = openat(folder.GetDescriptor(), folder.GetName().c_str(),
                    O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? Fail(OsError::ThroughLink) : FailFromErrno(errno);
    // Looked at again through the descriptor, as the name may have come to mean another file since
    // the first look.
    struct stat opened {};
    OsError error = OsError::Ok;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
        error = Fail(OsError::Unsupported);
    else if (!IsOnlyNameOf(folder.GetDescriptor(), folder.GetName(), fd))
        error = Fail(OsError::SharedFile);
    else if (IsOwnFile(fd) && fchmod(fd, mode) != 0)
        error = FailFromErrno(errno);
    else if (!IsOwnFile(fd)) {
        // Not of this run's making: the new mode goes on a copy of its own put at the name, so a
        // name another program links to a file elsewhere meanwhile changes nothing there.
        int made = -1;
        error = RemakeFile(folder.GetDescriptor(), folder.GetName(), true, mode, made);
        if (made >= 0)
            close(made);
    }
    close(fd);
    if (error == OsError::Ok)
        GetPathIndex().NoteChanged(hostPath);
    return error;
}

}  // namespace os
