// The mixer against a plain loop: 24 looping channels of varied pitch and volume mixed for ten
// seconds of output in 1024-frame blocks (as a device pulls them), with and without a reverb that
// every channel sends to, against the same PCM summed with one volume per channel and clipped.
// The counter "allocs" is the number of heap allocations made while mixing.
#include "sound/ReverbPresetTable.h"

#include "audio/AudioMixer.h"
#include "audio/AudioSystem.h"
#include "audio/Channel.h"
#include "audio/Sound.h"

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

constexpr int kChannels = 24;
constexpr int kBlock = 1024;
constexpr int kFrames = 441000;  // ten seconds
constexpr int kSourceFrames = 44100;

// One second of a tone; stereo for even channels, mono for odd ones.
std::vector<int16_t> Tone(int index)
{
    const int channels = index % 2 == 0 ? 2 : 1;
    std::vector<int16_t> pcm(size_t(kSourceFrames * channels));
    for (int i = 0; i < kSourceFrames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[size_t(i * channels + c)] = int16_t(20000 * std::sin(2 * M_PI * (200 + 37 * index) * i / 44100.0));
    return pcm;
}

std::string WriteWav(int index, const std::vector<int16_t>& pcm)
{
    const int channels = index % 2 == 0 ? 2 : 1;
    const std::string path = "/tmp/zarn-bench-mixer-" + std::to_string(index) + ".wav";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    auto put = [file](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            std::fputc(int((v >> (8 * i)) & 0xFF), file);
    };
    const uint32_t data = uint32_t(pcm.size() * 2);
    std::fputs("RIFF", file);
    put(36 + data, 4);
    std::fputs("WAVEfmt ", file);
    put(16, 4);
    put(1, 2);
    put(uint32_t(channels), 2);
    put(44100, 4);
    put(uint32_t(44100 * channels * 2), 4);
    put(uint32_t(channels * 2), 2);
    put(16, 2);
    std::fputs("data", file);
    put(data, 4);
    for (int16_t s : pcm)
        put(uint16_t(s), 2);
    std::fclose(file);
    return path;
}

float VolumeOf(int index) { return 0.02f + 0.001f * float(index); }

// A system with no output (mixing happens only when the benchmark asks) and 24 playing channels.
struct MixerSetup {
    explicit MixerSetup(bool reverb)
    {
        setenv("ZARN_AUDIO_CAPTURE", "", 1);
        setenv("SDL_AUDIODRIVER", "zarn-bench-none", 1);
        audio::AudioSystem::Create(&system);
        system->Init(kChannels, 0, nullptr);
        for (int i = 0; i < kChannels; ++i) {
            const std::string path = WriteWav(i, Tone(i));
            audio::Sound* sound = nullptr;
            system->CreateSound(path.c_str(), audio::kModeLoopNormal, nullptr, &sound);
            std::remove(path.c_str());
            audio::Channel channel;
            system->PlaySound(audio::kChannelFree, sound, false, &channel);
            channel.SetFrequency(44100.0f * (0.6f + 0.035f * float(i)));  // 0.6x to 1.4x
            channel.SetVolume(VolumeOf(i));
            audio::ChannelReverbProperties send;
            send.room = reverb ? 0 : -10000;
            channel.SetReverbProperties(send);
        }
        system->SetReverbProperties(ReverbPresetTable::Get(reverb ? 11 : 0).mProperties);  // "Hangar" or "Off"
    }
    ~MixerSetup() { system->Release(); }

    audio::AudioSystem* system = nullptr;
};

void MixTenSeconds(benchmark::State& state, bool reverb)
{
    MixerSetup setup(reverb);
    std::vector<int16_t> out(2 * kBlock);
    long allocations = 0;
    for (auto _ : state) {
        const long before = gAllocations.load();
        for (int done = 0; done < kFrames; done += kBlock)
            setup.system->GetMixer()->Mix(out.data(), std::min(kBlock, kFrames - done));
        allocations += gAllocations.load() - before;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["allocs"] = double(allocations);
}

void BM_Mixer(benchmark::State& state) { MixTenSeconds(state, false); }
void BM_MixerWithReverb(benchmark::State& state) { MixTenSeconds(state, true); }

// The reference: each channel's own PCM read straight through (wrapping at its end), times its
// volume, summed in float and clipped to 16 bits.
void BM_PlainSum(benchmark::State& state)
{
    std::vector<std::vector<int16_t>> sources;
    for (int i = 0; i < kChannels; ++i)
        sources.push_back(Tone(i));
    std::vector<float> mix(2 * kBlock);
    std::vector<int16_t> out(2 * kBlock);
    std::vector<size_t> positions(kChannels, 0);
    for (auto _ : state) {
        for (int done = 0; done < kFrames; done += kBlock) {
            const int frames = std::min(kBlock, kFrames - done);
            std::fill(mix.begin(), mix.begin() + 2 * frames, 0.0f);
            for (int c = 0; c < kChannels; ++c) {
                const std::vector<int16_t>& pcm = sources[size_t(c)];
                const int width = c % 2 == 0 ? 2 : 1;
                const float volume = VolumeOf(c);
                size_t& at = positions[size_t(c)];
                for (int i = 0; i < frames; ++i) {
                    const int16_t* frame = pcm.data() + at * size_t(width);
                    mix[size_t(2 * i)] += float(frame[0]) * volume;
                    mix[size_t(2 * i + 1)] += float(frame[width - 1]) * volume;
                    if (++at == size_t(kSourceFrames))
                        at = 0;
                }
            }
            for (int i = 0; i < 2 * frames; ++i)
                out[size_t(i)] = int16_t(std::lrint(std::clamp(mix[size_t(i)], -32768.0f, 32767.0f)));
            benchmark::DoNotOptimize(out.data());
        }
    }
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

BENCHMARK(BM_PlainSum)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Mixer)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_MixerWithReverb)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
