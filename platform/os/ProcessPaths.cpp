/*
 * Asks the system where the executable and the working folder are, and derives the data folder
 * from the executable's. Nothing is cached, so each call asks afresh, and hostOut is written only
 * on success.
 */
#include "os/ProcessPaths.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <unistd.h>

namespace os {

OsError GetExecutablePath(std::string& hostOut)
{
    char path[PATH_MAX];
    ssize_t got = readlink("/proc/self/exe", path, sizeof path);
    if (got < 0)
        return FailFromErrno(errno);
    // readlink cuts a long target short without an error and adds no terminating zero, so a full
    // buffer counts as truncated.
    if (size_t(got) >= sizeof path)
        return Fail(OsError::BadName);
    hostOut.assign(path, size_t(got));
    return OsError::Ok;
}

OsError GetExecutableFolder(std::string& hostOut)
{
    std::string path;
    OsError error = GetExecutablePath(path);
    if (error != OsError::Ok)
        return error;
    size_t cut = path.find_last_of('/');
    // "/opt/game/run" gives "/opt/game"; "/run" has its only slash at 0 and gives "/", not an
    // empty string.
    hostOut = cut == 0 || cut == std::string::npos ? std::string("/") : path.substr(0, cut);
    return OsError::Ok;
}

OsError FindEngineDataFolder(const std::string& executableFolder, std::string& hostOut)
{
    // The first candidate that is a folder wins. The error_code overloads keep a failed probe from
    // throwing.
    for (const char* relative : {ZARN_DATA_FOLDER_NAME, ZARN_INSTALLED_DATA}) {
        const std::string candidate = executableFolder + "/" + relative;
        std::error_code ec;
        if (std::filesystem::is_directory(candidate, ec)) {
            hostOut = std::filesystem::weakly_canonical(candidate, ec).string();
            if (ec)
                hostOut = candidate;
            return OsError::Ok;
        }
    }
    return Fail(OsError::NotFound);
}

OsError GetEngineDataFolder(std::string& hostOut)
{
    std::string folder;
    const OsError error = GetExecutableFolder(folder);
    return error == OsError::Ok ? FindEngineDataFolder(folder, hostOut) : error;
}

OsError GetCurrentFolder(std::string& hostOut)
{
    char path[PATH_MAX];
    if (!getcwd(path, sizeof path))
        return FailFromErrno(errno);
    hostOut = path;
    return OsError::Ok;
}

OsError SetCurrentFolder(const std::string& hostPath)
{
    // Moves the whole process: NormalizePath asks for the working folder at each relative path, so
    // later lookups follow at once.
    if (chdir(hostPath.c_str()) != 0)
        return FailFromErrno(errno);
    return OsError::Ok;
}

}  // namespace os
