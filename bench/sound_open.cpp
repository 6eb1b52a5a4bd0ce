// Opening a sound, as SoundPlay opens one on the frame loop, by the audio layer from memory
// through its file callbacks; "bytes read" counts what went through them. Sounds made by oggenc at
// start: two seconds of a tone followed by 0, 16 or 64 MB of zeros (goal: within a frame's budget,
// 33 ms, whatever the tail); twenty seconds of noise whole, with a hole of zeros in its middle and
// with zeros ending in a copy of its last page, opened, played through and sought into (goal: a
// damaged sound costs a few milliseconds more than the whole one, wherever the damage lies); a
// chain of a thousand recordings beside one (goal: the open is bounded by one recording's, not
// a thousand); and the noise's pages repeated to 16 and 64 MB (what the open's walk over the
// pages costs a long sound, beside the two-second one); and the tone with 16 MB of cover art in its
// comments (goal: opens as fast as the tone alone).
#include "audio/SoundDecoder.h"
#include "audio/SoundFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

#include <ogg/ogg.h>

namespace {

using Bytes = std::vector<uint8_t>;

// `seconds` of a 440 Hz tone (or of noise) at `rate`, written as a WAV and encoded by oggenc.
Bytes EncodeOgg(double seconds, int rate, int channels, bool noise)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "zarn_bench_sound_open";
    fs::create_directories(folder);
    const int frames = int(seconds * rate);
    std::vector<int16_t> pcm(size_t(frames) * size_t(channels), 0);
    uint32_t random = 1;
    for (size_t i = 0; i < pcm.size(); ++i) {
        random = random * 1664525u + 1013904223u;
        pcm[i] = noise ? int16_t(int32_t(random >> 16) - 32768) / 3
                       : int16_t(12000 * std::sin(2.0 * 3.14159265358979 * 440.0 * double(i / size_t(channels)) / rate));
    }
    const auto u32 = [](std::ofstream& o, uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [](std::ofstream& o, uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    {
        std::ofstream wav(folder / "tone.wav", std::ios::binary);
        wav.write("RIFF", 4);
        u32(wav, uint32_t(36 + 2 * pcm.size()));
        wav.write("WAVEfmt ", 8);
        u32(wav, 16);
        u16(wav, 1);
        u16(wav, uint16_t(channels));
        u32(wav, uint32_t(rate));
        u32(wav, uint32_t(2 * rate * channels));
        u16(wav, uint16_t(2 * channels));
        u16(wav, 16);
        wav.write("data", 4);
        u32(wav, uint32_t(2 * pcm.size()));
        wav.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(2 * pcm.size()));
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
}

const Bytes& ToneOgg()
{
    static const Bytes bytes = EncodeOgg(2.0, 22050, 1, false);
    return bytes;
}

const Bytes& NoiseOgg()
{
    static const Bytes bytes = EncodeOgg(20.0, 44100, 2, true);
    return bytes;
}

struct Page {
    size_t at;
    size_t size;
    size_t header;
};

std::vector<Page> Pages(const Bytes& ogg)
{
    std::vector<Page> pages;
    for (size_t at = 0; at + 27 <= ogg.size();) {
        const size_t segments = ogg[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += ogg[at + 27 + i];
        pages.push_back({at, 27 + segments + body, 27 + segments});
        at += 27 + segments + body;
    }
    return pages;
}

// A page of `ogg` with its serial, number and granule changed and its flags' end mark set or not.
void PutPage(Bytes& out, const Bytes& ogg, const Page& page, uint32_t serial, uint32_t number, int64_t granule, bool last)
{
    Bytes bytes(ogg.begin() + std::ptrdiff_t(page.at), ogg.begin() + std::ptrdiff_t(page.at + page.size));
    std::memcpy(bytes.data() + 6, &granule, 8);
    std::memcpy(bytes.data() + 14, &serial, 4);
    std::memcpy(bytes.data() + 18, &number, 4);
    bytes[5] = uint8_t(last ? bytes[5] | 4 : bytes[5] & ~4);
    ogg_page view{bytes.data(), long(page.header), bytes.data() + page.header, long(page.size - page.header)};
    ogg_page_checksum_set(&view);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The tone's recordings one after the other, each with a serial of its own, as `cat` chains them.
Bytes Chain(int links)
{
    const Bytes& ogg = ToneOgg();
    const std::vector<Page> pages = Pages(ogg);
    Bytes out;
    for (int link = 0; link < links; ++link) {
        uint32_t number = 0;
        for (const Page& page : pages) {
            int64_t granule;
            std::memcpy(&granule, ogg.data() + page.at + 6, 8);
            PutPage(out, ogg, page, uint32_t(link + 1), number++, granule, &page == &pages.back());
        }
    }
    return out;
}

// The noise's pages of sound repeated after its headers, numbered and timed on, to `megabytes`.
Bytes LongOgg(size_t megabytes)
{
    const Bytes& ogg = NoiseOgg();
    const std::vector<Page> pages = Pages(ogg);
    int64_t length;
    std::memcpy(&length, ogg.data() + pages.back().at + 6, 8);
    Bytes out;
    uint32_t number = 0;
    size_t first = 0;
    for (; first < pages.size() && ogg[pages[first].at + 6] == 0 && ogg[pages[first].at + 7] == 0; ++first)
        PutPage(out, ogg, pages[first], 1, number++, 0, false);
    for (int64_t round = 0; out.size() < megabytes << 20; ++round) {
        for (size_t i = first; i < pages.size(); ++i) {
            int64_t granule;
            std::memcpy(&granule, ogg.data() + pages[i].at + 6, 8);
            const bool last = out.size() + pages[i].size >= megabytes << 20 && i + 1 == pages.size();
            PutPage(out, ogg, pages[i], 1, number++, granule + round * length, last);
        }
    }
    return out;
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
    callbacks.open = [](const char*, uint32_t* size, void** handle, void*) {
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

std::unique_ptr<audio::SoundDecoder> OpenOgg(benchmark::State& state, const char* what)
{
    std::unique_ptr<audio::SoundFile> sound;
    std::unique_ptr<audio::SoundDecoder> decoder;
    if (audio::SoundFile::Open("sound", Callbacks(), 0, 0, sound) != audio::Result::kOk ||
        audio::OpenDecoder(std::move(sound), audio::kModeDefault, nullptr, decoder) != audio::Result::kOk)
        state.SkipWithError(what);
    return decoder;
}

// 0: the noise whole; 1: a hole of 64 MB of zeros in its middle; 2: 64 MB of zeros after it and
// a copy of its last page. Opened, played through, sought to the middle of what it declares and
// a block read there.
void BM_PlayDamagedOgg(benchmark::State& state)
{
    const Bytes& noise = NoiseOgg();
    if (noise.empty())
        return state.SkipWithError("oggenc did not make the sound");
    constexpr size_t kZeros = size_t(64) << 20;
    Bytes file;
    if (state.range(0) == 0) {
        file = noise;
    } else if (state.range(0) == 1) {
        file.assign(noise.begin(), noise.begin() + std::ptrdiff_t(noise.size() / 2));
        file.resize(file.size() + kZeros, 0);
        file.insert(file.end(), noise.begin() + std::ptrdiff_t(noise.size() / 2), noise.end());
    } else {
        file = noise;
        file.resize(file.size() + kZeros, 0);
        const Page last = Pages(noise).back();
        file.insert(file.end(), noise.begin() + std::ptrdiff_t(last.at), noise.end());
    }
    gFile = &file;
    gBytesRead = 0;
    std::vector<int16_t> block(2 * 8192);
    // What the mixer holds its lock for at most: a stream's window of 8,192 frames read, or a
    // seek and the window after it.
    double longest = 0;
    const auto timed = [&longest](auto step) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = step();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        return result;
    };
    for (auto _ : state) {
        std::unique_ptr<audio::SoundDecoder> decoder = OpenOgg(state, "the sound did not open");
        if (!decoder)
            break;
        while (timed([&] { return decoder->Read(block.data(), 8192); }) == 8192) {
        }
        if (!timed([&] { return decoder->Seek(decoder->GetFormat().frames / 2) && decoder->Read(block.data(), 8192) > 0; })) {
            state.SkipWithError("the seek failed");
            break;
        }
    }
    state.counters["bytes read"] = double(gBytesRead) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["longest window ms"] = longest;
}
BENCHMARK(BM_PlayDamagedOgg)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The open of a chain of recordings of the two-second tone (1: the tone alone, the reference).
void BM_OpenChain(benchmark::State& state)
{
    Bytes file = Chain(int(state.range(0)));
    gFile = &file;
    gBytesRead = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(OpenOgg(state, "the chain did not open").get());
    state.counters["bytes read"] = double(gBytesRead) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_OpenChain)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

// The open of a long sound: the noise's pages to 16 and 64 MB; the two-second tone alone
// (BM_OpenPaddedOgg/0) is the reference.
void BM_OpenLongOgg(benchmark::State& state)
{
    Bytes file = LongOgg(size_t(state.range(0)));
    gFile = &file;
    gBytesRead = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(OpenOgg(state, "the long sound did not open").get());
    state.counters["bytes read"] = double(gBytesRead) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_OpenLongOgg)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// The tone with `megabytes` of cover art in its comments (a picture, base64 as players store one),
// written by vorbiscomment; 0: the tone as oggenc wrote it.
Bytes ArtOgg(size_t megabytes)
{
    namespace fs = std::filesystem;
    const Bytes& tone = ToneOgg();
    if (megabytes == 0 || tone.empty())
        return tone;
    const fs::path folder = fs::temp_directory_path() / "zarn_bench_sound_art";
    fs::create_directories(folder);
    {
        std::ofstream plain(folder / "tone.ogg", std::ios::binary);
        plain.write(reinterpret_cast<const char*>(tone.data()), std::streamsize(tone.size()));
        std::ofstream comments(folder / "comments.txt", std::ios::binary);
        comments << "METADATA_BLOCK_PICTURE=";
        static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string line(megabytes << 20, 'A');
        uint32_t random = 1;
        for (char& c : line) {
            random = random * 1664525u + 1013904223u;
            c = kDigits[random >> 26];
        }
        comments << line << "\n";
    }
    Bytes out;
    const std::string command = "vorbiscomment -w -c " + (folder / "comments.txt").string() + " " +
                                (folder / "tone.ogg").string() + " " + (folder / "art.ogg").string();
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(folder / "art.ogg", std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return out;
}

// The open of the two-second tone with 16 MB of cover art in its comments, beside the tone alone
// (/0, the reference).
void BM_OpenCoverArtOgg(benchmark::State& state)
{
    Bytes file = ArtOgg(size_t(state.range(0)));
    if (file.empty())
        return state.SkipWithError("vorbiscomment did not make the sound");
    gFile = &file;
    gBytesRead = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(OpenOgg(state, "the sound with cover art did not open").get());
    state.counters["bytes read"] = double(gBytesRead) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_OpenCoverArtOgg)->Arg(0)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace
