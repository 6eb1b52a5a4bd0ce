#include "os/InstanceLock.h"

#include "os/EnginePath.h"
#include "os/FileOps.h"
#include "os/HeldFolder.h"
#include "os/KnownFolders.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

OsError InstanceLock::Acquire(std::string_view name)
{
    std::string folder;
    OsError error = GetKnownFolder(KnownFolder::Runtime, true, folder);
    if (error != OsError::Ok)
        return error;
    if (error = HoldFolderOnce(folder); error != OsError::Ok)
        return error;
    return AcquireIn(folder, name);
}

OsError InstanceLock::AcquireIn(const std::string& hostFolder, std::string_view name)
{
    Release();
    // One plain name: the executable's name must not steer the file elsewhere.
    if (name == "." || name.find_first_of("\\/") != std::string_view::npos || CheckContainedName(name) != OsError::Ok)
        return Fail(OsError::BadName);
    std::string path = hostFolder + "/" + std::string(name) + ".lock";
    // The lock is taken on the file as it is (a lock on a copy would lock nothing), so only a plain
    // file of one name, the engine's own, is taken; one there already is only read, so nothing is
    // written to it. Anything else at the engine's name (a link, a pipe, a folder, a file with other
    // names) is removed and the lock made in its place: it is never a reason to run unlocked.
    ParentFolder folder;
    if (const OsError error = folder.Open(path); error != OsError::Ok)
        return error;
    const int at = folder.GetDescriptor();
    const char* lockName = folder.GetName().c_str();
    bool made = false;
    int fd = -1;
    OsError failure = OsError::Ok;
    for (int attempt = 0; attempt < 8 && fd < 0 && failure == OsError::Ok; ++attempt) {
        fd = openat(at, lockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        int code = fd < 0 ? errno : 0;
        if (fd >= 0) {
            if (IsOnlyNameOf(at, lockName, fd))
                break;
            close(fd);
            fd = -1;
            code = EEXIST;  // something that is not the engine's lock
        }
        if (code != ENOENT) {
            if (code != EEXIST && code != ELOOP && code != ENXIO && code != EACCES) {
                failure = FailFromErrno(code);
                break;
            }
            struct stat st {};
            // Out of the way, a folder with all it holds (never through a link inside).
            if (fstatat(at, lockName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
                if (DeleteFolderTree(path) != OsError::Ok) {
                    // A folder that will not go is locked itself: every copy that meets it at the
                    // name meets the same lock, and none runs unlocked beside another.
                    fd = openat(at, lockName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                    if (fd < 0)
                        failure = FailFromErrno(errno);
                    break;
                }
            } else if (unlinkat(at, lockName, 0) != 0 && errno != ENOENT) {
                failure = FailFromErrno(errno);
            }
            if (failure != OsError::Ok)
                break;
        }
        fd = openat(at, lockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        made = fd >= 0;
        if (fd < 0 && errno != EEXIST)
            failure = FailFromErrno(errno);
    }
    if (fd < 0)
        return failure != OsError::Ok ? failure : Fail(OsError::Failed);
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        int code = errno;
        close(fd);
        return code == EWOULDBLOCK ? Fail(OsError::Locked) : FailFromErrno(code);
    }
    // The process number of the holder that made the file, for a person looking at it; nothing
    // reads it.
    char pid[32];
    int length = std::snprintf(pid, sizeof pid, "%d\n", int(getpid()));
    if (made) {
        [[maybe_unused]] ssize_t written = pwrite(fd, pid, size_t(length), 0);
    }
    mFd = fd;
    return OsError::Ok;
}

void InstanceLock::Release()
{
    // The file stays: removing it would let a third process lock a new file while a second
    // still waits on the old one.
    if (mFd >= 0)
        close(mFd);
    mFd = -1;
}

}  // namespace os
