// ZarnTexture::SetupBumpMap and ZarnTexture::Blur on a 1024x1024 image, against plain loops over
// the same texels doing only the arithmetic of each (the height-map normals; the two masked
// Gaussian passes), in the same run. The textures live in the recording device's memory, as the
// tests keep them, so neither side pays for OpenGL.
#include "BenchRecordingDevice.h"
#include "render/textures/ZarnTexture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace RD = RenderDevice;
using gfx::Format;

namespace {

constexpr uint32_t kSide = 1024;
// Sigma 20 x 0.1 = 2: a half-width of 6 taps.
constexpr float kRadius = 0.1f;

struct Setup {
    BenchRecordingDevice mDevice;
    ZarnTexture mHeights; // A8L8: a noisy ramp of heights, mask 255
    ZarnTexture mPicture; // A8R8G8B8 with cut-out holes
    std::vector<uint8_t> mHeightTexels, mPictureTexels;
    bool mbReady = false;

    Setup()
    {
        if (!mDevice.mbCreated)
            return;
        uint32_t seed = 12345;
        auto noise = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
        mHeightTexels.resize(size_t(kSide) * kSide * 2);
        mPictureTexels.resize(size_t(kSide) * kSide * 4);
        for (uint32_t i = 0; i < kSide * kSide; ++i) {
            mHeightTexels[i * 2] = uint8_t((i % kSide) / 8 + noise() / 4);
            mHeightTexels[i * 2 + 1] = 255;
            for (int c = 0; c < 3; ++c)
                mPictureTexels[i * 4 + c] = uint8_t(noise());
            mPictureTexels[i * 4 + 3] = (i / kSide) % 64 < 8 && (i % kSide) % 64 < 8 ? 0 : 255;
        }
        mbReady = Fill(mHeights, Format::kA8L8, mHeightTexels, 2) && Fill(mPicture, Format::kA8R8G8B8, mPictureTexels, 4);
    }

