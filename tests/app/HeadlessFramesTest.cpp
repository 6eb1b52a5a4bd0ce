// A headless run finishes each frame as a shown one would: the work from the game's quit to the end
// of the process (its processor time, which a loaded machine does not stretch as it does the wall
// clock), and the process's peak memory, do not grow with the number of frames drawn.
// Runs the zarn executable on a copy of the demo's data with a boot script of its own; the ctest
// entry zarn_headless_frames names the executable and the data (ZARN_EXECUTABLE, ZARN_DEMO_DATA),
// and without them the test is skipped.
#include "platform/os/TempFolder.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct HeadlessRun {
    bool mbQuitSeen = false;
    int mExitCode = -1;
    double mQuitToExitCpuSeconds = 0;
    long mPeakKiB = 0;
    std::string mOutput;
};

constexpr const char* kQuitLine = "Headless frames: quitting";

// The processor time a process that has not been waited for has used so far (all its threads).
double CpuSecondsOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Past the name in brackets (which may hold anything), the 12th and 13th fields: user and
    // system time in clock ticks.
    const size_t name = text.rfind(')');
    if (name == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(name + 1));
    std::string field;
    double ticks = 0;
    for (int i = 0; i < 13 && fields >> field; ++i) {
        if (i >= 11)
            ticks += std::strtod(field.c_str(), nullptr);
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// A sanitizer's quarantine keeps freed memory for a while, so there any run's peak grows with its
// length and says nothing of the frames.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakMemoryComparable = false;
#else
constexpr bool kPeakMemoryComparable = true;
#endif

// The demo's room, drawn at effect level 6 for the given number of frames, then a quit.
std::string BootScript(int frames)
{
    return "SceneOpen(\"demo.scene\")\n"
           "RenderSetCurQualityLevel(6)\n"
           "ThreadStart(function()\n"
           "    for i = 1, " + std::to_string(frames) + " do Yield() end\n"
           "    print(\"" + kQuitLine + "\")\n"
           "    EngineQuit()\n"
           "end)\n";
}

HeadlessRun RunZarn(const std::string& zarn, const std::string& gameFolder, const std::string& home)
{
    HeadlessRun run;
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        if (text.rfind("XDG_", 0) != 0)
            env.push_back(text);
    }
    // The user's folders are the test's own, never the real ones.
    for (const auto& [name, folder] : {std::pair{"DOCUMENTS_DIR", "docs"}, std::pair{"CONFIG_HOME", "config"},
                                       std::pair{"DATA_HOME", "data"}, std::pair{"RUNTIME_DIR", "run"},
                                       std::pair{"STATE_HOME", "state"}})
        env.push_back(std::string("XDG_") + name + "=" + home + "/" + folder);
    std::vector<char*> envp;
    for (std::string& text : env)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* argv[] = {const_cast<char*>(zarn.c_str()), const_cast<char*>("--headless"),
                    const_cast<char*>(gameFolder.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, zarn.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return run;
    }
    double cpuAtQuit = 0;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        run.mOutput.append(buffer, size_t(got));
        if (!run.mbQuitSeen && run.mOutput.find(kQuitLine) != std::string::npos) {
            run.mbQuitSeen = true;
            cpuAtQuit = CpuSecondsOf(pid);
        }
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.mExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.mPeakKiB = usage.ru_maxrss;
    if (run.mbQuitSeen)
        run.mQuitToExitCpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime) - cpuAtQuit;
    return run;
}

TEST(HeadlessFrames, QuitToExitAndPeakMemoryDoNotGrowWithTheFrames)
{
    const char* zarn = std::getenv("ZARN_EXECUTABLE");
    const char* demo = std::getenv("ZARN_DEMO_DATA");
    if (zarn == nullptr || demo == nullptr)
        GTEST_SKIP() << "run through the ctest entry zarn_headless_frames";
    TempFolder root;
    for (const char* folder : {"docs", "config", "data", "run", "state"})
        root.MakeFolder(folder);
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    const std::string game = root / "game";
    fs::create_directories(game + "/Pack");
    fs::copy(demo, game + "/Pack/default", fs::copy_options::recursive);

    HeadlessRun runs[2];
    const int frames[2] = {30, 300};
    for (int i = 0; i < 2; ++i) {
        root.Write("game/Pack/default/_boot.lua", BootScript(frames[i]));
        runs[i] = RunZarn(zarn, game, root.Path());
        ASSERT_TRUE(runs[i].mbQuitSeen) << runs[i].mOutput;
        ASSERT_EQ(runs[i].mExitCode, 0) << runs[i].mOutput;
    }
    std::printf("30 frames: quit to exit %.3f s of work, peak %ld KiB; 300 frames: %.3f s, %ld KiB\n",
                runs[0].mQuitToExitCpuSeconds, runs[0].mPeakKiB, runs[1].mQuitToExitCpuSeconds, runs[1].mPeakKiB);
    // Undone frames held until the device went cost about 0.25 MiB and 13 ms of work each here.
    if (kPeakMemoryComparable) {
        EXPECT_LE(runs[1].mPeakKiB, runs[0].mPeakKiB + 24 * 1024)
            << "peak " << runs[0].mPeakKiB << " KiB after 30 frames, " << runs[1].mPeakKiB << " KiB after 300";
    }
    EXPECT_LE(runs[1].mQuitToExitCpuSeconds, 1.5 * runs[0].mQuitToExitCpuSeconds + 0.5)
        << "quit to exit " << runs[0].mQuitToExitCpuSeconds << " s of work after 30 frames, "
        << runs[1].mQuitToExitCpuSeconds << " s after 300";
}

} // namespace
