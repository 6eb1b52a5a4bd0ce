// The input step: 1000 queued events offered to 10 active input mappers of 20 mappings each, every
// match calling a native callback (no script state, so no script runs), against a bare loop that
// makes the same matches over a plain array of {code, type, callback} and calls the same callback.
// Event codes cycle over 40 values, so each event matches one mapping in every mapper or none.
// Heap allocations are counted by standing in for malloc, calloc and realloc while a pass runs.
#include "app/input/InputMapper.h"
#include "app/input/InputMapperMeta.h"
#include "foundation/ConsoleCapture.h"
#include "foundation/Function1.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleBase.h"
#include "resources/ObjCacheMgr.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
}

namespace {

bool gCounting = false;
long gAllocations = 0;

} // namespace

extern "C" void* malloc(size_t size)
{
    if (gCounting)
        ++gAllocations;
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    if (gCounting)
        ++gAllocations;
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, size_t size)
{
    if (gCounting)
        ++gAllocations;
    return __libc_realloc(block, size);
}

namespace {

constexpr int kEvents = 1000;
constexpr int kMappers = 10;
constexpr int kMappings = 20;
constexpr int kCodes = 40;

long gCalls = 0;
void Count(const InputMapper::RawEvent& event) { gCalls += event.mKey; }

struct Mappers {
    ConsoleCapture mQuiet;
    ObjCacheMgr mCache;
    std::vector<Handle<InputMapper>> mHandles;

    Mappers()
    {
        Meta::InitializeIntrinsicTypes();
        InputMapperMeta::RegisterTypes();
        for (int m = 0; m < kMappers; ++m) {
            auto* mapper = static_cast<InputMapper*>(GetMetaClassDescription<InputMapper>()->New());
            for (int i = 0; i < kMappings; ++i) {
                mapper->AddEvent(100 + i, 0, String(), -1);
                mapper->AddNativeCallback(i, Function1<InputMapper::RawEvent>(&Count));
            }
            const std::string name = "map" + std::to_string(m) + ".imap";
            mHandles.emplace_back(mCache.AddCachedObject<InputMapper>(String(name.c_str()), mapper));
            mapper->Activate(true);
        }
        InputMapper::SetInputEnabled(true);
        InputMapper::ProcessFrame();  // the pending mappers join
    }
};

// One input step of kEvents events; counts the heap allocations it makes.
long RunInputStep()
{
    static Mappers sMappers;
    gAllocations = 0;
    gCounting = true;
    for (int e = 0; e < kEvents; ++e)
        InputMapper::QueueEvent(100 + e % kCodes, 0, 0.5f, 0.5f, nullptr, -1, nullptr);
    InputMapper::ProcessFrame();
    gCounting = false;
    return gAllocations;
}

struct PlainMapping {
    int mCode;
    int mType;
    void (*mpCallback)(const InputMapper::RawEvent&);
};

struct BareLoop {
    std::vector<PlainMapping> mMappings;
    std::vector<InputMapper::RawEvent> mEvents{size_t(kEvents)};

    BareLoop()
    {
        for (int m = 0; m < kMappers; ++m) {
            for (int i = 0; i < kMappings; ++i)
                mMappings.push_back(PlainMapping{100 + i, 0, &Count});
        }
    }
    void Run()
    {
        for (int e = 0; e < kEvents; ++e) {
            mEvents[size_t(e)].mKey = 100 + e % kCodes;
            mEvents[size_t(e)].mX = mEvents[size_t(e)].mY = 0.5f;
        }
        for (const InputMapper::RawEvent& event : mEvents) {
            for (const PlainMapping& m : mMappings) {
                if (m.mCode == event.mKey && m.mType == event.mType)
                    m.mpCallback(event);
            }
        }
        benchmark::ClobberMemory();
    }
};

void BM_InputStep(benchmark::State& state)
{
    RunInputStep();  // grows the queue
    long allocations = 0;
    for (auto _ : state)
        allocations += RunInputStep();
    benchmark::DoNotOptimize(gCalls);
    state.counters["allocs/event"] = benchmark::Counter(double(allocations) / double(kEvents * state.iterations()));
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_InputStep);

void BM_BareLoopReference(benchmark::State& state)
{
    BareLoop reference;
    for (auto _ : state)
        reference.Run();
    benchmark::DoNotOptimize(gCalls);
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_BareLoopReference);

// Both in turns within each iteration, so that they meet the same load on a shared machine;
// "ratio" is the input step's time over the bare loop's.
void BM_InTurns(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    BareLoop reference;
    RunInputStep();
    Clock::duration ours{}, bare{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        RunInputStep();
        const auto t1 = Clock::now();
        reference.Run();
        const auto t2 = Clock::now();
        ours += t1 - t0;
        bare += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["ours_ns"] = double(std::chrono::nanoseconds(ours).count()) / n;
    state.counters["bare_ns"] = double(std::chrono::nanoseconds(bare).count()) / n;
    state.counters["ratio"] = double(ours.count()) / double(bare.count());
}
BENCHMARK(BM_InTurns);

} // namespace