    static bool Fill(ZarnTexture& texture, Format format, const std::vector<uint8_t>& texels, uint32_t bytes)
    {
        uint32_t pitch = 0;
        uint8_t* out = nullptr;
        if (!texture.CreateWithFormat(kSide, kSide, format) || (out = texture.Lock(0, pitch)) == nullptr)
            return false;
        for (uint32_t y = 0; y < kSide; ++y)
            std::copy_n(texels.data() + size_t(y) * kSide * bytes, kSide * bytes, out + size_t(y) * pitch);
        texture.Unlock(0);
        return true;
    }
};

Setup& Get()
{
    static Setup setup;
    return setup;
}

uint8_t Scaled127(float unit) { return uint8_t((1.0f + unit) * 127.0f); }

// The normals of a height map, as the set-up computes them, into packed A8R8G8B8 rows.
void PlainNormals(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    {
        for (uint32_t y = 0; y < kSide; ++y) {
            const uint8_t* row = in.data() + size_t(y) * kSide * 2;
            const uint8_t* next = in.data() + size_t((y + 1) % kSide) * kSide * 2;
            uint8_t* o = out.data() + size_t(y) * kSide * 4;
            for (uint32_t x = 0; x < kSide; ++x, o += 4) {
                const int h = row[x * 2];
                float nx = -float(row[((x + 1) % kSide) * 2] - h) / 127.0f, ny = float(next[x * 2] - h) / 127.0f,
                      nz = 1.0f;
                const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
                if (length >= 1e-20f)
                    nx /= length, ny /= length, nz /= length;
                o[0] = Scaled127(nz), o[1] = Scaled127(ny), o[2] = row[x * 2 + 1], o[3] = Scaled127(nx);
            }
        }
    }
}

void BM_PlainBumpMapLoop(benchmark::State& state)
{
    const std::vector<uint8_t>& in = Get().mHeightTexels;
    std::vector<uint8_t> out(size_t(kSide) * kSide * 4);
    for (auto _ : state) {
        PlainNormals(in, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainBumpMapLoop)->Unit(benchmark::kMillisecond);

// The same, then the smaller levels halved by 2 x 2 byte averages: the chain the set-up also
// makes, with none of the device layer's generality.
void BM_PlainBumpMapLoopAndMips(benchmark::State& state)
{
    const std::vector<uint8_t>& in = Get().mHeightTexels;
    std::vector<std::vector<uint8_t>> levels;
    for (uint32_t side = kSide; side >= 1; side /= 2)
        levels.emplace_back(size_t(side) * side * 4);
    for (auto _ : state) {
        PlainNormals(in, levels[0]);
        for (size_t l = 1; l < levels.size(); ++l) {
            const uint32_t side = kSide >> l;
            const uint8_t* above = levels[l - 1].data();
            uint8_t* o = levels[l].data();
            for (uint32_t y = 0; y < side; ++y)
                for (uint32_t x = 0; x < side; ++x)
                    for (int c = 0; c < 4; ++c) {
                        const size_t a = (size_t(2 * y) * 2 * side + 2 * x) * 4 + c, b = a + size_t(2 * side) * 4;
                        *o++ = uint8_t((above[a] + above[a + 4] + above[b] + above[b + 4] + 2) / 4);
                    }
        }
        benchmark::DoNotOptimize(levels.back().data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainBumpMapLoopAndMips)->Unit(benchmark::kMillisecond);

void BM_SetupBumpMap(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError("no device");
        return;
    }
    ZarnTexture texture;
    for (auto _ : state) {
        // Each run starts from a fresh height map, as the derived-map accessors' copy does.
        state.PauseTiming();
        texture.CopyFrom(setup.mHeights);
        state.ResumeTiming();
        benchmark::DoNotOptimize(texture.SetupBumpMap());
    }
}
BENCHMARK(BM_SetupBumpMap)->Unit(benchmark::kMillisecond);

// The reference's Gaussian: the same weights and half-width as the blur's.
int Weights(float* weights)
{
    const double sigma = 20.0 * double(kRadius);
    int half = 0;
    for (int i = 0; i <= 40; ++i) {
        const double w = std::exp(-double(i) * i / (2.0 * sigma * sigma)) / (sigma * std::sqrt(2.0 * M_PI));
        weights[i] = float(w);
        if (w > 0.001)
            half = i;
    }
    return half;
}

void BM_PlainBlurLoop(benchmark::State& state)
{
    std::vector<uint8_t> image = Get().mPictureTexels, columns(image.size());
    float weights[41];
    const int half = Weights(weights);
    // One pass: each texel the weighted average of the taps along the step that are not
    // transparent.
    auto pass = [&](const std::vector<uint8_t>& in, std::vector<uint8_t>& out, bool alongColumns) {
        for (int y = 0; y < int(kSide); ++y) {
            for (int x = 0; x < int(kSide); ++x) {
                float sum[4] = {}, total = 0.0f;
                for (int i = -half; i <= half; ++i) {
                    const int tx = alongColumns ? x : x + i, ty = alongColumns ? y + i : y;
                    if (tx < 0 || ty < 0 || tx >= int(kSide) || ty >= int(kSide))
                        continue;
                    const uint8_t* t = &in[(size_t(ty) * kSide + tx) * 4];
                    if (t[3] < 8)
                        continue;
                    const float w = weights[i < 0 ? -i : i];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += w * t[c];
                    total += w;
                }
                uint8_t* o = &out[(size_t(y) * kSide + x) * 4];
                for (int c = 0; c < 4; ++c)
                    o[c] = total > 0.0f ? uint8_t(std::min(sum[c] / total + 0.5f, 255.0f)) : in[(size_t(y) * kSide + x) * 4 + c];
            }
        }
    };
    for (auto _ : state) {
        pass(image, columns, true);
        pass(columns, image, false);
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainBlurLoop)->Unit(benchmark::kMillisecond);

void BM_Blur(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.mPicture.Blur(kRadius));
}
BENCHMARK(BM_Blur)->Unit(benchmark::kMillisecond);

} // namespace
