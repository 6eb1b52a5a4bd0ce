#include "os/InstanceLock.h"

#include "os/EnginePath.h"
#include "os/HeldFolder.h"
#include "os/KnownFolders.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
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
    int fd = -1;
    if (const OsError error = OpenFileForWriting(path, O_RDWR | O_CREAT, fd); error != OsError::Ok)
        return error;
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        int code = errno;
        close(fd);
        return code == EWOULDBLOCK ? Fail(OsError::Locked) : FailFromErrno(code);
    }
    // The holder's process number, for a person looking at the file; nothing reads it.
    char pid[32];
    int length = std::snprintf(pid, sizeof pid, "%d\n", int(getpid()));
    if (ftruncate(fd, 0) == 0) {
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
