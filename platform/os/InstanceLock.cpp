#include "os/InstanceLock.h"

#include "os/EnginePath.h"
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
    return AcquireIn(folder, name);
}

OsError InstanceLock::AcquireIn(const std::string& hostFolder, std::string_view name)
{
    Release();
    // One plain name: the executable's name must not steer the file elsewhere.
    if (name == "." || name.find_first_of("\\/") != std::string_view::npos || CheckContainedName(name) != OsError::Ok)
        return Fail(OsError::BadName);
    std::string path = hostFolder + "/" + std::string(name) + ".lock";
    // The lock is taken on the file as it is (a lock on a copy would lock nothing); one there
    // already is only read, so whatever it is, nothing is written to it.
    ParentFolder folder;
    if (const OsError error = folder.Open(path); error != OsError::Ok)
        return error;
    bool made = false;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        fd = openat(folder.GetDescriptor(), folder.GetName().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0 || errno != ENOENT)
            break;
        fd = openat(folder.GetDescriptor(), folder.GetName().c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
        made = fd >= 0;
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return errno == ELOOP ? Fail(OsError::ThroughLink) : FailFromErrno(errno);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Fail(OsError::Unsupported);
    }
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
