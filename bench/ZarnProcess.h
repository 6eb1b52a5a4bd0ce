#pragma once
// The zarn of this build run as a process of its own, for what only a whole process shows (a
// start, a quit): the user's folders made private first, its output read as it comes.
#include "Callgrind.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace zarnprocess {

inline std::string SourceRoot() { return ZARN_SOURCE_DIR; }

// The zarn of this build, or the one ZARN_BENCH_ZARN names (another build, measured the same way).
inline std::string ZarnPath()
{
    if (const char* other = std::getenv("ZARN_BENCH_ZARN"); other && other[0])
        return other;
    namespace fs = std::filesystem;
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "apps/zarn/zarn").string();
}

// The user's folders of the benchmark, so the real ones are never touched; one set per program
// run, so that benchmarks running side by side do not meet in one copy's lock. Removed at exit.
inline void PrivateHome()
{
    static std::string root;
    if (!root.empty())
        return;
    namespace fs = std::filesystem;
    root = (fs::temp_directory_path() / ("zarn-bench-home-" + std::to_string(getpid()))).string();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    });
    fs::create_directories(root + "/docs");
    fs::create_directories(root + "/run");
    fs::permissions(root + "/run", fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_DOCUMENTS_DIR", (root + "/docs").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// Runs zarn with the arguments to its end, standard output and error together; after every read
// onOutput gets all the output so far and the process. False when it could not start; ended gets
// the moment the output closed (the process's end); onStart, when given, the process as soon as it
// was made.
inline bool RunZarn(const std::vector<std::string>& arguments,
                    const std::function<void(const std::string& output, pid_t pid)>& onOutput,
                    std::chrono::steady_clock::time_point* ended = nullptr,
                    const std::function<void(pid_t pid)>& onStart = nullptr)
{
    const std::string zarn = ZarnPath();
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv{const_cast<char*>(zarn.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    const int spawned = posix_spawn(&pid, zarn.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return false;
    }
    if (onStart)
        onStart(pid);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, size_t(n));
        onOutput(out, pid);
    }
    if (ended != nullptr)
        *ended = std::chrono::steady_clock::now();
    close(pipeFds[0]);
    int status;
    waitpid(pid, &status, 0);
    return true;
}

// Instructions that zarn, run with the arguments to its end under callgrind, executes (only inside
// the function `toggle` names, when one is given); -1 when the run failed or its output never held
// `mustSee`.
inline double CountedInstructions(const std::string& arguments, const std::string& toggle, const char* mustSee)
{
    return callgrind::Instructions(ZarnPath() + " " + arguments, toggle, mustSee);
}

}  // namespace zarnprocess
