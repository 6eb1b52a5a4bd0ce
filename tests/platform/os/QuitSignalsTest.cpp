#include "ChildProcess.h"

#include "os/QuitSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t gHookCalls = 0;
void CountHook() { gHookCalls = gHookCalls + 1; }

}  // namespace

TEST(QuitSignals, TheFirstSignalIsARequestAndRunsTheHook)
{
    for (int signal : {SIGINT, SIGTERM}) {
        gHookCalls = 0;
        ASSERT_TRUE(os::InstallQuitSignals(CountHook));
        EXPECT_EQ(os::GetQuitSignal(), 0);
        std::raise(signal);
        EXPECT_EQ(os::GetQuitSignal(), signal);
        EXPECT_EQ(gHookCalls, 1);
        os::RemoveQuitSignals();
        EXPECT_EQ(os::GetQuitSignal(), 0);
    }
}

TEST(QuitSignals, ASecondSignalSoonAfterEndsTheProcessAtOnce)
{
    struct Case {
        int first, second, exitCode;
    } cases[] = {
        {SIGTERM, SIGTERM, 143},
        {SIGTERM, SIGINT, 130},
        {SIGINT, SIGINT, 130},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InChild([&] {
                      os::InstallQuitSignals(nullptr);
                      std::raise(c.first);
                      if (os::GetQuitSignal() != c.first)
                          return 1;
                      std::raise(c.second);
                      return 2;  // never reached
                  }),
                  c.exitCode);
    }
    // A request the program has taken (and cleared) leaves the next signal a first one again.
    EXPECT_EQ(InChild([] {
                  os::InstallQuitSignals(nullptr);
                  std::raise(SIGTERM);
                  os::ClearQuitSignal();
                  std::raise(SIGTERM);
                  return os::GetQuitSignal() == SIGTERM ? 0 : 1;
              }),
              0);
    // Without the handlers the signal ends the process as usual.
    EXPECT_EQ(InChild([] {
                  os::InstallQuitSignals(nullptr);
                  os::RemoveQuitSignals();
                  std::raise(SIGTERM);
                  return 0;
              }),
              128 + SIGTERM);
}

// A program whose main thread is held in a system call never sees the request; the process still
// ends within two seconds of it, with the signal's exit code. The child here blocks opening a
// pipe that nobody writes to.
TEST(QuitSignals, ARequestEndsTheProcessSoonEvenWhileItsMainThreadIsBlocked)
{
    char folder[] = "/tmp/zarn-quit-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string pipe = std::string(folder) + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (int signal : {SIGTERM, SIGINT}) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            os::InstallQuitSignals(nullptr);
            std::raise(signal);
            open(pipe.c_str(), O_RDONLY);  // blocks: no writer ever comes
            _exit(1);
        }
        // Not ended after a long while: it is ended here, and the test fails instead of hanging.
        int status = 0;
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                break;
            }
            usleep(10000);
        }
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        // The bound is the behaviour; the margin is for a loaded machine.
        EXPECT_LT(took, std::chrono::seconds(5));
    }
    std::filesystem::remove_all(folder);
}
