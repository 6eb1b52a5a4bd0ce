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
