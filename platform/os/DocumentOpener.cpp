#include "os/DocumentOpener.h"

#include "os/EnginePath.h"

#include <cerrno>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace os {

namespace {

DocumentOpener sOpener = nullptr;

// The engine does not wait for the desktop: a detached thread reaps the opener when it ends, so
// no zombie is left behind.
OsError SpawnOpener(const std::string& target)
{
    const char* argv[] = {"xdg-open", target.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t opener = 0;
    const int result = posix_spawnp(&opener, "xdg-open", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        return FailFromErrno(result);
    std::thread([opener] {
        int status = 0;
        while (waitpid(opener, &status, 0) < 0 && errno == EINTR) {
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
    struct stat info {};
    if (stat(hostFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return true;
    if (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        return true;
    const std::string_view name = FileNamePart(hostFile);
    if (name.size() >= 8 && EqualsNoCase(name.substr(name.size() - 8), ".desktop"))
        return true;
    const int fd = open(hostFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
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

}  // namespace os
