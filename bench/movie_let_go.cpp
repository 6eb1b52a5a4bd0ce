// The frame that lets go of a playing movie: the player stopped (its name cleared) or freed with
// its agent, which both let go of the movie where it stands, and the player given another name,
// which lets go of it and starts opening the next. Big movies (5 s 8K HEVC, 5 s 4K H.264) against
// their 640x360 twins, each made by ffmpeg the first time it is asked for and kept in
// /tmp/zarn-bench-movies. Each movie plays a second first, at sixty frames a second as the player
// runs it, so that its decoder is at full work. `BM_LetGo` is the let-go as the engine does it (the
// movie handed to the engine's list, which ends it on a thread of its own, its file closed by a
// later frame); the reference, `BM_LetGoEndingHere`, in the same run, ends the movie in the frame
// that lets go of it, as the frame did before. Counters: the frame that lets go, and the longest of
// the frames in the second after it (which close the file, and play the next movie), each the
// worst of three runs.
#include "app/movies/LetGoMovies.h"
#include "app/movies/MovieLibrary.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

struct Clip {
    const char* name;
    const char* size;
    const char* codec;  // ffmpeg's options for the pictures
};

const Clip kClips[] = {
    {"hevc_8k.mp4", "7680x4320", "-c:v libx265 -preset ultrafast -x265-params log-level=none"},
    {"hevc_360p.mp4", "640x360", "-c:v libx265 -preset ultrafast -x265-params log-level=none"},
    {"h264_4k_5s.mp4", "3840x2160", "-c:v libx264 -preset veryfast"},
    {"h264_360p.mp4", "640x360", "-c:v libx264 -preset veryfast"},
};

const char* const kFolder = "/tmp/zarn-bench-movies";

bool MakeClip(const Clip& clip)
{
    std::filesystem::create_directories(kFolder);
    const std::string path = std::string(kFolder) + "/" + clip.name;
    if (std::filesystem::exists(path))
        return true;
    const std::string part = std::string(kFolder) + "/part-" + clip.name;
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" +
                                std::string(clip.size) +
                                ":rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 5 -pix_fmt yuv420p " +
                                clip.codec + " -c:a aac " + part;
    if (std::system(command.c_str()) != 0)
        return false;
    std::filesystem::rename(part, path);
    return true;
}

int64_t NowUs(void*)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Steady::now().time_since_epoch()).count();
}

// The folder mounted as the game's data, left on disk afterwards.
struct MovieFolder {
    MovieFolder() : directory(new DirectoryWin32(String("c:\\movies\\"), String(kFolder)))
    {
        fs.AddDirectory(directory, false);
        fs.SetSpecialDirectory(2, directory);
    }
    ~MovieFolder()
    {
        fs.RemoveDirectoryA(directory);
        delete directory;
    }
    FileSysBase fs;
    DirectoryWin32* directory;
};

// An open movie with its planes, played frame by frame as the player plays it.
struct Playing {
    std::unique_ptr<MovieHandle> handle;
    std::vector<uint8_t> memory[movie::kFrameBufferSets][movie::kPlaneCount];

    bool Open(const char* name, std::string* error)
    {
        String why;
        handle = OpenLibraryMovie(name, &why, &NowUs, nullptr);
        if (!handle) {
            *error = why.c_str();
            return false;
        }
        handle->WaitForOpen();
        if (handle->PollOpen() != MovieHandle::OpenState::kOpen) {
            *error = handle->LastError().c_str();
            return false;
        }
        movie::FrameBuffers fb;
        handle->GetFrameBuffersInfo(&fb);
        for (int s = 0; s < movie::kFrameBufferSets; ++s)
            for (int p = 0; p < movie::kPlaneCount; ++p) {
                memory[s][p].resize(size_t(fb.planes[p].width) * fb.planes[p].height);
                fb.sets[s][p] = {memory[s][p].data(), int32_t(fb.planes[p].width)};
            }
        handle->RegisterFrameBuffers(fb);
        return true;
    }
    void Frame()
    {
        if (!handle || handle->PollOpen() != MovieHandle::OpenState::kOpen || handle->Wait())
            return;
        handle->DoFrame();
        handle->NextFrame();
    }
};

enum class How { kStop, kRename };

void LetGo(benchmark::State& state, const Clip& clip, How how, bool endingHere)
{
    if (!MakeClip(clip))
        return state.SkipWithError("ffmpeg could not make the movie");
    MovieFolder folder;
    double worstLetGo = 0.0, worstAfter = 0.0;
    for (auto _ : state) {
        LetGoMovies list;
        LetGoMovies::SetCurrent(endingHere ? nullptr : &list);
        Playing playing;
        std::string error;
        if (!playing.Open(clip.name, &error)) {
            LetGoMovies::SetCurrent(nullptr);
            return state.SkipWithError(error.c_str());
        }
        Steady::time_point tick = Steady::now();
        const auto sleep = [&] {
            tick += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(std::max(tick, Steady::now()));
        };
        for (int frame = 0; frame < 60; ++frame) {
            playing.Frame();
            sleep();
        }
        const Steady::time_point begin = Steady::now();
        playing.handle.reset();
        Playing next;
        if (how == How::kRename)
            next.handle = OpenLibraryMovie(clip.name, nullptr, &NowUs, nullptr);
        CloseLetGoMovies(false);
        const double letGoMs = std::chrono::duration<double, std::milli>(Steady::now() - begin).count();
        sleep();
        double after = 0.0;
        for (int frame = 0; frame < 60; ++frame) {
            const Steady::time_point start = Steady::now();
            CloseLetGoMovies(false);
            if (next.handle && next.handle->PollOpen() == MovieHandle::OpenState::kOpen)
                next.Frame();
            after = std::max(after, std::chrono::duration<double, std::milli>(Steady::now() - start).count());
            sleep();
        }
        next.handle.reset();
        list.CloseAll();
        LetGoMovies::SetCurrent(nullptr);
        worstLetGo = std::max(worstLetGo, letGoMs);
        worstAfter = std::max(worstAfter, after);
    }
    // The worst of the runs.
    state.counters["let_go_frame_ms"] = worstLetGo;
    state.counters["longest_frame_after_ms"] = worstAfter;
}

void RegisterAll()
{
    for (const Clip& clip : kClips) {
        for (const How how : {How::kStop, How::kRename}) {
            const char* what = how == How::kStop ? "stop_or_free" : "rename";
            for (const bool endingHere : {false, true}) {
                const std::string name = std::string(endingHere ? "BM_LetGoEndingHere/" : "BM_LetGo/") + what + "/" + clip.name;
                benchmark::RegisterBenchmark(name.c_str(), [&clip, how, endingHere](benchmark::State& state) {
                    LetGo(state, clip, how, endingHere);
                })
                    ->Iterations(3)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
}

const int kRegistered = (RegisterAll(), 0);

} // namespace
