// The displayed text of dialog lines: StripTextMarkup over 100,000 lines of 80 bytes that hold a
// comment and an acting command each, against copying the same lines (every stripped line is a
// copy first, since stripping works in place).
#include "foundation/String.h"
#include "language/LineText.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kLines = 100000;

const std::vector<String>& Lines()
{
    static const std::vector<String> sLines = [] {
        std::vector<String> lines;
        lines.reserve(kLines);
        char text[96];
        for (int i = 0; i < kLines; ++i) {
            // 80 bytes: a comment in the middle and a command near the end.
            std::snprintf(text, sizeof text, "Line %05d: the harbour [aside, quietly] is empty tonight. {look left}  Go now!!",
                          i);
            lines.emplace_back(text);
        }
        return lines;
    }();
    return sLines;
}

void BM_CopyLines(benchmark::State& state)
{
    const std::vector<String>& lines = Lines();
    for (auto _ : state) {
        for (const String& line : lines) {
            String copy(line);
            benchmark::DoNotOptimize(copy.Data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}

void BM_StripTextMarkup(benchmark::State& state)
{
    const std::vector<String>& lines = Lines();
    for (auto _ : state) {
        for (const String& line : lines) {
            String copy(line);
            StripTextMarkup(copy);
            benchmark::DoNotOptimize(copy.Data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}

} // namespace

BENCHMARK(BM_CopyLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripTextMarkup)->Unit(benchmark::kMillisecond);
