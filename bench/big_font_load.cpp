// Opening a CJK-sized bitmap font: 4,000 glyphs of 48 texels (ASCII and 3,905 ideographs) on one
// 4096x4096 page, a ".font" of about 67 MB made by the font builder and written by the stream
// writer into a memory-backed folder. BM_OpenFont is what the object cache does at the first
// TextSetFont (a stream on the file, the type's serialize operation), timed to the font in hand;
// BM_FramesUntilPageShows the frames from that open until the page can show (its image read in
// steps, then its first upload), the longest as the time, with the game thread's processor time in
// the longest read frame (longest_read_cpu_ms), how many read frames took more than 20 ms of it
// (read_frames_over_20ms_cpu), and the time from the open until the page's bytes
// are all read (page_read_s, frames run back to back). Its floors, in the same run: the file's
// bytes read into fresh memory (BM_ReadFileAlone) and the same bytes read into memory read before
// (BM_ReadFileIntoWarmMemory), and the page's texels copied once into fresh memory
// (BM_CopyPageIntoFreshMemory). As it was before the read went in chunks within a share of the
// frame: one 8 MB step read and deciphered at once through the stream into fresh memory, its
// processor time as the time (BM_EightMegabyteStepAtOnce).
//
// Beside the font, the same frames for a big texture looked up by name: a 4000x3000 JPEG made
// into a ".d3dtx" by TextureConvert's own conversion and store (a 4096x4096 DXT texture),
// opened as the object cache opens it and stepped until it has shown
// (BM_ConvertedTextureLookupFrames): the longest frame as the time, and the game thread's
// processor time in the open and in the longest frame. Two files: as TextureConvert writes it,
// its levels stored, and a file of level 0 alone, whose other levels its load makes in steps.
#include "BenchDevice.h"
#include "BenchFolder.h"

#include "BenchRenderJoints.h"
#include "foundation/Periodic.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderPreferences.h"
#include "render/text/Font.h"
#include "render/text/FontBuilder.h"
#include "render/textures/PendingImageReads.h"
#include "render/textures/TextureConvertWrite.h"
#include "render/textures/ZarnTexture.h"

#include "gfx/GlTexture.h"
#include "image/Jpeg.h"
#include "os/Clock.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace RD = RenderDevice;

namespace {

constexpr int kGlyphs = 4000;
constexpr uint32_t kCell = 48;
constexpr int32_t kFirstIdeograph = 0x4E00;

struct Setup {
    RenderPreferenceValues mPrefs;
    SDL_Window* mWindow = nullptr;
    BenchFolder* mpFolder = nullptr;
    size_t mFileSize = 0;
    std::string mError;
    bool mbReady = false;
};

Setup& Get()
{
    static Setup setup;
    static bool once = false;
    if (once)
        return setup;
    once = true;
    Meta::InitializeTypes();
    if (!OpenBenchDevice(setup.mPrefs, 320, 180, setup.mWindow, setup.mError, false))
        return setup;
    setup.mpFolder = new BenchFolder("zarn-big-font");

    // Cells with strokes of their own, so that the page is not one colour.
    std::vector<FontGlyphImage> cells;
    for (int i = 0; i < kGlyphs; ++i) {
        FontGlyphImage cell;
        cell.mCode = i < 95 ? 32 + i : kFirstIdeograph + i - 95;
        cell.mWidth = cell.mHeight = kCell;
        cell.mCoverage.assign(size_t(kCell) * kCell, 0);
        for (uint32_t y = 0; y < kCell; ++y)
            for (uint32_t x = 0; x < kCell; ++x)
                cell.mCoverage[y * kCell + x] = uint8_t(((x * 7 + y * 3 + uint32_t(i)) % 11) < 3 ? 255 : 0);
        cells.push_back(std::move(cell));
    }
    Font font;
    std::string error;
    if (!BuildFont(font, "cjk", 4096, float(kCell), kFirstIdeograph + kGlyphs, cells, true, error)) {
        setup.mError = error;
        return setup;
    }
    MetaStream stream;
    if (!stream.Open(String("c:\\bench\\cjk.font"), MetaStream::eMode_Write) ||
        Font::MetaOperation_Serialize(&font, GetMetaClassDescription<Font>(), nullptr, &stream) != eMetaOp_Succeed ||
        !stream.Close()) {
        setup.mError = "the font was not written";
        return setup;
    }
    const int file = open((setup.mpFolder->host + "/cjk.font").c_str(), O_RDONLY);
    setup.mFileSize = file >= 0 ? size_t(lseek(file, 0, SEEK_END)) : 0;
    if (file >= 0)
        close(file);
    setup.mbReady = setup.mFileSize > 0;
    return setup;
}

// The converted texture's file under name, with its levels stored or level 0 alone; "" or why not.
std::string WriteConvertedTexture(const std::string& name, bool levelsStored)
{
    Setup& setup = Get();
    if (!setup.mbReady)
        return setup.mError;
    const std::string photo = setup.mpFolder->host + "/photo.jpg";
    if (!std::filesystem::exists(photo)) {
        image::Image picture;
        if (!picture.Allocate(gfx::Format::kX8R8G8B8, 4000, 3000))
            return "no memory for the picture";
        uint32_t state = 1;
        for (uint32_t y = 0; y < 3000; ++y)
            for (uint32_t x = 0; x < 4000; ++x) {
                state = state * 1664525u + 1013904223u;
                uint8_t* texel = &picture.mPixels[(size_t(y) * 4000 + x) * 4];
                texel[0] = uint8_t(x / 16 + (state >> 28));
                texel[1] = uint8_t(y / 12 + (state >> 29));
                texel[2] = uint8_t((x + y) / 28);
                texel[3] = 255;
            }
        std::vector<uint8_t> bytes;
        std::string error;
        if (!image::WriteJpeg(picture, 90, bytes, error))
            return error;
        std::ofstream(photo, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     std::streamsize(bytes.size()));
    }
    ZarnTexture texture;
    std::string why;
    if (!ConvertPictureLoose(photo, texture, why))
        return "the picture was not converted: " + why;
    texture.mbEmbedMipMaps = levelsStored;
    PreparedTexture prepared;
    prepared.mStreamName = String(("c:\\bench\\" + name).c_str());
    prepared.mHostPath = setup.mpFolder->host + "/" + name;
    PrepareStoreBesideFrame();
    if (!StoreConvertedTexture(texture, prepared) || PutPreparedTexture(prepared) != os::OsError::Ok)
        return "the converted texture was not written";
    return {};
}

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Font* OpenFont()
{
    auto* font = new Font();
    MetaStream stream;
    if (!stream.Open(String("cjk.font"), MetaStream::eMode_Read) ||
        Font::MetaOperation_Serialize(font, GetMetaClassDescription<Font>(), nullptr, &stream) != eMetaOp_Succeed) {
        delete font;
        return nullptr;
    }
    stream.Close();
    return font;
}

void BM_OpenFont(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Font* font = OpenFont();
        state.SetIterationTime(Since(start));
        if (font == nullptr) {
            state.SkipWithError("the font did not load");
            break;
        }
        delete font;
    }
    state.counters["file_MB"] = double(setup.mFileSize) / double(1 << 20);
}

