// Dialog lines: 10,000 DlgLineCollection::AddLine calls, then GetLine for each number, against
// the same on a std::map<int, DlgLine> numbered by a counter kept beside it.
#include "dialog/graph/DlgLine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>

namespace {

// Each iteration fills an empty container and then reads every line back by number, so growth from
// nothing and the container's destruction are timed too. Both versions store i in line i + 1 and
// sum what they read, which keeps the lookups from being optimized away.
constexpr int32_t kLines = 10000;

void BM_LineCollectionAddAndGet(benchmark::State& state)
{
    for (auto _ : state) {
        DlgLineCollection lines;
        for (int32_t i = 0; i < kLines; ++i)
            lines.AddLine().mLangResProxy.SetID(uint32_t(i));
        uint32_t sum = 0;
        // The loop relies on a new collection numbering its lines from 1 without gaps. The sum is
        // 0 + ... + 9999 = 49,995,000, which fits in 32 bits.
        for (int32_t id = 1; id <= kLines; ++id)
            sum += lines.GetLine(id)->mLangResProxy.GetID();
        benchmark::DoNotOptimize(sum);
    }
    // One add and one get per line, so 20,000 items per iteration.
    state.SetItemsProcessed(state.iterations() * int64_t(kLines) * 2);
}
BENCHMARK(BM_LineCollectionAddAndGet);

void BM_StdMapAddAndGet(benchmark::State& state)
{
    for (auto _ : state) {
        std::map<int32_t, DlgLine> lines;
        int32_t next = 1;
        for (int32_t i = 0; i < kLines; ++i) {
            const int32_t id = next++;
            DlgLine& line = lines[id];
            line = DlgLine();
            line.miUniqueID = id;
            line.mLangResProxy.SetID(uint32_t(i));
        }
        uint32_t sum = 0;
        for (int32_t id = 1; id <= kLines; ++id) {
            const auto found = lines.find(id);
            sum += found != lines.end() ? found->second.mLangResProxy.GetID() : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kLines) * 2);
}
BENCHMARK(BM_StdMapAddAndGet);

} // namespace
