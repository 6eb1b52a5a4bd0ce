#pragma once
// An X display for the benchmarks that need a window system: the one DISPLAY names, else an Xvfb
// of the program's own (1920x1080, 24 bits) on the first free display number, ended at exit.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

namespace benchdisplay {

// False, with the reason, when there is none and Xvfb cannot start.
inline bool Ensure(std::string& error)
{
    if (const char* display = std::getenv("DISPLAY"); display && display[0])
        return true;
    static pid_t sServer = 0;
    namespace fs = std::filesystem;
    for (int number = 90; number < 100; ++number) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            continue;
        const std::string name = ":" + std::to_string(number);
        char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>(name.c_str()), const_cast<char*>("-screen"),
                        const_cast<char*>("0"), const_cast<char*>("1920x1080x24"), const_cast<char*>("-nolisten"),
                        const_cast<char*>("tcp"), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&sServer, "Xvfb", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            error = "no DISPLAY and Xvfb cannot be started (scripts/setup installs it)";
            return false;
        }
        std::atexit([] {
            kill(sServer, SIGTERM);
            waitpid(sServer, nullptr, 0);
        });
        for (int wait = 0; wait < 100 && !fs::exists(socket); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!fs::exists(socket)) {
            error = "Xvfb did not start";
            return false;
        }
        setenv("DISPLAY", name.c_str(), 1);
        return true;
    }
    error = "no free display number for Xvfb";
    return false;
}

}  // namespace benchdisplay
