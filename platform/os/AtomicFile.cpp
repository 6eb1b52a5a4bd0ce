#include "os/AtomicFile.h"

#include "os/CreationLog.h"

#include "os/PathIndex.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

std::atomic<uint32_t> gTempCounter{0};

OsError SyncFolder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FailFromErrno(errno);
    int result = fsync(fd);
    int code = errno;
    close(fd);
    // Some file systems cannot sync a folder; the rename itself has happened.
    return result == 0 || code == EINVAL ? OsError::Ok : FailFromErrno(code);
}

std::string FolderOf(const std::string& path)
{
    size_t cut = path.find_last_of('/');
    if (cut == std::string::npos)
        return ".";
    return cut == 0 ? std::string("/") : path.substr(0, cut);
}

}  // namespace

AtomicFile::~AtomicFile() { Abandon(); }

OsError AtomicFile::Begin(const std::string& hostTarget)
{
    Abandon();
    std::string target = hostTarget;
    struct stat st {};
    // A link is replaced by the new file, never followed: what it leads to may lie anywhere, and
    // another program may have put it there.
    const bool exists = lstat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return Fail(S_ISDIR(st.st_mode) ? OsError::IsAFolder : OsError::Unsupported);

    std::string folder = FolderOf(target);
    std::string name = target.substr(target.find_last_of('/') + 1);
    if (name.size() > 200)
        name.resize(200);  // room for the suffix within the name limit
    auto seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ uint64_t(getpid());
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x%04x.tmp", unsigned(seed >> 7) ^ unsigned(attempt),
                      unsigned(gTempCounter++ & 0xffff));
        std::string temp = folder + "/." + name + suffix;
        int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return FailFromErrno(errno);
        if (exists && S_ISREG(st.st_mode))
            fchmod(fd, st.st_mode & 07777);  // the replacement keeps the old file's permissions
        mFile.Adopt(fd, true, 0);
        mTarget = std::move(target);
        mTemp = std::move(temp);
        return OsError::Ok;
    }
    return Fail(OsError::AlreadyExists);
}

OsError AtomicFile::Commit(bool replaceExisting)
{
    if (mTemp.empty())
        return Fail(OsError::NotOpen);
    OsError error = mFile.GetError();
    if (error == OsError::Ok)
        error = mFile.Flush();
    OsError closed = mFile.Close();
    if (error == OsError::Ok)
        error = closed;
    struct stat before {};
    const bool creates = lstat(mTarget.c_str(), &before) != 0;
    if (error == OsError::Ok) {
        int result = replaceExisting
                         ? rename(mTemp.c_str(), mTarget.c_str())
                         : renameat2(AT_FDCWD, mTemp.c_str(), AT_FDCWD, mTarget.c_str(), RENAME_NOREPLACE);
        if (result != 0 && !replaceExisting && errno == EINVAL) {
            // The file system cannot refuse atomically; a hard link can.
            result = link(mTemp.c_str(), mTarget.c_str());
            if (result == 0)
                unlink(mTemp.c_str());
        }
        if (result != 0)
            error = FailFromErrno(errno);
    }
    if (error != OsError::Ok) {
        Abandon();
        return error;
    }
    std::string folder = FolderOf(mTarget);
    if (creates)
        NoteCreated(mTarget, false);
    GetPathIndex().NoteChanged(mTarget);
    mTemp.clear();
    mTarget.clear();
    SyncFolder(folder);
    return OsError::Ok;
}

void AtomicFile::Abandon()
{
    if (mTemp.empty())
        return;
    mFile.Close();
    unlink(mTemp.c_str());
    mTemp.clear();
    mTarget.clear();
}

OsError WriteFileAtomically(const std::string& hostTarget, const void* data, size_t size)
{
    AtomicFile file;
    OsError error = file.Begin(hostTarget);
    if (error != OsError::Ok)
        return error;
    if (file.GetFile().Write(data, size) != size)
        return file.GetFile().GetError();  // the destructor abandons the temporary
    return file.Commit();
}

}  // namespace os
