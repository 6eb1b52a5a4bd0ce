#include "os/HeldFolder.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace os {

namespace {

struct Held {
    std::string folder;  // no trailing slash
    std::string real;    // where the name led when it was held
    int fd = -1;
};

std::mutex gHeldMutex;
std::vector<Held> gHeld;
std::atomic<bool> gUnheldAllowed{false};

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
    const std::string* bestName = nullptr;
    for (const Held& held : gHeld) {
        for (const std::string* name : {&held.folder, &held.real}) {
            if (!name->empty() && IsBelow(*name, parent) && (bestName == nullptr || name->size() > bestName->size())) {
                best = &held;
                bestName = name;
            }
        }
    }
    if (best == nullptr)
        return -1;
    rest = parent.substr(*bestName == "/" ? 0 : bestName->size());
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

namespace {

// Whether the folder held under this name has been removed since (it then takes no writes, and a
// folder made anew at the name may be held in its place).
bool WasRemoved(const std::string& folder)
{
    std::lock_guard lock(gHeldMutex);
    for (const Held& held : gHeld) {
        struct stat st {};
        if (held.folder == folder)
            return fstat(held.fd, &st) != 0 || st.st_nlink == 0;
    }
    return false;
}

OsError Hold(const std::string& hostFolder, bool keepHeld)
{
    const std::string folder = WithoutTrailingSlashes(hostFolder);
    if (folder.empty() || folder.front() != '/')
        return Fail(OsError::BadName);
    if (keepHeld && IsFolderHeld(folder) && !WasRemoved(folder))
        return OsError::Ok;
    int fd = -1;
    if (IsBelowHeldFolder(folder)) {
        // Below a folder held already (the user-data folder below the documents folder): reached
        // from it, so a link put on the way is refused, never followed.
        ParentFolder parent;
        if (const OsError error = parent.Open(folder); error != OsError::Ok)
            return error;
        OsError error = OsError::Ok;
        fd = Step(fcntl(parent.GetDescriptor(), F_DUPFD_CLOEXEC, 0), parent.GetName(), false, error);
        if (fd < 0)
            return error;
    } else {
        fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return FailFromErrno(errno);
    }
    // Where the name led, from the descriptor itself: a path spelt that way reaches the same folder.
    char real[4096];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(self.c_str(), real, sizeof real - 1);
    std::string realFolder = length > 0 && real[0] == '/' ? std::string(real, size_t(length)) : std::string();
    if (realFolder == folder)
        realFolder.clear();
    std::lock_guard lock(gHeldMutex);
    for (Held& held : gHeld) {
        if (held.folder == folder) {
            struct stat st {};
            if (keepHeld && fstat(held.fd, &st) == 0 && st.st_nlink > 0) {
                close(fd);
                return OsError::Ok;
            }
            close(held.fd);
            held.fd = fd;
            held.real = std::move(realFolder);
            return OsError::Ok;
        }
    }
    // Folders removed since they were held take no writes: they are let go, so a process that
    // holds many folders in turn (a test program) keeps no descriptor of those gone.
    for (auto it = gHeld.begin(); it != gHeld.end();) {
        struct stat st {};
        if (fstat(it->fd, &st) != 0 || st.st_nlink == 0) {
            close(it->fd);
            it = gHeld.erase(it);
        } else {
            ++it;
        }
    }
    gHeld.push_back(Held{folder, std::move(realFolder), fd});
    return OsError::Ok;
}

}  // namespace

OsError HoldFolder(const std::string& hostFolder) { return Hold(hostFolder, false); }

OsError HoldFolderOnce(const std::string& hostFolder) { return Hold(hostFolder, true); }

bool IsFolderHeld(const std::string& hostFolder)
{
    const std::string folder = WithoutTrailingSlashes(hostFolder);
    std::lock_guard lock(gHeldMutex);
    for (const Held& held : gHeld) {
        if (held.folder == folder)
            return true;
    }
    return false;
}

void AllowUnheldFolders(bool allow) { gUnheldAllowed = allow; }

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
        for (const std::string* name : {&held.folder, &held.real}) {
            if (!name->empty() && IsBelow(*name, hostPath) && hostPath.size() > name->size())
                return true;
        }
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

OsError ParentFolder::Open(const std::string& hostPath, bool makeFolders, bool forReading)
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
        if (!forReading && !gUnheldAllowed)
            return Fail(OsError::NotHeld);
        // A tool's output, or a read: the nearest folder that is there is opened by its name, once.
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

// The files this process made itself (with O_EXCL, in a folder it reached from a held one), by
// identity. Only such a file is written in place: a descriptor opened through a name another
// program linked to a file elsewhere, and unlinked again before any look could catch it, shows an
// identity not among them. The birth time tells a number the system gave again from the old file.
// An entry goes when the layer removes or replaces its file; past a bound the oldest half goes, and
// a file forgotten so is only copied once more at its next append, never written where it is not
// known.
struct OwnKey {
    dev_t dev;
    ino_t ino;
    bool operator==(const OwnKey&) const = default;
};
struct OwnKeyHash {
    size_t operator()(const OwnKey& key) const
    {
        return std::hash<uint64_t>()(uint64_t(key.ino) * 0x9E3779B97F4A7C15ull ^ uint64_t(key.dev));
    }
};
struct OwnFile {
    int64_t bornNs;
    uint64_t made;  // the order in which files were noted
};

std::mutex gOwnMutex;
std::unordered_map<OwnKey, OwnFile, OwnKeyHash> gOwnFiles;
uint64_t gOwnMade = 0;

bool IdentityOf(int fd, OwnKey& key, int64_t& bornNs)
{
    struct statx st {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) != 0)
        return false;
    key.dev = makedev(st.stx_dev_major, st.stx_dev_minor);
    key.ino = st.stx_ino;
    bornNs = (st.stx_mask & STATX_BTIME) ? int64_t(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec : 0;
    return true;
}

void NoteOwnFile(int fd)
{
    OwnKey key {};
    int64_t bornNs = 0;
    if (!IdentityOf(fd, key, bornNs))
        return;
    std::lock_guard lock(gOwnMutex);
    if (gOwnFiles.size() >= kMaxOwnFiles && gOwnFiles.find(key) == gOwnFiles.end()) {
        std::vector<uint64_t> order;
        order.reserve(gOwnFiles.size());
        for (const auto& [own, file] : gOwnFiles)
            order.push_back(file.made);
        std::nth_element(order.begin(), order.begin() + order.size() / 2, order.end());
        const uint64_t keepFrom = order[order.size() / 2];
        std::erase_if(gOwnFiles, [keepFrom](const auto& entry) { return entry.second.made < keepFrom; });
    }
    gOwnFiles[key] = OwnFile{bornNs, ++gOwnMade};
}

}  // namespace

