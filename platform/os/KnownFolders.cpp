#include "os/KnownFolders.h"

#include "os/File.h"
#include "os/HeldFolder.h"
#include "os/PutInPlace.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace os {

namespace {

// An environment value that XDG accepts: set and absolute (relative values are ignored).
bool AbsoluteEnv(const char* name, std::string& out)
{
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return false;
    out = value;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return true;
}

OsError HomeFolder(std::string& out)
{
    if (AbsoluteEnv("HOME", out))
        return OsError::Ok;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/')
        return Fail(OsError::NotFound);
    out = found->pw_dir;
    return OsError::Ok;
}

OsError BaseFolder(const char* variable, const char* fallbackBelowHome, std::string& out)
{
    if (AbsoluteEnv(variable, out))
        return OsError::Ok;
    OsError error = HomeFolder(out);
    if (error == OsError::Ok)
        out += fallbackBelowHome;
    return error;
}

// The desktop's folder names are a few lines: a file past this is not the desktop's, and is not read.
constexpr int64_t kMaxUserDirsBytes = 64 * 1024;

// XDG_DOCUMENTS_DIR from the environment, else from the user-dirs file in the config folder
// (lines such as XDG_DOCUMENTS_DIR="$HOME/Documents"). The file is the desktop's, and may be a
// link the player keeps elsewhere; only a plain file of a settings file's size is read, and a pipe
// or a device put at its name is never waited on.
bool DocumentsSetting(const std::string& home, std::string& out)
{
    if (AbsoluteEnv("XDG_DOCUMENTS_DIR", out))
        return true;
    std::string config;
    if (BaseFolder("XDG_CONFIG_HOME", "/.config", config) != OsError::Ok)
        return false;
    std::string text;
    if (ReadWholeFile(config + "/user-dirs.dirs", kMaxUserDirsBytes, text) != OsError::Ok)
        return false;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
            continue;
        std::string value = line.substr(start + key.size());
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        value = value.substr(1, value.size() - 2);
        if (value.starts_with("$HOME"))
            value = home + value.substr(5);
        if (value.empty() || value[0] != '/')
            continue;
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        out = value;
        return true;
    }
    return false;
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The player's own folders (a base such as ~/.config): each missing one made in its parent, one
// name at a time, following links on the way: where they lead is the player's choice.
OsError MakeFolders(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return Fail(OsError::BadName);
    int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t at = 1; fd >= 0 && at < path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".")
            continue;
        int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            const OsError made = MakeFolderAt(fd, name, 0700);
            if (made != OsError::Ok && made != OsError::AlreadyExists) {
                close(fd);
                return made;
            }
            next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        const int code = errno;
        close(fd);
        if (next < 0)
            return code == ENOTDIR || code == EEXIST ? Fail(OsError::NotAFolder) : FailFromErrno(code);
        fd = next;
    }
    if (fd < 0)
        return FailFromErrno(errno);
    close(fd);
    return OsError::Ok;
}

// A runtime folder is ours alone: owned by this user and closed to others.
bool IsPrivate(const struct stat& st) { return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0; }

// A runtime folder named by its path must be ours alone: a folder (not a link), ours, closed to others.
bool IsPrivateFolder(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && IsPrivate(st);
}

// One of the engine's own folders below a base folder of the player's ("zarn/Documents" in the data
// folder): the base is followed by its name, the engine's folders below it are made and reached one
// name at a time, never through a link, and the last is held for the rest of the process. Once
// held it is reached only from where it was found, never by its name again.
OsError MakeOwnFolder(const std::string& base, const char* own, const char* leaf, mode_t mode, bool onlyPrivate,
                      std::string& path)
{
    path = base + "/" + own + "/" + leaf;
    if (IsFolderHeld(path) && HoldFolderOnce(path) == OsError::Ok)
        return !onlyPrivate || IsPrivateFolder(path) ? OsError::Ok : Fail(OsError::AccessDenied);
    if (const OsError error = MakeFolders(base); error != OsError::Ok)
        return error;
    const int baseFd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0)
        return FailFromErrno(errno);
    OsError error = OsError::Ok;
    const int ownFd = OpenChildFolder(baseFd, own, true, mode, error);
    close(baseFd);
    if (ownFd < 0)
        return error;
    const int leafFd = OpenChildFolder(ownFd, leaf, true, mode, error);
    if (leafFd < 0) {
        close(ownFd);
        return error;
    }
    struct stat st {};
    if (onlyPrivate && (fstat(leafFd, &st) != 0 || !IsPrivate(st))) {
        close(leafFd);
        close(ownFd);
        return Fail(OsError::AccessDenied);
    }
    return HoldOpenedFolder(path, leafFd, ownFd);
}

// Without a session's runtime folder, one below the user's own state folder: a name in the shared
// temporary folder could be taken first by someone else.
OsError RuntimeFolder(bool create, std::string& out)
{
    if (AbsoluteEnv("XDG_RUNTIME_DIR", out) && IsPrivateFolder(out))
        return OsError::Ok;
    std::string state;
    OsError error = BaseFolder("XDG_STATE_HOME", "/.local/state", state);
    if (error != OsError::Ok)
        return error;
    if (create)
        return MakeOwnFolder(state, "zarn", "runtime", 0700, true, out);
    out = state + "/zarn/runtime";
    struct stat st {};
    if (lstat(out.c_str(), &st) != 0)
        return Fail(OsError::NotFound);
    // A link, or a folder others may enter, is never used.
    return IsPrivateFolder(out) ? OsError::Ok : Fail(OsError::AccessDenied);
}

// Where the folder is, whether or not it exists; the runtime folder is checked (and made) here
// because only a private one may be named at all.
OsError FolderPath(KnownFolder folder, bool create, std::string& path)
{
    switch (folder) {
    case KnownFolder::Home: return HomeFolder(path);
    case KnownFolder::AppData: return BaseFolder("XDG_DATA_HOME", "/.local/share", path);
    case KnownFolder::LocalAppData: return BaseFolder("XDG_STATE_HOME", "/.local/state", path);
    case KnownFolder::Config: return BaseFolder("XDG_CONFIG_HOME", "/.config", path);
    case KnownFolder::Runtime: return RuntimeFolder(create, path);
    case KnownFolder::Documents: {
        std::string home;
        OsError error = HomeFolder(home);
        if (error != OsError::Ok)
            return error;
        if (DocumentsSetting(home, path) && path != home && IsFolder(path))
            return OsError::Ok;
        std::string data;
        error = BaseFolder("XDG_DATA_HOME", "/.local/share", data);
        if (error == OsError::Ok && create)
            return MakeOwnFolder(data, "zarn", "Documents", 0700, false, path);
        path = data + "/zarn/Documents";
        return error;
    }
    }
    return Fail(OsError::BadArgument);
}

}  // namespace

OsError GetKnownFolder(KnownFolder folder, bool create, std::string& hostOut)
{
    std::string path;
    OsError error = FolderPath(folder, create, path);
    if (error != OsError::Ok)
        return error;
    if (!IsFolder(path)) {
        if (!create)
            return Fail(OsError::NotFound);
        error = MakeFolders(path);
        if (error != OsError::Ok)
            return error;
    }
    hostOut = path;
    return OsError::Ok;
}

OsError GetKnownFolderPath(KnownFolder folder, std::string& hostOut)
{
    return FolderPath(folder, false, hostOut);
}

}  // namespace os