// The frames from the open until the text can show: the open's frame, then frames that make the
// engine's per-frame calls (the page read in steps) and, once the page's image is whole, bind it
// until its upload is done (its storage made beside the frames meanwhile: frames that only ask
// for it are short, so the run is bounded by time, not by a count of them). The longest frame is
// the time.
void BM_FramesUntilPageShows(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    double frames = 0.0, open = 0.0, reading = 0.0, firstUpload = 0.0, longestRead = 0.0, longestUpload = 0.0;
    double longestReadCpu = 0.0, pageShows = 0.0, readOverBudget = 0.0;
    for (auto _ : state) {
        const auto opened = std::chrono::steady_clock::now();
        Font* font = OpenFont();
        open = Since(opened);
        if (font == nullptr || font->mTexturePages.GetSize() == 0) {
            state.SkipWithError("the font did not load");
            break;
        }
        ZarnTexture& page = font->mTexturePages[0];
        auto* texture = static_cast<gfx::GlTexture*>(page.GetD3DTexture());
        double longest = open;
        int count = 0, readFrames = 0, overBudget = 0;
        bool uploading = false;
        do {
            const auto start = std::chrono::steady_clock::now();
            const int64_t cpuFrom = os::GetThreadCpuNs();
            Periodic::CallAll();
            const bool whole = !page.IsImagePending();
            if (whole) {
                RD::SetTexture(0, &page);
                glFinish();
            }
            const double frame = Since(start);
            if (!whole) {
                ++readFrames;
                longestRead = std::max(longestRead, frame);
                const double cpu = double(os::GetThreadCpuNs() - cpuFrom) * 1e-9;
                longestReadCpu = std::max(longestReadCpu, cpu);
                overBudget += cpu > 0.020 ? 1 : 0;
            } else {
                longestUpload = std::max(longestUpload, frame);
            }
            if (whole && !uploading) {
                uploading = true;
                firstUpload = frame;
                pageShows = Since(opened);
            }
            longest = std::max(longest, frame);
            ++count;
            RD::Present();
        } while ((page.IsImagePending() || texture->IsStepping()) && Since(opened) < 30.0);
        frames = count;
        reading = readFrames;
        readOverBudget = std::max(readOverBudget, double(overBudget));
        RD::ClearTexture(0);
        delete font;
        state.SetIterationTime(longest);
    }
    state.counters["frames"] = frames;
    state.counters["read_frames"] = reading;
    state.counters["open_ms"] = open * 1000.0;
    state.counters["first_upload_ms"] = firstUpload * 1000.0;
    state.counters["longest_read_ms"] = longestRead * 1000.0;
    state.counters["longest_read_cpu_ms"] = longestReadCpu * 1000.0;
    state.counters["read_frames_over_20ms_cpu"] = readOverBudget;
    state.counters["page_read_s"] = pageShows;
    state.counters["longest_upload_ms"] = longestUpload * 1000.0;
}

