// Handles as values: 100k computes of a handle mixer (8 entries in 3 priority levels, none at
// full weight, so every level is walked), each entry a constant handle under its own playing
// controller, against the same choice written inline over plain arrays (the weight as the product
// of three factors, the last candidate of each level, the largest weight, the first level's
// handle copied out); and 10k handles written and read through their type's serialize operation
// against MetaStream::SerializeString of the same names. The counter "allocs" counts heap
// requests per timed iteration.
#include "animation/HandleValues.h"
#include "sound/SoundHandleValues.h"
#include "animation/PlaybackController.h"
#include "meta/MetaStream.h"
#include "meta/FileMemory.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "sound/SoundMeta.h"

#include "BenchStreams.h"
#include "HeapRequests.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using SoundHandle = Handle<SoundData>;

constexpr int kComputes = 100000;
// Entries in each handle and name list; one iteration of a write or read benchmark goes through
// all of them, so the reported time covers 10,000 items.
constexpr int kHandles = 10000;

// One candidate of the choice. Both the mixer and the plain loop are filled from the same table,
// so the two sides decide between equal priorities and weights.
struct Entry {
    int32_t mPriority;
    float mWeight;
};

// Highest priority first, as the mixer keeps them; no level reaches full weight.
const Entry kEntries[] = {{30, 0.4f}, {30, 0.3f}, {20, 0.5f}, {20, 0.5f},
                          {20, 0.2f}, {10, 0.9f}, {10, 0.6f}, {10, 0.3f}};
constexpr size_t kCount = sizeof(kEntries) / sizeof(kEntries[0]);

// Gives names of one length, e.g. stem "mix" and 3 make "mix00003.wav". The longest stem used here
// has 18 characters, so with five digits, ".wav" and the terminator it takes 28 of the 32 bytes;
// snprintf would cut a longer one short.
String Name(const char* stem, int i)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%05d.wav", stem, i);
    return String(text);
}

// The caller reads the request count into `before` after its set-up and calls this before its
// clean-up, so neither is counted. kAvgIterations divides the difference by the iterations: 30,000
// requests over 3 iterations show as 10,000.
void Finish(benchmark::State& state, uint64_t before, int64_t items)
{
    state.counters["allocs"] =
        benchmark::Counter(double(gHeapRequests.load() - before), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(int64_t(state.iterations()) * items);
}

// The folder is declared first, so it exists before the cache is made and is destroyed after it.
struct Cache {
    BenchFolder mFolder{"handle_values"};
    ObjCacheMgr mCache;
};

// The mixer is given raw pointers to the controllers and values, so both are declared before it
// and outlive it; the cache comes first of all and goes last, after every handle.
void BM_HandleMixer(benchmark::State& state)
{
    Cache cache;
    std::vector<Ptr<PlaybackController>> controllers;
    std::vector<std::unique_ptr<SingleValue<SoundHandle>>> values;
    AnimationMixer<SoundHandle, 0> mixer;
    // Added lowest priority first and, within one, in reverse, so the list reads as above.
    for (int i = int(kCount) - 1; i >= 0; --i) {
        Ptr<PlaybackController> c = new PlaybackController();
        c->SetLength(10.0f);
        c->SetPriority(kEntries[i].mPriority);
        c->Play();
        values.push_back(std::make_unique<SingleValue<SoundHandle>>());
        values.back()->mValue = SoundHandle(Name("mix", i));
        mixer.AddValue(c.Get(), values.back().get(), kEntries[i].mWeight);
        controllers.push_back(c);
    }
    AnimationValueInterfaceBase* value = &mixer;
    value->ComputeValue(0.0f, 1.0f);  // the thread's scratch is made on first use
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kComputes; ++i) {
            // With these weights the result should match the plain loop below: the handle of entry
            // 1, the last of the priority 30 level.
            const ComputedValue v = value->ComputeValue(0.0f, 1.0f);
            sum += v.mContribution;
            // Reading the object info through the returned pointer makes the chosen handle part of
            // the measured work, as the plain loop does with its copy.
            benchmark::DoNotOptimize(static_cast<SoundHandle*>(v.mpValue)->GetHandleObjectInfo());
        }
        benchmark::DoNotOptimize(sum);
    }
    Finish(state, before, kComputes);
    for (const Ptr<PlaybackController>& c : controllers)
        mixer.RemoveValue(c.Get());
}

