// Symbol hashing (case-insensitive CRC-64) and CRC-32 throughput against memcpy of the same bytes.
#include "foundation/Crc.h"
#include "foundation/Symbol.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

// Returns n characters plus a terminating zero, so size() is n + 1 and callers hashing or copying
// the text alone pass size() - 1.
std::vector<char> Text(size_t n)
{
    static const char kName[] = "Scene_Agent_Property_Name_With_Mixed_Case_";
    std::vector<char> text(n + 1);
    // The pattern has 42 characters without its own zero, so index 42 starts again at 'S' and no
    // zero lands inside the text.
    for (size_t i = 0; i < n; ++i)
        text[i] = kName[i % (sizeof kName - 1)];
    text[n] = '\0';
    return text;
}

void SymbolHash(benchmark::State& state)
{
    const auto text = Text(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC64CaseInsensitive(0, text.data(), text.size() - 1));
    // range(0) equals size() - 1, so the terminator is not counted as throughput.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The constructor as engine code calls it, zero-terminated text and all.
void SymbolFromText(benchmark::State& state)
{
    const auto text = Text(size_t(state.range(0)));
    // No length is passed, so finding the terminator is part of the measured time.
    for (auto _ : state)
        benchmark::DoNotOptimize(Symbol(text.data()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void Memcpy(benchmark::State& state)
{
    const auto text = Text(size_t(state.range(0)));
    // Allocated before the loop to keep the allocation out of the timing.
    std::vector<char> copy(text.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size() - 1);
        // Nothing reads copy, so this barrier is there to keep the stores from being discarded as
        // dead.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void Crc32Ours(benchmark::State& state)
{
    const auto text = Text(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC32(0, text.data(), uint32_t(text.size() - 1)));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void Crc32Zlib(benchmark::State& state)
{
    // Same text, length and starting value 0 as Crc32Ours, so the two rates compare directly.
    const auto text = Text(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size() - 1)));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(SymbolHash)->Arg(8)->Arg(16)->Arg(24)->Arg(32)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(SymbolFromText)->Arg(16)->Arg(64)->Arg(4096);
BENCHMARK(Memcpy)->Arg(16)->Arg(64)->Arg(4096)->Arg(65536);
// These three lengths also appear for SymbolHash, Memcpy and Crc32Zlib, which lets results be
// matched by size.
BENCHMARK(Crc32Ours)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(Crc32Zlib)->Arg(64)->Arg(4096)->Arg(65536);
