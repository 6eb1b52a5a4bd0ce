// Decoding DXT1 and DXT5 levels to 8-bit colour (what a driver without S3TC gets, and what every
// conversion of a compressed level starts with), against a plain copy of the decoded result, in
// the same run. Figures are bytes of colour made per second.
#include "image/Dxt.h"
#include "image/PixelFormat.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kSide = 1024;

std::vector<uint8_t> Blocks(gfx::Format format)
{
    // Encoded from a noisy picture, so that every block takes its own path through the decoder.
    std::vector<uint8_t> bgra(size_t(kSide) * kSide * 4);
    uint32_t seed = 7;
    for (uint8_t& b : bgra) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    std::vector<uint8_t> blocks(size_t(image::LevelBytes(format, kSide, kSide)));
    image::EncodeDxt(format, bgra.data(), kSide * 4, kSide, kSide, blocks.data(), image::RowPitch(format, kSide));
    return blocks;
}

void Decode(benchmark::State& state, gfx::Format format)
{
    const std::vector<uint8_t> blocks = Blocks(format);
    std::vector<uint8_t> bgra(size_t(kSide) * kSide * 4);
    for (auto _ : state) {
        image::DecodeDxt(format, blocks.data(), image::RowPitch(format, kSide), kSide, kSide, bgra.data(), kSide * 4);
        benchmark::DoNotOptimize(bgra.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bgra.size()));
}

void DecodeDxt1(benchmark::State& state) { Decode(state, gfx::Format::kDXT1); }
void DecodeDxt5(benchmark::State& state) { Decode(state, gfx::Format::kDXT5); }

// The reference: copying the same amount of decoded colour.
void CopyDecoded(benchmark::State& state)
{
    std::vector<uint8_t> from(size_t(kSide) * kSide * 4, 1), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(to.size()));
}

} // namespace

BENCHMARK(DecodeDxt1)->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeDxt5)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyDecoded)->Unit(benchmark::kMicrosecond);
