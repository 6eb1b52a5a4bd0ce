/*
 * Runs a program on a throwaway copy of a game folder in a forked child and turns what became of
 * it into a pass or a failure per seed. RunSeeds gets a script for a seed, hands it to RunBoot and
 * judges the Run that comes back, first by setupError, then by exit code and printed text. The
 * constructor must have made the temporary folder before RunBoot is called, since the game copy
 * and the output file live under it and are replaced by the next run. One runner therefore serves
 * one run at a time.
 */
#include "DemoRuns.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace chaos {

namespace {

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

DemoRunner::DemoRunner(const std::string& zarn, const fs::path& demo) : mZarn(zarn), mDemo(demo)
{
    char pattern[] = "/tmp/zarn_demo_runs.XXXXXX";
    // mkdtemp writes the final name into pattern, so that must be a writable array. On failure
    // mRoot stays empty, which is what IsReady and the destructor test.
    if (mkdtemp(pattern) == nullptr) {
        std::cerr << "cannot make a temporary folder\n";
        return;
    }
    mRoot = pattern;
    // The engine's settings and saves stay in the runs' own folders.
    for (const char* name : {"docs", "config", "data", "state"})
        fs::create_directories(mRoot / name);
    // Set in this process and inherited by each child through fork and execl.
    setenv("XDG_DOCUMENTS_DIR", (mRoot / "docs").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (mRoot / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (mRoot / "data").c_str(), 1);
    setenv("XDG_STATE_HOME", (mRoot / "state").c_str(), 1);
}

DemoRunner::~DemoRunner()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    if (!mRoot.empty())
        fs::remove_all(mRoot, error);
}

Run DemoRunner::RunBoot(const std::string& script, int frames, int seconds)
{
    Run run;
    const fs::path game = mRoot / "game";
    std::error_code error;
    fs::remove_all(game, error);
    // Without an overwrite option, a demo file still there from the previous run makes this copy
    // fail and ends up in setupError.
    fs::copy(mDemo, game, fs::copy_options::recursive, error);
    if (error) {
        run.setupError = "cannot copy " + mDemo.string() + ": " + error.message() + "\n";
        return run;
    }
    // The unnamed stream closes at the end of this statement, so the script is on disk before the
    // child starts.
    std::ofstream(game / "Pack" / "default" / "_boot.lua", std::ios::binary) << script;
    const fs::path outputFile = mRoot / "output.txt";
    const std::string frameLimit = std::to_string(frames);
    std::cout.flush();  // the child must not write out what the parent has buffered
    const pid_t child = fork();
    if (child == 0) {
        std::FILE* out = std::freopen(outputFile.c_str(), "w", stdout);
        // Both streams share one open file and its offset, so neither overwrites the other's text.
        if (out == nullptr || dup2(fileno(stdout), fileno(stderr)) < 0)
            _exit(126);
        execl(mZarn.c_str(), mZarn.c_str(), "--headless", "--frames", frameLimit.c_str(), game.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl fails; the caller sees exit code 127 with setupError empty.
        // _exit skips the destructors and buffer flushes that belong to the parent.
        _exit(127);
    }
    if (child < 0) {
        run.setupError = "cannot start a process\n";
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // Reaps the killed child, so it can write nothing more once the output is read.
            // exitCode keeps its initial -1.
            waitpid(child, &status, 0);
            run.output = ReadFile(outputFile);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A death by signal 11 gives 139, as a shell would report it.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.output = ReadFile(outputFile);
    return run;
}

std::string Tail(const std::string& text, size_t lines)
{
    size_t at = text.size();
    // Goes back lines + 1 line breaks, because the first one found is normally the text's last
    // character. For "a\nb\nc\n" and 2, at moves 6, 5, 3, 1 and the result is "b\nc\n".
    for (size_t n = 0; n <= lines && at != std::string::npos && at > 0; ++n)
        at = text.rfind('\n', at - 1);
    return at == std::string::npos || text.empty() ? text : text.substr(at + 1);
}

std::string KeepFailure(const fs::path& folder, const std::string& name, const std::string& script, const Run& run)
{
    const fs::path scriptCopy = folder / (name + ".lua");
    const fs::path outputCopy = folder / (name + ".out");
    std::ofstream(scriptCopy, std::ios::binary) << script;
    std::ofstream(outputCopy, std::ios::binary) << run.output;
    return "     script: " + scriptCopy.string() + "\n     output: " + outputCopy.string() + "\n";
}

namespace {

bool SanitizerReported(const std::string& output)
{
    // The second pattern catches undefined behaviour reports, whose message lines need not name a
    // sanitizer.
    return output.find("Sanitizer") != std::string::npos || output.find("runtime error:") != std::string::npos;
}

// The leak checker's own thread now and then crashes while it stops the process's threads at exit
// (about one run in five hundred here, whatever the script); that alone says nothing of the run.
bool LeakCheckerFailed(const Run& run)
{
    const std::string& out = run.output;
    return out.find("LeakSanitizer has encountered a fatal error") != std::string::npos &&
           out.find("ERROR: AddressSanitizer") == std::string::npos && out.find("runtime error:") == std::string::npos &&
           out.find("ERROR: LeakSanitizer: detected") == std::string::npos;
}

}  // namespace

int RunSeeds(DemoRunner& runner, const char* tool, const char* marker, uint32_t first, uint32_t last, int frames,
             int seconds, const fs::path& keep, const std::function<std::string(uint32_t)>& script)
{
    int failures = 0;
    // The second test stops a wrapped counter: from 4294967290 to 4294967295, the next seed is 0,
    // below first.
    for (uint32_t seed = first; seed <= last && seed >= first; ++seed) {
        const std::string boot = script(seed);
        Run run = runner.RunBoot(boot, frames, seconds);
        // Made again once when the leak checker's crash is all that went wrong.
        if (LeakCheckerFailed(run))
            run = runner.RunBoot(boot, frames, seconds);
        if (!run.setupError.empty()) {
            std::cerr << tool << ": " << run.setupError;
            return -1;
        }
        const std::string survived = std::string(marker) + " " + std::to_string(seed);
        const bool sanitizer = SanitizerReported(run.output);
        // Exit code 0 is not enough: a run can end early without the marker, or carry on after a
        // sanitizer report.
        if (run.exitCode == 0 && run.output.find(survived) != std::string::npos && !sanitizer) {
            std::cout << "ok   seed " << seed << "\n";
            continue;
        }
        ++failures;
        std::cout << "FAIL seed " << seed << ": "
                  << (run.exitCode < 0 ? std::string("no end within the time allowed")
                                       : "exit " + std::to_string(run.exitCode))
                  << (run.output.find(survived) == std::string::npos ? ", no \"" + survived + "\"" : "")
                  << (sanitizer ? ", a sanitizer report" : "") << "\n"
                  << Tail(run.output, 30) << "\n"
                  << KeepFailure(keep, std::string(tool) + "_" + std::to_string(seed), boot, run);
    }
    std::cout << (failures == 0 ? "all seeds survived\n" : std::to_string(failures) + " seed(s) failed\n");
    return failures;
}

} // namespace chaos