void BM_ConvertedTextureLookupFrames(benchmark::State& state, bool levelsStored)
{
    const std::string name = levelsStored ? "converted.d3dtx" : "level0.d3dtx";
    const std::string error = WriteConvertedTexture(name, levelsStored);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    double frames = 0.0, openCpu = 0.0, longestCpu = 0.0, shows = 0.0;
    uint32_t side = 0;
    for (auto _ : state) {
        const auto opened = std::chrono::steady_clock::now();
        const int64_t openFrom = os::GetThreadCpuNs();
        auto* texture = new ZarnTexture();
        MetaStream stream;
        if (!stream.Open(String(name.c_str()), MetaStream::eMode_Read) ||
            ZarnTexture::MetaOperation_Serialize(texture, GetMetaClassDescription<ZarnTexture>(), nullptr, &stream) !=
                eMetaOp_Succeed) {
            delete texture;
            state.SkipWithError("the texture did not load");
            break;
        }
        stream.Close();
        double longest = Since(opened);
        openCpu = double(os::GetThreadCpuNs() - openFrom) * 1e-9;
        longestCpu = openCpu;
        side = texture->mWidth;
        auto* d3d = static_cast<gfx::GlTexture*>(texture->GetD3DTexture());
        int count = 0;
        do {
            const auto start = std::chrono::steady_clock::now();
            const int64_t cpuFrom = os::GetThreadCpuNs();
            Periodic::CallAll();
            RD::SetTexture(0, texture);
            glFinish();
            longest = std::max(longest, Since(start));
            longestCpu = std::max(longestCpu, double(os::GetThreadCpuNs() - cpuFrom) * 1e-9);
            ++count;
            RD::Present();
        } while ((texture->IsImagePending() || d3d->IsStepping()) && Since(opened) < 30.0);
        shows = Since(opened);
        frames = count;
        RD::ClearTexture(0);
        delete texture;
        state.SetIterationTime(longest);
    }
    state.counters["frames"] = frames;
    state.counters["side"] = side;
    state.counters["open_cpu_ms"] = openCpu * 1000.0;
    state.counters["longest_cpu_ms"] = longestCpu * 1000.0;
    state.counters["shows_s"] = shows;
}

void ReadFile(benchmark::State& state, bool warm)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    const std::string path = setup.mpFolder->host + "/cjk.font";
    std::vector<uint8_t> kept(warm ? setup.mFileSize : 0, 1);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<uint8_t[]> fresh(warm ? nullptr : new uint8_t[setup.mFileSize]);
        uint8_t* into = warm ? kept.data() : fresh.get();
        const int file = open(path.c_str(), O_RDONLY);
        size_t at = 0;
        while (file >= 0 && at < setup.mFileSize) {
            const ssize_t got = read(file, into + at, setup.mFileSize - at);
            if (got <= 0)
                break;
            at += size_t(got);
        }
        close(file);
        benchmark::DoNotOptimize(into);
        state.SetIterationTime(Since(start));
    }
}

void BM_ReadFileAlone(benchmark::State& state) { ReadFile(state, false); }
void BM_ReadFileIntoWarmMemory(benchmark::State& state) { ReadFile(state, true); }

void BM_EightMegabyteStepAtOnce(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError(setup.mError.c_str());
        return;
    }
    const int step = 8 << 20;
    for (auto _ : state) {
        MetaStream stream;
        if (!stream.Open(String("cjk.font"), MetaStream::eMode_Read)) {
            state.SkipWithError("the font cannot be opened");
            break;
        }
        // From the middle of the page, as a step after the open reads.
        const int from = std::max(0, stream.GetPosition() + int(setup.mFileSize / 2) - step);
        // Memory the system has not handed out before, as a page's texels are when read.
        void* fresh = mmap(nullptr, size_t(step), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (fresh == MAP_FAILED) {
            state.SkipWithError("no memory");
            break;
        }
        const int64_t cpuFrom = os::GetThreadCpuNs();
        const bool read = stream.SeekTo(from) && stream.ReadData(fresh, step) == step;
        state.SetIterationTime(double(os::GetThreadCpuNs() - cpuFrom) * 1e-9);
        munmap(fresh, size_t(step));
        if (!read) {
            state.SkipWithError("the step was not read");
            break;
        }
    }
}

void BM_CopyPageIntoFreshMemory(benchmark::State& state)
{
    const size_t size = size_t(4096) * 4096 * 4;
    std::vector<uint8_t> source(size, 7);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<uint8_t[]> fresh(new uint8_t[size]);
        std::memcpy(fresh.get(), source.data(), size);
        benchmark::DoNotOptimize(fresh.get());
        state.SetIterationTime(Since(start));
    }
}

} // namespace

BENCHMARK(BM_OpenFont)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramesUntilPageShows)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertedTextureLookupFrames, levels_stored, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertedTextureLookupFrames, level0_alone, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileAlone)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileIntoWarmMemory)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EightMegabyteStepAtOnce)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyPageIntoFreshMemory)->UseManualTime()->Unit(benchmark::kMillisecond);
