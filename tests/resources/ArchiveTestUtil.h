#pragma once
// Fixtures for the archive tests: a scratch folder, archives built by the engine's own writer
// from bytes held in memory, and a little-endian byte builder for hand-made headers.

#include "meta/FileMemory.h"
#include "meta/KZArchive.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

namespace archive_test {

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder()
    {
        static int sCounter = 0;
        mPath = std::filesystem::temp_directory_path() /
                ("zarn_archive_" + std::to_string(getpid()) + "_" + std::to_string(sCounter++));
        std::filesystem::remove_all(mPath);
        std::filesystem::create_directories(mPath);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    // A path inside the folder, in the engine's String form.
    String Path(const std::string& name) const { return String((mPath / name).string().c_str()); }
    std::string Host(const std::string& name) const { return (mPath / name).string(); }

private:
    std::filesystem::path mPath;
};

struct SourceFile {
    std::string name;
    Bytes bytes;
};

struct BuildOptions {
    int dataMode = KZArchive::kDataModePlain;
    int chunkSizeKB = KZArchive::kDefaultChunkSizeKB;
    bool enciphered = false;
    bool allowDuplicates = false;
};

// Builds the archive at path with the engine's writer from in-memory files.
inline bool BuildFromMemory(const String& path, const std::vector<SourceFile>& files, const BuildOptions& options)
{
    KZArchive archive;
    archive.SetArchivePath(path);
    archive.SetDataMode(options.dataMode);
    archive.SetChunkSizeKB(options.chunkSizeKB);
    archive.SetEnciphered(options.enciphered);
    std::vector<std::unique_ptr<FileMemory>> sources;
    for (const SourceFile& f : files) {
        auto file = std::make_unique<FileMemory>();
        file->SetName(String(f.name.c_str()));
        if (!f.bytes.empty())
            file->Write(f.bytes.data(), int(f.bytes.size()));
        archive.QueueOpenFile(file.get(), options.allowDuplicates);
        sources.push_back(std::move(file));
    }
    return archive.BuildArchive(nullptr);
}

inline Bytes ReadHost(const std::string& host)
{
    std::ifstream in(host, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteHost(const std::string& host, const Bytes& bytes)
{
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads what remains of a file, in pieces of the given size.
inline Bytes ReadRest(FileInterface& file, int piece = 4096)
{
    Bytes out;
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    for (;;) {
        const int n = file.Read(buffer.data(), piece);
        if (n <= 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
    return out;
}

// Bytes that deflate well, and bytes that do not deflate at all.
inline Bytes TextBytes(size_t count, uint32_t seed)
{
    static const char* kWords[] = {"walk ", "box ", "chore ", "agent ", "scene ", "light\n"};
    Bytes out;
    while (out.size() < count) {
        seed = seed * 1103515245u + 12345u;
        const char* w = kWords[(seed >> 16) % 6];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(count);
    return out;
}

inline Bytes NoiseBytes(size_t count, uint32_t seed)
{
    Bytes out(count);
    for (uint8_t& b : out) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        b = uint8_t(seed);
    }
    return out;
}

// Little-endian builder for hand-made archive bytes.
struct ByteBuilder {
    Bytes bytes;
    ByteBuilder& I32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    ByteBuilder& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    ByteBuilder& Raw(const Bytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    ByteBuilder& Text(const std::string& text)
    {
        I32(int32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
};

} // namespace archive_test
