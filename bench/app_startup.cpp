// Starting the engine: the whole process from exec to the boot script's first line, for a folder
// that holds only a boot script and for the demo game (either then ends itself); from exec to the
// end after the first frame, for hello_room and the demo beside a process that only opens a window
// and a context and presents one cleared frame; and one restart cycle inside a running process
// (shutdown keeping the window, start-up, the boot script's frame), each beside starting and ending
// /bin/true. The boot-only start-up is also counted in instructions.
#include "app/host/EngineRestart.h"
#include "app/host/GameNames.h"
#include "app/window/RenderDeviceConnection.h"
#include "shell/ScriptFrame.h"
#include "shell/GameEngine.h"
#include "app/window/GameWindow.h"
#include "render/effects/ZarnEffectBuiltInFolder.h"
#include "services/EngineServices.h"

#include "BenchDisplay.h"
#include "ZarnProcess.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

using zarnprocess::PrivateHome;
using zarnprocess::SourceRoot;
using zarnprocess::ZarnPath;

void BM_TrueProcess(benchmark::State& state)
{
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) != 0)
            return state.SkipWithError("cannot start /bin/true");
        int status;
        waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_TrueProcess)->Unit(benchmark::kMillisecond);

// User plus system time the process has taken so far, in seconds (its threads included); -1 when
// its record cannot be read. A shared machine stretches wall time far more than this.
double ProcessCpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return -1;
    // Fields after the command name, which may hold spaces, start at the state (field 3).
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        else if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// A game of nothing but a boot script that prints the demo's first line and ends: the engine's own
// start-up, without the demo's data.
std::string BootOnlyFolder()
{
    const fs::path root = fs::temp_directory_path() / "zarn-bench-boot-only";
    fs::create_directories(root / "Pack");
    FILE* boot = std::fopen((root / "Pack/_boot.lua").c_str(), "w");
    if (boot) {
        std::fputs("print(\"Demo: the boot script is running\")\nEngineQuit()\n", boot);
        std::fclose(boot);
    }
    return root.string();
}

