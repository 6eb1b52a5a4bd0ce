// What TextureConvert costs the frame it runs in for a 4096x4096 picture (ZarnTexture::ImportFromFile
// with mip levels and DXT compression, as the script function asks), against its floor: the
// picture file's decoding alone by libpng or libjpeg. The texture lives in the recording device's
// memory, so OpenGL is not timed here.
#include "BenchRecordingDevice.h"
#include "render/textures/ZarnTexture.h"

#include "image/Image.h"
#include "image/ImageFile.h"
#include "image/Jpeg.h"
#include "image/Png.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace RD = RenderDevice;

namespace {

constexpr uint32_t kSide = 4096;

struct Setup {
    BenchRecordingDevice mDevice;
    std::vector<uint8_t> mPng, mJpeg;
    std::string mPngPath, mJpegPath;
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
        const std::string base = "/tmp/zarn-bench-picture-" + std::to_string(getpid());
        mPngPath = base + ".png";
        mJpegPath = base + ".jpg";
        std::ofstream(mPngPath, std::ios::binary).write(reinterpret_cast<const char*>(mPng.data()), std::streamsize(mPng.size()));
        std::ofstream(mJpegPath, std::ios::binary).write(reinterpret_cast<const char*>(mJpeg.data()), std::streamsize(mJpeg.size()));
        mbReady = true;
    }
    ~Setup()
    {
        if (!mPngPath.empty())
            unlink(mPngPath.c_str()), unlink(mJpegPath.c_str());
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

void EngineTextureConvertPng(benchmark::State& state) { TextureConvertImport(state, true); }
void EngineTextureConvertJpeg(benchmark::State& state) { TextureConvertImport(state, false); }

} // namespace

BENCHMARK(FloorPngDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorJpegDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineTextureConvertPng)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineTextureConvertJpeg)->Unit(benchmark::kMillisecond);
