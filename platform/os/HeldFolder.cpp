#include "os/HeldFolder.h"
#include "os/WrittenData.h"

#include "os/CopyContents.h"
#include "os/OpenTemporaries.h"
#include "os/PutInPlace.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <string_view>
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
    int fd = -1;         // -1 once the folder was found removed and let go: its name stays held
    int parent = -1;     // the folder it lay in, the one way to reach it again once removed
};

// A process that holds many folders in turn (a test program) keeps the names of this many removed
// ones; past it the oldest are forgotten.
constexpr size_t kMaxGoneFolders = 256;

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
// -1 when none holds it, -2 when the one that holds it has been removed (nothing below it is
// reached any more, by descriptor or by name).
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
    if (best->fd < 0) {
        errno = ENOENT;
        return -2;
    }
    return fcntl(best->fd, F_DUPFD_CLOEXEC, 0);
}

// Lets go of the descriptors of held folders that have been removed; their names stay held.
void LetGoOfRemoved()
{
    size_t gone = 0;
    for (auto it = gHeld.rbegin(); it != gHeld.rend(); ++it) {
        struct stat st {};
        if (it->fd >= 0 && (fstat(it->fd, &st) != 0 || st.st_nlink == 0)) {
            close(it->fd);
            it->fd = -1;
        }
        if (it->fd < 0 && ++gone > kMaxGoneFolders && it->parent >= 0) {
            close(it->parent);
            it->parent = -1;
        }
    }
    std::erase_if(gHeld, [](const Held& held) { return held.fd < 0 && held.parent < 0; });
}

// One step down from fd (which it closes): the folder name, never through a link.
int Step(int fd, const std::string& name, bool make, OsError& error)
{
    const int next = OpenChildFolder(fd, name, make, 0777, error);
    close(fd);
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
            return held.fd < 0 || fstat(held.fd, &st) != 0 || st.st_nlink == 0;
    }
    return false;
}

// The folder a held one lay in, duplicated; -1 when none was kept.
int DuplicateParentOf(const std::string& folder)
{
    std::lock_guard lock(gHeldMutex);
    for (const Held& held : gHeld) {
        if (held.folder == folder && held.parent >= 0)
            return fcntl(held.parent, F_DUPFD_CLOEXEC, 0);
    }
    return -1;
}

// Takes fd (and parent) as the folder held under the name folder; keepHeld keeps one held there
// already and not removed since, closing these.
OsError Keep(const std::string& folder, int fd, int parent, bool keepHeld)
{
    // Where the name led, from the descriptor itself: a path spelt that way reaches the same folder.
    char real[4096];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(self.c_str(), real, sizeof real - 1);
    std::string realFolder = length > 0 && real[0] == '/' ? std::string(real, size_t(length)) : std::string();
    if (realFolder == folder)
        realFolder.clear();
    std::lock_guard lock(gHeldMutex);
    LetGoOfRemoved();
    for (Held& held : gHeld) {
        if (held.folder == folder) {
            if (keepHeld && held.fd >= 0) {
                close(fd);
                if (parent >= 0)
                    close(parent);
                return OsError::Ok;
            }
            if (held.fd >= 0)
                close(held.fd);
            if (held.parent >= 0)
                close(held.parent);
            held.fd = fd;
            held.parent = parent;
            held.real = std::move(realFolder);
            return OsError::Ok;
        }
    }
    gHeld.push_back(Held{folder, std::move(realFolder), fd, parent});
    return OsError::Ok;
}

OsError Hold(const std::string& hostFolder, bool keepHeld)
{
    const std::string folder = WithoutTrailingSlashes(hostFolder);
    if (folder.empty() || folder.front() != '/')
        return Fail(OsError::BadName);
    const bool held = IsFolderHeld(folder);
    if (keepHeld && held && !WasRemoved(folder))
        return OsError::Ok;
    const size_t cut = folder.find_last_of('/');
    const std::string name = folder.substr(cut + 1);
    int fd = -1;
    int parentFd = -1;
    if (IsBelowHeldFolder(folder)) {
        // Below a folder held already (the user-data folder below the documents folder): reached
        // from it, so a link put on the way is refused, never followed.
        ParentFolder parent;
        if (const OsError error = parent.Open(folder); error != OsError::Ok)
            return error;
        parentFd = fcntl(parent.GetDescriptor(), F_DUPFD_CLOEXEC, 0);
        OsError error = OsError::Ok;
        fd = OpenChildFolder(parentFd, parent.GetName(), false, 0, error);
        if (fd < 0) {
            close(parentFd);
            return error;
        }
    } else if (keepHeld && held) {
        // Held once and removed since: reached again from the folder it lay in, never by its name,
        // which another program may have given to a link meanwhile.
        parentFd = DuplicateParentOf(folder);
        if (parentFd < 0 || name.empty())
            return Fail(OsError::NotFound);
        OsError error = OsError::Ok;
        fd = OpenChildFolder(parentFd, name, false, 0, error);
        if (fd < 0) {
            close(parentFd);
            return error;
        }
    } else {
        fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return FailFromErrno(errno);
        const std::string above = cut == 0 ? std::string("/") : folder.substr(0, cut);
        parentFd = folder == "/" ? -1 : open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return Keep(folder, fd, parentFd, keepHeld);
}

}  // namespace

