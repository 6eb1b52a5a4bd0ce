// What TextureConvert costs the frames it runs beside for a 4096x4096 picture: the hold, the main
// thread's time in the call's queueing plus in each frame's hand-over step (which says where the
// finished texture goes and, a frame later, its Created line), against the in-frame conversion it replaced (ZarnTexture::ImportFromFile with
// mip levels and DXT compression) and the floor of that, the picture file's decoding alone by
// libpng or libjpeg. And the frames while a script looks up, every frame from the one that asked,
// a 4000x3000 JPEG whose conversion waits behind another's (TextureConvertLookupBehindAnother),
// against that picture converted in the frame, as such a lookup did before (InFrameConvertPhoto).
// Textures live in memory (a recording device, or none), so OpenGL is not timed.
#include "BenchRecordingDevice.h"
#include "render/textures/TextureConvertQueue.h"
#include "render/textures/ZarnTexture.h"
#include "foundation/ThreadScratch.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"

#include "image/Image.h"
#include "image/ImageFile.h"
#include "image/Jpeg.h"
#include "image/Png.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
#include <time.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace RD = RenderDevice;

namespace {

constexpr uint32_t kSide = 4096;

struct Setup {
    BenchRecordingDevice mDevice;
    std::vector<uint8_t> mPng, mJpeg, mPhoto;
    std::string mPngPath, mJpegPath, mPhotoPath;
    std::string mUserFolder;
    FileSysBase mFileSys;
    DirectoryWin32* mpUser = nullptr;
    bool mbReady = false;

    Setup()
    {
        if (!mDevice.mbCreated)
            return;
        // A photograph's kind of content: smooth gradients with some noise.
        image::Image picture;
        picture.Allocate(image::Format::kX8R8G8B8, kSide, kSide);
        uint32_t seed = 12345;
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) {
                uint8_t* t = &picture.mPixels[(size_t(y) * kSide + x) * 4];
                seed = seed * 1664525u + 1013904223u;
                t[0] = uint8_t(x / 16 + (seed >> 29)), t[1] = uint8_t(y / 16 + (seed >> 30)), t[2] = uint8_t((x + y) / 32);
                t[3] = 255;
            }
        std::string error;
        if (!image::WritePng(picture, mPng, error) || !image::WriteJpeg(picture, 90, mJpeg, error))
            return;
        // A camera's picture: 4000x3000, the same kind of content.
        image::Image photo;
        photo.Allocate(image::Format::kX8R8G8B8, 4000, 3000);
        for (uint32_t y = 0; y < 3000; ++y)
            for (uint32_t x = 0; x < 4000; ++x) {
                uint8_t* t = &photo.mPixels[(size_t(y) * 4000 + x) * 4];
                seed = seed * 1664525u + 1013904223u;
                t[0] = uint8_t(x / 16 + (seed >> 29)), t[1] = uint8_t(y / 16 + (seed >> 30)), t[2] = uint8_t((x + y) / 32);
                t[3] = 255;
            }
        if (!image::WriteJpeg(photo, 90, mPhoto, error))
            return;
        const std::string base = "/tmp/zarn-bench-picture-" + std::to_string(getpid());
        mPngPath = base + ".png";
        mJpegPath = base + ".jpg";
        mPhotoPath = base + "-photo.jpg";
        std::ofstream(mPngPath, std::ios::binary).write(reinterpret_cast<const char*>(mPng.data()), std::streamsize(mPng.size()));
        std::ofstream(mJpegPath, std::ios::binary).write(reinterpret_cast<const char*>(mJpeg.data()), std::streamsize(mJpeg.size()));
        std::ofstream(mPhotoPath, std::ios::binary).write(reinterpret_cast<const char*>(mPhoto.data()), std::streamsize(mPhoto.size()));
        // The user-data folder the finished textures are written into.
        TempBufferGetCurrent();
        mUserFolder = base + "-user";
        std::filesystem::create_directories(mUserFolder);
        mpUser = new DirectoryWin32(String("c:\\user\\"), String(mUserFolder.c_str()));
        mFileSys.AddDirectory(mpUser, false);
        mFileSys.SetSpecialDirectory(0, mpUser);
        mFileSys.SetSpecialDirectory(2, mpUser);
        mbReady = true;
    }
    ~Setup()
    {
        TextureConvertQueue::Shutdown("the bench ends");
        if (mpUser) {
            mFileSys.RemoveDirectoryA(mpUser);
            delete mpUser;
            std::error_code ec;
            std::filesystem::remove_all(mUserFolder, ec);
        }
        if (!mPngPath.empty())
            unlink(mPngPath.c_str()), unlink(mJpegPath.c_str()), unlink(mPhotoPath.c_str());
    }
};

Setup& Get()
{
    static Setup setup;
    return setup;
}

void FloorDecode(benchmark::State& state, bool png)
{
    Setup& s = Get();
    if (!s.mbReady) {
        state.SkipWithError("no pictures");
        return;
    }
    const std::vector<uint8_t>& file = png ? s.mPng : s.mJpeg;
    for (auto _ : state) {
        image::Image picture;
        std::string error;
        const bool ok = png ? image::ReadPng(file.data(), file.size(), picture, error)
                            : image::ReadJpeg(file.data(), file.size(), picture, error);
        benchmark::DoNotOptimize(ok);
    }
}

void FloorPngDecode(benchmark::State& state) { FloorDecode(state, true); }
void FloorJpegDecode(benchmark::State& state) { FloorDecode(state, false); }

