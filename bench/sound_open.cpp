// Opening a sound with bytes after its data: two seconds of Ogg Vorbis (made by oggenc at start)
// followed by 0, 16 or 64 MB of zeros, opened by the audio layer from memory through its file
// callbacks, as SoundPlay opens one on the frame loop; goal: within a frame's budget (33 ms)
// whatever the tail. "bytes read" counts what the open read through the callbacks.
#include "audio/SoundDecoder.h"
#include "audio/SoundFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Two seconds of a 440 Hz tone at 22,050 Hz, written as a WAV and encoded by oggenc.
const Bytes& ToneOgg()
{
    static const Bytes bytes = [] {
        namespace fs = std::filesystem;
        const fs::path folder = fs::temp_directory_path() / "zarn_bench_sound_open";
        fs::create_directories(folder);
        const int rate = 22050, frames = 2 * rate;
        std::vector<int16_t> pcm(size_t(frames), 0);
        for (int i = 0; i < frames; ++i)
            pcm[size_t(i)] = int16_t(12000 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / rate));
        const auto u32 = [](std::ofstream& o, uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
        const auto u16 = [](std::ofstream& o, uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
        {
            std::ofstream wav(folder / "tone.wav", std::ios::binary);
            wav.write("RIFF", 4);
            u32(wav, uint32_t(36 + 2 * frames));
            wav.write("WAVEfmt ", 8);
            u32(wav, 16);
            u16(wav, 1);
            u16(wav, 1);
            u32(wav, uint32_t(rate));
            u32(wav, uint32_t(2 * rate));
            u16(wav, 2);
            u16(wav, 16);
            wav.write("data", 4);
            u32(wav, uint32_t(2 * frames));
            wav.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(2 * frames));
        }
        Bytes out;
        const std::string command =
            "oggenc -Q -o " + (folder / "tone.ogg").string() + " " + (folder / "tone.wav").string();
        if (std::system(command.c_str()) == 0) {
            std::ifstream in(folder / "tone.ogg", std::ios::binary);
            out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::error_code ec;
        fs::remove_all(folder, ec);
        return out;
    }();
    return bytes;
}

// The sound's bytes behind the audio layer's file callbacks.
struct Memory {
    const Bytes* bytes = nullptr;
    size_t position = 0;
};
const Bytes* gFile = nullptr;
uint64_t gBytesRead = 0;

audio::FileCallbacks Callbacks()
{
    audio::FileCallbacks callbacks;
    callbacks.open = [](const char*, uint32_t* size, void** handle) {
        *size = uint32_t(gFile->size());
        *handle = new Memory{gFile, 0};
        return audio::Result::kOk;
    };
    callbacks.close = [](void* handle) {
        delete static_cast<Memory*>(handle);
        return audio::Result::kOk;
    };
    callbacks.read = [](void* handle, void* buffer, uint32_t size, uint32_t* read) {
        Memory& m = *static_cast<Memory*>(handle);
        const size_t n = std::min<size_t>(size, m.bytes->size() - m.position);
        std::memcpy(buffer, m.bytes->data() + m.position, n);
        m.position += n;
        gBytesRead += n;
        *read = uint32_t(n);
        return n == size ? audio::Result::kOk : audio::Result::kErrFileEof;
    };
    callbacks.seek = [](void* handle, uint32_t position) {
        Memory& m = *static_cast<Memory*>(handle);
        if (position > m.bytes->size())
            return audio::Result::kErrFileBad;
        m.position = position;
        return audio::Result::kOk;
    };
    return callbacks;
}

void BM_OpenPaddedOgg(benchmark::State& state)
{
    Bytes file = ToneOgg();
    if (file.empty())
        return state.SkipWithError("oggenc did not make the sound");
    file.resize(file.size() + size_t(state.range(0)) * 1024 * 1024, 0);
    gFile = &file;
    gBytesRead = 0;
    for (auto _ : state) {
        std::unique_ptr<audio::SoundFile> sound;
        std::unique_ptr<audio::SoundDecoder> decoder;
        if (audio::SoundFile::Open("tone", Callbacks(), 0, 0, sound) != audio::Result::kOk ||
            audio::OpenDecoder(std::move(sound), audio::kModeDefault, nullptr, decoder) != audio::Result::kOk) {
            state.SkipWithError("the sound did not open");
            break;
        }
        benchmark::DoNotOptimize(decoder.get());
    }
    state.counters["bytes read"] = double(gBytesRead) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["tail MB"] = double(state.range(0));
}
BENCHMARK(BM_OpenPaddedOgg)->Arg(0)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace
