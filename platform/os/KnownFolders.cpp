#include "os/KnownFolders.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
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

// XDG_DOCUMENTS_DIR from the environment, else from the user-dirs file in the config folder
// (lines such as XDG_DOCUMENTS_DIR="$HOME/Documents").
bool DocumentsSetting(const std::string& home, std::string& out)
{
    if (AbsoluteEnv("XDG_DOCUMENTS_DIR", out))
        return true;
    std::string config;
    if (BaseFolder("XDG_CONFIG_HOME", "/.config", config) != OsError::Ok)
        return false;
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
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

OsError MakeFolders(const std::string& path)
{
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return FailFromErrno(errno);
    }
    return IsFolder(path) ? OsError::Ok : Fail(OsError::NotAFolder);
}

// A runtime folder must be ours alone: a folder (not a link), owned by this user, closed to others.
bool IsPrivateFolder(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

// Without a session's runtime folder, one below the user's own state folder: a name in the shared
// temporary folder could be taken first by someone else.
OsError RuntimeFolder(bool create, std::string& out)
{
    if (AbsoluteEnv("XDG_RUNTIME_DIR", out) && IsPrivateFolder(out))
        return OsError::Ok;
    OsError error = BaseFolder("XDG_STATE_HOME", "/.local/state", out);
    if (error != OsError::Ok)
        return error;
    out += "/zarn/runtime";
    if (create && !IsFolder(out) && (error = MakeFolders(out)) != OsError::Ok)
        return error;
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
        error = BaseFolder("XDG_DATA_HOME", "/.local/share", path);
        path += "/zarn/Documents";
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
