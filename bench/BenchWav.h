/*
 * Builds all samples in memory first, because the header that goes out ahead of them holds their
 * byte count in two places.
 */
#pragma once
// A mono 16-bit WAV of a sine tone, written as the benchmarks' sound files.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

inline void WriteSineWav(const std::string& path, int frames, int rate, double hz, double amplitude)
{
    std::vector<int16_t> pcm(static_cast<size_t>(frames));
    // The cast does not clamp, so amplitude must stay within 32767.
    for (int i = 0; i < frames; ++i)
        pcm[size_t(i)] = int16_t(amplitude * std::sin(2.0 * M_PI * hz * i / rate));
    auto le32 = [](std::ofstream& out, uint32_t v) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        out.write(b, 4);
    };
    auto le16 = [](std::ofstream& out, uint16_t v) {
        const char b[2] = {char(v), char(v >> 8)};
        out.write(b, 2);
    };
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // Counts what follows this field: 36 header bytes plus two per sample, so 100 frames give 236.
    le32(out, uint32_t(36 + pcm.size() * 2));
    out.write("WAVEfmt ", 8);
    le32(out, 16);
    // PCM format, then one channel; the byte rate and block size below assume both.
    le16(out, 1);
    le16(out, 1);
    le32(out, uint32_t(rate));
    le32(out, uint32_t(rate * 2));
    le16(out, 2);
    le16(out, 16);
    out.write("data", 4);
    le32(out, uint32_t(pcm.size() * 2));
    out.write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(pcm.size() * 2));
}
