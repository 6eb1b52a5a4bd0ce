// The audio frame's pass over the live sounds: UpdateAllSounds over 200 sounds, each on its own
// looping controller with a channel (24 heard, the rest virtual, as the audio layer keeps them),
// against a plain loop over a std::vector of the same records doing the same float work (level,
// time scale, start window, drift, pitch, run state) and writing the results into the records.
// The counter "allocs" is the number of heap allocations made while updating.
#include "BenchFolder.h"
#include "BenchWav.h"

#include "animation/PlaybackController.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"
#include "sound/Sound.h"
#include "sound/SoundData.h"
#include "sound/SoundMeta.h"
#include "sound/SoundSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<long> gAllocations{0};

constexpr int kSounds = 200;
constexpr float kFrameTime = 1.0f / 60.0f;

// 200 sounds on ten two-second samples, each under its own looping controller at its own level
// and time, updated once so that every one holds a channel.
struct LiveSounds {
    BenchFolder folder{"zarn-sound-update"};
    ObjCacheMgr cache;
    std::vector<Ptr<PlaybackController>> controllers;

    LiveSounds()
    {
        setenv("ZARN_AUDIO_CAPTURE", (folder.host + "/capture.wav").c_str(), 1);
        Meta::InitializeTypes();
        InitializeAudio();
        for (int i = 0; i < 10; ++i)
            WriteSineWav(folder.host + "/tone" + std::to_string(i) + ".wav", 44100, 22050, 440.0, 12000.0);
        for (int i = 0; i < kSounds; ++i) {
            Handle<SoundData> data;
            data.SetObjectByName(String(("tone" + std::to_string(i % 10) + ".wav").c_str()));
            data->mFlags |= SoundData::eLoadAsSample;
            Ptr<PlaybackController> c = new PlaybackController();
            c->SetLength(2.0f);
            c->mFlags.Set(PlaybackController::eLooping);
            c->Play();
            c->SetTime(float(i % 19) * 0.1f);
            c->SetContribution(0.2f + 0.004f * float(i));
            Sound::PlayUnder(data, c.Get(), true);
            controllers.push_back(c);
        }
        Sound::UpdateAllSounds();
    }
    ~LiveSounds()
    {
        controllers.clear();
        PlaybackController::KillAll();
        cache.PurgeAll();
        ShutdownAudio();
    }
};

void BM_UpdateAllSounds(benchmark::State& state)
{
    LiveSounds live;
    long allocations = 0;
    for (auto _ : state) {
        const long before = gAllocations.load();
        Sound::UpdateAllSounds();
        allocations += gAllocations.load() - before;
    }
    state.counters["allocs"] = double(allocations);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSounds);
}

// What a sound and its channel hold, as plain records.
struct Record {
    float contribution, time, length, position, pitch, volume, frequency, defaultFrequency;
    bool looping, voice, realTime, active, paused, resync;
    bool runs;
};

void BM_PlainRecords(benchmark::State& state)
{
    std::vector<Record> records(kSounds);
    for (int i = 0; i < kSounds; ++i) {
        Record& r = records[size_t(i)];
        r = Record{0.2f + 0.004f * float(i), float(i % 19) * 0.1f, 2.0f, float(i % 19) * 0.1f, 1.0f, 1.0f, 0.0f,
                   22050.0f, true, false, false, true, false, false, false};
    }
    const float globalScale = 1.0f;
    const float groupVolume = 1.0f;
    for (auto _ : state) {
        for (Record& r : records) {
            float volume = r.contribution;
            if (r.voice && volume > 1e-7f)
                volume = 1.0f;
            if ((!r.realTime && globalScale < 0.9f) || volume < 0.01f)
                volume = 0.0f;
            if (volume == 0.0f || groupVolume == 0.0f)
                continue;
            const float fraction = r.length >= 1.0f ? 0.95f : std::max(0.02f, r.length * 0.25f * 0.95f);
            const bool start = r.looping || r.voice || r.time < std::max(r.length * fraction, 2.0f * kFrameTime);
            benchmark::DoNotOptimize(start);
            const float previous = r.volume;
            r.volume = volume;
            if (volume > 1e-7f && r.pitch == 1.0f && (r.resync || !(r.voice || r.realTime))) {
                if (previous >= 1e-7f && std::fabs(r.time - r.position) > 0.65f) {
                    const bool nearEnd = r.looping && r.position >= 0.95f * r.length && r.position <= 1.05f * r.length;
                    if (!nearEnd)
                        r.position = float(uint32_t(r.time * 1000.0f)) / 1000.0f;
                }
            }
            r.resync = false;
            r.frequency = r.pitch * r.defaultFrequency;
            r.runs = r.active && !r.paused && volume >= 1e-7f;
        }
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSounds);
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

BENCHMARK(BM_PlainRecords)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_UpdateAllSounds)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
