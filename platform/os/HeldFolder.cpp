#include "os/HeldFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace os {

namespace {

struct Held {
    std::string folder;  // no trailing slash
    int fd = -1;
};

std::mutex gHeldMutex;
std::vector<Held> gHeld;

std::string WithoutTrailingSlashes(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Whether path is folder or lies below it, by name.
bool IsBelow(const std::string& folder, const std::string& path)
{
    if (folder == "/")
        return !path.empty() && path.front() == '/';
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A duplicate of the held folder the longest of which holds parent, and what lies below it;
// -1 when none holds it.
int DuplicateHolder(const std::string& parent, std::string& rest)
{
    std::lock_guard lock(gHeldMutex);
    const Held* best = nullptr;
    for (const Held& held : gHeld) {
        if (IsBelow(held.folder, parent) && (best == nullptr || held.folder.size() > best->folder.size()))
            best = &held;
    }
    if (best == nullptr)
        return -1;
    rest = parent.substr(best->folder == "/" ? 0 : best->folder.size());
    return fcntl(best->fd, F_DUPFD_CLOEXEC, 0);
}

// One step down from fd (which it closes): the folder name, never through a link.
int Step(int fd, const std::string& name, bool make, OsError& error)
{
    int next = openat(fd, name.c_str(), kFolderFlags);
    if (next < 0 && errno == ENOENT && make) {
        if (mkdirat(fd, name.c_str(), 0777) != 0 && errno != EEXIST)
            next = -1;
        else
            next = openat(fd, name.c_str(), kFolderFlags);
    }
    const int code = errno;
    // A link opened as a folder without following says "not a folder": it is said as a link.
    struct stat st {};
    const bool link = next < 0 && (code == ELOOP || code == ENOTDIR) &&
                      fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    close(fd);
    if (next < 0)
        error = link ? Fail(OsError::ThroughLink) : FailFromErrno(code);
    return next;
}

}  // namespace

OsError HoldFolder(const std::string& hostFolder)
{
    const std::string folder = WithoutTrailingSlashes(hostFolder);
    if (folder.empty())
        return Fail(OsError::BadName);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FailFromErrno(errno);
    std::lock_guard lock(gHeldMutex);
    for (Held& held : gHeld) {
        if (held.folder == folder) {
            close(held.fd);
            held.fd = fd;
            return OsError::Ok;
        }
    }
    gHeld.push_back(Held{folder, fd});
    return OsError::Ok;
}

void ReleaseFolder(const std::string& hostFolder)
{
    const std::string folder = WithoutTrailingSlashes(hostFolder);
    std::lock_guard lock(gHeldMutex);
    for (auto it = gHeld.begin(); it != gHeld.end(); ++it) {
        if (it->folder == folder) {
            close(it->fd);
            gHeld.erase(it);
            return;
        }
    }
}

bool IsBelowHeldFolder(const std::string& hostPath)
{
    std::lock_guard lock(gHeldMutex);
    for (const Held& held : gHeld) {
        if (IsBelow(held.folder, hostPath) && hostPath.size() > held.folder.size())
            return true;
    }
    return false;
}

void ParentFolder::Close()
{
    if (mFd >= 0)
        close(mFd);
    mFd = -1;
    mName.clear();
}

OsError ParentFolder::Open(const std::string& hostPath, bool makeFolders)
{
    Close();
    const size_t cut = hostPath.find_last_of('/');
    std::string name = cut == std::string::npos ? hostPath : hostPath.substr(cut + 1);
    if (name.empty() || name == "." || name == "..")
        return Fail(OsError::BadName);
    const std::string parent = cut == std::string::npos ? std::string(".") : cut == 0 ? std::string("/")
                                                                                     : hostPath.substr(0, cut);
    std::string rest;
    int fd = DuplicateHolder(parent, rest);
    if (fd < 0) {
        // No held folder: the nearest folder that is there is opened by its name, once.
        std::string start = parent;
        rest.clear();
        for (;;) {
            fd = open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0 || errno != ENOENT || !makeFolders)
                break;
            const size_t up = start.find_last_of('/');
            if (up == std::string::npos || up == 0)
                break;
            rest = start.substr(up) + rest;
            start.resize(up);
        }
        if (fd < 0)
            return FailFromErrno(errno);
    }
    OsError error = OsError::Ok;
    for (size_t at = 0; at < rest.size() && fd >= 0;) {
        size_t end = rest.find('/', at);
        if (end == std::string::npos)
            end = rest.size();
        const std::string part = rest.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            close(fd);
            return Fail(OsError::OutsideFolder);
        }
        fd = Step(fd, part, makeFolders, error);
    }
    if (fd < 0)
        return error;
    mFd = fd;
    mName = std::move(name);
    return OsError::Ok;
}

