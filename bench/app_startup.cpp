// Starting the engine: the whole process from exec to the boot script's first line, for a folder
// that holds only a boot script and for the demo game (either then ends itself), and one restart
// cycle inside a running process (shutdown keeping the window, start-up, the boot script's frame),
// each beside starting and ending /bin/true.
#include "app/EngineSeams.h"
#include "app/GameEngine.h"
#include "app/GameWindow.h"
#include "render/effects/ZarnEffectBuiltInFolder.h"
#include "services/EngineServices.h"

#include "ZarnProcess.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <filesystem>
#include <string>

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

// Shutdown as for a restart, start-up again and the frame that starts the boot script.
void BM_RestartCycle(benchmark::State& state)
{
    PrivateHome();
    GameEngine::SetStartFolderHost(SourceRoot() + "/samples/demo");
    GameEngine::SetExecutablePath(ZarnPath().c_str());
    ZarnEffectBuiltInFolder::Set(ZARN_ENGINE_DATA "/Effects");
    EngineServices::Install();
    RenderSeams::Get().Present = [] {};
    if (!GameEngine::Initialize(nullptr))
        return state.SkipWithError("no start-up");
    GameEngine::GetGameWindow()->Show(true);
    for (auto _ : state) {
        GameEngine::RequestRestart();
        GameEngine::Shutdown();
        GameEngine::Initialize(nullptr);
        ScriptSeams::Get().QueueScript("_boot.lua");
        SDL_Delay(1);  // so the first frame has time and runs the script frame
        GameEngine::Loop();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the demo's quit
    }
    GameEngine::Shutdown();
    ResetEngineSeams();
}
BENCHMARK(BM_RestartCycle)->Unit(benchmark::kMillisecond);

}  // namespace
