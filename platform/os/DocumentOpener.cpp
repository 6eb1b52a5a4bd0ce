#include "os/DocumentOpener.h"

#include "os/EnginePath.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace os {

namespace {

DocumentOpener sOpener = nullptr;

// The system's own program folders. The opener is never looked for through PATH: an empty or
// relative entry there names the working folder, which is the game's data folder, so a game could
// ship a program of that name.
const char* const kSystemFolders[] = {"/usr/bin", "/bin", "/usr/local/bin"};

std::string FindOpener()
{
    for (const char* folder : kSystemFolders) {
        std::string path = std::string(folder) + "/xdg-open";
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0)
            return path;
    }
    return std::string();
}

// The opener runs programs of its own by name: its PATH keeps only absolute folders, and it starts
// in the root folder, so neither an empty entry nor "." reaches the game's folder.
std::vector<std::string> OpenerEnvironment()
{
    std::vector<std::string> entries;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        std::string_view entry(*variable);
        if (entry.substr(0, 5) != "PATH=") {
            entries.emplace_back(entry);
            continue;
        }
        std::string path = "PATH=";
        std::string_view rest = entry.substr(5);
        while (true) {
            const size_t colon = rest.find(':');
            const std::string_view folder = rest.substr(0, colon);
            if (!folder.empty() && folder.front() == '/') {
                if (path.size() > 5)
                    path += ':';
                path += folder;
            }
            if (colon == std::string_view::npos)
                break;
            rest = rest.substr(colon + 1);
        }
        entries.push_back(std::move(path));
    }
    return entries;
}

// The engine does not wait for the desktop: a detached thread reaps the opener when it ends, so
// no zombie is left behind.
OsError SpawnOpener(const std::string& target)
{
    const std::string& opener = GetDocumentOpenerPath();
    if (opener.empty())
        return Fail(OsError::NotFound);
    const char* argv[] = {opener.c_str(), target.c_str(), nullptr};
    const std::vector<std::string> environment = OpenerEnvironment();
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    pid_t child = 0;
    const int result = posix_spawn(&child, opener.c_str(), &actions, nullptr, const_cast<char**>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        return FailFromErrno(result);
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return OsError::Ok;
}

}  // namespace

OsError OpenDocument(const std::string& target)
{
    if (target.empty())
        return Fail(OsError::BadName);
    return sOpener != nullptr ? sOpener(target) : SpawnOpener(target);
}

bool CouldRunAsProgram(const std::string& hostFile)
{
    const std::string_view name = FileNamePart(hostFile);
    if (name.size() >= 8 && EqualsNoCase(name.substr(name.size() - 8), ".desktop"))
        return true;
    // What is looked at is what was opened, never waiting: a pipe put at the name is no document.
    const int fd = open(hostFile.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))) {
        close(fd);
        return true;
    }
    char head[4] = {};
    const ssize_t got = read(fd, head, sizeof head);
    close(fd);
    if (got < 0)
        return true;
    if (got >= 2 && head[0] == '#' && head[1] == '!')
        return true;
    return got == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0;
}

void SetDocumentOpener(DocumentOpener opener) { sOpener = opener; }

const std::string& GetDocumentOpenerPath()
{
    static const std::string path = FindOpener();
    return path;
}

}  // namespace os