// Factors the table doesn't supply are set to 1, so each product equals the table's weight while
// the multiplications are still made.
void BM_PlainHandleChoice(benchmark::State& state)
{
    Cache cache;
    SoundHandle handles[kCount];
    float valueContribution[kCount], entryContribution[kCount], controllerContribution[kCount];
    int32_t priority[kCount];
    for (size_t i = 0; i < kCount; ++i) {
        handles[i] = SoundHandle(Name("mix", int(i)));
        valueContribution[i] = 1.0f;
        entryContribution[i] = kEntries[i].mWeight;
        controllerContribution[i] = 1.0f;
        priority[i] = kEntries[i].mPriority;
    }
    SoundHandle current;
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int n = 0; n < kComputes; ++n) {
            // Makes the compiler treat the handles as used anew in every pass, so one pass's
            // choice can't simply stand for all of them.
            benchmark::DoNotOptimize(handles);
            const SoundHandle* first = nullptr;
            float top = 0.0f;
            size_t i = 0;
            // Each turn handles one run of equal priorities, from i up to end. This relies on the
            // table being sorted by priority; a level split in two would be treated as two levels.
            while (i < kCount) {
                const SoundHandle* last = nullptr;
                float strongest = 0.0f;
                size_t end = i;
                for (; end < kCount && priority[end] == priority[i]; ++end) {
                    const float w = valueContribution[end] * (entryContribution[end] * controllerContribution[end]);
                    // A weight below this threshold makes the entry no candidate at all: it can
                    // neither supply the handle nor raise the level's strongest weight.
                    if (w >= 0.00001f) {
                        last = &handles[end];
                        strongest = w > strongest ? w : strongest;
                    }
                }
                if (last != nullptr) {
                    // Only the first level with a candidate supplies the handle, while lower
                    // levels can still raise the weight. Here the levels give 0.4, 0.5 and 0.9, so
                    // the handle is entry 1's and top ends at 0.9.
                    if (first == nullptr)
                        first = last;
                    top = strongest > top ? strongest : top;
                    if (end < kCount && strongest > 0.99999f)
                        break;
                }
                // The entry at i always matches its own priority, so end is at least i + 1 and the
                // walk moves on.
                i = end;
            }
            if (first != nullptr)
                current = *first;
            sum += top;
            benchmark::DoNotOptimize(current.GetHandleObjectInfo());
        }
        benchmark::DoNotOptimize(sum);
    }
    Finish(state, before, kComputes);
}

// ---- Handles stored as names ----

struct Named {
    // Declared first so that the handles below are destroyed before the cache. mpType must
    // likewise stay ahead of mSerialize, whose initializer uses it.
    Cache mCache;
    std::vector<SoundHandle> mHandles;
    std::vector<String> mNames;
    MetaClassDescription* mpType = GetMetaClassDescription<SoundHandle>();
    MetaOperation mSerialize = mpType->GetOperationSpecialization(eMetaOp_Serialize);

    Named()
    {
        for (int i = 0; i < kHandles; ++i) {
            mNames.push_back(Name("sounds\\voice_line_", i));
            mHandles.emplace_back(mNames.back());
        }
    }
};

// The flag picks the operation at compile time, so the two variants share the same stream work and
// the loop carries no run-time branch between them.
template <bool kHandlesOp>
void Write(benchmark::State& state)
{
    Named named;
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        MetaStream s;
        s.Open(String("c:\\bench\\write.bin"), MetaStream::eMode_Write);
        for (int i = 0; i < kHandles; ++i) {
            if constexpr (kHandlesOp)
                named.mSerialize(&named.mHandles[size_t(i)], named.mpType, nullptr, &s);
            else
                s.SerializeString(named.mNames[size_t(i)]);
        }
        benchmark::DoNotOptimize(s.GetPosition());
        // Closing is left out of the time, but the heap counter keeps running through the pause.
        // Opening the stream is timed.
        state.PauseTiming();
        s.Close();
        state.ResumeTiming();
    }
    Finish(state, before, kHandles);
}

template <bool kHandlesOp>
void Read(benchmark::State& state)
{
    Named named;
    int bodyLength = 0;
    // The file is built once, before counting starts, from plain strings. Both variants read these
    // same bytes, so the handle variant depends on a handle being stored just as its name is.
    const std::vector<uint8_t> file = bench::StreamFile(
        named.mCache.mFolder,
        [&](MetaStream& s) {
            for (String& name : named.mNames)
                s.SerializeString(name);
        },
        false, &bodyLength);
    // These outlive the iterations, so from the second one on each read replaces a value that is
    // already filled in.
    std::vector<SoundHandle> handles(kHandles);
    std::vector<String> names(kHandles);
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        auto* memory = new FileMemory();
        // Filling the memory file is timed and counted in both variants alike. Writing leaves the
        // position at the end, so it is set back to the start before the stream opens it.
        memory->Write(file.data(), int(file.size()));
        memory->Seek(0, FileInterface::kSeekSet);
        MetaStream s;
        s.OpenRead(memory, String("file.bin"));
        for (int i = 0; i < kHandles; ++i) {
            if constexpr (kHandlesOp)
                named.mSerialize(&handles[size_t(i)], named.mpType, nullptr, &s);
            else
                s.SerializeString(names[size_t(i)]);
        }
        benchmark::DoNotOptimize(s.GetPosition());
    }
    Finish(state, before, kHandles);
}

void BM_WriteHandles(benchmark::State& state)
{
    Write<true>(state);
}
void BM_WriteNames(benchmark::State& state)
{
    Write<false>(state);
}
void BM_ReadHandles(benchmark::State& state)
{
    Read<true>(state);
}
void BM_ReadNames(benchmark::State& state)
{
    Read<false>(state);
}

} // namespace

// One iteration is 100,000 computes, so 1 ms reported means 10 ns for each.
BENCHMARK(BM_HandleMixer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainHandleChoice)->Unit(benchmark::kMillisecond);
// One iteration is 10,000 items, so 1,000 µs reported means 100 ns for each.
BENCHMARK(BM_WriteHandles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadHandles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadNames)->Unit(benchmark::kMicrosecond);
