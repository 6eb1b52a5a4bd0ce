#include "ChildProcess.h"

#include "os/EndingDeadline.h"
#include "os/QuitSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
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
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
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
        {SIGHUP, SIGHUP, 129},
        {SIGTERM, SIGHUP, 129},
        {SIGHUP, SIGINT, 130},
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

namespace {

// How a child ended: its exit code (128 + the signal that killed it) and its standard error.
struct Ended {
    int code = -1;
    std::string error;
};

// Runs body in a child process whose standard error is kept. A child still running after a long
// while is killed, so that a broken forced end fails the test instead of hanging it.
template <typename Body>
Ended RunChild(Body body)
{
    Ended ended;
    int fds[2];
    if (pipe(fds) != 0)
        return ended;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], STDERR_FILENO);
        _exit(body());
    }
    close(fds[1]);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    char buffer[256];
    for (;;) {
        ssize_t got = 0;
        while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
            ended.error.append(buffer, size_t(got));
        if (waitpid(child, &status, WNOHANG) != 0)
            break;
        if (std::chrono::steady_clock::now() - start > std::chrono::minutes(2)) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        usleep(10000);
    }
    ssize_t got = 0;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
        ended.error.append(buffer, size_t(got));
    close(fds[0]);
    ended.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return ended;
}

// Work that takes this thread's processor time, as a step of a shutdown does.
void WorkFor(long ms)
{
    timespec start{}, now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    do
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    while ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 < ms);
}

constexpr long kStuckCpuMs = 600;
constexpr long kLongMs = 60000;
constexpr char kNoProgress[] = "making no progress after being asked to quit; ending now";
constexpr char kTooLong[] = "still running long after being asked to quit; ending now";

}  // namespace

// A shutdown that keeps noting its progress is not cut short, however long it takes in all: ten
// steps that each work or wait a third of the stuck bound take more than three times that bound
// (and more wall time than a loaded machine's second or two).
TEST(QuitSignals, AShutdownThatKeepsMovingEndsByItself)
{
    for (const bool working : {true, false}) {
        const Ended ended = RunChild([&] {
            os::InstallQuitSignals(nullptr, {kStuckCpuMs, kLongMs});
            std::raise(SIGTERM);
            for (int step = 0; step < 10; ++step) {
                if (working)
                    WorkFor(kStuckCpuMs / 3);
                else
                    usleep(kStuckCpuMs * 1000 / 3);
                os::NoteQuitProgress();
            }
            return 0;
        });
        EXPECT_EQ(ended.code, 0) << (working ? "working: " : "waiting: ") << ended.error;
        EXPECT_EQ(ended.error, "");
    }
}

// A process that is stuck after the request is ended with the signal's exit code and a line that
// says why: one that works without getting on once the stuck bound of processor time is used,
// one that keeps going or waits for what never comes at the outer bound.
TEST(QuitSignals, AProcessStuckAfterTheRequestIsEnded)
{
    char folder[] = "/tmp/zarn-quit-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string pipe = std::string(folder) + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    enum class Stuck { Spinning, MovingForever, Blocked };
    struct Case {
        Stuck how;
        int signal;
        os::QuitEndBounds bounds;
        const char* line;
    } cases[] = {
        {Stuck::Spinning, SIGTERM, {kStuckCpuMs, kLongMs}, kNoProgress},
        {Stuck::MovingForever, SIGINT, {kStuckCpuMs, 1500}, kTooLong},
        // Held in a system call, the main thread never sees the request. The child blocks
        // opening a pipe that nobody writes to.
        {Stuck::Blocked, SIGTERM, {kStuckCpuMs, 1500}, kTooLong},
        {Stuck::Blocked, SIGINT, {kStuckCpuMs, 1500}, kTooLong},
    };
    for (const Case& c : cases) {
        const Ended ended = RunChild([&] {
            os::InstallQuitSignals(nullptr, c.bounds);
            std::raise(c.signal);
            switch (c.how) {
            case Stuck::Spinning:
                for (;;)
                    WorkFor(10);
            case Stuck::MovingForever:
                for (;;) {
                    WorkFor(10);
                    os::NoteQuitProgress();
                }
            case Stuck::Blocked:
                open(pipe.c_str(), O_RDONLY);  // no writer ever comes
                break;
            }
            return 1;
        });
        EXPECT_EQ(ended.code, 128 + c.signal) << int(c.how) << ": " << ended.error;
        EXPECT_NE(ended.error.find(c.line), std::string::npos) << int(c.how) << ": " << ended.error;
    }
    std::filesystem::remove_all(folder);
}

// A request taken back sets no end going: the work after it runs past every bound.
TEST(QuitSignals, ARequestTakenBackEndsNothing)
{
    const Ended ended = RunChild([] {
        os::InstallQuitSignals(nullptr, {kStuckCpuMs, 1000});
        std::raise(SIGTERM);
        os::ClearQuitSignal();
        WorkFor(2 * kStuckCpuMs);
        usleep(1500 * 1000);
        return os::GetQuitSignal();
    });
    EXPECT_EQ(ended.code, 0) << ended.error;
}

// A quit starts the ending's one deadline at the signal: every wait that keeps to it (os::Bound)
// ends within the bounds' span of the quit, with or without a shut-down's own scope, and taking
// the quit back gives the waits their own deadlines again. A sleep the program can do without
// ends at the quit.
TEST(QuitSignals, AQuitBoundsTheWaitsAfterItFromTheSignalOn)
{
    using Clock = std::chrono::steady_clock;
    const auto far = Clock::now() + std::chrono::hours(1);
    ASSERT_TRUE(os::InstallQuitSignals(nullptr, {1L << 40, 1L << 40, 300}));
    EXPECT_EQ(os::Bound(far), far);
    EXPECT_FALSE(os::IsEnding());
    EXPECT_TRUE(os::SleepUnlessQuit(1));
    const auto before = Clock::now();
    std::raise(SIGTERM);
    const auto after = Clock::now();
    EXPECT_TRUE(os::IsEnding());
    const auto bound = os::Bound(far);
    EXPECT_GE(bound, before + std::chrono::milliseconds(300));
    EXPECT_LE(bound, after + std::chrono::milliseconds(300));
    {
        // A later shut-down's scope does not move it further away.
        const os::Ending ending(std::chrono::milliseconds(1500));
        EXPECT_EQ(os::Bound(far), bound);
    }
    EXPECT_EQ(os::Bound(far), bound);
    // Held for an hour, it ends at once.
    EXPECT_FALSE(os::SleepUnlessQuit(3600 * 1000));
    os::ClearQuitSignal();
    EXPECT_EQ(os::Bound(far), far);
    EXPECT_FALSE(os::IsEnding());
    os::RemoveQuitSignals();
}
