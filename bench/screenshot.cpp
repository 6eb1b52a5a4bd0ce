// A 1280x720 PNG screenshot: the engine's path from read-back pixels to the file (opaque alpha,
// the image layer's PNG writer, the write through a temporary file, synced before its rename) against libpng writing the
// same pixels to a file directly. The read-back is timed apart, on the recording device.
#include "render/device/RenderDevice.h"

#include "gfx/RecordingDriver.h"
#include "image/ImageFile.h"
#include "os/AtomicFile.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;

// A frame with gradients and flat areas, as a rendered scene has.
std::vector<uint8_t> Frame()
{
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 4];
            p[0] = uint8_t(x / 5), p[1] = uint8_t(y / 3), p[2] = (x / 64 + y / 64) % 2 ? 200 : 40, p[3] = 0;
        }
    return pixels;
}

std::string Target(const char* name) { return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/" + name; }

void BM_EngineScreenShotPng(benchmark::State& state)
{
    const std::vector<uint8_t> frame = Frame();
    const std::string target = Target("zarn_bench_shot.png");
    for (auto _ : state) {
        std::vector<uint8_t> pixels = frame;
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
            std::swap(pixels[i], pixels[i + 2]);
            pixels[i + 3] = 0xFF;
        }
        image::ImageView view;
        view.SetPackedLevels(gfx::Format::kA8R8G8B8, kWidth, kHeight, 1, pixels.data(), pixels.size());
        std::vector<uint8_t> bytes;
        std::string error;
        if (!image::WriteImage(image::FileKind::kPng, view, bytes, error) ||
            os::WriteFileAtomically(target, bytes.data(), bytes.size()) != os::OsError::Ok)
            state.SkipWithError("not written");
    }
    std::remove(target.c_str());
}

void BM_LibpngDirect(benchmark::State& state)
{
    const std::vector<uint8_t> frame = Frame();
    const std::string target = Target("zarn_bench_direct.png");
    for (auto _ : state) {
        std::vector<uint8_t> pixels = frame;
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 0xFF;
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = kWidth;
        png.height = kHeight;
        png.format = PNG_FORMAT_RGBA;
        if (!png_image_write_to_file(&png, target.c_str(), 0, pixels.data(), 0, nullptr))
            state.SkipWithError("not written");
    }
    std::remove(target.c_str());
}

// The read-back alone: the recording device's back buffer at the same size.
void BM_ReadBack(benchmark::State& state)
{
    gfx::RecordingAdapter adapter = gfx::RecordingAdapter::Typical();
    RenderDevice::SetDriver(std::make_unique<gfx::RecordingDriver>(std::vector<gfx::RecordingAdapter>{adapter}));
    RenderDevice::SetWindowSize(Vector2(float(kWidth), float(kHeight)));
    if (!RenderDevice::CreateDevice(nullptr)) {
        state.SkipWithError("no device");
        return;
    }
    gfx::Image picture;
    for (auto _ : state) {
        RenderDevice::GetBackBuffer(picture);
        benchmark::DoNotOptimize(picture.mPixels.data());
    }
    RenderDevice::ReleaseDevice();
    RenderDevice::SetDriver(nullptr);
}

BENCHMARK(BM_EngineScreenShotPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBack)->Unit(benchmark::kMillisecond);

} // namespace