constexpr int kNewFileFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

namespace {

// Copies what from holds into to, from the start.
bool CopyContents(int from, int to)
{
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = pread(from, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t put = 0; put < got;) {
            const ssize_t wrote = pwrite(to, buffer + put, size_t(got - put), at + put);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return false;
            put += wrote;
        }
        at += got;
    }
}

}  // namespace

OsError RemakeFile(int folderFd, const std::string& name, bool keepContents, mode_t mode, int& fd)
{
    fd = -1;
    int old = -1;
    if (keepContents) {
        old = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat st {};
        if (old < 0)
            return errno == ELOOP ? Fail(OsError::ThroughLink) : FailFromErrno(errno);
        if (fstat(old, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
            close(old);
            // Kept contents written under one name while other names show the old ones would be
            // two files where the player sees one.
            return Fail(S_ISREG(st.st_mode) ? OsError::SharedFile : OsError::Unsupported);
        }
    }
    OsError error = Fail(OsError::AlreadyExists);
    for (int attempt = 0; attempt < 16 && error == OsError::AlreadyExists; ++attempt) {
        const std::string temp = TemporaryNameFor(name);
        const int made = openat(folderFd, temp.c_str(), kNewFileFlags, 0600);
        if (made < 0) {
            error = FailFromErrno(errno);
            continue;
        }
        error = OsError::Ok;
        fchmod(made, mode & 07777);
        if (old >= 0 && !CopyContents(old, made))
            error = FailFromErrno(errno ? errno : EIO);
        if (error == OsError::Ok && renameat(folderFd, temp.c_str(), folderFd, name.c_str()) != 0)
            error = FailFromErrno(errno);
        if (error != OsError::Ok) {
            unlinkat(folderFd, temp.c_str(), 0);
            close(made);
        } else {
            fd = made;
        }
    }
    if (old >= 0)
        close(old);
    return error;
}

OsError OpenFileForWritingAt(int folderFd, const std::string& name, int flags, int& fd, bool* created)
{
    fd = -1;
    if (created)
        *created = false;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return Fail(OsError::BadName);
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat st {};
        if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return FailFromErrno(errno);
            if (!(flags & O_CREAT))
                return Fail(OsError::NotFound);
            // Made here, with O_EXCL: the file is this process's own, no one else's name for it.
            fd = openat(folderFd, name.c_str(), kNewFileFlags, 0666);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0)
                return FailFromErrno(errno);
            if (created)
                *created = true;
            break;
        }
        if (flags & O_EXCL)
            return Fail(OsError::AlreadyExists);
        if (S_ISLNK(st.st_mode))
            return Fail(OsError::ThroughLink);
        if (!S_ISREG(st.st_mode))
            return Fail(S_ISDIR(st.st_mode) ? OsError::IsAFolder : OsError::Unsupported);
        // A read-only file stays unwritten, as the system would keep it.
        if ((st.st_mode & S_IWUSR) == 0 && geteuid() != 0)
            return Fail(OsError::AccessDenied);
        const OsError error = RemakeFile(folderFd, name, !(flags & O_TRUNC), st.st_mode, fd);
        if (error == OsError::NotFound)
            continue;  // gone meanwhile: made anew
        if (error != OsError::Ok)
            return error;
        break;
    }
    if (fd < 0)
        return Fail(OsError::Failed);
    if (flags & O_APPEND)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_APPEND);
    return OsError::Ok;
}

OsError OpenFileForWriting(const std::string& hostPath, int flags, int& fd, bool* created)
{
    fd = -1;
    ParentFolder folder;
    const OsError error = folder.Open(hostPath);
    if (error != OsError::Ok)
        return error;
    return OpenFileForWritingAt(folder.GetDescriptor(), folder.GetName(), flags, fd, created);
}

std::string TemporaryNameFor(const std::string& name)
{
    uint64_t bits[2] = {};
    if (getrandom(bits, sizeof bits, GRND_NONBLOCK) != ssize_t(sizeof bits)) {
        static std::atomic<uint64_t> counter{0};
        bits[0] = uint64_t(getpid()) << 32 ^ uint64_t(reinterpret_cast<uintptr_t>(&bits)) ^ counter++;
        bits[1] = uint64_t(time(nullptr)) * 0x9e3779b97f4a7c15ull ^ bits[0];
    }
    // Room for the suffix within the name limit.
    std::string base = name.size() > 200 ? name.substr(0, 200) : name;
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%016llx%08x.tmp", static_cast<unsigned long long>(bits[0]),
                  unsigned(bits[1]));
    return "." + base + suffix;
}

}  // namespace os
