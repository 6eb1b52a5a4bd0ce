#pragma once
// Runs of the zarn executable, started as a player starts it (--headless), each on a fresh copy of
// the demo game whose boot script the caller writes. A run must end within its time; the user's
// folders of every run stay in one temporary folder of the runner's own, which goes with it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace chaos {

// A run past this is a hang. Generous on purpose: a seed that draws a great deal runs for minutes in
// the sanitizer build beside busy cores, and the guard is for hangs, not for speed.
constexpr int kSecondsPerRun = 900;

struct Run {
    int exitCode = -1;  // -1: it did not end in time
    std::string output;  // what it printed, both streams
    std::string setupError;  // why it could not start; empty when it ran
};

class DemoRunner {
public:
    // False from IsReady (with a line on stderr) when no temporary folder could be made.
    DemoRunner(const std::string& zarn, const std::filesystem::path& demo);
    ~DemoRunner();
    DemoRunner(const DemoRunner&) = delete;
    DemoRunner& operator=(const DemoRunner&) = delete;

    bool IsReady() const { return !mRoot.empty(); }
    // The demo copied afresh (a script may delete or rewrite its files), the script as its boot
    // script, then zarn for at most frames frames and seconds seconds.
    Run RunBoot(const std::string& script, int frames, int seconds);

private:
    std::string mZarn;
    std::filesystem::path mDemo;
    std::filesystem::path mRoot;
};

// The last lines of a text.
std::string Tail(const std::string& text, size_t lines);
// The script and the output of a failed run, kept in folder as <name>.lua and <name>.out; the line
// that names them.
std::string KeepFailure(const std::filesystem::path& folder, const std::string& name, const std::string& script,
                        const Run& run);

// Runs the boot script of each seed from first to last, each for at most frames frames and seconds
// seconds. A seed passes when its run prints "<marker> <seed>" and ends with 0 with no sanitizer
// report; a line a seed says which, and a failed seed's script and output are kept in keep. The
// number of seeds that failed, or -1 (with a line on stderr, named by tool) when no run could start.
int RunSeeds(DemoRunner& runner, const char* tool, const char* marker, uint32_t first, uint32_t last, int frames,
             int seconds, const std::filesystem::path& keep, const std::function<std::string(uint32_t)>& script);

} // namespace chaos