void TextureConvertImport(benchmark::State& state, bool png)
{
    Setup& s = Get();
    if (!s.mbReady) {
        state.SkipWithError("no pictures");
        return;
    }
    for (auto _ : state) {
        ZarnTexture texture;
        const bool ok = texture.ImportFromFile((png ? s.mPngPath : s.mJpegPath).c_str(), true, true, false);
        benchmark::DoNotOptimize(ok);
    }
}

void InFrameConvertPng(benchmark::State& state) { TextureConvertImport(state, true); }

void InFrameConvertPhoto(benchmark::State& state)
{
    Setup& s = Get();
    if (!s.mbReady) {
        state.SkipWithError("no pictures");
        return;
    }
    for (auto _ : state) {
        ZarnTexture texture;
        const bool ok = texture.ImportFromFile(s.mPhotoPath.c_str(), true, true, false);
        benchmark::DoNotOptimize(ok);
    }
}
void InFrameConvertJpeg(benchmark::State& state) { TextureConvertImport(state, false); }

// The calling thread's CPU time.
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// One conversion from the call to its file: the reported time is the longest the main thread was
// held at once (the call's queueing, or one frame's hand-over); frames come every 16 ms meanwhile.
// Beside the wall time, the same holds in the main thread's CPU time: under load the scheduler
// stretches a step by the time other processes run meanwhile.
void TextureConvertHold(benchmark::State& state, bool png)
{
    using Clock = std::chrono::steady_clock;
    Setup& s = Get();
    if (!s.mbReady) {
        state.SkipWithError("no pictures");
        return;
    }
    const std::string& path = png ? s.mPngPath : s.mJpegPath;
    double totalHold = 0.0, worstHold = 0.0, worstCpu = 0.0, wall = 0.0;
    for (auto _ : state) {
        const Clock::time_point begin = Clock::now();
        double worst = 0.0, total = 0.0;
        double cpuFrom = 0.0;
        auto held = [&](Clock::time_point from) {
            const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
            worst = std::max(worst, seconds);
            total += seconds;
            worstCpu = std::max(worstCpu, ThreadCpuSeconds() - cpuFrom);
        };
        cpuFrom = ThreadCpuSeconds();
        Clock::time_point from = Clock::now();
        if (!TextureConvertQueue::Add(String(path.c_str()), path, String("bench.d3dtx"))) {
            state.SkipWithError("refused");
            return;
        }
        held(from);
        while (TextureConvertQueue::GetPendingCount() > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            cpuFrom = ThreadCpuSeconds();
            from = Clock::now();
            TextureConvertQueue::HandOver();
            held(from);
        }
        state.SetIterationTime(worst);
        totalHold += total;
        worstHold = std::max(worstHold, worst);
        wall += std::chrono::duration<double>(Clock::now() - begin).count();
    }
    const double n = double(state.iterations());
    state.counters["worst_hold_ms"] = worstHold * 1000.0;
    state.counters["worst_hold_cpu_ms"] = worstCpu * 1000.0;
    state.counters["main_thread_ms"] = totalHold * 1000.0 / n;
    state.counters["call_to_file_ms"] = wall * 1000.0 / n;
}

void TextureConvertHoldPng(benchmark::State& state) { TextureConvertHold(state, true); }

// A script that asks for the photo's conversion behind the 4096x4096 JPEG's and looks it up at
// once and then every frame until it is there: the time is the longest frame (the lookup and the
// hand-over), frames every 16 ms; counters give its CPU time and the frames until the photo is
// written.
void TextureConvertLookupBehindAnother(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Setup& s = Get();
    if (!s.mbReady) {
        state.SkipWithError("no pictures");
        return;
    }
    const String photo("photo.d3dtx");
    double worstCpu = 0.0, worstWall = 0.0, frames = 0.0;
    for (auto _ : state) {
        double worst = 0.0;
        int count = 0;
        Clock::time_point from = Clock::now();
        double cpuFrom = ThreadCpuSeconds();
        if (!TextureConvertQueue::Add(String(s.mJpegPath.c_str()), s.mJpegPath, String("ahead.d3dtx")) ||
            !TextureConvertQueue::Add(String(s.mPhotoPath.c_str()), s.mPhotoPath, photo)) {
            state.SkipWithError("refused");
            return;
        }
        for (;;) {
            TextureConvertQueue::FinishForLookup(photo);
            TextureConvertQueue::HandOver();
            const double wall = std::chrono::duration<double>(Clock::now() - from).count();
            worst = std::max(worst, wall);
            worstCpu = std::max(worstCpu, ThreadCpuSeconds() - cpuFrom);
            ++count;
            if (TextureConvertQueue::GetPendingCount() == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            from = Clock::now();
            cpuFrom = ThreadCpuSeconds();
        }
        state.SetIterationTime(worst);
        worstWall = std::max(worstWall, worst);
        frames += count;
    }
    state.counters["worst_frame_ms"] = worstWall * 1000.0;
    state.counters["worst_frame_cpu_ms"] = worstCpu * 1000.0;
    state.counters["frames_until_written"] = frames / double(state.iterations());
}
void TextureConvertHoldJpeg(benchmark::State& state) { TextureConvertHold(state, false); }

} // namespace

BENCHMARK(FloorPngDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorJpegDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(InFrameConvertPng)->Unit(benchmark::kMillisecond);
BENCHMARK(InFrameConvertJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(InFrameConvertPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(TextureConvertHoldPng)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(TextureConvertHoldJpeg)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(TextureConvertLookupBehindAnother)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
