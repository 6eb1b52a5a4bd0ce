#pragma once
// Runs a test body in a child process, for what must not touch the test's own process (locks held
// per process, signals that end it).

#include <sys/wait.h>
#include <unistd.h>

// The child's exit code, or 128 + the signal that ended it (as a shell reports it).
template <typename Body>
int InChild(Body body)
{
    pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The same, run as a player without the superuser's rights over modes: a process started as the
// superuser gives folder (and all below it) to the unprivileged account "nobody" and becomes it.
// 125 when that cannot be done.
#include <filesystem>
#include <grp.h>

template <typename Body>
int InChildAsPlayer(const std::string& folder, Body body)
{
    return InChild([&] {
        if (geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            std::error_code ec;
            lchown(folder.c_str(), kNobody, kNobody);
            for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
                lchown(it->path().c_str(), kNobody, kNobody);
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                return 125;
        }
        return body();
    });
}