// From exec to the first line the boot script prints: of a boot-only folder (0) and of the demo (1).
void BM_ZarnToBootScriptLine(benchmark::State& state)
{
    PrivateHome();
    const bool demoGame = state.range(0) != 0;
    const std::string demo = demoGame ? SourceRoot() + "/samples/demo" : BootOnlyFolder();
    state.SetLabel(demoGame ? "demo game" : "boot script only");
    const std::string marker = "Demo: the boot script is running";
    double cpuSeconds = 0;
    for (auto _ : state) {
        bool seen = false;
        std::chrono::steady_clock::time_point lineAt;
        double cpuAtLine = -1;
        const auto start = std::chrono::steady_clock::now();
        const bool ran = zarnprocess::RunZarn({"--headless", demo}, [&](const std::string& out, pid_t pid) {
            if (!seen && out.find(marker) != std::string::npos) {
                lineAt = std::chrono::steady_clock::now();
                cpuAtLine = ProcessCpuSeconds(pid);
                seen = true;
            }
        });
        if (!ran)
            return state.SkipWithError("cannot start zarn");
        if (!seen)
            return state.SkipWithError("the boot script's line never came");
        state.SetIterationTime(std::chrono::duration<double>(lineAt - start).count());
        cpuSeconds += cpuAtLine;
    }
    // The child's CPU time up to the line (clock ticks, 10 ms), per start.
    state.counters["cpu_ms"] = benchmark::Counter(cpuSeconds * 1000.0, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ZarnToBootScriptLine)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole start-up of the boot-only folder, from exec to the end its boot script asks for,
// counted in instructions by callgrind: "startup_M", and "verbose_M" in a run with --verbose,
// where the console shows every detail line the start-up makes.
void BM_StartupInstructions(benchmark::State& state)
{
    PrivateHome();
    if (std::system("valgrind --version >/dev/null 2>&1") != 0)
        return state.SkipWithError("valgrind is not installed (run scripts/setup)");
    const std::string folder = BootOnlyFolder();
    const char* const line = "Demo: the boot script is running";
    double quiet = -1, verbose = -1;
    for (auto _ : state) {
        quiet = zarnprocess::CountedInstructions("--headless " + folder, "", line);
        verbose = zarnprocess::CountedInstructions("--headless --verbose " + folder, "", line);
    }
    if (quiet < 0 || verbose < 0)
        return state.SkipWithError("a counted run failed");
    state.counters["startup_M"] = benchmark::Counter(quiet * 1e-6);
    state.counters["verbose_M"] = benchmark::Counter(verbose * 1e-6);
}
BENCHMARK(BM_StartupInstructions)->Iterations(1)->Unit(benchmark::kSecond);

// A program run to its end with its output thrown away: the wall time from the spawn to the end and
// the child's user and system time (its threads included); status -1 when it could not start.
struct ChildRun {
    double mWallSeconds = 0;
    double mCpuSeconds = 0;
    int mStatus = -1;
};

ChildRun RunToEnd(const std::string& program, const std::vector<std::string>& arguments)
{
    ChildRun run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.mWallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.mCpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return run;
}

// The guide's smallest game with its data made as the guide makes it (zarnres of this build), in a
// folder of its own, once per program run.
std::string HelloRoomFolder()
{
    static std::string folder;
    if (!folder.empty())
        return folder;
    const fs::path root = fs::temp_directory_path() / ("zarn-bench-hello-room-" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::copy(SourceRoot() + "/docs/examples/hello_room", root, fs::copy_options::recursive, ec);
    const std::string zarnres =
        (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools/zarnres/zarnres").string();
    const ChildRun made = RunToEnd(zarnres, {(root / "Pack/default").string(), "module-defaults", "font", "hello.font",
                                             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "24", "quad",
                                             "hello_sign.d3dmesh", SourceRoot() + "/docs/examples/hello_room/sign.png",
                                             "2", "1"});
    if (ec || made.mStatus != 0)
        return std::string();
    std::atexit([] {
        std::error_code removed;
        fs::remove_all(folder, removed);
    });
    folder = root.string();
    return folder;
}

// From exec to the end of a process that presents one frame and ends: the floor (0: a window, an
// OpenGL context, one clear and present), hello_room (1) and the demo (2), each run as
// "zarn --headless --frames 1", which ends after the first frame that draws. Both kinds end right
// after their first picture, so each figure holds its own end as well. The second argument 1 runs
// them with Mesa's shader cache off, as on a player's first run (0: the cache as earlier runs
// left it).
void BM_FirstFrame(benchmark::State& state)
{
    PrivateHome();
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    if (state.range(1) != 0)
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    else
        unsetenv("MESA_SHADER_CACHE_DISABLE");
    const int64_t which = state.range(0);
    const char* const labels[] = {"floor: window, context, clear, present", "hello_room", "demo game"};
    state.SetLabel(labels[which]);
    std::string program = ZarnPath();
    std::vector<std::string> arguments{"--headless", "--frames", "1"};
    if (which == 0) {
        program = (fs::read_symlink("/proc/self/exe").parent_path() / "bench_first_frame_floor").string();
        arguments.clear();
    } else if (which == 1) {
        const std::string folder = HelloRoomFolder();
        if (folder.empty())
            return state.SkipWithError("hello_room's data could not be made");
        arguments.push_back(folder);
    } else {
        arguments.push_back(SourceRoot() + "/samples/demo");
    }
    double cpuSeconds = 0;
    for (auto _ : state) {
        const ChildRun run = RunToEnd(program, arguments);
        if (run.mStatus != 0)
            return state.SkipWithError(("the run ended with " + std::to_string(run.mStatus)).c_str());
        state.SetIterationTime(run.mWallSeconds);
        cpuSeconds += run.mCpuSeconds;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuSeconds * 1000.0, benchmark::Counter::kAvgIterations);
    unsetenv("MESA_SHADER_CACHE_DISABLE");
}
BENCHMARK(BM_FirstFrame)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Instructions from exec to the end of the first picture's process, the floor's (a window, a
// context, one clear and present) beside the game's, counted by callgrind over the whole process
// with its threads (LP_NUM_THREADS=0: the rasteriser works on the program's own thread). Game 1 is
// hello_room, 2 the demo; surface 0 is offscreen ("zarn --headless"), 1 a window on an X server
// (the one DISPLAY names, else an Xvfb of this program's own); cache 1 is Mesa's shader cache cold
// (MESA_SHADER_CACHE_DISABLE), 0 warm: a cache of this benchmark's own (XDG_CACHE_HOME, where Mesa
// keeps it), filled by two runs of each program before the counted one. "floor_M", "game_M" and
// "ratio"; "warm_game_M" is the run that filled the cache first. "present_floor_M" and
// "blit_floor_M" are the floor process with its picture drawn onto the window by the smallest
// program, or copied there by the driver, from a texture (bench_first_frame_floor --present,
// --blit): the floor of any first picture kept off the window.
void BM_FirstFrameInstructions(benchmark::State& state)
{
    PrivateHome();
    if (std::system("valgrind --version >/dev/null 2>&1") != 0)
        return state.SkipWithError("valgrind is not installed (run scripts/setup)");
    const bool onX = state.range(1) != 0;
    const bool cold = state.range(2) != 0;
    std::string error;
    if (onX && !benchdisplay::Ensure(error))
        return state.SkipWithError(error.c_str());
    const std::string folder = state.range(0) == 1 ? HelloRoomFolder() : SourceRoot() + "/samples/demo";
    if (folder.empty())
        return state.SkipWithError("hello_room's data could not be made");
    const std::string cache = (fs::temp_directory_path() / ("zarn-bench-shader-cache-" + std::to_string(getpid()))).string();
    std::error_code ec;
    fs::remove_all(cache, ec);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("LP_NUM_THREADS", "0", 1);
    setenv("SDL_VIDEODRIVER", onX ? "x11" : "offscreen", 1);
    if (cold)
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    else
        unsetenv("MESA_SHADER_CACHE_DISABLE");
    const std::string floor = (fs::read_symlink("/proc/self/exe").parent_path() / "bench_first_frame_floor").string();
    const std::string game = ZarnPath() + (onX ? "" : " --headless") + " --frames 1 " + folder;
    double floorCount = -1, gameCount = -1, firstWarm = -1, presentFloor = -1, blitFloor = -1;
    for (auto _ : state) {
        for (int run = 0; run < (cold ? 1 : 3); ++run) {
            floorCount = callgrind::Instructions(floor, "", "floor: the first frame is presented");
            presentFloor = callgrind::Instructions(floor + " --present", "", "floor: the first frame is presented");
            blitFloor = callgrind::Instructions(floor + " --blit", "", "floor: the first frame is presented");
            gameCount = callgrind::Instructions(game);
            if (run == 0)
                firstWarm = gameCount;
        }
    }
    unsetenv("MESA_SHADER_CACHE_DISABLE");
    unsetenv("XDG_CACHE_HOME");
    unsetenv("LP_NUM_THREADS");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    fs::remove_all(cache, ec);
    if (floorCount <= 0 || gameCount <= 0)
        return state.SkipWithError("a counted run failed");
    state.SetLabel(std::string(state.range(0) == 1 ? "hello_room" : "demo") + (onX ? ", X window" : ", offscreen") +
                   (cold ? ", cold" : ", warm"));
    state.counters["floor_M"] = benchmark::Counter(floorCount * 1e-6);
    state.counters["game_M"] = benchmark::Counter(gameCount * 1e-6);
    state.counters["ratio"] = benchmark::Counter(gameCount / floorCount);
    state.counters["present_floor_M"] = benchmark::Counter(presentFloor * 1e-6);
    state.counters["blit_floor_M"] = benchmark::Counter(blitFloor * 1e-6);
    if (!cold)
        state.counters["warm_game_M"] = benchmark::Counter(firstWarm * 1e-6);
}
BENCHMARK(BM_FirstFrameInstructions)
    ->ArgsProduct({{1}, {0, 1}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Shutdown as for a restart, start-up again and the frame that starts the boot script.
void BM_RestartCycle(benchmark::State& state)
{
    PrivateHome();
    GameEngine::SetStartFolderHost(SourceRoot() + "/samples/demo");
    GameNames::SetExecutablePath(ZarnPath().c_str());
    ZarnEffectBuiltInFolder::Set(ZARN_ENGINE_DATA "/Effects");
    EngineServices::Install();
    RenderDeviceConnection::SetPacedForTest(false);
    if (!GameEngine::Initialize(nullptr))
        return state.SkipWithError("no start-up");
    GameEngine::GetGameWindow()->Show(true);
    for (auto _ : state) {
        EngineRestart::RequestRestart();
        GameEngine::Shutdown();
        GameEngine::Initialize(nullptr);
        ScriptFrame::QueueScript("_boot.lua");
        SDL_Delay(1);  // so the first frame has time and runs the script frame
        GameEngine::Loop();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the demo's quit
    }
    GameEngine::Shutdown();
    RenderDeviceConnection::SetPacedForTest(true);
}
BENCHMARK(BM_RestartCycle)->Unit(benchmark::kMillisecond);

}  // namespace
