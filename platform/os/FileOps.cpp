#include "os/FileOps.h"

#include "os/AtomicFile.h"
#include "os/CreationLog.h"
#include "os/File.h"
#include "os/PathIndex.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace os {

namespace {

int64_t ToNs(const statx_timestamp& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

std::string FileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

OsError GetFileInfo(const std::string& hostPath, FileInfo& out)
{
    struct statx st {};
    if (statx(AT_FDCWD, hostPath.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return FailFromErrno(errno);
    out.size = int64_t(st.stx_size);
    out.writeTimeNs = ToNs(st.stx_mtime);
    out.creationTimeNs = (st.stx_mask & STATX_BTIME) ? ToNs(st.stx_btime) : out.writeTimeNs;
    out.isFolder = S_ISDIR(st.stx_mode);
    out.isReadOnly = access(hostPath.c_str(), W_OK) != 0;
    out.isHidden = FileName(hostPath).starts_with('.');
    return OsError::Ok;
}

bool Exists(const std::string& hostPath)
{
    struct stat st {};
    return stat(hostPath.c_str(), &st) == 0;
}

bool IsLink(const std::string& hostPath)
{
    struct stat st {};
    return lstat(hostPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool HasOtherNames(const std::string& hostPath)
{
    struct stat st {};
    return lstat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
}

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
    if (r == "/")
        return true;
    return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
}

OsError CopyFile(const std::string& fromHost, const std::string& toHost, bool replaceExisting)
{
    File from;
    OsError error = from.Open(fromHost, FileMode::ReadExisting);
    if (error != OsError::Ok)
        return error;
    struct stat st {};
    if (!replaceExisting && lstat(toHost.c_str(), &st) == 0)
        return Fail(OsError::AlreadyExists);
    if (fstat(from.GetDescriptor(), &st) != 0)
        return FailFromErrno(errno);

    AtomicFile to;
    error = to.Begin(toHost);
    if (error != OsError::Ok)
        return error;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        size_t got = from.Read(buffer.data(), buffer.size());
        if (from.GetError() != OsError::Ok)
            return from.GetError();
        if (got == 0)
            break;
        if (to.GetFile().Write(buffer.data(), got) != got)
            return to.GetFile().GetError();
    }
    fchmod(to.GetFile().GetDescriptor(), st.st_mode & 07777);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(to.GetFile().GetDescriptor(), times);
    return to.Commit(replaceExisting);
}

OsError DeleteFile(const std::string& hostPath)
{
    struct stat st {};
    if (lstat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return Fail(OsError::IsAFolder);
    if (unlink(hostPath.c_str()) != 0)
        return FailFromErrno(errno);
    GetPathIndex().NoteChanged(hostPath);
    return OsError::Ok;
}

OsError RenameFile(const std::string& fromHost, const std::string& toHost, bool replaceExisting)
{
    struct stat before {};
    const bool creates = lstat(toHost.c_str(), &before) != 0;
    int result = replaceExisting
                     ? rename(fromHost.c_str(), toHost.c_str())
                     : renameat2(AT_FDCWD, fromHost.c_str(), AT_FDCWD, toHost.c_str(), RENAME_NOREPLACE);
    if (result != 0 && !replaceExisting && errno == EINVAL) {
        struct stat st {};
        if (lstat(toHost.c_str(), &st) == 0)
            return Fail(OsError::AlreadyExists);
        result = rename(fromHost.c_str(), toHost.c_str());
    }
    if (result != 0)
        return FailFromErrno(errno);
    if (creates)
        NoteCreated(toHost, false);
    GetPathIndex().NoteChanged(fromHost);
    GetPathIndex().NoteChanged(toHost);
    return OsError::Ok;
}

OsError CreateFolder(const std::string& hostPath, bool recursive)
{
    std::error_code code;
    // The folders this call is to make, outermost last, for the creation log.
    std::vector<std::string> missing;
    for (std::filesystem::path at(hostPath);
         !at.empty() && !std::filesystem::exists(std::filesystem::symlink_status(at, code)); at = at.parent_path()) {
        missing.push_back(at.string());
        if (!recursive || at == at.parent_path())
            break;
    }
    bool made = recursive ? std::filesystem::create_directories(hostPath, code)
                          : std::filesystem::create_directory(hostPath, code);
    if (code)
        return FailFromErrno(code.value());
    if (!made && !std::filesystem::is_directory(hostPath, code))
        return Fail(OsError::AlreadyExists);
    for (auto it = missing.rbegin(); made && it != missing.rend(); ++it) {
        if (std::filesystem::is_directory(*it, code))
            NoteCreated(*it, true);
    }
    GetPathIndex().NoteChanged(hostPath);
    return OsError::Ok;
}

OsError DeleteFolderTree(const std::string& hostPath)
{
    struct stat st {};
    if (lstat(hostPath.c_str(), &st) != 0)
        return FailFromErrno(errno);
    if (!S_ISDIR(st.st_mode))
        return Fail(OsError::NotAFolder);
    std::error_code code;
    std::filesystem::remove_all(hostPath, code);  // removes links themselves, not their targets
    GetPathIndex().NoteChanged(hostPath);
    if (code)
        return FailFromErrno(code.value());
    return OsError::Ok;
}

int GetFileAccess(const std::string& hostPath)
{
    int access = 0;
    if (::access(hostPath.c_str(), W_OK) == 0)
        access |= AccessWrite;
    if (::access(hostPath.c_str(), R_OK) == 0)
        access |= AccessRead;
    return access;
}

OsError SetFileAccess(const std::string& hostPath, int access)
{
    struct stat st {};
    if (stat(hostPath.c_str(), &st) != 0)
        return FailFromErrno(errno);
    mode_t mode = st.st_mode & 07777;
    mode = (access & AccessWrite) ? (mode | S_IWUSR) : (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH));
    mode = (access & AccessRead) ? (mode | S_IRUSR) : (mode & ~mode_t(S_IRUSR));
    if (chmod(hostPath.c_str(), mode) != 0)
        return FailFromErrno(errno);
    return OsError::Ok;
}

}  // namespace os
