// The frame update of 64 live subtitles (their periodic calls, through Periodic::CallAll, each
// reading its line's controller and comparing with the contribution it saw last frame) against a
// plain loop over 64 records doing the same comparisons on the same controllers. The lines play
// steadily, as nearly every frame finds them: no edge fires. The counter "allocs" is the number
// of heap allocations made while updating.
#include "animation/PlaybackController.h"
#include "foundation/Periodic.h"
#include "language/Subtitle.h"
#include "meta/MetaTypeRegistration.h"
#include "services/EngineWiring.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

std::atomic<long> gAllocations{0};

constexpr int kLines = 64;

struct Lines {
    std::vector<Ptr<PlaybackController>> controllers;
    std::vector<std::unique_ptr<Subtitle>> subtitles;

    Lines()
    {
        Meta::InitializeTypes();
        // A subtitle asks the older dialogs whether its line shows, as in the game.
        JointWiring::Fill();
        for (int i = 0; i < kLines; ++i) {
            Ptr<PlaybackController> c = new PlaybackController();
            c->SetLength(3.0f);
            c->SetContribution(i % 4 == 0 ? 0.0f : 0.25f + 0.01f * float(i));
            controllers.push_back(c);
            subtitles.push_back(std::make_unique<Subtitle>());
            subtitles.back()->DisplayCommon(c);
            subtitles.back()->mFlags = uint32_t(i % 3);
        }
        Periodic::CallAll();  // the lines' rise is behind them
    }
    ~Lines()
    {
        subtitles.clear();
        controllers.clear();
        PlaybackController::KillAll();
    }
};

void BM_SubtitleFrame(benchmark::State& state)
{
    Lines lines;
    long allocations = 0;
    for (auto _ : state) {
        const long before = gAllocations.load();
        Periodic::CallAll();
        allocations += gAllocations.load() - before;
    }
    state.counters["allocs"] = double(allocations);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}

// What the frame reads and keeps of a line, as a plain record.
struct Record {
    const PlaybackController* controller;
    float last;
    uint32_t flags;
    bool advance;
    int fired;
};

void BM_PlainRecords(benchmark::State& state)
{
    Lines lines;
    std::vector<Record> records;
    for (int i = 0; i < kLines; ++i)
        records.push_back(Record{lines.controllers[size_t(i)].Get(), lines.subtitles[size_t(i)]->mLastContribution,
                                 uint32_t(i % 3), false, 0});
    for (auto _ : state) {
        for (Record& r : records) {
            if (r.controller != nullptr) {
                const float a = r.controller->mEffectiveContribution;
                const float p = r.last;
                r.last = a;
                if (p <= 0.0f && a > 0.0f)
                    r.fired += 1 + int(r.flags & 1);
                else if (p > 0.0f && a <= 0.0f)
                    r.fired += 1 + int(r.flags & 2);
            }
            if (r.advance && r.controller != nullptr)
                r.advance = false;
        }
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}

} // namespace

void* operator new(size_t size)
{
    ++gAllocations;
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }

BENCHMARK(BM_PlainRecords)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_SubtitleFrame)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly();