int OpenChildFolder(int parentFd, const std::string& name, bool make, mode_t mode, OsError& error)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        error = Fail(OsError::BadName);
        return -1;
    }
    int next = openat(parentFd, name.c_str(), kFolderFlags);
    if (next < 0 && errno == ENOENT && make) {
        const OsError made = MakeFolderAt(parentFd, name, mode);
        if (made == OsError::Ok || made == OsError::AlreadyExists)
            next = openat(parentFd, name.c_str(), kFolderFlags);
    }
    const int code = errno;
    // A link opened as a folder without following says "not a folder": it is said as a link.
    struct stat st {};
    const bool link = next < 0 && (code == ELOOP || code == ENOTDIR) &&
                      fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    if (next < 0)
        error = link ? Fail(OsError::ThroughLink) : FailFromErrno(code);
    return next;
}

OsError HoldOpenedFolder(const std::string& hostFolder, int fd, int parentFd)
{
    const std::string folder = WithoutTrailingSlashes(hostFolder);
    if (folder.empty() || folder.front() != '/' || fd < 0) {
        if (fd >= 0)
            close(fd);
        if (parentFd >= 0)
            close(parentFd);
        return Fail(OsError::BadName);
    }
    return Keep(folder, fd, parentFd, true);
}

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
            if (it->fd >= 0)
                close(it->fd);
            if (it->parent >= 0)
                close(it->parent);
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

bool LeadsToHeldFolder(const std::string& hostPath)
{
    const std::string path = WithoutTrailingSlashes(hostPath);
    std::lock_guard lock(gHeldMutex);
    for (const Held& held : gHeld) {
        if (IsBelow(path, held.folder))
            return true;
    }
    return false;
}

namespace {

int ErrnoFor(OsError error)
{
    switch (error) {
    case OsError::NotFound: return ENOENT;
    case OsError::ThroughLink: return ELOOP;
    case OsError::NotAFolder: return ENOTDIR;
    case OsError::BadName: return EINVAL;
    default: return EACCES;
    }
}

// Runs look on the folder that holds hostPath's last name and that name, both reached from the held
// folder's descriptor; on the held folder itself with an empty name. -2: below no held folder.
template <typename Look>
int LookFromHeld(const std::string& hostPath, Look&& look)
{
    const std::string path = WithoutTrailingSlashes(hostPath);
    std::string rest;
    const int held = DuplicateHolder(path, rest);
    if (held == -1)
        return -2;
    if (held < 0)
        return -1;  // below a held folder since removed: errno says so
    if (rest.empty() || rest == "/") {
        const int result = look(held, "");
        const int code = errno;
        close(held);
        errno = code;
        return result;
    }
    close(held);
    ParentFolder parent;
    if (const OsError error = parent.Open(path, false, true); error != OsError::Ok) {
        errno = ErrnoFor(error);
        return -1;
    }
    return look(parent.GetDescriptor(), parent.GetName().c_str());
}

}  // namespace

int LookAtName(const std::string& hostPath, struct stat& st, bool followLink)
{
    const int result = LookFromHeld(hostPath, [&](int fd, const char* name) {
        return fstatat(fd, name, &st, *name == 0 ? AT_EMPTY_PATH : followLink ? 0 : AT_SYMLINK_NOFOLLOW);
    });
    if (result != -2)
        return result;
    return followLink ? stat(hostPath.c_str(), &st) : lstat(hostPath.c_str(), &st);
}

int LookAtNameX(const std::string& hostPath, unsigned mask, struct statx& st, bool followLink)
{
    const int follow = followLink ? 0 : AT_SYMLINK_NOFOLLOW;
    const int result = LookFromHeld(hostPath, [&](int fd, const char* name) {
        return statx(fd, name, *name == 0 ? AT_EMPTY_PATH : follow, mask, &st);
    });
    return result != -2 ? result : statx(AT_FDCWD, hostPath.c_str(), follow, mask, &st);
}

