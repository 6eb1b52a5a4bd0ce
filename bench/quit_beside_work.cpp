// Quitting while work runs beside the frame, as a whole process: a game whose boot script asks
// TextureConvert for two 4000x3000 JPEGs (the second queued behind the first) and looks the second
// up every frame, as a script waiting for it would. Once the frames run, SIGTERM. The time is from
// the signal to the process's end (the goal: within 2 s, through its shut-down, whatever the
// conversion thread is doing); the run must say it shuts down and that it dropped the conversions.
// The counter "longest_ms" is the longest of the runs; "answer_ms" is the time from the signal to the line that answers it ("Asked to
// quit"), which the frame loop says: a frame held by the conversion would show there.
//
// BM_QuitDuringStartUp sends the signal while the same game is still starting (its archives, the
// graphics driver, the sound, the first script): each run a different moment after the process
// began, from 50 ms to 4 s. Run under `taskset -c N` beside busy processes on that core, it shows
// the quit on a starved machine. "through_shutdown" counts the runs that said they shut down (a
// signal before the process installed its handlers ends it at once, as the system does).
#include "ZarnProcess.h"

#include "image/Image.h"
#include "image/Jpeg.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A photograph's kind of content: gradients with some noise, as picture_convert makes.
bool WritePhoto(const fs::path& path, uint32_t width, uint32_t height, uint32_t seed)
{
    image::Image picture;
    if (!picture.Allocate(image::Format::kX8R8G8B8, width, height))
        return false;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* t = &picture.mPixels[(size_t(y) * width + x) * 4];
            seed = seed * 1664525u + 1013904223u;
            t[0] = uint8_t(x / 16 + (seed >> 29)), t[1] = uint8_t(y / 16 + (seed >> 30)), t[2] = uint8_t((x + y) / 32);
            t[3] = 255;
        }
    std::vector<uint8_t> jpeg;
    std::string error;
    if (!image::WriteJpeg(picture, 90, jpeg, error))
        return false;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    return true;
}

std::string GameFolder()
{
    const fs::path root = fs::temp_directory_path() / ("zarn-bench-quit-" + std::to_string(getpid()));
    if (!fs::exists(root / "Pack/_boot.lua")) {
        fs::create_directories(root / "Pack");
        if (!WritePhoto(root / "Pack/first.jpg", 4000, 3000, 1) || !WritePhoto(root / "Pack/second.jpg", 4000, 3000, 2))
            return std::string();
        const std::string pack = (root / "Pack").string();
        std::ofstream(root / "Pack/_boot.lua")
            << "TextureConvert([[" << pack << "/first.jpg]])\n"
            << "TextureConvert([[" << pack << "/second.jpg]])\n"
            << "ThreadStart(function()\n"
               "  local frames = 0\n"
               "  while true do\n"
               "    TextureGetMipMapping('second.d3dtx')\n"
               "    frames = frames + 1\n"
               "    if frames == 3 then print('Bench: converting') end\n"
               "    Yield()\n"
               "  end\n"
               "end)\n";
    }
    return root.string();
}

void BM_QuitDuringAConversion(benchmark::State& state)
{
    zarnprocess::PrivateHome();
    const std::string game = GameFolder();
    if (game.empty())
        return state.SkipWithError("the pictures were not written");
    double answerSeconds = 0.0, longest = 0.0;
    for (auto _ : state) {
        Clock::time_point signalled{}, answered{}, ended{};
        std::string output;
        const bool ran = zarnprocess::RunZarn(
            {"--headless", game},
            [&](const std::string& out, pid_t pid) {
                output = out;
                if (signalled == Clock::time_point{} && out.find("Bench: converting") != std::string::npos) {
                    signalled = Clock::now();
                    kill(pid, SIGTERM);
                }
                if (answered == Clock::time_point{} && out.find("Asked to quit") != std::string::npos)
                    answered = Clock::now();
            },
            &ended);
        if (!ran)
            return state.SkipWithError("cannot start zarn");
        if (signalled == Clock::time_point{} || answered == Clock::time_point{})
            return state.SkipWithError(("the run did not reach its frames or its quit: " + output).c_str());
        if (output.find("not yet written were dropped (the game quit)") == std::string::npos)
            return state.SkipWithError(("the conversions were not dropped at the quit: " + output).c_str());
        const double seconds = std::chrono::duration<double>(ended - signalled).count();
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
        answerSeconds += std::chrono::duration<double>(answered - signalled).count();
    }
    state.counters["answer_ms"] =
        benchmark::Counter(answerSeconds * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["longest_ms"] = longest * 1000.0;
}
BENCHMARK(BM_QuitDuringAConversion)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_QuitDuringStartUp(benchmark::State& state)
{
    zarnprocess::PrivateHome();
    const std::string game = GameFolder();
    if (game.empty())
        return state.SkipWithError("the pictures were not written");
    static const int kAfterMs[] = {50, 100, 200, 400, 800, 1200, 1600, 2000, 2500, 3000, 3500, 4000};
    double longest = 0.0;
    int run = 0, throughShutdown = 0;
    for (auto _ : state) {
        const auto after = std::chrono::milliseconds(kAfterMs[run++ % int(std::size(kAfterMs))]);
        Clock::time_point signalled{}, ended{};
        std::string output;
        // The signal goes from a thread of its own, at its moment, whatever the run prints.
        pid_t child = 0;
        std::atomic<bool> started{false};
        std::thread sender([&] {
            while (!started.load())
                std::this_thread::yield();
            std::this_thread::sleep_for(after);
            signalled = Clock::now();
            if (child > 0)
                kill(child, SIGTERM);
        });
        const bool ran = zarnprocess::RunZarn(
            {"--headless", game}, [&](const std::string& out, pid_t) { output = out; }, &ended,
            [&](pid_t pid) {
                child = pid;
                started.store(true);
            });
        if (!started.load()) {
            child = 0;
            started.store(true);
        }
        sender.join();
        if (!ran)
            return state.SkipWithError("cannot start zarn");
        if (output.find("Bench: converting") != std::string::npos && output.find("Asked to quit") == std::string::npos)
            return state.SkipWithError(("the run did not take the quit: " + output).c_str());
        throughShutdown += output.find("Asked to quit") != std::string::npos;
        const double seconds = std::max(0.0, std::chrono::duration<double>(ended - signalled).count());
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
    }
    state.counters["longest_ms"] = longest * 1000.0;
    state.counters["through_shutdown"] = throughShutdown;
}
BENCHMARK(BM_QuitDuringStartUp)->Iterations(24)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