bool IsOwnFile(int fd)
{
    OwnKey key {};
    int64_t bornNs = 0;
    if (!IdentityOf(fd, key, bornNs))
        return false;
    std::lock_guard lock(gOwnMutex);
    const auto found = gOwnFiles.find(key);
    return found != gOwnFiles.end() && found->second.bornNs == bornNs;
}

void ForgetOwnFileAt(int folderFd, const char* name)
{
    struct statx st {};
    if (statx(folderFd, name, AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_TYPE | STATX_NLINK, &st) != 0 ||
        !S_ISREG(st.stx_mode) || st.stx_nlink > 1)
        return;
    const OwnKey key {makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino};
    std::lock_guard lock(gOwnMutex);
    gOwnFiles.erase(key);
}

size_t CountOwnFiles()
{
    std::lock_guard lock(gOwnMutex);
    return gOwnFiles.size();
}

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
        NoteOwnFile(made);
        fchmod(made, mode & 07777);
        if (old >= 0 && !CopyContents(old, made))
            error = FailFromErrno(errno ? errno : EIO);
        if (error == OsError::Ok) {
            ForgetOwnFileAt(folderFd, name.c_str());
            if (renameat(folderFd, temp.c_str(), folderFd, name.c_str()) != 0)
                error = FailFromErrno(errno);
        }
        if (error != OsError::Ok) {
            ForgetOwnFileAt(folderFd, temp.c_str());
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
            NoteOwnFile(fd);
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
        // A read-only file stays unwritten, whoever runs the engine: the mark is the player's.
        if ((st.st_mode & S_IWUSR) == 0)
            return Fail(OsError::AccessDenied);
        if (flags & O_TRUNC) {
            // Emptied anyway: a new file of this call's own making takes the name.
            const OsError error = RemakeFile(folderFd, name, false, st.st_mode, fd);
            if (error == OsError::NotFound)
                continue;  // gone meanwhile: made anew
            if (error != OsError::Ok)
                return error;
            break;
        }
        // Kept contents are written in place, never copied, in a file of this process's making:
        // an append costs what it appends. A file an earlier run made is copied once into one of
        // this run's own, and written in place from then on.
        fd = openat(folderFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT)
            continue;
        if (fd < 0)
            return errno == ELOOP ? Fail(OsError::ThroughLink) : FailFromErrno(errno);
        // What was opened is what is checked: a file elsewhere linked at the name shows its other
        // name here, and one whose link was taken away again shows none.
        struct stat opened {};
        if (!IsOnlyNameOf(folderFd, name, fd)) {
            const bool plain = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
            close(fd);
            fd = -1;
            if (plain && fstatat(folderFd, name.c_str(), &opened, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
                continue;
            return Fail(plain ? OsError::SharedFile : OsError::Unsupported);
        }
        if (!IsOwnFile(fd)) {
            close(fd);
            fd = -1;
            const OsError error = RemakeFile(folderFd, name, true, st.st_mode, fd);
            if (error == OsError::NotFound)
                continue;
            if (error != OsError::Ok)
                return error;
            break;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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

int OpenFolderForReading(const std::string& hostFolder)
{
    const std::string folder = WithoutTrailingSlashes(hostFolder);
    std::string rest;
    const int held = DuplicateHolder(folder, rest);
    if (held < 0)
        return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rest.empty() || rest == "/") {
        // A description of its own: a duplicate would share the held one's reading position.
        const int fresh = openat(held, ".", kFolderFlags);
        const int code = errno;
        close(held);
        errno = code;
        return fresh;
    }
    close(held);
    ParentFolder parent;
    if (const OsError error = parent.Open(folder, false, true); error != OsError::Ok) {
        errno = error == OsError::ThroughLink ? ELOOP : error == OsError::NotFound ? ENOENT : EACCES;
        return -1;
    }
    OsError error = OsError::Ok;
    const int fd = Step(fcntl(parent.GetDescriptor(), F_DUPFD_CLOEXEC, 0), parent.GetName(), false, error);
    if (fd < 0)
        errno = error == OsError::ThroughLink ? ELOOP : error == OsError::NotFound ? ENOENT : EACCES;
    return fd;
}

bool IsOnlyNameOf(int folderFd, const std::string& name, int fd)
{
    struct stat opened {}, named {};
    return fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
           fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(named.st_mode) &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino && named.st_nlink == 1;
}

OsError OpenFileForReadingAt(int folderFd, const std::string& name, int& fd)
{
    fd = -1;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return Fail(OsError::BadName);
    // Never waits: a pipe or device put at the name opens at once and is refused below.
    fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? Fail(OsError::ThroughLink) : FailFromErrno(errno);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        fd = -1;
        return Fail(S_ISDIR(st.st_mode) ? OsError::IsAFolder : OsError::Unsupported);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return OsError::Ok;
}

OsError OpenFileForReading(const std::string& hostPath, int& fd)
{
    fd = -1;
    if (!IsBelowHeldFolder(hostPath)) {
        fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return FailFromErrno(errno);
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            fd = -1;
            return Fail(S_ISDIR(st.st_mode) ? OsError::IsAFolder : OsError::Unsupported);
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return OsError::Ok;
    }
    ParentFolder folder;
    if (const OsError error = folder.Open(hostPath, false, true); error != OsError::Ok)
        return error;
    return OpenFileForReadingAt(folder.GetDescriptor(), folder.GetName(), fd);
}

OsError ReplaceAt(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName,
                  bool replaceExisting)
{
    const char* from = fromName.c_str();
    const char* to = toName.c_str();
    // On the device before it takes the name: a power cut after the rename must find the new bytes.
    const int file = openat(fromFolder, from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (file >= 0 && fstat(file, &st) == 0 && S_ISREG(st.st_mode) && fsync(file) != 0 && errno != EINVAL &&
        errno != EROFS) {
        const int code = errno;
        close(file);
        return FailFromErrno(code);
    }
    if (file >= 0)
        close(file);
    struct stat target {};
    if (fstatat(toFolder, to, &target, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!replaceExisting)
            return Fail(OsError::AlreadyExists);
        // A read-only file stays, as a writer in place would leave it.
        if (S_ISREG(target.st_mode) && (target.st_mode & S_IWUSR) == 0)
            return Fail(OsError::AccessDenied);
        if (S_ISDIR(target.st_mode))
            return Fail(OsError::IsAFolder);
    }
    if (replaceExisting)
        ForgetOwnFileAt(toFolder, to);
    int result = replaceExisting ? renameat(fromFolder, from, toFolder, to)
                                 : renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
    if (result != 0 && !replaceExisting && errno == EINVAL) {
        // The file system cannot refuse atomically; a hard link can.
        result = linkat(fromFolder, from, toFolder, to, 0);
        if (result == 0)
            unlinkat(fromFolder, from, 0);
        else if (errno == EPERM || errno == EXDEV) {
            if (fstatat(toFolder, to, &target, AT_SYMLINK_NOFOLLOW) == 0)
                return Fail(OsError::AlreadyExists);
            result = renameat(fromFolder, from, toFolder, to);
        }
    }
    if (result != 0)
        return FailFromErrno(errno);
    // Some file systems cannot sync a folder; the rename itself has happened.
    fsync(toFolder);
    return OsError::Ok;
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

namespace {
constexpr size_t kTemporarySuffix = 1 + 24 + 4;  // ".<24 hex digits>.tmp"
}

bool IsTemporaryName(const std::string& name)
{
    if (name.size() < 2 + kTemporarySuffix || name.front() != '.' || !name.ends_with(".tmp"))
        return false;
    const size_t dot = name.size() - kTemporarySuffix;
    if (name[dot] != '.')
        return false;
    for (size_t i = dot + 1; i < name.size() - 4; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

int RemoveLeftTemporaries(const std::string& hostFolder)
{
    std::string rest;
    const int held = DuplicateHolder(WithoutTrailingSlashes(hostFolder), rest);
    if (held < 0 || !rest.empty()) {
        if (held >= 0)
            close(held);
        return 0;
    }
    // A description of its own: a duplicate would share the held one's reading position.
    const int fd = openat(held, ".", kFolderFlags);
    close(held);
    if (fd < 0)
        return 0;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return 0;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (IsTemporaryName(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    int removed = 0;
    for (const std::string& name : names) {
        struct stat st {};
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            unlinkat(dirfd(dir), name.c_str(), 0) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}

}  // namespace os