int AccessName(const std::string& hostPath, int mode)
{
    const int result = LookFromHeld(hostPath, [&](int fd, const char* name) {
        if (*name != 0)
            return faccessat(fd, name, mode, 0);
        // The held folder itself: asked through its descriptor's own entry.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        return access(self.c_str(), mode);
    });
    return result != -2 ? result : access(hostPath.c_str(), mode);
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
    if (fd == -2)
        return Fail(OsError::NotFound);  // below a held folder since removed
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
        if (!NoteTemporaryMade(folderFd, temp)) {
            unlinkat(folderFd, temp.c_str(), 0);
            close(made);
            error = Fail(OsError::Failed);
            break;
        }
        fchmod(made, mode & 07777);
        if (old >= 0)
            error = CopyContents(old, made);
        // The one who asked for a mode change may ask to make a read-only file writable.
        if (error == OsError::Ok)
            error = PutFileInPlace(folderFd, temp, folderFd, name, PutMode::ReplaceEvenReadOnly, made);
        if (error != OsError::Ok) {
            ForgetOwnFileAt(folderFd, temp.c_str());
            ForgetFailedWrites(made);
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
    // A name of the temporaries' form is made fresh by the engine alone: the next start removes
    // what is left under one, so no other file may come to carry it.
    if (IsTemporaryName(name) && !(flags & O_EXCL))
        return Fail(OsError::TemporaryName);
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
            if (IsTemporaryName(name) && !NoteTemporaryMade(folderFd, name)) {
                // The run is ending: nothing new is left half-written behind it.
                ForgetOwnFileAt(folderFd, name.c_str());
                unlinkat(folderFd, name.c_str(), 0);
                close(fd);
                fd = -1;
                return Fail(OsError::Failed);
            }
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
    if (held == -2)
        return -1;  // below a held folder since removed: errno says so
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
    if (fd < 0) {
        // A socket refuses the open, a link is refused by it: either is named for what it is.
        const int code = errno;
        struct stat st {};
        if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
            return Fail(NotAFileError(st.st_mode));
        return FailFromErrno(code);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int code = errno;
        close(fd);
        fd = -1;
        return st.st_mode == 0 ? FailFromErrno(code) : Fail(NotAFileError(st.st_mode));
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return OsError::Ok;
}

OsError OpenFileForReading(const std::string& hostPath, int& fd)
{
    fd = -1;
    if (!IsBelowHeldFolder(hostPath)) {
        fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            const int code = errno;
            struct stat st {};
            if (stat(hostPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
                return Fail(NotAFileError(st.st_mode));
            return FailFromErrno(code);
        }
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            const int code = errno;
            close(fd);
            fd = -1;
            return st.st_mode == 0 ? FailFromErrno(code) : Fail(NotAFileError(st.st_mode));
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return OsError::Ok;
    }
    ParentFolder folder;
    if (const OsError error = folder.Open(hostPath, false, true); error != OsError::Ok)
        return error == OsError::ThroughLink ? Fail(OsError::IsALink) : error;
    return OpenFileForReadingAt(folder.GetDescriptor(), folder.GetName(), fd);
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

bool IsEngineOwnName(const std::string& name)
{
    std::string lower(name);
    for (char& c : lower)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    static const char* const kOwn[] = {".zarn-user-data.lock", "registry.cfg", "registry.cfg.lock", "registry.cfg.damaged"};
    for (const char* own : kOwn) {
        if (lower == own)
            return true;
    }
    // A set-aside copy whose plain name was taken: "registry.cfg.<number>.damaged".
    constexpr std::string_view kStem = "registry.cfg.", kEnd = ".damaged";
    if (lower.size() > kStem.size() + kEnd.size() && lower.starts_with(kStem) && lower.ends_with(kEnd)) {
        const std::string_view number = std::string_view(lower).substr(kStem.size(), lower.size() - kStem.size() - kEnd.size());
        return number.find_first_not_of("0123456789") == std::string_view::npos;
    }
    return false;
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

namespace {

// Reached from fd (taken over) one name at a time, never through a link, to a bounded depth: the
// engine's own folders are shallow, and a deeper tree is no run's leaving.
int RemoveTemporariesBelow(int fd, int depth)
{
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return 0;
    }
    std::vector<std::string> names;
    std::vector<std::string> folders;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (IsTemporaryName(name))
            names.push_back(name);
        else if (depth > 0 && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN))
            folders.push_back(name);
    }
    int removed = 0;
    for (const std::string& name : names) {
        struct stat st {};
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            unlinkat(dirfd(dir), name.c_str(), 0) == 0)
            ++removed;
    }
    for (const std::string& name : folders) {
        const int child = openat(dirfd(dir), name.c_str(), kFolderFlags);
        if (child >= 0)
            removed += RemoveTemporariesBelow(child, depth - 1);
    }
    closedir(dir);
    return removed;
}

}  // namespace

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
    return RemoveTemporariesBelow(fd, 8);
}

}  // namespace os
