#pragma once
// Generated data for the benchmarks: text-like bytes (words and numbers, deflating to about a
// third, like script and text resources) and bytes that do not deflate, and archives of such
// files written by the engine's own writer.
#include "meta/FileMemory.h"
#include "meta/KZArchive.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace bench {

inline std::vector<uint8_t> TextLikeBytes(size_t count, uint32_t seed)
{
    static const char* kWords[] = {"agent ", "walk ", "chore ", "scene ", "light ", "camera ", "dialog ", "\n"};
    std::vector<uint8_t> out;
    out.reserve(count + 16);
    char number[16];
    while (out.size() < count) {
        seed = seed * 1103515245u + 12345u;
        const char* word = kWords[(seed >> 16) & 7];
        out.insert(out.end(), word, word + std::strlen(word));
        const int n = std::snprintf(number, sizeof(number), "%u ", (seed >> 8) & 0xFFFF);
        out.insert(out.end(), number, number + n);
    }
    out.resize(count);
    return out;
}

inline std::vector<uint8_t> NoiseBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> out(count);
    for (uint8_t& b : out) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        b = uint8_t(seed);
    }
    return out;
}

// Writes an archive at host of count files named by the printf pattern nameFormat (given the
// file's number), file i holding bytes(i + 1); the archive is set up by configure first.
template <class Bytes, class Configure>
bool BuildArchive(const std::string& host, int count, const char* nameFormat, Bytes bytes, Configure configure)
{
    KZArchive writer;
    writer.SetArchivePath(host.c_str());
    configure(writer);
    std::vector<std::unique_ptr<FileMemory>> files;
    for (int i = 0; i < count; ++i) {
        auto file = std::make_unique<FileMemory>();
        char name[64];
        std::snprintf(name, sizeof(name), nameFormat, i);
        file->SetName(name);
        const std::vector<uint8_t> content = bytes(uint32_t(i + 1));
        file->Write(content.data(), int(content.size()));
        writer.QueueOpenFile(file.get(), false);
        files.push_back(std::move(file));
    }
    return writer.BuildArchive(nullptr);
}

} // namespace bench
